#!/usr/bin/env bash
# The sample game's frame time against the hand-written SDL2 and OpenGL reference, in one run: each
# program plays 20 warm-up frames and 200 measured ones at 320 × 240 in a window of a virtual X
# server on Mesa's software renderer with a fixed renderer thread count; a preloaded probe reads
# the process's CPU clock at every present (so the software renderer's threads count too) and ends
# the program. The runs alternate, so that a change of machine load touches both alike; the
# figures are the medians of the per-run medians. Start-up is process start to the first present.
#   bench/SampleFrame/run-sample-frame-benchmark.sh [BUILD_FOLDER [GAME_FOLDER]]
# BUILD_FOLDER (default build, the optimised plain build) holds the probe and the reference;
# GAME_FOLDER (default BUILD_FOLDER/SampleGame) the player named SampleGame. Environment:
# SAMPLE_FRAME_RUNS (default 5), LP_NUM_THREADS (default 2), TOVAN_FRAME_PROBE_WARMUP / _FRAMES
# (default 20 / 200), SAMPLE_FRAME_PLAYER_OPTIONS (extra player options, e.g. -force-gfx-direct),
# SAMPLE_FRAME_REFERENCE_OPTIONS (extra reference options, e.g. --renderer-crowd, or --paced to
# draw at the rate the player's frame limiter keeps),
# SAMPLE_FRAME_CHECK_CAPTURE (default 1; 0 skips the first frame's check, for other scenes),
# SAMPLE_FRAME_LABEL (default SampleFrame: the name of the two ratio lines), SAMPLE_FRAME_CPU_GOAL
# and SAMPLE_FRAME_THREAD_GOAL (defaults 1.5 and 2.0; "none" for no goal). The ratio lines take
# the benchmark reporter's format. The presenting thread's CPU time is reported too: with
# -force-gfx-direct that is the player's main thread.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# shellcheck source=bench/SampleFrame/report-line.sh
source "$root/bench/SampleFrame/report-line.sh"
build="$(realpath "${1:-$root/build}")"
game="$(realpath "${2:-$build/SampleGame}")"
probe="$build/bench/libSampleFrameProbe.so"
reference="$build/bench/SampleFrameReference"
shader="$root/tools/shaderpack/shaders/SampleLitTexture.glsl"
runs="${SAMPLE_FRAME_RUNS:-5}"
export LP_NUM_THREADS="${LP_NUM_THREADS:-2}"
export TOVAN_FRAME_PROBE_WARMUP="${TOVAN_FRAME_PROBE_WARMUP:-20}"
export TOVAN_FRAME_PROBE_FRAMES="${TOVAN_FRAME_PROBE_FRAMES:-200}"
export LIBGL_ALWAYS_SOFTWARE=1
for needed in "$probe" "$reference" "$game/SampleGame"; do
    if [ ! -e "$needed" ]; then
        echo "missing $needed (build them in the optimised plain build: bash tools/build.sh build)" >&2
        exit 1
    fi
done
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "xvfb-run is missing: no window to measure in" >&2
    exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# measure NAME RUN PROGRAM...: one probed run; its figures go to $work/NAME.RUN.
measure() {
    local name="$1" run="$2"
    shift 2
    mkdir -p "$work/config-$name-$run"
    (cd "$work" && XDG_CONFIG_HOME="$work/config-$name-$run" timeout 300 xvfb-run -a -s "-screen 0 640x480x24" \
        env LD_PRELOAD="$probe" TOVAN_FRAME_PROBE_OUT="$work/$name.$run" "$@" > "$work/$name.$run.out" 2>&1)
    if ! grep -q "^frames $TOVAN_FRAME_PROBE_FRAMES\$" "$work/$name.$run" 2>/dev/null; then
        echo "$name run $run did not present $((TOVAN_FRAME_PROBE_WARMUP + TOVAN_FRAME_PROBE_FRAMES)) frames:" >&2
        tail -20 "$work/$name.$run.out" >&2
        return 1
    fi
}

# median NAME KEY: the median over the runs of one figure.
median() {
    cat "$work/$1".* 2>/dev/null | awk -v key="$2" '$1 == key { print $2 }' | sort -g |
        awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); LP_NUM_THREADS=$LP_NUM_THREADS; $runs runs of $TOVAN_FRAME_PROBE_WARMUP + $TOVAN_FRAME_PROBE_FRAMES frames"
failed=0
for run in $(seq 1 "$runs"); do
    # shellcheck disable=SC2086
    measure reference "$run" "$reference" "$shader" ${SAMPLE_FRAME_REFERENCE_OPTIONS:-} || failed=1
    # shellcheck disable=SC2086
    measure player "$run" "$game/SampleGame" -force-glcore ${SAMPLE_FRAME_PLAYER_OPTIONS:-} -screen-width 320 -screen-height 240 \
        -screen-fullscreen 0 -logfile "$work/player.$run.log" || failed=1
    for name in reference player; do
        [ -e "$work/$name.$run" ] && echo "run $run $name: $(tr '\n' ' ' < "$work/$name.$run")"
    done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
# The figures mean something only when the player draws the frame the reference draws: one capture
# run, checked against the lighting formula by the game's own checker.
if [ "${SAMPLE_FRAME_CHECK_CAPTURE:-1}" != 0 ]; then
    mkdir -p "$work/config-capture"
    (cd "$work" && XDG_CONFIG_HOME="$work/config-capture" timeout 300 xvfb-run -a -s "-screen 0 640x480x24" "$game/SampleGame" -force-glcore \
        -screen-width 320 -screen-height 240 -screen-fullscreen 0 -capture "$work/capture.png" -logfile "$work/capture.log" > /dev/null 2>&1)
    if python3 "$root/tools/sample-game/check_first_frame.py" check "$work/capture.png" --log "$work/capture.log" > "$work/capture.check" 2>&1; then
        echo "the player's frame matches the lighting formula"
    else
        echo "the player's frame does NOT match the lighting formula: its figures are not those of the lit cube"
        head -3 "$work/capture.check"
    fi
fi
printf "%-10s %16s %23s %16s %18s %18s\n" "" "cpu/frame (us)" "thread cpu/frame (us)" "wall/frame (us)" "start-up wall (ms)" "start-up cpu (ms)"
for name in reference player; do
    printf "%-10s %16s %23s %16s %18s %18s\n" "$name" "$(median "$name" median_cpu_us)" "$(median "$name" median_thread_cpu_us)" \
        "$(median "$name" median_wall_us)" "$(median "$name" startup_wall_ms)" "$(median "$name" startup_cpu_ms)"
done
label="${SAMPLE_FRAME_LABEL:-SampleFrame}"
bench_ratio_line "$label/cpu_per_frame" "$(median player median_cpu_us)" "$(median reference median_cpu_us)" \
    "x the CPU time of SampleFrameReference" "${SAMPLE_FRAME_CPU_GOAL:-1.5}"
bench_ratio_line "$label/presenting_thread_cpu" "$(median player median_thread_cpu_us)" "$(median reference median_thread_cpu_us)" \
    "x the CPU time of SampleFrameReference" "${SAMPLE_FRAME_THREAD_GOAL:-2.0}"
exit "$failed"
