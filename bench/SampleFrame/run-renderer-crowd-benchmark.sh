#!/usr/bin/env bash
# A frame of the sample game at 1,000 renderers and 8 lights (the scene the data-folder builder
# writes with --renderer-crowd) against the same 1,000 draws issued by the hand-written OpenGL loop
# (SampleFrameReference --renderer-crowd), through run-sample-frame-benchmark.sh: the player runs
# with -force-gfx-direct, so that the presenting thread whose CPU time is printed is its main
# thread. The figures are reported; the scene has no goal.
#   bench/SampleFrame/run-renderer-crowd-benchmark.sh [BUILD_FOLDER [GAME_FOLDER]]
# BUILD_FOLDER (default build) holds the probe, the reference and the builder; GAME_FOLDER (default
# BUILD_FOLDER/SampleGame) the player whose copy gets the scene. Environment as
# run-sample-frame-benchmark.sh.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(realpath "${1:-$root/build}")"
builder="$build/tools/data-folder-builder"
game="$(realpath "${2:-$build/SampleGame}")"
for needed in "$builder" "$game/SampleGame"; do
    if [ ! -e "$needed" ]; then
        echo "missing $needed (build them in the optimised plain build: bash tools/build.sh build)" >&2
        exit 1
    fi
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$game" "$work/crowd-game"
if ! "$builder" --sample-game --renderer-crowd "$work/crowd-game/SampleGame_Data" > "$work/builder.out" 2>&1; then
    cat "$work/builder.out" >&2
    echo "the builder cannot write the renderer crowd's copy of the game" >&2
    exit 1
fi
echo "scene: the sample game written with --renderer-crowd (1,000 renderers, 8 lights)"
SAMPLE_FRAME_REFERENCE_OPTIONS="--renderer-crowd" SAMPLE_FRAME_CHECK_CAPTURE=0 \
    SAMPLE_FRAME_LABEL=RendererCrowd SAMPLE_FRAME_CPU_GOAL=none SAMPLE_FRAME_THREAD_GOAL=none \
    SAMPLE_FRAME_PLAYER_OPTIONS="-force-gfx-direct ${SAMPLE_FRAME_PLAYER_OPTIONS:-}" \
    bash "$root/bench/SampleFrame/run-sample-frame-benchmark.sh" "$build" "$work/crowd-game"
