"""Writes the archive fixtures of the engine's file tests into a folder.

    make_fixtures.py [--archives-only] OUT

Each OUT/<name>.tovan3d comes with OUT/<name>.expected/<node path>: the bytes every node must read
back as (not with --archives-only, which writes the archives alone, as fuzz seeds). The contents are pseudo-random (fixed seed) mixed with compressible runs, so that every
compression kind has work to do.
"""
import os
import random
import sys

import archive_writer as aw


def sample(seed, size):
    rng = random.Random(seed)
    out = bytearray()
    while len(out) < size:
        if rng.random() < 0.5:
            out += bytes([rng.randrange(256)]) * rng.randrange(1, 300)
        else:
            out += bytes(rng.randrange(256) for _ in range(rng.randrange(1, 200)))
    return bytes(out[:size])


def nodes(seed, sizes):
    names = ["globalgamemanagers", "level0", "sharedassets0.assets", "sharedassets0.resS", "folder.d/extra"]
    result = []
    for index, size in enumerate(sizes):
        name = names[index % len(names)]
        flags = 0 if name.endswith(".resS") else 4  # serialized files, except the resource stream
        result.append(aw.Node(name, sample(seed * 100 + index, size), flags))
    return result


def write(out, name, archive, node_list, archives_only):
    with open(os.path.join(out, name + ".tovan3d"), "wb") as f:
        f.write(archive)
    if archives_only:
        return
    folder = os.path.join(out, name + ".expected")
    for node in node_list:
        path = os.path.join(folder, node.path.decode())
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(node.data)


def main():
    archives_only = "--archives-only" in sys.argv[1:]
    out = [arg for arg in sys.argv[1:] if arg != "--archives-only"][0]
    os.makedirs(out, exist_ok=True)
    fixtures = []
    n = nodes(1, [70000, 5000, 200000, 1])
    fixtures.append(("fs_info_at_end", aw.fs_archive(n, block_size=65536, at_end=True), n))
    n = nodes(2, [100000, 3000, 40000])
    fixtures.append(("fs_lzma_info", aw.fs_archive(n, block_size=50000, info_kind=aw.KIND_LZMA), n))
    n = nodes(3, [150000, 90000])
    fixtures.append(("fs_lzma_streamed", aw.fs_archive(n, kind=aw.KIND_LZMA, streamed=True), n))
    n = nodes(8, [20000, 3000])
    fixtures.append(("web_v6", aw.fs_archive(n, block_size=8192, signature=b"TovanWeb"), n))
    n = nodes(4, [80000, 12000, 7])
    fixtures.append(("web_v3", aw.legacy_stream_archive(b"TovanWeb", n, 3), n))
    n = nodes(5, [30000, 2000])
    fixtures.append(("raw_v5", aw.legacy_stream_archive(b"TovanRaw", n, 5), n))
    n = nodes(6, [90000, 50000, 3])
    fixtures.append(("indexed_v5", aw.indexed_archive(n), n))
    n = nodes(7, [4000])
    plain = n[0].data
    fixtures.append(("kind5", aw.fs_archive(n, raw_blocks=[(5, plain, plain[:1000])]), n))
    for name, archive, node_list in fixtures:
        write(out, name, archive, node_list, archives_only)
    if not archives_only:
        # A stamp for the build: every fixture is written once it exists.
        open(os.path.join(out, "stamp"), "w").close()


if __name__ == "__main__":
    main()
