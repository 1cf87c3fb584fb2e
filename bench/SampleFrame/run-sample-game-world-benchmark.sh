#!/usr/bin/env bash
# The sample game with its shadow, falling ball and tone against the same game holding only the
# first frame's camera, light and cube (no shadows; a copy written by the builder's
# --first-frame-only option), in one run with the runs alternating:
#  - whole-process time (wall and CPU, start-up to quit) of the batch-mode run with
#    "-play-seconds 0", which quits as soon as its scripts allow;
#  - CPU time per frame in the window: 20 warm-up and 200 measured frames at 320 × 240 on Mesa's
#    software renderer under a virtual X server, timed by the preloaded frame probe, with the start-up
#    to the first present.
# The figures are medians over the runs; ratios are world ÷ baseline (lower is better). The batch
# run of the whole game lasts until its arm's bend is logged (1.6 s of game time), the baselines'
# as long as their delayed calls: only the per-frame figure compares like with like there.
#   bench/SampleFrame/run-sample-game-world-benchmark.sh [BUILD_FOLDER]
# BUILD_FOLDER (default build, the optimised plain build) holds the probe, the builder and the game.
# Environment: SAMPLE_WORLD_RUNS (default 5), LP_NUM_THREADS (default 2), SAMPLE_WORLD_BASELINE
# (the builder's option for the baseline copy: --first-frame-only by default, --without-arm for the
# world without the arm and the particles, --without-2d-agent-and-ui for the world with them but
# without the 2D corner, the agent and the UI, and with the tone in level 0 rather than in its bundle,
# or the load options "--arms N" and "--particles N" for the whole game with N arms or N particles
# alive), SAMPLE_WORLD_OPTIONS (the load options of the measured copy, e.g. "--arms 100 --particles 100";
# by default the game as built is measured), TOVAN_FRAME_PROBE_WARMUP / _FRAMES (default 20 / 200).
# The scene with 100 arms against the one with 1, both with 100 particles alive:
#   SAMPLE_WORLD_BASELINE="--arms 1 --particles 100" SAMPLE_WORLD_OPTIONS="--arms 100 --particles 100" \
#   bench/SampleFrame/run-sample-game-world-benchmark.sh
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(realpath "${1:-$root/build}")"
probe="$build/bench/libSampleFrameProbe.so"
builder="$build/tools/data-folder-builder"
game="$build/SampleGame"
runs="${SAMPLE_WORLD_RUNS:-5}"
export LP_NUM_THREADS="${LP_NUM_THREADS:-2}"
export TOVAN_FRAME_PROBE_WARMUP="${TOVAN_FRAME_PROBE_WARMUP:-20}"
export TOVAN_FRAME_PROBE_FRAMES="${TOVAN_FRAME_PROBE_FRAMES:-200}"
export LIBGL_ALWAYS_SOFTWARE=1
for needed in "$probe" "$builder" "$game/SampleGame"; do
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

cp -r "$game" "$work/firstframe-game"
baseline="${SAMPLE_WORLD_BASELINE:---first-frame-only}"
case "$baseline" in
    --first-frame-only) baseline_label="first frame" ;;
    --without-arm) baseline_label="without arm" ;;
    --without-2d-agent-and-ui) baseline_label="without 2D, agent and UI" ;;
    --arms*|--particles*) baseline_label="$baseline" ;;
    *) echo "SAMPLE_WORLD_BASELINE must be --first-frame-only, --without-arm, --without-2d-agent-and-ui or load options" >&2; exit 2 ;;
esac
echo "baseline: the game written with $baseline"
# Load options are several words: the builder takes them split.
# shellcheck disable=SC2086
if ! "$builder" --sample-game $baseline "$work/firstframe-game/SampleGame_Data" > "$work/builder.out" 2>&1; then
    cat "$work/builder.out" >&2
    echo "the builder cannot write the baseline copy of the game ($baseline)" >&2
    exit 1
fi
declare -A folders=([world]="$game" [firstframe]="$work/firstframe-game")
world_options="${SAMPLE_WORLD_OPTIONS:-}"
if [ -n "$world_options" ]; then
    echo "measured: the game written with $world_options"
    cp -r "$game" "$work/world-game"
    # shellcheck disable=SC2086
    if ! "$builder" --sample-game $world_options "$work/world-game/SampleGame_Data" > "$work/builder.out" 2>&1; then
        cat "$work/builder.out" >&2
        echo "the builder cannot write the measured copy of the game ($world_options)" >&2
        exit 1
    fi
    folders[world]="$work/world-game"
fi

# batch NAME RUN: one batch-mode run timed as a whole; "wall_ms" and "cpu_ms" go to $work/batch-NAME.RUN.
batch() {
    local name="$1" run="$2"
    mkdir -p "$work/config-batch-$name-$run"
    local start end status TIMEFORMAT="cpu_s %3U %3S"
    start=$(date +%s%N)
    # The shell's own timer: the user and system time of the player's process.
    { time (cd "$work" && HOME="$work/config-batch-$name-$run" XDG_CONFIG_HOME="$work/config-batch-$name-$run" timeout 300 \
        "${folders[$name]}/SampleGame" -batchmode -nographics -play-seconds 0 -logfile "$work/batch-$name.$run.log" \
        > /dev/null 2>&1); } 2> "$work/batch-$name.$run.time"
    status=$?
    end=$(date +%s%N)
    if [ "$status" -ne 0 ]; then
        echo "batch run $run of $name exited with $status" >&2
        return 1
    fi
    awk -v wall="$(( (end - start) / 1000000 ))" '$1 == "cpu_s" { printf "wall_ms %d\ncpu_ms %.0f\n", wall, ($2 + $3) * 1000 }' \
        "$work/batch-$name.$run.time" > "$work/batch-$name.$run"
}

# window NAME RUN: one probed windowed run; its figures go to $work/window-NAME.RUN.
window() {
    local name="$1" run="$2"
    mkdir -p "$work/config-window-$name-$run"
    (cd "$work" && HOME="$work/config-window-$name-$run" XDG_CONFIG_HOME="$work/config-window-$name-$run" timeout 300 \
        xvfb-run -a -s "-screen 0 640x480x24" env SDL_AUDIODRIVER=dummy LD_PRELOAD="$probe" \
        TOVAN_FRAME_PROBE_OUT="$work/window-$name.$run" "${folders[$name]}/SampleGame" -force-glcore -screen-width 320 \
        -screen-height 240 -screen-fullscreen 0 -logfile "$work/window-$name.$run.log" > /dev/null 2>&1)
    if ! grep -q "^frames $TOVAN_FRAME_PROBE_FRAMES\$" "$work/window-$name.$run" 2>/dev/null; then
        echo "window run $run of $name did not present $((TOVAN_FRAME_PROBE_WARMUP + TOVAN_FRAME_PROBE_FRAMES)) frames" >&2
        return 1
    fi
}

# median FILE_PREFIX KEY: the median over the runs of one figure.
median() {
    cat "$work/$1".? "$work/$1".?? 2>/dev/null | awk -v key="$2" '$1 == key { print $2 }' | sort -g |
        awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0 && a == a + 0) printf "%.2fx", a / b; else print "n/a" }'
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); LP_NUM_THREADS=$LP_NUM_THREADS; $runs runs"
failed=0
for run in $(seq 1 "$runs"); do
    for name in firstframe world; do
        batch "$name" "$run" || failed=1
        window "$name" "$run" || failed=1
    done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
printf "%-11s %14s %14s %16s %18s %18s\n" "" "batch wall (ms)" "batch cpu (ms)" "cpu/frame (us)" "start-up wall (ms)" "start-up cpu (ms)"
for name in firstframe world; do
    label="$name"
    [ "$name" = firstframe ] && label="${baseline_label// /-}"
    printf "%-11s %14s %14s %16s %18s %18s\n" "$label" "$(median "batch-$name" wall_ms)" "$(median "batch-$name" cpu_ms)" \
        "$(median "window-$name" median_cpu_us)" "$(median "window-$name" startup_wall_ms)" "$(median "window-$name" startup_cpu_ms)"
done
echo "world / $baseline_label, batch-mode process wall time: $(ratio "$(median batch-world wall_ms)" "$(median batch-firstframe wall_ms)")"
echo "world / $baseline_label, batch-mode process CPU time: $(ratio "$(median batch-world cpu_ms)" "$(median batch-firstframe cpu_ms)")"
echo "world / $baseline_label, CPU time per frame in the window: $(ratio "$(median window-world median_cpu_us)" "$(median window-firstframe median_cpu_us)")"
exit "$failed"
