#!/usr/bin/env bash
# A game's test scripts on the Vulkan device on lavapipe under the validation layer: the player
# script test's "vulkan" mode, which also fails on any Vulkan or validation error in the log.
# Usage: run-script-test-on-vulkan.sh PLAYER BUILDER RUNTIME_DATA ASSEMBLY CLASSES EXPECTED FRAMES [BUILDER_OPTION...]
#   (through tools/run-with-display.sh). Exit status 77 (skipped) without lavapipe's ICD file.
set -uo pipefail
if [ $# -lt 7 ]; then
    echo "usage: $0 PLAYER BUILDER RUNTIME_DATA ASSEMBLY CLASSES EXPECTED FRAMES [BUILDER_OPTION...]" >&2
    exit 2
fi
here="$(cd "$(dirname "$0")" && pwd)"
icd=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json
if [ ! -r "$icd" ]; then
    echo "SKIP: lavapipe's ICD file is missing ($icd)"
    exit 77
fi
VK_ICD_FILENAMES="$icd" VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation \
    exec bash "$here/../../../../tools/run-player-script-test.sh" "${@:1:7}" vulkan "${@:8}"
