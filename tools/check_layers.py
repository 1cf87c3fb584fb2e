#!/usr/bin/env python3
"""Fails when an engine source includes a header of a higher layer.

The layer order comes from the file the build writes at configure time (LayerOrder.txt: one
folder per line, lowest first; a "*" stands for one folder name). A source may include headers of
its own layer and of the layers below it. Test folders (any "Tests" or "Fuzz" folder) may include
anything, and so may the highest layers by their place in the order.

    check_layers.py --root <checkout> --order <build>/LayerOrder.txt
"""
import argparse
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".inc", ".inl")
TEST_FOLDERS = {"Tests", "Fuzz"}
# The top folders of engine code; an include into one of them must find its layer. A file directly
# in one of them (such as the module list) belongs to no library unless the folder is a layer.
ENGINE_ROOTS = ("Runtime", "Platform", "Modules", "Player")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


class Order:
    def __init__(self, entries):
        self.entries = entries
        self.patterns = [re.compile("^" + re.escape(e).replace(r"\*", "[^/]+") + "(/|$)") for e in entries]

    def layer_of(self, folder):
        """The rank of the layer holding folder (relative, '/'-separated), or None. The longest
        matching entry wins, so a sub-folder may have a layer of its own below its parent's."""
        found = None
        found_depth = -1
        for rank, (entry, pattern) in enumerate(zip(self.entries, self.patterns)):
            depth = entry.count("/")
            if pattern.match(folder) and depth >= found_depth:
                found = rank
                found_depth = depth
        return found


def read_order(path):
    with open(path, encoding="utf-8") as f:
        return Order([line.strip() for line in f if line.strip() and not line.startswith("#")])


def is_test_path(relative):
    return any(part in TEST_FOLDERS for part in relative.split("/")[:-1])


def sources_of(root):
    """Every non-test source under an existing layer folder, as paths relative to root."""
    for top in ENGINE_ROOTS:
        base = os.path.join(root, top)
        if not os.path.isdir(base):
            continue
        for folder, dirs, files in os.walk(base):
            dirs.sort()
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                relative = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
                if not is_test_path(relative):
                    yield relative


def violations(root, order):
    """(source, line number, included path, message) for each include that breaks the order."""
    found = []
    for source in sources_of(root):
        source_folder = source.rsplit("/", 1)[0]
        source_rank = order.layer_of(source_folder)
        if source_rank is None:
            if source_folder not in ENGINE_ROOTS:
                found.append((source, 0, "", "is in a folder that has no place in the layer order"))
            continue
        with open(os.path.join(root, source), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                included = match.group(1)
                if "/" not in included or included.split("/", 1)[0] not in ENGINE_ROOTS:
                    continue
                included_folder = included.rsplit("/", 1)[0]
                included_rank = order.layer_of(included_folder)
                if included_rank is None:
                    if included_folder not in ENGINE_ROOTS:
                        found.append((source, number, included, "has no place in the layer order"))
                elif included_rank > source_rank:
                    found.append((source, number, included,
                                  "points upward, from %s to %s" % (order.entries[source_rank], order.entries[included_rank])))
    return found


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", required=True, help="the checkout")
    parser.add_argument("--order", required=True, help="LayerOrder.txt written by the build")
    args = parser.parse_args(argv)
    try:
        order = read_order(args.order)
    except OSError as error:
        print("Cannot read the layer order: %s" % error, file=sys.stderr)
        return 2
    if not order.entries:
        print("The layer order in %s is empty" % args.order, file=sys.stderr)
        return 2
    found = violations(args.root, order)
    for source, number, included, message in found:
        if included:
            print('%s:%d: #include "%s" %s' % (source, number, included, message))
        else:
            print("%s %s" % (source, message))
    if found:
        print("%d include(s) break the layer order (lowest first: %s)" % (len(found), ", ".join(order.entries)))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
