#!/usr/bin/env bash
# Where the sample game's resident memory lies at its first present, beside the bare program of
# run-sample-game-startup-benchmark.sh: both run alternately under one virtual X server with the
# same environment as there, the frame probe writes each process's memory maps at its first
# present, and startup_memory_by_owner.py sorts them by owner (the executable, each library and
# data file, the main heap, the other threads' heap arenas, thread stacks, other anonymous memory)
# and prints the medians over the runs side by side.
#   bench/SampleFrame/run-sample-game-startup-memory.sh [BUILD_FOLDER]
# BUILD_FOLDER (default build, the optimised plain build) holds the probe, the reference and the game.
# Environment: SAMPLE_STARTUP_RUNS (default 10; 3 are enough for this table), LP_NUM_THREADS
# (default 2), SAMPLE_STARTUP_KEEP (a folder the memory maps are copied to).
set -uo pipefail
# shellcheck source=bench/SampleFrame/startup-common.sh
source "$(dirname "${BASH_SOURCE[0]}")/startup-common.sh" "$@"
startup_under_x
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# run NAME RUN COMMAND...: one probed process; its memory maps go to $work/NAME.RUN.maps.
# shellcheck disable=SC2317 # called through startup_series
run() {
    local name="$1" number="$2" status
    TOVAN_FRAME_PROBE_MEMORY_OUT="$work/$name.$number.maps" startup_process "$@"
    status=$?
    if [ "$status" -ne 0 ] || [ ! -s "$work/$name.$number.maps" ]; then
        startup_process_failed "$name" "$number" "$status"
        rm -f "$work/$name.$number.maps"
        return 1
    fi
}

failed=0
startup_series run || failed=1
shopt -s nullglob
game_maps=("$work"/game.*.maps)
bare_maps=("$work"/bare.*.maps)
startup_keep "${bare_maps[@]}" "${game_maps[@]}" || failed=1
if [ "${#game_maps[@]}" -eq 0 ] || [ "${#bare_maps[@]}" -eq 0 ]; then
    echo "no memory maps to compare" >&2
    exit 1
fi
python3 "$root/bench/SampleFrame/startup_memory_by_owner.py" --game "${game_maps[@]}" --bare "${bare_maps[@]}" || failed=1
exit "$failed"
