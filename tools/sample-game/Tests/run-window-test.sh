#!/usr/bin/env bash
# Plays the built sample game in a window on the OpenGL device, as the README's run command does
# with a display: directly on the render thread's device, behind the threaded device client, and
# with the device forced direct. Each run must start the OpenGL 4.5 core device, take its capture,
# report the first level's delayed calls and end by itself with status 0.
# Usage: run-window-test.sh GAME_FOLDER   (run it through tools/run-with-display.sh)
# Exit status 77 (skipped) when there is no display to open a window on.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/core-device-run-check.sh"
source "$here/delayed-call-check.sh"
game="$(cd "$1" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

if [ -z "${DISPLAY:-}" ]; then
    echo "SKIP: no X display (and no xvfb-run) to open the game's window on"
    exit 77
fi

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# play NAME OPTION...: one windowed run with its own prefs folder (the screen options write
# prefs); the log goes to $work/NAME.log, the capture to $work/NAME.png.
play() {
    local name="$1"
    shift
    mkdir -p "$work/$name-config"
    (cd "$work" && XDG_CONFIG_HOME="$work/$name-config" timeout 120 "$game/SampleGame" -force-glcore "$@" \
        -screen-width 320 -screen-height 240 -screen-fullscreen 0 -capture "$work/$name.png" \
        -logfile "$work/$name.log" > "$work/$name.out" 2>&1)
    check_core_device_run "$name" "$?"
    check_delayed_calls "$name" "$work/$name.log"
}

play plain
play threaded -force-gfx-mt
grep -qxF "GfxDevice: creating device client; threaded=1" "$work/threaded.log" || fail "threaded: no threaded device client"
play direct -force-gfx-direct
if grep -qF "GfxDevice: creating device client" "$work/direct.log"; then fail "direct: the device runs behind a client"; fi

[ "$failures" -eq 0 ] && echo "The sample game ran in its window as expected"
exit $(( failures != 0 ))
