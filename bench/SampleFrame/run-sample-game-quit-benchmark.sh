#!/usr/bin/env bash
# The sample game's quit, batch and windowed: the time from the game's last log line to the
# process's end (goal at most 0.2 s), measured by sample_game_quit_timing.py under one virtual X
# server on Mesa's software renderer. Beside it, for reference, what the scripting runtime's own
# JIT clean-up takes in a bare embedding that starts the game's runtime and shuts it down again
# (RuntimeCleanupReference): the quit leaves that clean-up out.
#   bench/SampleFrame/run-sample-game-quit-benchmark.sh [BUILD_FOLDER]
# BUILD_FOLDER (default build, the optimised plain build) holds the game and the reference.
# Environment: SAMPLE_QUIT_RUNS (default 10), LP_NUM_THREADS (default 2).
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(realpath "${1:-$root/build}")"
game="$build/SampleGame/SampleGame"
reference="$build/bench/RuntimeCleanupReference"
for needed in "$game" "$reference"; do
    if [ ! -e "$needed" ]; then
        echo "missing $needed (build them in the optimised plain build: bash tools/build.sh build -DTOVAN_BUILD_BENCHMARKS=ON)" >&2
        exit 1
    fi
done
if [ -z "${SAMPLE_QUIT_UNDER_X:-}" ]; then
    if ! command -v xvfb-run >/dev/null 2>&1; then
        echo "xvfb-run is missing: no window to measure in" >&2
        exit 77
    fi
    SAMPLE_QUIT_UNDER_X=1 exec xvfb-run -a -s "-screen 0 640x480x24" "$0" "$build"
fi
export LP_NUM_THREADS="${LP_NUM_THREADS:-2}"
export LIBGL_ALWAYS_SOFTWARE=1
export SDL_AUDIODRIVER=dummy
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); LP_NUM_THREADS=$LP_NUM_THREADS; ${SAMPLE_QUIT_RUNS:-10} runs"
python3 "$root/bench/SampleFrame/sample_game_quit_timing.py" "$game" "${SAMPLE_QUIT_RUNS:-10}" "$work"
status=$?
"$reference" "${game}_Data" 2>&1
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$status"
