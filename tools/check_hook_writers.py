#!/usr/bin/env python3
"""Fails on a hook slot that a call would serve: one filled from the library that owns its table,
or from a layer below that library.

A hook table exists so that a lower layer can call a higher one. Each registered table lists its
slots with HOOK_SLOT(Table, slot) in one source; that source's folder gives the table's library.
Each InstallHook / InstallOrClearHook / InstallHooks / InstallOrClearHooks in an engine source
names the slot it fills (GetFooHooks().slot, a reference taken from GetFooHooks(), or a table
type); the installer's folder gives the writer's library. A writer in the table's own library, or
in a layer below it, is reported. Installs through a table's own storage (a setter next to the
table) name no writer and are left out, as are tests.

Slots not converted yet are listed in a known-writers file, one "Table.slot installer-path" per
line; the check fails on a reported writer missing from it and on an entry that no longer
matches, so the list only shrinks.

    check_hook_writers.py --root <checkout> --order <build>/LayerOrder.txt [--known <file>]
"""
import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402

SLOT = re.compile(r"HOOK_SLOT(?:_MAY_STAY_EMPTY)?\(\s*(\w+)\s*,\s*([\w.]+)\s*\)")
INSTALL = re.compile(r"\b(InstallHook|InstallOrClearHook|InstallHooks|InstallOrClearHooks)\s*\(\s*([^,;]+?)\s*,")
GETTER_DECLARATION = re.compile(r"\b(\w+)\s*&\s*(Get\w+)\s*\(\s*\)")
REFERENCE = re.compile(r"\b(\w+)\s*&\s*(\w+)\s*=\s*(Get\w+)\s*\(\s*\)")
GETTER_USE = re.compile(r"^(Get\w+)\s*\(\s*\)\s*(?:\.\s*([\w.]+))?$")
VARIABLE_USE = re.compile(r"^(\w+)\s*(?:\.\s*([\w.]+))?$")


def library_of(order, relative):
    """The library folder of a source: its layer entry with each "*" filled in from the path."""
    folder = relative.rsplit("/", 1)[0]
    rank = order.layer_of(folder)
    if rank is None:
        return None, None
    depth = order.entries[rank].count("/") + 1
    return rank, "/".join(folder.split("/")[:depth])


def read_sources(root):
    texts = {}
    for relative in check_layers.sources_of(root):
        with open(os.path.join(root, relative), encoding="utf-8", errors="replace") as f:
            texts[relative] = f.read()
    return texts


def tables_of(texts):
    """Table type -> the source that lists its slots, and the slot names of each type."""
    owners, slots = {}, {}
    for relative, text in texts.items():
        for match in SLOT.finditer(text):
            owners.setdefault(match.group(1), relative)
            slots.setdefault(match.group(1), set()).add(match.group(2))
    return owners, slots


def getters_of(texts, owners):
    """Getter name -> the table type it answers, for the registered tables."""
    getters = {}
    for text in texts.values():
        for match in GETTER_DECLARATION.finditer(text):
            if match.group(1) in owners:
                getters[match.group(2)] = match.group(1)
    return getters


def installs_of(relative, text, getters, owners):
    """(line number, table type, slot or "*") for each install that names its table."""
    references = {}
    for match in REFERENCE.finditer(text):
        kind = match.group(1) if match.group(1) in owners else getters.get(match.group(3))
        if kind is not None:
            references[match.group(2)] = kind
    found = []
    for number, line in enumerate(text.splitlines(), 1):
        for match in INSTALL.finditer(line):
            whole = match.group(1) in ("InstallHooks", "InstallOrClearHooks")
            target = match.group(2)
            getter = GETTER_USE.match(target)
            variable = VARIABLE_USE.match(target)
            if getter and getter.group(1) in getters:
                kind, slot = getters[getter.group(1)], getter.group(2)
            elif variable and variable.group(1) in references:
                kind, slot = references[variable.group(1)], variable.group(2)
            else:
                continue
            if whole:
                slot = "*"
            if slot is None:
                continue
            found.append((number, kind, slot))
    return found


def reports(root, order):
    """(installer, line, "Table.slot", message) for each writer a call would serve."""
    texts = read_sources(root)
    owners, _ = tables_of(texts)
    getters = getters_of(texts, owners)
    found = []
    for relative in sorted(texts):
        writer_rank, writer_library = library_of(order, relative)
        if writer_rank is None:
            continue
        for number, kind, slot in installs_of(relative, texts[relative], getters, owners):
            table_rank, table_library = library_of(order, owners[kind])
            if table_rank is None:
                continue
            if writer_library == table_library:
                message = "is filled from the table's own library (%s)" % table_library
            elif writer_rank < table_rank:
                message = "is filled from %s, below the table's library (%s)" % (writer_library, table_library)
            else:
                continue
            found.append((relative, number, "%s.%s" % (kind, slot), message))
    return found


def read_known(path):
    known = set()
    if path is None:
        return known
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                slot, installer = line.split()
                known.add((slot, installer))
    return known


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", required=True, help="the checkout")
    parser.add_argument("--order", required=True, help="LayerOrder.txt written by the build")
    parser.add_argument("--known", help="the writers not converted yet")
    args = parser.parse_args(argv)
    try:
        order = check_layers.read_order(args.order)
        known = read_known(args.known)
    except (OSError, ValueError) as error:
        print("Cannot read the layer order or the known writers: %s" % error, file=sys.stderr)
        return 2
    found = reports(args.root, order)
    seen = set()
    failures = 0
    for installer, number, slot, message in found:
        seen.add((slot, installer))
        if (slot, installer) in known:
            continue
        print("%s:%d: hook slot %s %s: call it instead" % (installer, number, slot, message))
        failures += 1
    for slot, installer in sorted(known - seen):
        print("%s: %s no longer fills %s as listed: remove the line from the known writers" % (args.known, installer, slot))
        failures += 1
    if failures:
        print("%d hook writer(s) where a call would do" % failures)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
