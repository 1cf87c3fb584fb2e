#!/usr/bin/env bash
# Start-up of the sample game (it has no splash) to its first presented frame, timed as a whole
# process, against the bare program that opens the same SDL2 window and OpenGL core context,
# starts the same scripting runtime from the game's data folder, clears and presents once
# (StartupReference). Both run under one virtual X server on Mesa's software renderer, the runs
# alternating; the preloaded frame probe reads the realtime clock as the first present returns and
# ends the process there, so the wall time runs from just before the fork to that present. The time
# to the process's end is shown beside it and is no part of the start-up: it is the kernel's
# teardown of the address space after the present, which grows with the pages the process holds.
# The CPU time is every thread's to the first present. The figures are medians over the runs; the
# ratio is game ÷ bare (lower is better).
# Each run gets a fresh home folder, so no player preferences carry over; Mesa's shader cache does
# not follow it (Mesa finds the user's home in the password database), so every game run after the
# machine's first one starts with the driver's compiled shaders cached, as any second start of a
# game does. A machine's very first run is the cold case (on this project's machine about twice the
# warm start-up); one such run among the series does not move its median.
#   bench/SampleFrame/run-sample-game-startup-benchmark.sh [BUILD_FOLDER]
# BUILD_FOLDER (default build, the optimised plain build) holds the probe, the reference and the game.
# Environment: SAMPLE_STARTUP_RUNS (default 10), LP_NUM_THREADS (default 2), SAMPLE_STARTUP_KEEP
# (a folder the players' logs are copied to), SAMPLE_STARTUP_WALL_GOAL, SAMPLE_STARTUP_CPU_GOAL and
# SAMPLE_STARTUP_MEMORY_GOAL (defaults 1.3, 2.0 and 1.5; "none" for no goal). The ratio lines (wall
# and CPU time to the first present, and the peak resident memory there) take the benchmark
# reporter's format.
set -uo pipefail
# shellcheck source=bench/SampleFrame/startup-common.sh
source "$(dirname "${BASH_SOURCE[0]}")/startup-common.sh" "$@"
# shellcheck source=bench/SampleFrame/report-line.sh
source "$root/bench/SampleFrame/report-line.sh"
startup_under_x
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# run NAME RUN COMMAND...: one probed process; "wall_ms" (to the first present), "exit_ms" (to the
# process's end) and the probe's own figures go to $work/NAME.RUN.
# shellcheck disable=SC2317 # called through startup_series
run() {
    local name="$1" number="$2" start end status
    start=$(date +%s%N)
    startup_process "$@"
    status=$?
    end=$(date +%s%N)
    if [ "$status" -ne 0 ] || ! grep -q "^first_present_realtime_ns" "$work/probe-$name.$number" 2>/dev/null; then
        startup_process_failed "$name" "$number" "$status"
        return 1
    fi
    { awk -v start="$start" -v end="$end" '
        $1 == "first_present_realtime_ns" { printf "wall_ms %.1f\nexit_ms %.1f\n", ($2 - start) / 1e6, (end - start) / 1e6 }
        $1 == "startup_cpu_ms" { printf "cpu_ms %s\n", $2 }' "$work/probe-$name.$number"
      cat "$work/probe-$name.$number"; } > "$work/$name.$number"
}

# median NAME KEY: the median over the runs of one figure.
median() {
    cat "$work/$1".? "$work/$1".?? 2>/dev/null | awk -v key="$2" '$1 == key { print $2 }' | sort -g |
        awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

failed=0
startup_series run || failed=1
shopt -s nullglob
startup_keep "$work"/game.*.log || failed=1
printf "%-6s %22s %19s %20s %28s %22s %16s\n" "" "wall to present (ms)" "wall to exit (ms)" "cpu to present (ms)" "probe: start to present (ms)" \
    "peak RSS there (KiB)" "threads there"
for name in bare game; do
    printf "%-6s %22s %19s %20s %28s %22s %16s\n" "$name" "$(median "$name" wall_ms)" "$(median "$name" exit_ms)" "$(median "$name" cpu_ms)" \
        "$(median "$name" startup_wall_ms)" "$(median "$name" startup_peak_rss_kib)" "$(median "$name" startup_threads)"
done
bench_ratio_line "SampleStartup/wall_to_first_present" "$(median game wall_ms)" "$(median bare wall_ms)" \
    "x the time of StartupReference" "${SAMPLE_STARTUP_WALL_GOAL:-1.3}"
bench_ratio_line "SampleStartup/cpu_to_first_present" "$(median game cpu_ms)" "$(median bare cpu_ms)" \
    "x the CPU time of StartupReference" "${SAMPLE_STARTUP_CPU_GOAL:-2.0}"
bench_ratio_line "SampleStartup/peak_rss_at_first_present" "$(median game startup_peak_rss_kib)" "$(median bare startup_peak_rss_kib)" \
    "x the peak resident memory of StartupReference" "${SAMPLE_STARTUP_MEMORY_GOAL:-1.5}"
exit "$failed"
