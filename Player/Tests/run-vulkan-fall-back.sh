#!/usr/bin/env bash
# The player's fall-backs to OpenGL core when Vulkan cannot be had, each shown by the first frames
# of a game whose only camera clears to solid red (both captures must be entirely red, as the
# script logs, and the log must show the GL device made and no Vulkan device):
#  - no driver (the ICD file pointing nowhere) under a build that lists Vulkan first and no
#    forcing option: the probe answers 0 and the next renderer of the list, OpenGL core, is used;
#  - "-force-vulkan" with a driver that refuses the device (LOADER_DIR holds a "libvulkan.so.1"
#    that passes everything to the system's loader but device creation): the probe answers 2,
#    the device's creation fails with its Vulkan error, and selection falls back to OpenGL core,
#    whose context start-up had not prepared.
# PLUGIN, a native plug-in placed in each game's Plugins, must have been told of the GL device
# once. Usage: run-vulkan-fall-back.sh PLAYER BUILDER RUNTIME_DATA SCREEN_CAPTURE_DLL ASSEMBLY
#   EXPECTED LOADER_DIR PLUGIN (through tools/run-with-display.sh); EXPECTED is the Vulkan run's
#   list of the same script. Exit status 77 (skipped) without lavapipe's ICD file.
set -uo pipefail
player=$1 builder=$2 runtime=$3 capture_module=$4 assembly=$5 expected=$6 loader_dir=$7
export TOVAN_TEST_PLUGINS=$8
here="$(cd "$(dirname "$0")" && pwd)"
tools="$here/../../tools"
icd=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json
if [ ! -r "$icd" ]; then
    echo "SKIP: lavapipe's ICD file is missing ($icd)"
    exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$runtime" "$work/runtime" && cp "$capture_module" "$work/runtime/Managed/" || exit 2
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# The script's lines on the GL device: no swap chain, the plug-in told of renderer 17.
gl_lines() {
    grep -v -e InitializeOrResetSwapChain -e "Vulkan detection" "$expected" | sed 's/renderer 21,/renderer 17,/'
}

# play NAME BUILDER_OPTION...: one run of the script in a window with no forcing option of its
# own (TOVAN_TEST_PLAYER_OPTIONS adds any), its log kept in $work/NAME.log.
play() {
    local name="$1"
    shift
    mkdir -p "$work/$name"
    TOVAN_CAPTURE_FOLDER="$work/$name" TOVAN_TEST_KEEP_LOG="$work/$name.log" \
        bash "$tools/run-player-script-test.sh" "$player" "$builder" "$work/runtime" "$assembly" VulkanFirstFrame \
        "$work/$name.expected" 600 auto "$@" --components Camera || fail "$name: the run or its expected lines failed"
    grep -q '^Renderer: ' "$work/$name.log" || fail "$name: no GL device was made"
    if grep -qF "Vulkan renderer=" "$work/$name.log"; then fail "$name: a Vulkan device was made"; fi
}

{ echo "Vulkan detection: 0"; gl_lines; } > "$work/nodriver.expected"
VK_ICD_FILENAMES=/nonexistent/vulkan_icd.json play nodriver --vulkan-first

{ printf '%s\n' "Vulkan detection: 2" "Forcing GfxDevice: Vulkan"; gl_lines; } > "$work/refused.expected"
LD_LIBRARY_PATH="$loader_dir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" VK_ICD_FILENAMES="$icd" TOVAN_TEST_PLAYER_OPTIONS=-force-vulkan play refused
grep -qF "Vulkan error VK_ERROR_INITIALIZATION_FAILED (-3) file: " "$work/refused.log" || fail "refused: the device's creation failure was not reported"

[ "$failures" -eq 0 ] || exit 1
echo "Without Vulkan the player fell back to OpenGL core and rendered its frames"
