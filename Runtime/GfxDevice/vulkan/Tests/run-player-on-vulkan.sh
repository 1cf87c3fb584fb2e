#!/usr/bin/env bash
# Plays the built sample game with "-force-vulkan" in a small window on lavapipe (its capture run,
# two seconds of game time) under the validation layer: the probe must find the adapter, the
# instance must be built with the Xlib surface extension and no layer of the player's own
# choosing, and the game must play on the Vulkan device and end with status 0, with no validation
# error (device shutdown included); with the driver's ICD file pointing nowhere the probe must
# answer 0 and the forced renderer is refused.
# Neither run may crash or hang.
# With LAYER_FOLDER (the test layer that adds data behind the driver's pipeline cache data), two
# more runs share one cache folder: the first saves the pipeline cache file, the second loads it.
# Usage: run-player-on-vulkan.sh GAME_FOLDER [LAYER_FOLDER]   (run it through tools/run-with-display.sh)
# Exit status 77 (skipped) without lavapipe's ICD file or without a display.
set -uo pipefail
icd=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json
game="$(cd "$1" && pwd)"
layer_folder=""
[ -n "${2:-}" ] && layer_folder="$(cd "$2" && pwd)"
if [ ! -r "$icd" ]; then
    echo "SKIP: lavapipe's ICD file is missing ($icd)"
    exit 77
fi
if [ -z "${DISPLAY:-}" ]; then
    echo "SKIP: no X display to open the game's window on"
    exit 77
fi
# The drivers stay mapped in the game to its exit, so that a sanitized player's leak check scans
# what they hold.
source "$(dirname "${BASH_SOURCE[0]}")/../../../../tools/graphics-drivers-kept-mapped.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# play NAME ICD_FILE [CACHE_NAME [LAYERS [LAYER_PATH]]]: one run, its log in $work/NAME.log, its
# cache folder $work/CACHE_NAME-cache (NAME's own by default).
play() {
    local name="$1" icd_file="$2" cache="${3:-$1}" layers="${4:-VK_LAYER_KHRONOS_validation}" status
    local -a layer_path=()
    # A layer path replaces the loader's own folders, so the system's folder comes after ours.
    [ -n "${5:-}" ] && layer_path=("VK_LAYER_PATH=$5:/usr/share/vulkan/explicit_layer.d")
    mkdir -p "$work/$name-config" "$work/$cache-cache"
    (cd "$work" && XDG_CONFIG_HOME="$work/$name-config" XDG_CACHE_HOME="$work/$cache-cache" VK_ICD_FILENAMES="$icd_file" VK_INSTANCE_LAYERS="$layers" timeout -k 10 120 \
        env "${layer_path[@]}" LD_PRELOAD="$(kept_mapped_drivers "$icd_file")" "$game/SampleGame" \
        -force-vulkan -screen-width 320 -screen-height 240 -screen-fullscreen 0 -capture "$work/$name.png" -play-seconds 2 -logfile "$work/$name.log" > "$work/$name.out" 2>&1)
    status=$?
    echo "$status" > "$work/$name.status"
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
        fail "$name: the player did not end within 120 s"
    elif [ "$status" -ge 128 ]; then
        fail "$name: the player crashed (status $status)"
        cat "$work/$name.out"
    fi
}

play lavapipe "$icd"
log="$work/lavapipe.log"
grep -qxF "Vulkan detection: 2" "$log" || fail "lavapipe: no \"Vulkan detection: 2\""
grep -qF "[Vulkan init] extensions: count=" "$log" || fail "lavapipe: no extension count"
grep -qxF "[Vulkan init] extensions: name=VK_KHR_xlib_surface, enabled=1" "$log" || fail "lavapipe: VK_KHR_xlib_surface not enabled"
if grep -qF "layer enabled" "$log"; then fail "lavapipe: a layer was enabled"; fi
if grep -qF "GfxBackEndCreators" "$log"; then fail "lavapipe: the start-up check names a back-end creator slot"; fi
grep -qxF "0" "$work/lavapipe.status" || fail "lavapipe: the game did not end with status 0"
grep -qF "Vulkan renderer=[llvmpipe" "$log" || fail "lavapipe: the Vulkan device was not made on lavapipe"
# The pipeline cache file under the run's cache folder: none yet; lavapipe's cache data is its
# 32-byte header alone, so nothing is saved at the end.
grep -qF "Vulkan PSO: cache data not found [path=$work/lavapipe-cache/" "$log" || fail "lavapipe: the pipeline cache file was not looked for in the cache folder"
grep -qF "Vulkan PSO: No pipeline cache data available, skipping save to disk size[32]" "$log" || fail "lavapipe: the pipeline cache's save did not skip the header-only data"
# The layer writes its findings to the standard output when no messenger takes them.
if grep -qF "Validation Error" "$work/lavapipe.out" "$log"; then fail "lavapipe: the validation layer reported an error"; fi

names="lavapipe nodriver"
if [ -n "$layer_folder" ]; then
    # The validation layer above the test layer: it checks what the game hands the cache.
    padded="VK_LAYER_KHRONOS_validation:VK_LAYER_TOVAN_pipeline_cache_padding"
    play padded-save "$icd" padded "$padded" "$layer_folder"
    play padded-load "$icd" padded "$padded" "$layer_folder"
    names="$names padded-save padded-load"
    grep -qF "Vulkan PSO: cache data not found [path=$work/padded-cache/" "$work/padded-save.log" || fail "padded-save: the cache file was already there"
    grep -F "Vulkan PSO: Saved size[" "$work/padded-save.log" | grep -qF "success=1 headerChanged=1 sizeChanged=1" ||
        fail "padded-save: the pipeline cache file was not saved"
    grep -qF "Vulkan PSO: Cache data successfully loaded [size=" "$work/padded-load.log" || fail "padded-load: the saved pipeline cache file was not loaded"
    for name in padded-save padded-load; do
        grep -qxF "0" "$work/$name.status" || fail "$name: the game did not end with status 0"
        if grep -qF "Validation Error" "$work/$name.out" "$work/$name.log"; then fail "$name: the validation layer reported an error"; fi
    done
fi

play nodriver /nonexistent/vulkan_icd.json
grep -qxF "Vulkan detection: 0" "$work/nodriver.log" || fail "no driver: no \"Vulkan detection: 0\""
grep -qxF "Forced renderer 21 is not supported, exiting" "$work/nodriver.log" || fail "no driver: the forced renderer was not refused"

if [ "$failures" -ne 0 ]; then
    for name in $names; do
        echo "--- $name.log"
        grep -v "extensions: name=" "$work/$name.log" | head -60
    done
    exit 1
fi
echo "The sample game probed Vulkan on lavapipe as expected"
