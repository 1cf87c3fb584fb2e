#!/usr/bin/env bash
# The first frames of a game whose only camera clears to solid red, on the Vulkan device on
# lavapipe under the validation layer, then on the OpenGL core device: each run must log the lines
# of EXPECTED (the swap chain's reset for the 320 x 240 window, both captures entirely red, the
# second one after the window was resized) and end with status 0, and the two devices' captures
# must be the same files; a third Vulkan run with "-force-gfx-jobs native" must give them too.
# PLUGIN, a native plug-in placed in each game's Plugins, must have been told of its device once,
# with that device's renderer and the start event, and loaded once though opened under two names.
# Usage: run-first-frame-on-vulkan.sh PLAYER BUILDER RUNTIME_DATA SCREEN_CAPTURE_DLL ASSEMBLY EXPECTED PLUGIN
#   (through tools/run-with-display.sh). Exit status 77 (skipped) without lavapipe's ICD file.
set -uo pipefail
player=$1 builder=$2 runtime=$3 capture_module=$4 assembly=$5 expected=$6
export TOVAN_TEST_PLUGINS=$7
here="$(cd "$(dirname "$0")" && pwd)"
tools="$here/../../../../tools"
icd=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json
if [ ! -r "$icd" ]; then
    echo "SKIP: lavapipe's ICD file is missing ($icd)"
    exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The runtime data with the screen-capture assembly the script calls.
cp -r "$runtime" "$work/runtime" && cp "$capture_module" "$work/runtime/Managed/" || exit 2
mkdir -p "$work/vulkan" "$work/glcore"
failures=0
TOVAN_CAPTURE_FOLDER="$work/vulkan" VK_ICD_FILENAMES="$icd" VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation \
    bash "$tools/run-player-script-test.sh" "$player" "$builder" "$work/runtime" "$assembly" VulkanFirstFrame "$expected" 600 vulkan \
    --components Camera || failures=$((failures + 1))
# With graphics jobs the executor submits and presents on its own thread: the frames are the same.
mkdir -p "$work/jobs"
TOVAN_CAPTURE_FOLDER="$work/jobs" TOVAN_TEST_PLAYER_OPTIONS="-force-gfx-jobs native" VK_ICD_FILENAMES="$icd" \
    VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation bash "$tools/run-player-script-test.sh" "$player" "$builder" "$work/runtime" "$assembly" \
    VulkanFirstFrame "$expected" 600 vulkan --components Camera || failures=$((failures + 1))
# The OpenGL run neither probes Vulkan nor resets a swap chain: its expected lines are the script's own.
# Its plug-in is registered while the render thread owns the GL context, and is told of renderer 17.
grep -v -e InitializeOrResetSwapChain -e "Vulkan detection" "$expected" | sed 's/renderer 21,/renderer 17,/' > "$work/glcore.expected"
TOVAN_CAPTURE_FOLDER="$work/glcore" bash "$tools/run-player-script-test.sh" "$player" "$builder" "$work/runtime" "$assembly" VulkanFirstFrame \
    "$work/glcore.expected" 600 graphics --components Camera || failures=$((failures + 1))
for frame in 30 60 90; do
    for run in vulkan jobs; do
        if ! cmp -s "$work/$run/capture$frame.png" "$work/glcore/capture$frame.png"; then
            echo "FAIL: the captures of frame $frame differ between the $run run and OpenGL core"
            failures=$((failures + 1))
        fi
    done
done
[ "$failures" -eq 0 ] || exit 1
echo "The first frames on Vulkan were red and matched OpenGL core"
