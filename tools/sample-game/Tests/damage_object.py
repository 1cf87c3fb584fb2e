#!/usr/bin/env python3
"""Damages objects of a serialized file in place, for the runs that check how a broken game reports
itself: every byte of each object of the class (its persistent id), or only of those named NAME,
becomes 0xFF, so that reading it fails on its first field's length. With --dangle PATH_ID, each
such object's first reference to the object PATH_ID of the same file names an object the file does
not hold instead, the rest of its bytes kept.

Usage: damage_object.py DUMP_TOOL FILE CLASS_ID [NAME] [--dangle PATH_ID]
DUMP_TOOL is the project's serializedfile-dump. Exit status 0 when at least one object was damaged,
1 when none matched or the file cannot be read."""
import re
import struct
import subprocess
import sys

# A path id no object of the sample game's files has.
MISSING_PATH_ID = 0x7FFFFFF0


def dump(tool, path, trees):
    command = [tool, path] + ([] if trees else ["--no-trees"])
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, errors="replace").stdout


def named_ids(text, name):
    """The ids of the objects whose first m_Name is `name`, from the dump's object values."""
    ids, current = set(), None
    for line in text.splitlines():
        header = re.match(r"^  id (-?\d+) \S+$", line)
        if header:
            current = int(header.group(1))
            continue
        found = re.match(r'^\s+m_Name "(.*)"$', line)
        if found and current is not None:
            if found.group(1) == name:
                ids.add(current)
            current = None
    return ids


def dangle(f, start, size, path_id):
    """Makes the object's first reference (file 0, path_id) name MISSING_PATH_ID; False when the
    object holds no such reference."""
    f.seek(start)
    data = f.read(size)
    at = data.find(struct.pack("<iq", 0, path_id))
    if at < 0:
        return False
    f.seek(start + at + 4)
    f.write(struct.pack("<q", MISSING_PATH_ID))
    return True


def main(argv):
    path_id = None
    if "--dangle" in argv and argv.index("--dangle") + 1 < len(argv):
        at = argv.index("--dangle")
        path_id = int(argv[at + 1])
        argv = argv[:at] + argv[at + 2:]
    if len(argv) not in (4, 5):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    tool, path, class_id = argv[1], argv[2], int(argv[3])
    listing = dump(tool, path, False)
    # The dump gives each object's start from the beginning of the file.
    length = re.search(r"^  file size (\d+)$", listing, re.M)
    types = {int(k) for k, c in re.findall(r"^  \[(\d+)\] class .*\(id (-?\d+)\)", listing, re.M) if int(c) == class_id}
    objects = [(int(i), int(s), int(z)) for i, s, z, k in re.findall(r"^  id (-?\d+) start (\d+) size (\d+) type \[(\d+)\]", listing, re.M)
               if int(k) in types]
    if len(argv) == 5:
        wanted = named_ids(dump(tool, path, True), argv[4])
        objects = [o for o in objects if o[0] in wanted]
    if length is None or not objects or any(start + size > int(length.group(1)) for _, start, size in objects):
        print("damage_object.py: no object of class %d%s in %s" % (class_id, " named " + argv[4] if len(argv) == 5 else "", path), file=sys.stderr)
        return 1
    with open(path, "r+b") as f:
        for _, start, size in objects:
            if path_id is not None:
                if not dangle(f, start, size, path_id):
                    print("damage_object.py: the object at %d holds no reference to %d" % (start, path_id), file=sys.stderr)
                    return 1
                continue
            f.seek(start)
            f.write(b"\xff" * size)
    print("damaged %d object(s) of class %d in %s" % (len(objects), class_id, path))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
