#!/usr/bin/env bash
# Plays damaged copies of the built sample game and checks that each says what is wrong once,
# not at every frame: the built-in font's material made unreadable (a windowed run to the capture
# at 1.2 s and on to 1.7 s: "Couldn't load default font material!" once); the built-in resources
# file deleted (the same run: the built-in font's two lines once each); the navmesh data made
# unreadable (a batch run of 7 s: fewer than 10 lines from the agent's script and the agent, and
# the agent's check fails for the walk it never logs); the tile row's collider made unreadable (the same
# batch run: the sprite's check fails as it falls through the tiles).
# Usage: run-damaged-game-test.sh GAME_FOLDER SERIALIZEDFILE_DUMP
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
game="$(cd "$1" && pwd)"
dump="$(realpath "$2")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

if command -v xvfb-run >/dev/null 2>&1; then
    display=(xvfb-run -a -s "-screen 0 640x480x24")
else
    echo "xvfb-run is missing: the game runs on SDL's offscreen driver (EGL)"
    display=(env SDL_VIDEODRIVER=offscreen)
fi

# damaged NAME: a copy of the game in $work/NAME-game.
damaged() {
    cp -r "$game" "$work/$1-game"
}

# run NAME OPTION...: one run of the copy NAME with its log in $work/NAME.log; the player's exit
# status is not judged (a damaged game may end badly), its lines are.
run() {
    local name="$1"
    shift
    mkdir -p "$work/$name-config"
    (cd "$work" && HOME="$work/$name-config" XDG_CONFIG_HOME="$work/$name-config" SDL_AUDIODRIVER=disk \
        SDL_DISKAUDIOFILE="$work/$name.raw" LIBGL_ALWAYS_SOFTWARE=1 timeout 120 "$@" -logfile "$work/$name.log" \
        > "$work/$name.out" 2>&1)
    [ -f "$work/$name.log" ] || fail "$name: the game wrote no log"
    touch "$work/$name.log"
}

windowed() {
    local name="$1"
    run "$name" "${display[@]}" "$work/$name-game/SampleGame" -force-glcore -screen-width 320 -screen-height 240 \
        -screen-fullscreen 0 -capture "$work/$name.png" -play-seconds 1.7
    # The counts below mean something only for a run that got as far as the capture.
    grep -qxF "Level0Script: capturing the screen to $work/$name.png" "$work/$name.log" ||
        fail "$name: the run did not reach its capture at 1.2 s"
}

# expect_check_fails NAME KIND CAUSE ARGUMENT...: the checker's KIND check of a wrong run fails, and
# says CAUSE.
expect_check_fails() {
    local name="$1" kind="$2" cause="$3" output
    shift 3
    if output="$(bash "$here/with-numpy-python.sh" "$here/../check_sample_game.py" "$kind" "$@" 2>&1)"; then
        fail "$name: the $kind check passes a wrong run"
    elif ! grep -qF "$cause" <<<"$output"; then
        fail "$name: the $kind check fails without saying '$cause': $output"
    fi
}

# expect_lines NAME COUNT LINE: the log of NAME holds LINE exactly COUNT times.
expect_lines() {
    local seen
    seen="$(grep -cxF "$3" "$work/$1.log")"
    [ "$seen" = "$2" ] || fail "$1: '$3' is logged $seen times, not $2"
}

damaged font-material
# The font's reference to its material names an object the file does not hold.
resources="$work/font-material-game/SampleGame_Data/Resources/tovan default resources"
material_id="$("$dump" "$resources" 2>/dev/null | awk '/^  id [0-9]+ Material$/ { id = $2 } id && /m_Name "Arial.ttf"/ { print id; exit }')"
python3 "$here/damage_object.py" "$dump" "$resources" 128 --dangle "${material_id:-0}" ||
    fail "font-material: the built-in font's material cannot be damaged"
windowed font-material
expect_lines font-material 1 "Couldn't load default font material!"

damaged no-resources
rm -f "$work/no-resources-game/SampleGame_Data/Resources/tovan default resources"
windowed no-resources
expect_lines no-resources 1 "Couldn't load default font!"
expect_lines no-resources 1 "The resource Arial.ttf could not be loaded from the resource file!"

damaged walk
python3 "$here/damage_object.py" "$dump" "$work/walk-game/SampleGame_Data/level0" 238 || fail "walk: the navmesh data cannot be damaged"
run walk "$work/walk-game/SampleGame" -batchmode -nographics -play-seconds 7
grep -qxF "Level1Script: quitting" "$work/walk.log" || fail "walk: the game did not play its 7 s to its own end"
agent_lines="$(grep -ciE 'agent|navmesh' "$work/walk.log")"
[ "$agent_lines" -lt 10 ] || { fail "walk: $agent_lines lines from the agent's script and the agent, not fewer than 10";
    grep -iE 'agent|navmesh' "$work/walk.log" | sort | uniq -c | sort -rn | head -5; }

# Without its navmesh the agent's script never logs the walk, and the agent's check says so.
expect_check_fails walk agent "no 'Agent t=' lines" "$work/walk.log"

# Tiles whose collider cannot be read: the sprite falls through the tile row, and its check says so.
damaged tiles
python3 "$here/damage_object.py" "$dump" "$work/tiles-game/SampleGame_Data/level0" 19719996 ||
    fail "tiles: the tile row's collider cannot be damaged"
run tiles "$work/tiles-game/SampleGame" -batchmode -nographics -play-seconds 7
grep -qxF "Level1Script: quitting" "$work/tiles.log" || fail "tiles: the game did not play its 7 s to its own end"
expect_check_fails tiles sprite "falls through the tiles" "$work/tiles.log"

[ "$failures" -eq 0 ] && echo "Each damaged copy of the sample game says what is wrong once, and each wrong run fails its check"
exit $(( failures != 0 ))
