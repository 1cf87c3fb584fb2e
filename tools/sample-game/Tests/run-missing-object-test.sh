#!/usr/bin/env bash
# Plays two copies of the built sample game that the builder writes each without one object in the
# first frame, captures that frame as the capture test does and expects the pixel checks to see what
# is missing: with the sprite started out of the camera's view the tiles check fails naming the
# sprite (and not the tile row) while the agent's body is still seen; with the agent's renderer
# disabled the agent-body check fails naming the body while the tiles and the sprite are still seen.
# Usage: run-missing-object-test.sh GAME_FOLDER DATA_FOLDER_BUILDER
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
game="$(cd "$1" && pwd)"
builder="$(realpath "$2")"
checker="$here/../check_sample_game.py"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

source "$here/core-device-capture.sh"

# without NAME OPTION: a copy of the game in $work/NAME-game written by the builder with OPTION,
# captured to $work/NAME.png; false when the copy cannot be written or captured.
without() {
    local name="$1" option="$2"
    cp -r "$game" "$work/$name-game"
    if ! ASAN_OPTIONS=detect_leaks=0 "$builder" --sample-game "$option" "$work/$name-game/SampleGame_Data" > "$work/$name-builder.out" 2>&1; then
        cat "$work/$name-builder.out"
        fail "$name: the builder cannot write the copy of the game with $option"
        return 1
    fi
    capture "$name" "$work/$name-game"
    [ -f "$work/$name.png" ] || { fail "$name: no capture"; return 1; }
}

# expect_check NAME KIND pass|fail [CAUSE [NOT_CAUSE]]: the checker's KIND on the capture of NAME
# passes, or fails with a line holding CAUSE and none holding NOT_CAUSE.
expect_check() {
    local name="$1" kind="$2" outcome="$3" cause="${4:-}" not_cause="${5:-}"
    local output status
    output="$(bash "$here/with-numpy-python.sh" "$checker" "$kind" "$work/$name.png" --log "$work/$name.log")"
    status=$?
    echo "$name, $kind: $output"
    if [ "$outcome" = pass ]; then
        [ "$status" -eq 0 ] || fail "$name: the $kind check fails on what the copy still shows"
        return
    fi
    [ "$status" -ne 0 ] || { fail "$name: the $kind check passes on a frame without the object"; return; }
    grep -q "^FAIL: .*$cause" <<<"$output" || fail "$name: the $kind check does not name '$cause'"
    if [ -n "$not_cause" ] && grep -q "^FAIL: .*$not_cause" <<<"$output"; then
        fail "$name: the $kind check blames '$not_cause' as well"
    fi
}

if without no-sprite --sprite-out-of-view; then
    expect_check no-sprite tiles fail "the sprite is not seen" "tile row"
    expect_check no-sprite agent-body pass
fi
if without no-agent-body --agent-renderer-off; then
    expect_check no-agent-body agent-body fail "the agent's body is not seen"
    expect_check no-agent-body tiles pass
fi

[ "$failures" -eq 0 ] && echo "The pixel checks see the sprite and the agent's body missing from copies of the game"
exit $(( failures != 0 ))
