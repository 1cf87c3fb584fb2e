#!/usr/bin/env bash
# Plays the copy of the sample game whose first frame's camera draws by deferred shading (the
# builder's --first-frame-only --deferred options) with "-force-vulkan" on lavapipe under the
# validation layer, and checks the captured first frame against the lighting formula behind the
# threaded device client, with the device direct (every pixel within 1 of the threaded run's) and
# with graphics jobs (the threaded run's frame bit for bit); every run must end with status 0 on
# the Vulkan device with no validation error.
# Usage: run-vulkan-deferred-capture-test.sh GAME_FOLDER DATA_FOLDER_BUILDER
# Exit status 77 (skipped) without lavapipe's ICD file or without xvfb-run.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
game="$(cd "$1" && pwd)"
builder="$(realpath "$2")"
checker="$here/../check_first_frame.py"
icd=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json
if [ ! -r "$icd" ] || ! command -v xvfb-run >/dev/null 2>&1; then
    echo "SKIP: lavapipe's ICD file ($icd) or xvfb-run is missing"
    exit 77
fi
source "$here/../../graphics-drivers-kept-mapped.sh"
drivers="$(kept_mapped_drivers "$icd")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

cp -r "$game" "$work/deferred-game"
if ! ASAN_OPTIONS=detect_leaks=0 "$builder" --sample-game --first-frame-only --deferred "$work/deferred-game/SampleGame_Data" > "$work/builder.out" 2>&1; then
    cat "$work/builder.out"
    echo "FAIL: the builder cannot write the deferred copy of the game"
    exit 1
fi

# play NAME OPTION...: one Vulkan run of the deferred copy, its log in $work/NAME.log, its capture
# in $work/NAME.png, then the formula check of that capture.
play() {
    local name="$1"
    shift
    mkdir -p "$work/$name-config" "$work/$name-cache"
    (cd "$work" && XDG_CONFIG_HOME="$work/$name-config" XDG_CACHE_HOME="$work/$name-cache" SDL_AUDIODRIVER=dummy VK_ICD_FILENAMES="$icd" \
        VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation timeout 120 xvfb-run -a -s "-screen 0 640x480x24" \
        env LD_PRELOAD="$drivers" "$work/deferred-game/SampleGame" -force-vulkan "$@" -screen-width 320 -screen-height 240 \
        -screen-fullscreen 0 -capture "$work/$name.png" -logfile "$work/$name.log" > "$work/$name.out" 2>&1)
    local status=$?
    [ "$status" -eq 0 ] || fail "$name: the game exited with $status"
    grep -qF "Vulkan renderer=[llvmpipe" "$work/$name.log" || fail "$name: the Vulkan device was not made on lavapipe"
    if grep -qF "Validation Error" "$work/$name.out" "$work/$name.log"; then fail "$name: the validation layer reported an error"; fi
    if [ -f "$work/$name.png" ]; then
        python3 "$checker" check "$work/$name.png" --log "$work/$name.log" || fail "$name: the frame does not match the lighting formula"
    else
        fail "$name: no capture was written"
    fi
}

play threaded
play direct -force-gfx-direct
play jobs -force-gfx-jobs native
if [ -f "$work/threaded.png" ] && [ -f "$work/direct.png" ]; then
    python3 "$checker" compare "$work/direct.png" "$work/threaded.png" --tolerance 1 || fail "the threaded frame differs from the direct one"
fi
if [ -f "$work/threaded.png" ] && [ -f "$work/jobs.png" ]; then
    python3 "$checker" compare "$work/threaded.png" "$work/jobs.png" --tolerance 0 || fail "the frame with graphics jobs differs from the one without"
fi
[ "$failures" -eq 0 ] && echo "The deferred sample game's Vulkan captures ran as expected"
exit $(( failures != 0 ))
