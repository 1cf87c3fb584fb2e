#!/usr/bin/env bash
# The screen bridge between the test player and the host tool, on a window of the current display
# (run-with-display.sh provides one):
#   run-screen-bridge.sh PLAYER BUILDER RUNTIME_DATA ASSEMBLY HOST EXPECTED
# The host makes the block and asks for 320 x 240; the player, started at 256 x 192 with
# "-nscreenid" on a scene whose camera clears red, must switch and fill the pixel area
# with FF 00 00 FF; two key events (97 down, 97 up) must leave the count at 0 and reach the script
# in one frame; a reset request must set the button state to 2; frames must go on while the host
# holds the mutex for 5 s, and after a key count of 1000 and a request for 4096 x 4096; "q" ends
# the run. Then, in batch mode: a player without the block prints
# the open failure, one with a 100-byte block the size refusal, and both run on to their end.
# The blocks' ids come from this run's process id: the host makes a block afresh, so two runs on one
# machine (two build flavours, two builders) that shared an id would take each other's block and
# one run's "q" would end the other's player. Every wait ends by one deadline inside the caller's
# 300 s and, when it gives up, names what it was waiting for and what it saw last.
set -u
if [ $# -ne 6 ]; then
    echo "usage: $0 PLAYER BUILDER RUNTIME_DATA ASSEMBLY HOST EXPECTED" >&2
    exit 2
fi
player=$1 builder=$2 runtime=$3 assembly=$4 host=$5 expected=$6
# Apart from the bridge unit tests' ids (700000 and up) and unique among live processes.
id=$((100000000 + 2 * $$))
# The start of a virtual display may already have taken some of the caller's 300 s.
deadline=$((SECONDS + 230))
here=$(cd "$(dirname "$0")" && pwd)
tools=$here/../../../tools
root=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    "$host" remove "$id" >/dev/null 2>&1
    "$host" remove "$((id + 1))" >/dev/null 2>&1
    rm -rf "$root"
}
trap cleanup EXIT
fail() {
    echo "error: $*" >&2
    echo "---- player log ----" >&2
    cat "$root/log" >&2 2>/dev/null
    exit 1
}
seconds_left() {
    local left=$((deadline - SECONDS))
    echo $((left > 1 ? left : 1))
}
# Repeats a command until its output contains a text, the player ends or the deadline passes; on
# failure "waited" says which and what the command printed last.
waited=
wait_for() {
    local text=$1 output=
    shift
    while [ "$SECONDS" -lt "$deadline" ]; do
        output=$(timeout -k 5 "$(seconds_left)" "$@" 2>&1)
        grep -qF -- "$text" <<< "$output" && return 0
        if ! kill -0 "$pid" 2>/dev/null; then
            waited="the player ended while waiting for '$text' from '$*' (last output: '$(tail -n 1 <<< "$output")')"
            return 1
        fi
        sleep 0.1
    done
    waited="gave up at the deadline waiting for '$text' from '$*' (last output: '$(tail -n 1 <<< "$output")')"
    return 1
}
status_text() { if [ "$1" -eq 124 ]; then echo "$1, stopped at the deadline"; else echo "$1"; fi; }
frame_lines() { grep -c "bridge: frame" "$root/log"; }
bash "$tools/make-test-game.sh" "$root" "$player" "$builder" "$runtime" ScreenBridgeRun "$assembly" graphics --components Camera || exit $?
mkdir -p "$root/config"
run_player() {
    (cd "$root" && XDG_CONFIG_HOME="$root/config" XDG_CACHE_HOME="$root/cache" HOME="$root" timeout -k 10 "$(seconds_left)" ./Game "$@")
}

"$host" create "$id" --width 320 --height 240 || fail "the host made no block"
run_player -force-glcore -screen-width 256 -screen-height 192 -screen-fullscreen 0 -nscreenid "$id" -logfile - -test-quit-after-frames 100000 >"$root/log" 2>&1 &
pid=$!
wait_for "pixel 0 0 FF0000FF" "$host" get "$id" 0 0 || fail "the pixel area never held the red picture: $waited"
wait_for "pixel 319 239 FF0000FF" "$host" get "$id" 319 239 || fail "the picture does not fill 320 x 240: $waited"
"$host" set "$id" key=97:4 key=97:5 || fail "the host could not write the keys"
wait_for "count 0" "$host" get "$id" || fail "the key count was never cleared: $waited"
wait_for "a went down and up in one frame" cat "$root/log" || fail "the script never saw both key bits: $waited"
"$host" set "$id" state=0 reset=1 || fail "the host could not ask for a reset"
wait_for "reset 0 state 2" "$host" get "$id" || fail "the reset request was not answered: $waited"
frames_before=$(frame_lines)
timeout -k 5 "$(seconds_left)" "$host" hold "$id" 5 >/dev/null || fail "the host could not hold the mutex (status $(status_text $?))"
frames_after=$(frame_lines)
[ "$frames_after" -gt "$frames_before" ] || fail "no frame passed while the host held the mutex ($frames_before, then $frames_after)"
# Each exchange waits at most the bridge's timed lock for the held mutex: the frame times of the
# hold, for the record (a timing is no verdict on a loaded machine).
longest=$(grep "bridge: frame" "$root/log" | sed -n "$((frames_before + 1)),${frames_after}p" | sed -n 's/.*longest of the last ten \([0-9]*\) ms/\1/p' | sort -n | tail -n 1)
echo "frames while the host held the mutex 5 s: $(((frames_after - frames_before) * 10)), the longest ${longest:-?} ms"
# A key count beyond the table and a picture larger than the pixel area: frames go on.
for request in "count=1000" "width=4096 height=4096"; do
    frames_before=$(frame_lines)
    # shellcheck disable=SC2086
    "$host" set "$id" $request || fail "the host could not write $request"
    until [ "$(frame_lines)" -gt $((frames_before + 1)) ]; do
        kill -0 "$pid" 2>/dev/null || fail "the player ended after $request"
        [ "$SECONDS" -lt "$deadline" ] || fail "gave up at the deadline waiting for two frames after $request (frame lines $frames_before, then $(frame_lines))"
        sleep 0.1
    done
done
wait_for "count 0" "$host" get "$id" || fail "the key count beyond the table was never cleared: $waited"
"$host" set "$id" key=113:4 || fail "the host could not send q"
while kill -0 "$pid" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || fail "gave up at the deadline waiting for the player to end after q"
    sleep 0.1
done
wait "$pid"
status=$?
pid=
[ "$status" -eq 0 ] || fail "the player ended with status $(status_text "$status")"
bash "$tools/check-expected-lines.sh" "$root/log" "$expected" || fail "lines missing"

# Without a block, and with one too small for the layout: the message, and the run goes on.
"$host" remove "$id" >/dev/null 2>&1
"$host" create "$((id + 1))" --bytes 100 || fail "the host made no small block"
for case in "$id:NScreenSharedMem: Unable to open shared memory: -1, errno: No such file or directory" \
            "$((id + 1)):NScreenSharedMem: Shared memory is 100 bytes, 3686736 expected"; do
    run_player -batchmode -nographics -nscreenid "${case%%:*}" -logfile - -test-quit-after-frames 30 >"$root/log" 2>&1
    status=$?
    [ "$status" -eq 0 ] || fail "the player without a usable block ended with status $(status_text "$status")"
    grep -qxF "${case#*:}" "$root/log" || fail "no '${case#*:}' line"
done
exit 0
