# shellcheck shell=bash
# What the sample game's start-up scripts share, sourced with their arguments: the build folder's
# programs (refused when missing), then, through startup_under_x, the one virtual X server that
# every run of a series shares and the environment both programs run in.
# Sets root, build, probe (the preloaded frame probe), reference (the bare program), game (the
# player executable; its data folder is "${game}_Data") and runs (SAMPLE_STARTUP_RUNS, default 10).
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(realpath "${1:-$root/build}")"
probe="$build/bench/libSampleFrameProbe.so"
reference="$build/bench/StartupReference"
game="$build/SampleGame/SampleGame"
# shellcheck disable=SC2034 # read by the scripts that source this one
runs="${SAMPLE_STARTUP_RUNS:-10}"
for needed in "$probe" "$reference" "$game"; do
    if [ ! -e "$needed" ]; then
        echo "missing $needed (build them in the optimised plain build: bash tools/build.sh build -DTOVAN_BUILD_BENCHMARKS=ON)" >&2
        exit 1
    fi
done

# Runs the calling script again under one X server for all its runs (the server's own start is no
# part of either program's start-up), then exports what both programs run with: Mesa's software
# renderer with LP_NUM_THREADS rasteriser threads (default 2), no sound device, and the frame
# probe ending each process at its first present.
startup_under_x() {
    if [ -z "${SAMPLE_STARTUP_UNDER_X:-}" ]; then
        if ! command -v xvfb-run >/dev/null 2>&1; then
            echo "xvfb-run is missing: no window to measure in" >&2
            exit 77
        fi
        SAMPLE_STARTUP_UNDER_X=1 exec xvfb-run -a -s "-screen 0 640x480x24" "$0" "$build"
    fi
    export LP_NUM_THREADS="${LP_NUM_THREADS:-2}"
    export LIBGL_ALWAYS_SOFTWARE=1
    export SDL_AUDIODRIVER=dummy
    export TOVAN_FRAME_PROBE_WARMUP=0
    export TOVAN_FRAME_PROBE_FRAMES=0
}
