#!/usr/bin/env python3
"""Times the sample game's quit: from the game's last log line to the process's end.

The game logs to its standard output ("-logfile -"); every line is stamped as it arrives, and the
figure is the process's end less the stamp of the last line the game's scripts wrote (a line of
the form "<Script>: ...", the last of which is the quitting script's "OnDestroy"). The runs
alternate batch (-batchmode -nographics) and windowed (the README's window with -capture, under
the X server the caller provides) and the medians are compared with the goal.
  sample_game_quit_timing.py GAME RUNS WORK_FOLDER
"""
import os
import re
import statistics
import subprocess
import sys
import time

SCRIPT_LINE = re.compile(r"^[A-Za-z0-9]+Script: ")
GOAL_SECONDS = 0.2


def quit_seconds(command, work, number):
    home = os.path.join(work, "home-%d" % number)
    os.makedirs(home, exist_ok=True)
    environment = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home)
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=environment, cwd=work)
    last_script_line = None
    for raw in process.stdout:
        if SCRIPT_LINE.match(raw.decode("utf-8", "replace")):
            last_script_line = time.monotonic()
    status = process.wait()
    end = time.monotonic()
    if status != 0 or last_script_line is None:
        raise RuntimeError("%s exited with %d (script lines seen: %s)" % (" ".join(command), status, last_script_line is not None))
    return end - last_script_line


def main():
    game, runs, work = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    modes = {
        "batch": [game, "-batchmode", "-nographics", "-logfile", "-"],
        "windowed": [game, "-force-glcore", "-screen-width", "320", "-screen-height", "240", "-screen-fullscreen", "0",
                     "-capture", os.path.join(work, "capture.png"), "-logfile", "-"],
    }
    figures = {mode: [] for mode in modes}
    for number in range(runs):
        for mode, command in modes.items():
            figures[mode].append(quit_seconds(command, work, number))
    for mode, seconds in figures.items():
        median = statistics.median(seconds)
        verdict = "met" if median <= GOAL_SECONDS else "missed"
        print("%-8s last script line to exit: median %.3f s, min %.3f s, max %.3f s over %d runs (goal <= %.1f s: %s)"
              % (mode, median, min(seconds), max(seconds), len(seconds), GOAL_SECONDS, verdict))
    return 0


if __name__ == "__main__":
    sys.exit(main())
