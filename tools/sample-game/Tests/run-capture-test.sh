#!/usr/bin/env bash
# Plays the built sample game in a 320 x 240 window on Mesa's software renderer under a virtual X
# server (or SDL's offscreen driver where Xvfb is missing), lets its script capture the first frames
# to a PNG file, and checks that frame against the lighting formula: in gamma space as the README's
# run command plays it, with the device direct and behind the threaded device client (every pixel
# within 1 of the direct run's), and in linear space (a copy of the game written by the builder's
# linear option); the ground plane against the cube's shadow (check_sample_game.py); and that a
# capture at twice the screen size shows that frame twice as large.
# Usage: run-capture-test.sh GAME_FOLDER DATA_FOLDER_BUILDER
# A frame that does not match the formula fails the test; with TOVAN_CHECK_FIRST_FRAME_PIXELS=0 such a
# frame is only reported with its cause and the test checks the run and the capture only.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
game="$(cd "$1" && pwd)"
builder="$(realpath "$2")"
checker="$here/../check_first_frame.py"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
pixel_failures=0
enforce_pixels="${TOVAN_CHECK_FIRST_FRAME_PIXELS:-1}"

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

source "$here/core-device-capture.sh"

# check_pixels NAME [--linear]: the formula check of a capture; a failed capture always fails.
check_pixels() {
    local name="$1"
    shift
    local output
    output="$(python3 "$checker" check "$work/$name.png" "$@" --log "$work/$name.log")"
    local status=$?
    echo "$output"
    if [ "$status" -eq 0 ]; then
        return 0
    fi
    if grep -q "the capture failed\|no readable PNG\|colour type" <<<"$output"; then
        fail "$name: the capture failed"
    else
        pixel_failures=$((pixel_failures + 1))
        echo "$name: the frame does not match the formula"
    fi
    return 1
}

capture gamma "$game"
if check_pixels gamma; then
    # The checker must see a change of one quadrant by 8 in this very frame.
    python3 "$checker" perturb "$work/gamma.png" "$work/perturbed.png"
    if python3 "$checker" check "$work/perturbed.png" > /dev/null; then fail "a copy with one quadrant changed by 8 passes"; fi
fi

# A capture at twice the screen size renders the cameras again in offset tiles: the same frame,
# twice as large.
capture supersize "$game" -capture-supersize 2
if [ -f "$work/gamma.png" ]; then
    python3 "$checker" multiplied "$work/gamma.png" "$work/supersize.png" 2 || fail "the capture at twice the size does not show the frame twice as large"
fi

# The device on the main thread and behind its render thread draw the same frame.
capture direct "$game" -force-gfx-direct
if grep -qF "GfxDevice: creating device client" "$work/direct.log"; then fail "direct: the device runs behind a client"; fi
capture threaded "$game" -force-gfx-mt
grep -qxF "GfxDevice: creating device client; threaded=1" "$work/threaded.log" || fail "threaded: no threaded device client"
for name in gamma threaded; do
    if [ -f "$work/$name.png" ] && [ -f "$work/direct.png" ]; then
        python3 "$checker" compare "$work/direct.png" "$work/$name.png" --tolerance 1 || fail "the $name frame differs from the direct one"
    fi
done

# Linear colour space: a copy of the game whose data the builder writes in linear space.
cp -r "$game" "$work/linear-game"
if ASAN_OPTIONS=detect_leaks=0 "$builder" --sample-game --linear "$work/linear-game/SampleGame_Data" > "$work/builder.out" 2>&1; then
    capture linear "$work/linear-game"
    check_pixels linear --linear
else
    cat "$work/builder.out"
    fail "the builder cannot write the linear copy of the game"
fi

# The cube's shadow on the ground plane, by the shadow formula, in both colour spaces and behind
# the threaded device client.
for run in gamma threaded linear; do
    shadow_options=(--log "$work/$run.log")
    if [ "$run" = linear ]; then shadow_options+=(--linear); fi
    if [ -f "$work/$run.png" ] && ! bash "$here/with-numpy-python.sh" "$here/../check_sample_game.py" shadow "$work/$run.png" "${shadow_options[@]}"; then
        pixel_failures=$((pixel_failures + 1))
        echo "$run: the ground plane does not match the shadow formula"
    fi
done

# The canvas quad and the text by their formulas, in both colour spaces and behind the threaded
# device client.
for run in gamma threaded linear; do
    ui_options=(--log "$work/$run.log")
    if [ "$run" = linear ]; then ui_options+=(--linear); fi
    if [ -f "$work/$run.png" ] && ! bash "$here/with-numpy-python.sh" "$here/../check_sample_game.py" ui "$work/$run.png" "${ui_options[@]}"; then
        pixel_failures=$((pixel_failures + 1))
        echo "$run: the canvas quad or the text does not match its formula"
    fi
done

if [ "$pixel_failures" -ne 0 ]; then
    if [ "$enforce_pixels" = "1" ]; then
        fail "$pixel_failures captured frames do not match the formula"
    else
        echo "NOTE: $pixel_failures captured frames do not match the formula; not enforced (TOVAN_CHECK_FIRST_FRAME_PIXELS=0)"
    fi
fi
[ "$failures" -eq 0 ] && echo "The sample game's captures ran as expected"
exit $(( failures != 0 ))
