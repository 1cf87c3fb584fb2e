#!/usr/bin/env bash
# Runs a game whose first scene runs test scripts in the test build of the player, in batch mode
# without graphics, and checks what the scripts logged:
#   run-player-script-test.sh PLAYER BUILDER RUNTIME_DATA ASSEMBLY CLASSES EXPECTED FRAMES [MODE [BUILDER_OPTION...]]
# PLAYER is the test player, BUILDER the data-folder builder, RUNTIME_DATA a folder holding the
# runtime as the player ships it (Managed/ and MonoBleedingEdge/), ASSEMBLY the scripts' compiled
# "Assembly-CSharp.dll", CLASSES the script classes the scene's root runs (comma-separated),
# EXPECTED a file of lines that must appear in the log in that order (other lines may come
# between), FRAMES the frame after which the run ends if the scripts have not quit, MODE
# "nographics" (the default: batch mode without graphics) or "graphics": the player then opens a
# small window with "-force-glcore" on the current display (run-with-display.sh provides one) and
# the log must show its GL device started, or "vulkan": the same window with "-force-vulkan", and
# the log must show the Vulkan probe found an adapter and no Vulkan or validation error, or "auto":
# the same window with no forcing option, the build's list choosing the device. The BUILDER_OPTIONs go to the data-folder builder (see
# make-test-game.sh); the words of TOVAN_TEST_PLAYER_OPTIONS, when set, are added to the player's
# command line. With TOVAN_TEST_PACK_DATA naming the archive packer (tools/archive-pack), the data
# folder's files are packed into its "data.tovan3d" first, and the log must show that archive
# mounted: no "Player data archive not found", no failed install. With TOVAN_TEST_NO_GL_ERRORS set,
# the log must show no error the GL device read back from GL.
# Fails on a non-zero exit (a crash included), on a script exception in the log and on a missing
# or misplaced expected line.
set -u
if [ $# -lt 7 ]; then
    echo "usage: $0 PLAYER BUILDER RUNTIME_DATA ASSEMBLY CLASSES EXPECTED FRAMES [graphics|vulkan|auto|nographics [BUILDER_OPTION...]]" >&2
    exit 2
fi
player=$1 builder=$2 runtime=$3 assembly=$4 classes=$5 expected=$6 frames=$7 mode=${8:-nographics}
builder_options=("${@:9}")
read -r -a player_options <<< "${TOVAN_TEST_PLAYER_OPTIONS:-}"
case "$mode" in
    nographics) device_options=(-batchmode -nographics) ;;
    # A GL context needs a window: a small one, not full screen.
    graphics) device_options=(-force-glcore -screen-width 320 -screen-height 240 -screen-fullscreen 0) ;;
    vulkan) device_options=(-force-vulkan -screen-width 320 -screen-height 240 -screen-fullscreen 0) ;;
    auto) device_options=(-screen-width 320 -screen-height 240 -screen-fullscreen 0) ;;
    *) echo "error: unknown mode $mode" >&2; exit 2 ;;
esac
if [ ! -f "$expected" ]; then
    echo "error: $expected is missing" >&2
    exit 2
fi
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/config" || exit 2
# The game itself is the same for every windowed mode.
game_mode=$mode
{ [ "$mode" = vulkan ] || [ "$mode" = auto ]; } && game_mode=graphics
game_options=("$game_mode" "${builder_options[@]}")
bash "$(dirname "$0")/make-test-game.sh" "$root" "$player" "$builder" "$runtime" "$classes" "$assembly" "${game_options[@]}" || exit $?
if [ -n "${TOVAN_TEST_PACK_DATA:-}" ]; then
    "$TOVAN_TEST_PACK_DATA" "$root/Game_Data" >/dev/null || exit 1
fi

# A Vulkan run keeps its driver mapped to the exit, for a sanitized player's leak check (the test
# player keeps the GL drivers itself once its context exists).
preload_env=()
if [ "$mode" = vulkan ] || [ "$mode" = auto ]; then
    source "$(dirname "$0")/graphics-drivers-kept-mapped.sh"
    preload_env=(LD_PRELOAD="$(kept_mapped_drivers "${VK_ICD_FILENAMES:-}")")
fi

# The frame limit ends a run whose scripts never quit; the time limit one that hangs.
log=$root/log
(cd "$root" && XDG_CONFIG_HOME="$root/config" XDG_CACHE_HOME="$root/cache" HOME="$root" timeout -k 10 300 env "${preload_env[@]}" ./Game "${device_options[@]}" "${player_options[@]}" -logfile - \
    -test-quit-after-frames "$frames") > "$log" 2>&1
status=$?
# A later test that checks what the run left (a sound recording, say) reads the log from here.
if [ -n "${TOVAN_TEST_KEEP_LOG:-}" ]; then
    cp "$log" "$TOVAN_TEST_KEEP_LOG"
fi
failed=0
if [ $status -ne 0 ]; then
    echo "error: the player ended with status $status" >&2
    failed=1
fi
# A graphics run must have started its GL device (the device logs its renderer).
if [ "$mode" = graphics ] && ! grep -q '^Renderer: ' "$log"; then
    echo "error: the player started no GL device" >&2
    failed=1
fi
if [ "$mode" = vulkan ] && ! grep -qxF 'Vulkan detection: 2' "$log"; then
    echo "error: the Vulkan probe found no adapter" >&2
    failed=1
fi
# The device reports failed calls, and the validation layer (when loaded) its findings.
if [ "$mode" = vulkan ] && grep -E 'Vulkan error|Validation Error' "$log" >&2; then
    echo "error: the Vulkan device reported an error" >&2
    failed=1
fi
if [ -n "${TOVAN_TEST_PACK_DATA:-}" ] && grep -E 'Player data archive not found|Failed to install Player data archive' "$log" >&2; then
    echo "error: the packed data archive was not mounted" >&2
    failed=1
fi
if [ -n "${TOVAN_TEST_NO_GL_ERRORS:-}" ] && grep -E 'GL_INVALID_[A-Z_]+|GL_OUT_OF_MEMORY' "$log" >&2; then
    echo "error: the GL device reported a GL error" >&2
    failed=1
fi
# An exception the scripts did not catch is logged with its type first.
if grep -E '^[A-Za-z_.]*Exception(: |$)' "$log" >&2; then
    echo "error: a script raised an exception it did not catch" >&2
    failed=1
fi
bash "$(dirname "$0")/check-expected-lines.sh" "$log" "$expected" || failed=1
if [ $failed -ne 0 ]; then
    echo "---- player log ----" >&2
    cat "$log" >&2
fi
exit $failed
