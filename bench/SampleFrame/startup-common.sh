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

# startup_process NAME RUN COMMAND...: one process of a series in $work with its own fresh home
# folder, which startup_series makes before the run (no preferences carry over, and the timed run
# starts no other program), the frame probe preloaded and writing to $work/probe-NAME.RUN, its
# output in $work/out-NAME.RUN; its exit status. A caller adds the process's own environment as
# assignments before the call. $work is the calling script's own folder.
# shellcheck disable=SC2154 # work is set by the script that sources this one
startup_process() {
    local name="$1" number="$2"
    shift 2
    (cd "$work" && HOME="$work/config-$name-$number" XDG_CONFIG_HOME="$work/config-$name-$number" \
        TOVAN_FRAME_PROBE_OUT="$work/probe-$name.$number" LD_PRELOAD="$probe" timeout 300 "$@" > "$work/out-$name.$number" 2>&1)
}

# startup_process_failed NAME RUN STATUS: says why a run brought no figures, with its output's end.
startup_process_failed() {
    echo "run $2 of $1 exited with $3 before its first present" >&2
    tail -5 "$work/out-$1.$2" >&2
}

# startup_series RUN_FUNCTION: the runs of a series, bare program and game alternating, each through
# RUN_FUNCTION NAME RUN COMMAND...; the game's log goes to $work/game.RUN.log. The load before and
# after is printed; false when any run failed.
startup_series() {
    local run_one="$1" number status=0
    echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); LP_NUM_THREADS=$LP_NUM_THREADS; $runs runs"
    for number in $(seq 1 "$runs"); do
        mkdir -p "$work/config-bare-$number" "$work/config-game-$number" || return 1
        "$run_one" bare "$number" "$reference" "${game}_Data" || status=1
        "$run_one" game "$number" "$game" -force-glcore -screen-width 320 -screen-height 240 -screen-fullscreen 0 \
            -logfile "$work/game.$number.log" || status=1
    done
    echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
    return "$status"
}

# startup_keep FILE...: copies the files into SAMPLE_STARTUP_KEEP when that is set; a copy that
# fails is said and makes it false.
startup_keep() {
    [ -n "${SAMPLE_STARTUP_KEEP:-}" ] || return 0
    [ "$#" -gt 0 ] || return 0
    if ! mkdir -p "$SAMPLE_STARTUP_KEEP" || ! cp "$@" "$SAMPLE_STARTUP_KEEP/"; then
        echo "could not copy $# file(s) into SAMPLE_STARTUP_KEEP ($SAMPLE_STARTUP_KEEP)" >&2
        return 1
    fi
}
