#!/usr/bin/env bash
# Builds the benchmarks in the plain build (optimised, as the test command builds them) and runs
# each, so that each ratio compares code built alike. The test command builds the benchmarks but
# does not run them: their numbers mean something only on a quiet machine.
#   tools/run-benchmarks.sh [Google Benchmark options...]
# Each benchmark leaves its run length and repetitions to --benchmark_min_time and
# --benchmark_repetitions; without the latter, three repetitions run and the fastest counts.
# A benchmark that fails or crashes does not stop the others; the command then exits non-zero
# and names it. The sample game's frame and start-up follow, timed by their scripts in
# bench/SampleFrame/ (which need a virtual X server), in the same line format.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash tools/install-deps.sh
TOVAN_TARGETS=Benchmarks bash tools/build.sh build -DCMAKE_BUILD_TYPE=Release -DTOVAN_BUILD_BENCHMARKS=ON
args=("$@")
case " $* " in
    *" --benchmark_repetitions="*) ;;
    *) args+=("--benchmark_repetitions=3") ;;
esac
failed=()
ran=0
for exe in build/bench/*Benchmarks; do
    if [ -x "$exe" ]; then
        echo "== $(basename "$exe")"
        ran=$((ran + 1))
        status=0
        "$exe" "${args[@]}" || status=$?
        if [ "$status" -ne 0 ]; then
            failed+=("$(basename "$exe") (exit status $status)")
        fi
    fi
done
# The whole programs under a virtual X server, in the same line format: the sample game's frame
# (its one-cube copy, the scene the hand-written reference draws) on the direct and the threaded
# device, and its start-up to the first present. Skipped, and said so, without xvfb-run.
if command -v xvfb-run >/dev/null 2>&1; then
    # A failed build or copy is named at the end like a failing binary, not left to stop the run.
    status=0
    TOVAN_TARGETS="SampleGame SampleFrameProbe SampleFrameReference StartupReference" \
        bash tools/build.sh build -DCMAKE_BUILD_TYPE=Release -DTOVAN_BUILD_BENCHMARKS=ON || status=$?
    build_status=$status
    cube="$(mktemp -d)"
    if [ "$status" -ne 0 ]; then
        failed+=("the sample game and its frame programs (the build failed, exit status $status)")
    elif ! cp -r build/SampleGame/. "$cube/"; then
        failed+=("the sample game's one-cube copy (the copy failed)")
    elif build/tools/data-folder-builder --sample-game --first-frame-only "$cube/SampleGame_Data" > "$cube/builder.out" 2>&1; then
        # The direct device also against the reference paced as the player's frame limiter paces
        # (--paced): the same frame at the same rate.
        for run in direct mt direct_paced; do
            device="${run%_paced}"
            reference_options=""
            [ "$run" = direct_paced ] && reference_options="--paced"
            echo "== SampleFrame (-force-gfx-$device${reference_options:+, reference $reference_options})"
            status=0
            SAMPLE_FRAME_LABEL="SampleFrame_gfx_$run" SAMPLE_FRAME_PLAYER_OPTIONS="-force-gfx-$device" \
                SAMPLE_FRAME_REFERENCE_OPTIONS="$reference_options" \
                bash bench/SampleFrame/run-sample-frame-benchmark.sh build "$cube" || status=$?
            if [ "$status" -ne 0 ]; then
                failed+=("run-sample-frame-benchmark.sh -force-gfx-$device${reference_options:+ $reference_options} (exit status $status)")
            fi
        done
    else
        cat "$cube/builder.out" >&2
        failed+=("the sample game's one-cube copy (the data-folder builder failed)")
    fi
    rm -rf "$cube"
    # Without a fresh build the start-up line would time binaries left from an earlier one.
    if [ "$build_status" -eq 0 ]; then
        echo "== SampleStartup"
        status=0
        bash bench/SampleFrame/run-sample-game-startup-benchmark.sh build || status=$?
        if [ "$status" -ne 0 ]; then
            failed+=("run-sample-game-startup-benchmark.sh (exit status $status)")
        fi
    fi
else
    echo "xvfb-run is missing: the sample game's frame and start-up lines are skipped"
fi
if [ "$ran" -eq 0 ]; then
    echo "No benchmark was built." >&2
    exit 1
fi
if [ "${#failed[@]}" -ne 0 ]; then
    printf 'Failed: %s\n' "${failed[@]}" >&2
    exit 1
fi
