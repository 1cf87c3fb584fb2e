"""The numbers the sample game logs: its lines give times and positions with six decimals, and name
a value that is no number or an infinite one "NaN", "Infinity" or "-Infinity" (SampleGameNumbers.cs).
A check reads only lines whose numbers parse, so a line with such a name would silently drop out of
what it judges: non_finite_failures reports each instead, with the line."""
import re

NON_FINITE = re.compile(r"(?<![A-Za-z])-?(NaN|Infinity)(?![A-Za-z])")


def non_finite_failures(log_text, heads):
    """A failure line for each log line that starts with one of `heads` and holds a value that is
    not a finite number."""
    failures = []
    for line in log_text.splitlines():
        if line.startswith(tuple(heads)) and NON_FINITE.search(line):
            failures.append("the game logged a value that is not a finite number: '%s'" % line.strip())
    return failures


def self_test():
    problems = []
    log = "Sprite t=0.020000 y=NaN\nAgent t=0.020000 pos=-Infinity,0.000000,Infinity\nSprite hit NaNTile\nBall t=0.1 y=0.2\n"
    found = non_finite_failures(log, ("Sprite ", "Agent ", "Ball "))
    if len(found) != 2 or "y=NaN" not in found[0] or "-Infinity" not in found[1]:
        problems.append("the non-finite values are not each reported with their line: %s" % found)
    if non_finite_failures("Ball t=0.020000 y=1.000000\n", ("Ball ",)):
        problems.append("a finite line is reported as holding a non-finite value")
    return problems
