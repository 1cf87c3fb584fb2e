#!/usr/bin/env python3
"""Prints the figures the scripts of a two-player run logged (lines starting with a name ending in
"-ms"), each behind the name of its log, for the runner of the impaired runs to read:
    print_run_figures.py LOG...
"""
import os
import re
import sys

FIGURE = re.compile(r"^[a-z-]+-ms ")


def main():
    for log in sys.argv[1:]:
        with open(log, errors="replace") as f:
            for line in f:
                if FIGURE.match(line):
                    print("figure %s: %s" % (os.path.basename(log), line.rstrip("\n")))
    return 0


if __name__ == "__main__":
    sys.exit(main())
