#!/usr/bin/env bash
# Plays the built sample game long enough for its ball to come to rest and its tone to end, with
# SDL's file-writing sound driver, and checks against the formulas (check_sample_game.py): the
# cube's shadow on the ground plane in the captured frame, the ball's fall and rest in the log, the
# tone in the written sound file, the arm's bend and its baked skin in the log, the particles'
# count, ages and positions in the log (the same in both runs), and the particles' and the arm's
# pixels in the captured frame, and the canvas quad's and the text's pixels and extent. In its window under a virtual X server, and in batch mode without
# graphics (physics, sound, arm and particles); a copy whose quality settings turn shadows off shows
# the plane lit everywhere, and a copy in linear colour space shows the particles and the arm where
# they are in gamma space. The sprite's fall onto the tile row and its rest there in the log, and
# the row's pixels, and the agent's walk round the cube to its target, in every run (the window
# also behind the threaded device client, whose frame shows the shadow too); the runs last long
# enough for the agent to arrive. A batch run on a machine without a sound device says so in one
# line and keeps its physics.
# Usage: run-world-test.sh GAME_FOLDER DATA_FOLDER_BUILDER
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/core-device-run-check.sh"
game="$(cd "$1" && pwd)"
builder="$(realpath "$2")"
checker="$here/../check_sample_game.py"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
play_seconds=7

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

# run NAME FOLDER OPTION...: one run whose sound goes to $work/NAME.raw and log to $work/NAME.log;
# its exit status in $status.
run() {
    local name="$1" folder="$2"
    shift 2
    mkdir -p "$work/$name-config"
    (cd "$work" && HOME="$work/$name-config" XDG_CONFIG_HOME="$work/$name-config" SDL_AUDIODRIVER=disk \
        SDL_DISKAUDIOFILE="$work/$name.raw" LIBGL_ALWAYS_SOFTWARE=1 timeout 120 "$@" -logfile "$work/$name.log" \
        > "$work/$name.out" 2>&1)
    status=$?
}

# windowed NAME FOLDER OPTION...: a run in the window that captures its fifth frame.
windowed() {
    local name="$1" folder="$2"
    shift 2
    run "$name" "$folder" "${display[@]}" "$folder/SampleGame" -force-glcore "$@" -screen-width 320 -screen-height 240 \
        -screen-fullscreen 0 -capture "$work/$name.png"
    check_core_device_run "$name" "$status"
}

# check NAME KIND ARGUMENT...: one check of the checker; its output is shown either way.
check() {
    local name="$1" kind="$2"
    shift 2
    bash "$here/with-numpy-python.sh" "$checker" "$kind" "$@" || fail "$name: the $kind check fails"
}

# The batch run plays beside the windowed ones: each waits on its own clock.
(run batch "$game" "$game/SampleGame" -batchmode -nographics -play-seconds "$play_seconds"; echo "$status" > "$work/batch.status") &
batch_run=$!

windowed window "$game" -play-seconds "$play_seconds"
check window shadow "$work/window.png" --log "$work/window.log"
check window physics "$work/window.log"
check window sound "$work/window.raw" --log "$work/window.log"
check window arm "$work/window.log"
check window pixels "$work/window.png" --log "$work/window.log"
check window ui "$work/window.png" --log "$work/window.log"
check window sprite "$work/window.log"
check window tiles "$work/window.png" --log "$work/window.log"
check window agent-body "$work/window.png" --log "$work/window.log"
check window agent "$work/window.log"

# Behind the threaded device client: the game's script-driven parts as in the direct window.
windowed threaded "$game" -force-gfx-mt -play-seconds "$play_seconds"
check threaded shadow "$work/threaded.png" --log "$work/threaded.log"
check threaded sprite "$work/threaded.log"
check threaded tiles "$work/threaded.png" --log "$work/threaded.log"
check threaded agent-body "$work/threaded.png" --log "$work/threaded.log"
check threaded agent "$work/threaded.log"

# The quality settings' shadows off: a copy of the game written so by the builder.
cp -r "$game" "$work/unshadowed-game"
if ASAN_OPTIONS=detect_leaks=0 "$builder" --sample-game --no-shadows "$work/unshadowed-game/SampleGame_Data" > "$work/builder.out" 2>&1; then
    windowed unshadowed "$work/unshadowed-game"
    check unshadowed shadow "$work/unshadowed.png" --log "$work/unshadowed.log" --no-shadows
else
    cat "$work/builder.out"
    fail "the builder cannot write the copy of the game without shadows"
fi

# Linear colour space: a copy of the game written so by the builder.
cp -r "$game" "$work/linear-game"
if ASAN_OPTIONS=detect_leaks=0 "$builder" --sample-game --linear "$work/linear-game/SampleGame_Data" > "$work/builder.out" 2>&1; then
    windowed linear "$work/linear-game"
    check linear pixels "$work/linear.png" --log "$work/linear.log"
    check linear ui "$work/linear.png" --log "$work/linear.log" --linear
    check linear tiles "$work/linear.png" --log "$work/linear.log"
    check linear agent-body "$work/linear.png" --log "$work/linear.log" --linear
else
    cat "$work/builder.out"
    fail "the builder cannot write the copy of the game in linear colour space"
fi

# A machine without a sound device: SDL offers no driver of that name, so the player says once
# that it plays silent and the game runs to its end as before.
run nodevice "$game" env SDL_AUDIODRIVER=no-such-driver "$game/SampleGame" -batchmode -nographics -play-seconds 3
[ "$status" = 0 ] || { fail "nodevice: the game exited with $status without a sound device"; cat "$work/nodevice.log"; }
silent_lines="$(grep -cE '^AudioManager: Using [^:]+: No sound$' "$work/nodevice.log")"
[ "$silent_lines" = 1 ] || fail "nodevice: the log says $silent_lines times (not once) that the player plays without sound"
if grep -E '^AudioManager: Using ' "$work/nodevice.log" | grep -vqE ': No sound$'; then fail "nodevice: a sound device was opened"; fi
if grep -qiE 'FMOD|sound.*(error|fail)' "$work/nodevice.log"; then
    fail "nodevice: the missing device is reported as a failure"; grep -iE 'FMOD|sound.*(error|fail)' "$work/nodevice.log"
fi
[ ! -e "$work/nodevice.raw" ] || fail "nodevice: a sound file was written"
check nodevice physics "$work/nodevice.log"

wait "$batch_run"
batch_status="$(cat "$work/batch.status" 2>/dev/null || echo missing)"
[ "$batch_status" = 0 ] || { fail "batch: the game exited with $batch_status"; cat "$work/batch.log"; }
check batch physics "$work/batch.log"
check batch sound "$work/batch.raw" --log "$work/batch.log"
check batch arm "$work/batch.log"
check batch layout "$work/batch.log"
check batch sprite "$work/batch.log"
check batch agent "$work/batch.log"
# The fixed seed: the window's run lists the same particles, byte for byte.
check batch particles "$work/batch.log" --same-as "$work/window.log"

[ "$failures" -eq 0 ] && echo "The sample game's shadow, physics, sound, arm, particles, quad, text and 2D corner match their formulas"
exit $(( failures != 0 ))
