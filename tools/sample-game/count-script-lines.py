#!/usr/bin/env python3
"""Plays the sample game many times and counts every line its scripts log, looking for a line
logged more than once.

Batch runs log to a file ("-logfile FILE"), windowed runs (the README's window with -capture, on
the current X display) to the standard output ("-logfile -"). In every run each line the game's
scripts write is unique by construction (it names a time, a frame or a lifecycle step), except
two kinds that repeat on purpose: the arm's rest pose, logged every frame before its trigger (as
many lines in every run of a mode, the game clock stepping 1/50 s a frame until then), and the
baked tip, which follows each "Arm t=" line exactly once. A repeat is any other line seen twice,
a baked tip without its line, or a rest count that differs between runs.
  count-script-lines.py GAME [RUNS]     (default 20 runs of each mode)
Run it under a display (tools/run-with-display.sh) for the windowed runs.
"""
import collections
import os
import re
import subprocess
import sys
import tempfile

# The game's own lines, as tools/sample-game/log-lines.sh knows them.
GAME_LINE = re.compile(
    r"^(Level[0-9]+Script: |Ball |Arm |Particles |P (capture )?age=|Tone from the bundle |UI quad |Text rect |Sprite |Agent )")
ON_PURPOSE = re.compile(r"^Arm (rest tip|baked)=")


def play(command, log_file, work, number):
    home = os.path.join(work, "home-%d" % number)
    os.makedirs(home, exist_ok=True)
    environment = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home)
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=environment, cwd=work, timeout=300)
    text = result.stdout.decode("utf-8", "replace")
    if log_file is not None:
        with open(log_file, encoding="utf-8", errors="replace") as log:
            text = log.read()
    if result.returncode != 0:
        raise RuntimeError("%s exited with %d" % (" ".join(command), result.returncode))
    return [line for line in text.splitlines() if GAME_LINE.match(line)]


def repeats_of(lines):
    """The repeated lines of one run: (line, times seen) for each, and the run's rest count."""
    counts = collections.Counter(line for line in lines if not ON_PURPOSE.match(line))
    repeated = [(line, times) for line, times in counts.items() if times > 1]
    arm_times = sum(1 for line in lines if line.startswith("Arm t="))
    baked = sum(1 for line in lines if line.startswith("Arm baked="))
    if baked != arm_times:
        repeated.append(("Arm baked= lines against Arm t= lines", "%d against %d" % (baked, arm_times)))
    rest = sum(1 for line in lines if line.startswith("Arm rest tip="))
    return repeated, rest


def main():
    game = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    found = 0
    with tempfile.TemporaryDirectory() as work:
        modes = {
            "batch, -logfile FILE": lambda n: ([game, "-batchmode", "-nographics", "-logfile", os.path.join(work, "log-%d" % n)],
                                               os.path.join(work, "log-%d" % n)),
            "windowed, -logfile -": lambda n: ([game, "-force-glcore", "-screen-width", "320", "-screen-height", "240",
                                                "-screen-fullscreen", "0", "-capture", os.path.join(work, "capture.png"),
                                                "-logfile", "-"], None),
        }
        for mode, make in modes.items():
            totals, rests = [], set()
            for number in range(runs):
                command, log_file = make(number)
                lines = play(command, log_file, work, number)
                repeated, rest = repeats_of(lines)
                totals.append(len(lines))
                rests.add(rest)
                for line, times in repeated:
                    found += 1
                    print("%s, run %d: %r seen %s times" % (mode, number + 1, line, times))
            if len(rests) > 1:
                found += 1
                print("%s: the arm's rest line count differs between runs: %s" % (mode, sorted(rests)))
            print("%s: %d runs, %d to %d script lines a run, %d in all; arm rest lines a run: %s"
                  % (mode, runs, min(totals), max(totals), sum(totals), sorted(rests)))
    print("repeats found: %d" % found)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
