"""An independent writer of the engine's archive container, for test fixtures.

It writes the forms the engine itself never writes (LZMA-compressed blocks-info, LZMA blocks,
the legacy "TovanWeb", "TovanRaw" and "TovanArchive" forms) from the format's description alone,
so that the engine's reader is checked against bytes it did not make. Integers are big-endian,
texts end with one NUL.

Needs Debian's python3-lz4 (run with the system interpreter, /usr/bin/python3).
"""
import lzma
import struct

import lz4.block

ENGINE_VERSION = b"5.x.x"
REVISION = b"2017.2.0b11"

KIND_STORED = 0
KIND_LZMA = 1
KIND_LZ4 = 2
STREAMED = 0x40
HAS_DIRECTORY = 0x40
BLOCKS_INFO_AT_END = 0x80


def text(value):
    return value + b"\0"


def lzma_raw(data):
    """5 LZMA property bytes, then the raw stream: the .lzma layout without its 8-byte size."""
    alone = lzma_alone(data)
    return alone[:5] + alone[13:]


def lzma_alone(data):
    """The LZMA SDK's .lzma layout: 5 property bytes, an 8-byte size, then the stream."""
    return lzma.compress(data, format=lzma.FORMAT_ALONE, filters=[{"id": lzma.FILTER_LZMA1, "dict_size": 1 << 16}])


def compress(kind, data):
    if kind == KIND_STORED:
        return data
    if kind == KIND_LZMA:
        return lzma_raw(data)
    if kind in (KIND_LZ4, 3):
        return lz4.block.compress(data, store_size=False)
    raise ValueError("no encoder for kind %d" % kind)


class Node:
    def __init__(self, path, data=b"", flags=0):
        self.path = path.encode() if isinstance(path, str) else path
        self.data = data
        self.flags = flags


def content_of(nodes):
    """Node data end to end, with each node's offset."""
    offsets = []
    content = b""
    for node in nodes:
        offsets.append(len(content))
        content += node.data
    return content, offsets


def split_blocks(content, block_size, kind, streamed=False):
    """(flags, uncompressed bytes, stored bytes) per block."""
    if streamed:
        return [(kind | STREAMED, content, compress(kind, content))]
    blocks = []
    for start in range(0, len(content), block_size):
        piece = content[start:start + block_size]
        blocks.append((kind, piece, compress(kind, piece)))
    return blocks


def fs_archive(nodes, block_size=131072, kind=KIND_LZ4, streamed=False, at_end=False, info_kind=KIND_STORED,
               raw_blocks=None, signature=b"TovanFS"):
    """A "TovanFS" archive. raw_blocks, when given, replaces the computed blocks. With the signature
    "TovanWeb" (version 6) it is the same layout under the older name, eight characters long."""
    content, offsets = content_of(nodes)
    blocks = raw_blocks if raw_blocks is not None else split_blocks(content, block_size, kind, streamed)
    info = bytes(16) + struct.pack(">I", len(blocks))
    for flags, plain, stored in blocks:
        info += struct.pack(">IIH", len(plain), len(stored), flags)
    info += struct.pack(">I", len(nodes))
    for node, offset in zip(nodes, offsets):
        info += struct.pack(">QQI", offset, len(node.data), node.flags) + text(node.path)
    stored_info = compress(info_kind, info)
    data = b"".join(stored for _, _, stored in blocks)
    flags = info_kind | HAS_DIRECTORY | (BLOCKS_INFO_AT_END if at_end else 0)
    signature = text(signature)
    header_size = len(signature) + 4 + len(text(ENGINE_VERSION)) + len(text(REVISION)) + 20
    total = header_size + len(stored_info) + len(data)
    header = signature + struct.pack(">I", 6) + text(ENGINE_VERSION) + text(REVISION)
    header += struct.pack(">QIII", total, len(stored_info), len(info), flags)
    assert len(header) == header_size
    return header + (data + stored_info if at_end else stored_info + data)


def legacy_content(nodes):
    """The legacy directory followed by the node data; offsets count from its start."""
    directory_size = 4 + sum(len(text(node.path)) + 8 for node in nodes)
    directory = struct.pack(">I", len(nodes))
    offset = directory_size
    for node in nodes:
        directory += text(node.path) + struct.pack(">II", offset, len(node.data))
        offset += len(node.data)
    return directory + b"".join(node.data for node in nodes)


def legacy_stream_archive(signature, nodes, version):
    """A "TovanWeb" (LZMA, .lzma layout) or "TovanRaw" (stored) archive of one streamed level."""
    content = legacy_content(nodes)
    data = lzma_alone(content) if signature == b"TovanWeb" else content

    def header(header_size):
        h = text(signature) + struct.pack(">I", version) + text(ENGINE_VERSION) + text(REVISION)
        if version >= 4:
            h += bytes(16) + struct.pack(">I", 0)
        h += struct.pack(">IIII", 0, header_size, 1, 1) + struct.pack(">II", len(data), len(content))
        if version >= 2:
            h += struct.pack(">I", header_size + len(data))
        if version >= 3:
            h += struct.pack(">I", 0)
        return h

    size = len(header(0))
    return header(size) + data


def indexed_archive(nodes, block_size=65536):
    """A "TovanArchive" of version 5: LZ4 blocks and a stored last block, with its index."""
    content, offsets = content_of(nodes)
    pieces = [content[i:i + block_size] for i in range(0, len(content), block_size)]
    blocks = []
    for index, piece in enumerate(pieces):
        kind = KIND_STORED if index == len(pieces) - 1 else KIND_LZ4
        blocks.append((kind, piece, compress(kind, piece)))
    signature = text(b"TovanArchive")
    info_position = len(signature) + 8
    info = struct.pack(">I", 5) + text(ENGINE_VERSION) + text(REVISION) + bytes(16) + struct.pack(">II", 0, 0)
    directory_position = len(info) + 4
    node_part = struct.pack(">I", len(nodes))
    for node, offset in zip(nodes, offsets):
        node_part += struct.pack(">QQI", offset, len(node.data), node.flags) + text(node.path)
    index = struct.pack(">I", len(blocks))
    uncompressed = 0
    for _, plain, _ in blocks:
        index += struct.pack(">Q", uncompressed)
        uncompressed += len(plain)
    index += struct.pack(">Q", uncompressed)
    compressed = 0
    for kind, _, stored in blocks:
        index += struct.pack(">QII", compressed, kind, 0)
        compressed += len(stored)
    index += struct.pack(">QII", compressed, 0xEEEE, 0xEEEE)  # the last entry's words are ignored
    data_offset = info_position + directory_position + 4 + len(node_part) + len(index)
    directory = struct.pack(">I", data_offset) + node_part + index
    archive = signature + struct.pack(">Q", info_position) + info + struct.pack(">I", directory_position) + directory
    assert len(archive) == data_offset
    return archive + b"".join(stored for _, _, stored in blocks)
