#!/usr/bin/env python3
"""Where the resident memory of two programs lies at their first present, side by side.

Reads the memory maps the frame probe writes at the first present (TOVAN_FRAME_PROBE_MEMORY_OUT:
/proc/self/smaps, then the C heap's malloc_info) and sorts every mapping's resident and privately
written kilobytes by owner:
  - a file's mappings go to the file (the executable, each library, each mapped data file);
  - the main thread's C heap is "[heap]", other named kernel areas keep their names;
  - an anonymous mapping that starts on a 64 MiB boundary is a thread's C heap arena (the C library
    aligns every arena but the main one so);
  - an anonymous mapping right above an inaccessible page is a thread's stack;
  - every other anonymous mapping (the scripting runtime's collected heap, the driver's mappings,
    generated code) is "other anonymous".
Several runs of one program give the median of each owner; owners that hold less than
--threshold KiB in both programs are summed into one line.

  startup_memory_by_owner.py --game MAP... --bare MAP... [--threshold KIB]
"""
import argparse
import re
import statistics
import sys

ARENA_ALIGNMENT = 64 * 1024 * 1024
MAPPING = re.compile(r"^([0-9a-f]+)-([0-9a-f]+) (\S{4}) \S+ \S+ \S+\s*(.*)$")


def read_mappings(path):
    """The mappings of one map file as (start, end, permissions, name, rss KiB, dirty KiB)."""
    mappings = []
    with open(path, errors="replace") as text:
        for line in text:
            if line.startswith("malloc_info"):
                break
            match = MAPPING.match(line)
            if match:
                mappings.append([int(match.group(1), 16), int(match.group(2), 16), match.group(3),
                                 match.group(4).strip(), 0, 0])
            elif mappings and line.startswith("Rss:"):
                mappings[-1][4] = int(line.split()[1])
            elif mappings and line.startswith("Private_Dirty:"):
                mappings[-1][5] = int(line.split()[1])
    return mappings


def owner_of(mappings, index):
    start, _, permissions, name, _, _ = mappings[index]
    if name:
        return name
    if start % ARENA_ALIGNMENT == 0:
        return "thread C heap arenas"
    if index > 0:
        below = mappings[index - 1]
        if below[1] == start and below[2].startswith("---") and not below[3]:
            return "thread stacks"
    return "other anonymous"


def owners(path):
    """Resident and written KiB by owner in one map file."""
    mappings = read_mappings(path)
    totals = {}
    for index, mapping in enumerate(mappings):
        entry = totals.setdefault(owner_of(mappings, index), [0, 0])
        entry[0] += mapping[4]
        entry[1] += mapping[5]
    return totals


def medians(paths):
    runs = [owners(path) for path in paths]
    names = set().union(*runs)
    return {name: (statistics.median(run.get(name, [0, 0])[0] for run in runs),
                   statistics.median(run.get(name, [0, 0])[1] for run in runs)) for name in names}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--game", nargs="+", required=True, help="the game's map files")
    parser.add_argument("--bare", nargs="+", required=True, help="the bare program's map files")
    parser.add_argument("--threshold", type=float, default=256, help="KiB below which owners are summed")
    arguments = parser.parse_args()
    try:
        game = medians(arguments.game)
        bare = medians(arguments.bare)
    except OSError as error:
        print(f"cannot read a memory map: {error}", file=sys.stderr)
        return 1
    names = sorted(set(game) | set(bare), key=lambda name: -game.get(name, (0, 0))[0])
    print(f"{'game KiB':>10} {'bare KiB':>10} {'difference':>10} {'game written':>12}  owner")
    rest = [0, 0, 0]
    for name in names:
        ours, theirs = game.get(name, (0, 0)), bare.get(name, (0, 0))
        if max(ours[0], theirs[0]) < arguments.threshold:
            rest = [rest[0] + ours[0], rest[1] + theirs[0], rest[2] + ours[1]]
            continue
        print(f"{ours[0]:>10.0f} {theirs[0]:>10.0f} {ours[0] - theirs[0]:>+10.0f} {ours[1]:>12.0f}  {name}")
    print(f"{rest[0]:>10.0f} {rest[1]:>10.0f} {rest[0] - rest[1]:>+10.0f} {rest[2]:>12.0f}  "
          f"(owners under {arguments.threshold:.0f} KiB each)")
    total_game = sum(value[0] for value in game.values())
    total_bare = sum(value[0] for value in bare.values())
    print(f"{total_game:>10.0f} {total_bare:>10.0f} {total_game - total_bare:>+10.0f} "
          f"{sum(value[1] for value in game.values()):>12.0f}  total (medians of each owner)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
