#!/usr/bin/env bash
# Plays the built sample game with "-force-vulkan" on lavapipe under the validation layer, in a
# 320 x 240 window under a virtual X server, lets its script capture the first frames, and checks
# them as the OpenGL core runs are checked: the first frame against the lighting formula in gamma
# space (behind the threaded device client; with the device direct, every pixel within 1 of the
# threaded run's; with graphics jobs, the threaded run's frame bit for bit) and in linear space (a
# copy of the game written by the builder's linear option), the cube's shadow, the particles' and
# the arm's pixels, the canvas quad, the text line and the tile row (check_sample_game.py), and
# against the OpenGL core device's frame (at least 99.9 % of the pixels within 2 per channel, and
# none beyond 8 away from a possible depth tie); a run of 7 s of game time checks the ball, the tone, the arm, the sprite,
# the agent and the quad and text layout from its log and sound file. Every run must end with status 0, on the Vulkan device,
# with no validation error. With --deferred, the same runs and checks play a copy of the whole game
# whose camera draws by deferred shading (the builder's --deferred option), against the OpenGL
# core device's frame of that copy; the linear copy is the forward game's alone.
# Usage: run-vulkan-capture-test.sh GAME_FOLDER DATA_FOLDER_BUILDER [--deferred]
# Exit status 77 (skipped) without lavapipe's ICD file or without xvfb-run.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
game="$(cd "$1" && pwd)"
builder="$(realpath "$2")"
deferred=0
[ "${3:-}" = --deferred ] && deferred=1
checker="$here/../check_first_frame.py"
world_checker="$here/../check_sample_game.py"
icd=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json
if [ ! -r "$icd" ]; then
    echo "SKIP: lavapipe's ICD file is missing ($icd)"
    exit 77
fi
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "SKIP: xvfb-run is missing"
    exit 77
fi
# The drivers stay mapped in the game to its exit, so that a sanitized player's leak check scans
# what they hold.
source "$here/../../graphics-drivers-kept-mapped.sh"
vulkan_drivers="$(kept_mapped_drivers "$icd")"
gl_drivers="$(kept_mapped_drivers "")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# capture NAME FOLDER OPTION...: one Vulkan run with its own prefs and cache folders; the log goes
# to $work/NAME.log, the capture to $work/NAME.png. The layer writes its findings to the standard
# output when no messenger takes them.
capture() {
    local name="$1" folder="$2"
    shift 2
    mkdir -p "$work/$name-config" "$work/$name-cache"
    (cd "$work" && XDG_CONFIG_HOME="$work/$name-config" XDG_CACHE_HOME="$work/$name-cache" SDL_AUDIODRIVER=disk \
        SDL_DISKAUDIOFILE="$work/$name.raw" VK_ICD_FILENAMES="$icd" \
        VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation timeout 120 xvfb-run -a -s "-screen 0 640x480x24" \
        env LD_PRELOAD="$vulkan_drivers" "$folder/SampleGame" -force-vulkan "$@" -screen-width 320 -screen-height 240 -screen-fullscreen 0 \
        -capture "$work/$name.png" -logfile "$work/$name.log" > "$work/$name.out" 2>&1)
    local status=$?
    local before=$failures
    [ "$status" -eq 0 ] || fail "$name: the game exited with $status"
    grep -qxF "Forcing GfxDevice: Vulkan" "$work/$name.log" || fail "$name: the Vulkan device was not forced"
    grep -qF "Vulkan renderer=[llvmpipe" "$work/$name.log" || fail "$name: the Vulkan device was not made on lavapipe"
    if grep -qF "Validation Error" "$work/$name.out" "$work/$name.log"; then fail "$name: the validation layer reported an error"; fi
    [ -f "$work/$name.png" ] || fail "$name: no capture was written"
    if [ "$failures" -ne "$before" ]; then grep -v "extensions: name=" "$work/$name.log" | head -80; head -40 "$work/$name.out"; fi
}

check_pixels() {
    local name="$1"
    shift
    [ -f "$work/$name.png" ] || return 0
    python3 "$checker" check "$work/$name.png" "$@" --log "$work/$name.log" || fail "$name: the frame does not match the lighting formula"
}

if [ "$deferred" -eq 1 ]; then
    cp -r "$game" "$work/deferred-game"
    if ! ASAN_OPTIONS=detect_leaks=0 "$builder" --sample-game --deferred "$work/deferred-game/SampleGame_Data" > "$work/builder.out" 2>&1; then
        cat "$work/builder.out"
        echo "FAIL: the builder cannot write the deferred copy of the game"
        exit 1
    fi
    game="$work/deferred-game"
fi

capture gamma "$game"
check_pixels gamma
capture direct "$game" -force-gfx-direct
if grep -qF "GfxDevice: creating device client" "$work/direct.log"; then fail "direct: the device runs behind a client"; fi
check_pixels direct
if [ -f "$work/gamma.png" ] && [ -f "$work/direct.png" ]; then
    python3 "$checker" compare "$work/direct.png" "$work/gamma.png" --tolerance 1 || fail "the threaded frame differs from the direct one"
fi

# Graphics jobs on the device's worker devices give the same frame, bit for bit.
capture jobs "$game" -force-gfx-jobs native
check_pixels jobs
if [ -f "$work/gamma.png" ] && [ -f "$work/jobs.png" ]; then
    python3 "$checker" compare "$work/gamma.png" "$work/jobs.png" --tolerance 0 || fail "the frame with graphics jobs differs from the one without"
fi

if [ "$deferred" -eq 0 ]; then
    cp -r "$game" "$work/linear-game"
    if ASAN_OPTIONS=detect_leaks=0 "$builder" --sample-game --linear "$work/linear-game/SampleGame_Data" > "$work/builder.out" 2>&1; then
        capture linear "$work/linear-game"
        check_pixels linear --linear
    else
        cat "$work/builder.out"
        fail "the builder cannot write the linear copy of the game"
    fi
fi

# The cube's shadow on the ground plane by the shadow formula; the particles' magenta pixels and
# the arm over its tip, where the log says they are.
for run in gamma direct linear; do
    [ -f "$work/$run.png" ] || continue
    shadow_options=(--log "$work/$run.log")
    if [ "$run" = linear ]; then shadow_options+=(--linear); fi
    bash "$here/with-numpy-python.sh" "$world_checker" shadow "$work/$run.png" "${shadow_options[@]}" || fail "$run: the ground plane does not match the shadow formula"
    bash "$here/with-numpy-python.sh" "$world_checker" pixels "$work/$run.png" --log "$work/$run.log" || fail "$run: the particles or the arm are not where they are"
done

# The canvas quad and the text line, and the tile row, as their formulas place them.
if [ -f "$work/gamma.png" ]; then
    bash "$here/with-numpy-python.sh" "$world_checker" ui "$work/gamma.png" --log "$work/gamma.log" || fail "gamma: the canvas quad or the text is wrong"
    bash "$here/with-numpy-python.sh" "$world_checker" tiles "$work/gamma.png" --log "$work/gamma.log" || fail "gamma: the tile row or the sprite is wrong"
    bash "$here/with-numpy-python.sh" "$world_checker" agent-body "$work/gamma.png" --log "$work/gamma.log" || fail "gamma: the agent's body is not seen"
fi

# Played for 7 s of game time: the ball, the tone, the arm, the sprite's fall onto the tiles, the
# agent's walk and the canvas quad and text layout, from the log and the sound file, as on
# OpenGL core.
capture world "$game" -play-seconds 7
if [ -f "$work/world.log" ]; then
    for kind in physics arm sprite agent layout; do
        bash "$here/with-numpy-python.sh" "$world_checker" "$kind" "$work/world.log" || fail "world: the $kind check fails"
    done
    bash "$here/with-numpy-python.sh" "$world_checker" sound "$work/world.raw" --log "$work/world.log" || fail "world: the sound check fails"
fi

# The same frame on the OpenGL core device: at least 99.9 % of the pixels within 2 per channel, and
# a pixel may differ by more than 8 only where two surfaces can lie within one depth step: at the
# arm, whose bones cross at the elbow, where which one is nearer turns on how depth rounds (GL's
# window depth runs from 0 to 1, Vulkan's reversed depth from 1 to 0), and on the shadow's edge,
# where the cube meets the ground and the two shadow maps' 16-bit depths round apart.
mkdir -p "$work/glcore-config"
(cd "$work" && XDG_CONFIG_HOME="$work/glcore-config" LIBGL_ALWAYS_SOFTWARE=1 timeout 120 xvfb-run -a -s "-screen 0 640x480x24" \
    env LD_PRELOAD="$gl_drivers" "$game/SampleGame" -force-glcore -screen-width 320 -screen-height 240 -screen-fullscreen 0 -capture "$work/glcore.png" \
    -logfile "$work/glcore.log" > "$work/glcore.out" 2>&1) || fail "glcore: the game did not end with status 0"
if [ -f "$work/glcore.png" ] && [ -f "$work/gamma.png" ]; then
    python3 "$checker" compare "$work/glcore.png" "$work/gamma.png" --tolerance 255 --near 2 99.9 || fail "the Vulkan frame differs from the OpenGL core one"
    bash "$here/with-numpy-python.sh" "$world_checker" compare "$work/gamma.png" "$work/glcore.png" --log "$work/gamma.log" --tolerance 8 ||
        fail "the Vulkan frame differs from the OpenGL core one by more than 8 away from any depth tie"
    # Reported: the pixels beyond 8, where they are.
    python3 "$checker" compare "$work/glcore.png" "$work/gamma.png" --tolerance 8 | sed 's/^FAIL: /NOTE: against OpenGL core, /'
fi

[ "$failures" -eq 0 ] && echo "The sample game's Vulkan captures ran as expected"
exit $(( failures != 0 ))
