#!/usr/bin/env python3
"""The binding coverage gate, both ways: every internal-call declaration of the engine's managed
assemblies has a registered native, and every name the player registers at start-up has a
declaration. The registered names are recorded by the test build of the player over a real start-up
(the blocks register from several libraries); the declarations are listed by list-internal-calls.

Two lists in tools/binding-coverage/coverage-lists.txt hold the exceptions: declarations that are
deliberately never registered, and names landed code registers before their managed class is
written. An entry of either list that no longer applies fails too, so the lists only shrink.

    check_binding_coverage.py --player P --builder B --runtime-data R --lister L --managed DIR
"""
import argparse
import glob
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
LISTS = os.path.join(HERE, "binding-coverage", "coverage-lists.txt")
SECTIONS = ("never registered", "pending declaration")


def read_lists(path):
    """The two sections of the lists file: {section: set of entries}. '#' starts a comment; an
    entry ending in '*' stands for every name that starts with the rest."""
    lists = {name: set() for name in SECTIONS}
    section = None
    with open(path, encoding="utf-8") as text:
        for number, line in enumerate(text, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            if line.startswith("[") and line.endswith("]"):
                section = line[1:-1]
                if section not in lists:
                    raise ValueError(f"{path}:{number}: unknown section [{section}]")
                continue
            if section is None:
                raise ValueError(f"{path}:{number}: an entry before the first section")
            lists[section].add(line)
    return lists


def matches(entry, name):
    return name.startswith(entry[:-1]) if entry.endswith("*") else name == entry


def check(declared, recorded, lists):
    """The failures, one line each, sorted: declared names without a native, registered names
    without a declaration, names bound to two functions, and list entries that no longer apply."""
    registered = set()
    failures = []
    for line in recorded:
        if line.startswith("rebound "):
            failures.append(f"bound to two different functions: {line[len('rebound '):]}")
        elif line:
            registered.add(line)
    never = lists["never registered"]
    pending = lists["pending declaration"]
    for name in sorted(declared - registered):
        if not any(matches(entry, name) for entry in never):
            failures.append(f"declared without a registered native: {name}")
    for name in sorted(registered - declared):
        if not any(matches(entry, name) for entry in pending):
            failures.append(f"registered without a declaration: {name}")
    for entry in sorted(never):
        if any(matches(entry, name) for name in registered):
            failures.append(f"listed as never registered, but registered: {entry}")
    for entry in sorted(pending):
        if any(matches(entry, name) for name in declared):
            failures.append(f"listed as pending, but now declared (remove it from the list): {entry}")
    return failures


def record_startup(args, root):
    """The names the test player registers over a start-up of the default game."""
    status = subprocess.run(["bash", os.path.join(HERE, "make-test-game.sh"), root, args.player, args.builder,
                             args.runtime_data]).returncode
    if status != 0:
        raise RuntimeError("the test game could not be laid out")
    record = os.path.join(root, "registered.txt")
    environment = dict(os.environ, XDG_CONFIG_HOME=os.path.join(root, "config"), HOME=root)
    run = subprocess.run([os.path.join(root, "Game"), "-batchmode", "-nographics", "-logfile", "-",
                          "-test-quit-after-frames", "1", "-test-record-internal-calls", record],
                         cwd=root, env=environment, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
    if run.returncode != 0 or not os.path.exists(record):
        sys.stderr.write(run.stdout.decode("utf-8", "replace"))
        raise RuntimeError(f"the player's start-up ended with status {run.returncode} and no record")
    with open(record, encoding="utf-8") as text:
        return text.read().splitlines()


def list_declarations(args):
    assemblies = sorted(glob.glob(os.path.join(args.managed, "*.dll")))
    if not assemblies:
        raise RuntimeError(f"no assembly in {args.managed}")
    listed = subprocess.run([args.mono, args.lister] + assemblies, stdout=subprocess.PIPE, timeout=300)
    if listed.returncode != 0:
        raise RuntimeError("the declarations could not be listed")
    return set(listed.stdout.decode("utf-8").split())


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for option in ("--player", "--builder", "--runtime-data", "--lister", "--managed"):
        parser.add_argument(option, required=True)
    parser.add_argument("--mono", default="mono")
    parser.add_argument("--lists", default=LISTS)
    args = parser.parse_args()
    try:
        lists = read_lists(args.lists)
        declared = list_declarations(args)
        with tempfile.TemporaryDirectory() as root:
            recorded = record_startup(args, root)
    except (OSError, RuntimeError, ValueError, subprocess.TimeoutExpired) as error:
        print(f"error: {error}", file=sys.stderr)
        return 2
    failures = check(declared, recorded, lists)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
