#!/usr/bin/env bash
# Plays the built sample game as the README's run command does and checks its log (start-up lines
# and the game's own, nothing else) and exit status; then plays damaged copies of it, which must
# fail cleanly: a logged error naming the file, no crash, no hang.
# Usage: run-sample-game-test.sh GAME_FOLDER DUMP_TOOL
#   GAME_FOLDER holds SampleGame and SampleGame_Data; DUMP_TOOL is serializedfile-dump.
set -uo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/clean-log-check.sh"
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/delayed-call-check.sh"
game="$1"
dump="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# play COPY [OPTION...]: runs the copy's player from an unrelated folder with its own prefs folder
# and the game's options given; the log goes to $work/log, the exit status to $status.
play() {
    local copy="$1"
    shift
    mkdir -p "$work/home"
    (cd "$work" && HOME="$work/home" XDG_CONFIG_HOME="$work/home" timeout 60 "$copy/SampleGame" -batchmode -nographics -logfile - \
        "$@" > "$work/log" 2>&1)
    status=$?
}

copy_game() {
    rm -rf "$work/game"
    cp -r "$game" "$work/game"
}

# expect_in_order LINE...: each line appears in the log after the previous one.
expect_in_order() {
    local rest
    rest="$(cat "$work/log")"
    for line in "$@"; do
        if [[ "$rest" != *"$line"* ]]; then
            fail "missing or out of order: '$line'"
            return
        fi
        rest="${rest#*"$line"}"
    done
}

# The whole game: the first level's lifecycle, the load of the second, the quit from its script
# (the player unloads everything on the way out).
copy_game
play "$work/game"
[ "$status" -eq 0 ] || fail "the game exited with $status"
expect_in_order "Initialize engine version: " \
    "Level0Script: Awake" "Level0Script: OnEnable" "Level0Script: Start" "Level0Script: Update 1" "Level0Script: Update 3" \
    "Level0Script: loading level1" \
    "Level1Script: Awake" "Level1Script: OnEnable" "Level1Script: Start" "Level1Script: Update 2" "Level1Script: quitting" \
    "Level0Script: OnDestroy"
check_clean_log "the whole game" "$work/log"
check_delayed_calls batch "$work/log"
if [ "$failures" -ne 0 ]; then cat "$work/log"; fi

# Every serialized file of the game reads whole in the dump tool.
for file in globalgamemanagers globalgamemanagers.assets level0 level1 sharedassets0.assets sharedassets1.assets; do
    "$dump" "$game/SampleGame_Data/$file" > "$work/dump" 2>&1 || { fail "the dump tool cannot read $file"; cat "$work/dump"; }
done
grep -q '"Level1Root0"' <("$dump" "$game/SampleGame_Data/level1") || fail "the dump of level1 lacks its root game object"

# Damaged copies: a file truncated to half its length. A damaged level is reported by name and
# leaves the first level running (whose script then ends the run); damaged global managers or
# script assemblies end the run with the error and status 1.
# truncated_case FILE EXPECTED_STATUS EXPECTED_MESSAGE
truncated_case() {
    local file="$1" expected_status="$2" message="$3"
    copy_game
    local size
    size=$(stat -c %s "$work/game/SampleGame_Data/$file")
    truncate -s $((size / 2)) "$work/game/SampleGame_Data/$file"
    play "$work/game"
    local before=$failures
    [ "$status" -ne 124 ] || fail "$file truncated: the player hung"
    [ "$status" -lt 128 ] || fail "$file truncated: the player crashed (status $status)"
    [ "$status" -eq "$expected_status" ] || fail "$file truncated: exit status $status, expected $expected_status"
    grep -qF "$message" "$work/log" || fail "$file truncated: no '$message' in the log"
    echo "$file truncated: exit status $status"
    if [ "$failures" -ne "$before" ]; then cat "$work/log"; fi
}
truncated_case level1 0 "Unknown error occurred while loading 'level1'."
truncated_case globalgamemanagers 1 "Failed to load PlayerSettings (internal index #0)."
# A script assembly that does not load leaves a batch run nothing to play and no window to close:
# it ends after the error with status 1.
truncated_case Managed/TovanEngine.AnimationModule.dll 1 'Loading script assembly "Managed/TovanEngine.AnimationModule.dll" failed!'
truncated_case Managed/Assembly-CSharp.dll 1 'Loading script assembly "Managed/Assembly-CSharp.dll" failed!'
# deleted_case FILE EXPECTED_MESSAGE: the same with the file gone.
deleted_case() {
    local file="$1" message="$2"
    copy_game
    rm "$work/game/SampleGame_Data/$file"
    play "$work/game"
    local before=$failures
    [ "$status" -eq 1 ] || fail "$file deleted: exit status $status, expected 1"
    grep -qF "$message" "$work/log" || fail "$file deleted: no '$message' in the log"
    if [ "$failures" -ne "$before" ]; then cat "$work/log"; fi
}
deleted_case Managed/Assembly-CSharp.dll 'The game'"'"'s script assembly "Managed/Assembly-CSharp.dll" does not exist.'
deleted_case Managed/TovanEngine.AnimationModule.dll \
    'The game'"'"'s scripts need the engine module assembly "Managed/TovanEngine.AnimationModule.dll", which did not load.'

# The game's own options: one it cannot use is refused by name and ends the run at once, before
# the second level, instead of being passed over or clamped in silence.
# option_case MESSAGE OPTION...
option_case() {
    local message="$1"
    shift
    play "$game" "$@"
    local before=$failures
    [ "$status" -eq 0 ] || fail "$*: exit status $status"
    grep -qxF "$message" "$work/log" || fail "$*: no line '$message' in the log"
    ! grep -q "Level1Script: Awake" "$work/log" || fail "$*: the game played on"
    if [ "$failures" -ne "$before" ]; then cat "$work/log"; fi
}
option_case "Missing value for option '-play-seconds'." -play-seconds
option_case "Missing value for option '-capture'." -capture -play-seconds 1
option_case "Missing value for option '-capture-supersize'." -capture-supersize
option_case "Level0Script: -capture-supersize 40 is above the largest multiple, 16" -capture-supersize 40
option_case "Level0Script: -play-seconds needs a number of seconds, not 'soon'" -play-seconds soon

[ "$failures" -eq 0 ] && echo "The sample game ran as expected"
exit $(( failures != 0 ))
