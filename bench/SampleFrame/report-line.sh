# shellcheck shell=bash
# The one line format of bench/BenchRatioReporter.h for the scripts that time whole programs, so
# that tools/run-benchmarks.sh prints their ratios as it prints every binary's.
#   bench_ratio_line NAME OURS REFERENCE AGAINST GOAL
# prints NAME, OURS / REFERENCE and AGAINST (e.g. "x the CPU time of SampleFrameReference"), then
# "goal <= G: met" or "missed" for a number GOAL, or "no goal" for GOAL "none"; nothing when either
# figure is missing or the reference is not above zero.
bench_ratio_line() {
    awk -v name="$1" -v ours="$2" -v reference="$3" -v against="$4" -v goal="$5" 'BEGIN {
        # mawk takes texts such as "nan" for numbers: a missing figure must print nothing.
        number = "^[-+]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][-+]?[0-9]+)?$"
        if (ours !~ number || reference !~ number || !(reference + 0 > 0))
            exit
        ratio = ours / reference
        if (goal == "none")
            verdict = "no goal"
        else
            verdict = sprintf("goal <= %.2fx: %s", goal, ratio <= goal + 0 ? "met" : "missed")
        printf "%-48s %7.3f%s  (%s)\n", name, ratio, against, verdict
    }'
}
