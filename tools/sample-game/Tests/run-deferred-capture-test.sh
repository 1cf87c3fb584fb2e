#!/usr/bin/env bash
# Plays copies of the sample game whose first frame's camera draws by deferred shading (written by
# the builder's --first-frame-only --deferred options) on Mesa's software renderer, as
# run-capture-test.sh plays the forward game, and checks the captured first frame: in gamma space
# against the lighting formula, behind the threaded device client and with the device direct
# (every pixel within 1 of the threaded run's); in linear space against the forward frame of the
# same scene, every pixel within 5 per channel. The light buffer of a camera without HDR holds
# exp2(-light) in 10 bits per channel, so it rounds linear light to steps of about 0.0014 near
# black: one step is about 4.6 levels of the gamma-encoded capture there, while the forward passes
# write the formula's value itself. The whole game drawn by deferred shading, behind the threaded
# client, direct and in linear space, shows what the forward game shows over the lit scene (check_sample_game.py):
# the canvas quad and the text, the particles and the arm, the tile row, and the cube's shadow.
# Usage: run-deferred-capture-test.sh GAME_FOLDER DATA_FOLDER_BUILDER
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
game="$(cd "$1" && pwd)"
builder="$(realpath "$2")"
checker="$here/../check_first_frame.py"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
source "$here/core-device-capture.sh"

# copy_game NAME BUILDER_OPTION...: a copy of the game in $work/NAME whose data the builder writes
# with the sample game's first frame only and the given options.
copy_game() {
    local name="$1"
    shift
    cp -r "$game" "$work/$name"
    if ! ASAN_OPTIONS=detect_leaks=0 "$builder" --sample-game "$@" "$work/$name/SampleGame_Data" > "$work/$name-builder.out" 2>&1; then
        cat "$work/$name-builder.out"
        fail "the builder cannot write the $name copy of the game"
        return 1
    fi
}

# check_formula NAME [--linear]: the capture matches the lighting formula.
check_formula() {
    local name="$1"
    shift
    [ -f "$work/$name.png" ] || return 0
    python3 "$checker" check "$work/$name.png" "$@" --log "$work/$name.log" || fail "$name: the frame does not match the lighting formula"
}

if copy_game deferred-game --first-frame-only --deferred; then
    capture deferred "$work/deferred-game"
    grep -qxF "GfxDevice: creating device client; threaded=1" "$work/deferred.log" || fail "deferred: no threaded device client"
    check_formula deferred
    capture deferred-direct "$work/deferred-game" -force-gfx-direct
    if grep -qF "GfxDevice: creating device client" "$work/deferred-direct.log"; then fail "deferred-direct: the device runs behind a client"; fi
    check_formula deferred-direct
    if [ -f "$work/deferred.png" ] && [ -f "$work/deferred-direct.png" ]; then
        python3 "$checker" compare "$work/deferred-direct.png" "$work/deferred.png" --tolerance 1 ||
            fail "the deferred frame behind the threaded client differs from the direct one"
    fi
fi

if copy_game linear-forward-game --linear --first-frame-only && copy_game linear-deferred-game --linear --first-frame-only --deferred; then
    capture linear-forward "$work/linear-forward-game"
    check_formula linear-forward --linear
    capture linear-deferred "$work/linear-deferred-game"
    if [ -f "$work/linear-forward.png" ] && [ -f "$work/linear-deferred.png" ]; then
        python3 "$checker" compare "$work/linear-forward.png" "$work/linear-deferred.png" --tolerance 5 ||
            fail "the deferred frame in linear space differs from the forward one by more than the light buffer's steps"
    fi
fi

# check_whole_game NAME [--linear]: the canvas quad, the text, the particles, the arm, the shadow
# and the tile row of a capture of the whole game.
check_whole_game() {
    local name="$1"
    shift
    [ -f "$work/$name.png" ] || return 0
    local kind
    for kind in ui pixels shadow; do
        local options=(--log "$work/$name.log")
        if [ "$kind" != pixels ]; then options+=("$@"); fi
        bash "$here/with-numpy-python.sh" "$here/../check_sample_game.py" "$kind" "$work/$name.png" "${options[@]}" ||
            fail "$name: the $kind check fails"
    done
    bash "$here/with-numpy-python.sh" "$here/../check_sample_game.py" tiles "$work/$name.png" --log "$work/$name.log" ||
        fail "$name: the tiles check fails"
    bash "$here/with-numpy-python.sh" "$here/../check_sample_game.py" agent-body "$work/$name.png" --log "$work/$name.log" "$@" ||
        fail "$name: the agent-body check fails"
}

if copy_game whole-deferred-game --deferred; then
    capture whole-deferred "$work/whole-deferred-game"
    grep -qxF "GfxDevice: creating device client; threaded=1" "$work/whole-deferred.log" || fail "whole-deferred: no threaded device client"
    check_whole_game whole-deferred
    capture whole-deferred-direct "$work/whole-deferred-game" -force-gfx-direct
    check_whole_game whole-deferred-direct
fi
if copy_game whole-linear-deferred-game --linear --deferred; then
    capture whole-linear-deferred "$work/whole-linear-deferred-game"
    check_whole_game whole-linear-deferred --linear
fi

[ "$failures" -eq 0 ] && echo "The deferred sample game's captures ran as expected"
exit $(( failures != 0 ))
