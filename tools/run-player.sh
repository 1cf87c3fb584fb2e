#!/usr/bin/env bash
# Installs what is needed, builds the player and the sample game, and plays the game with the log
# on the standard output. With a display ($DISPLAY or $WAYLAND_DISPLAY) the game opens a 320 x 240
# window showing its lit cube until the window is closed. Without one it runs under a virtual X
# server (xvfb-run), captures its first frames to a PNG file, quits, and prints the file's path.
# Extra arguments go to the player. A failed run (an exit status other than 0, no capture, or a
# capture run still going after its time limit) prints the player's warning and error lines and
# ends with a status other than 0.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
source tools/sample-game/log-lines.sh
# The capture run takes seconds; a run still going after this many has hung.
capture_seconds=180

bash tools/install-deps.sh
# Only what playing needs: the player, then the game (its data-folder builder, the scripting
# runtime's library and the managed assemblies), none of the tests. The first build also
# configures, which tells whether the game can be built at all.
TOVAN_TARGETS="TovanPlayer" bash tools/build.sh build
if ! ninja -C build -t query SampleGame >/dev/null 2>&1; then
    echo "The sample game cannot be built here (the scripting runtime or mcs is missing)." >&2
    exit 1
fi
TOVAN_TARGETS="SampleGame" bash tools/build.sh build

log="$(mktemp)"
trap 'rm -f "$log"' EXIT

# report_failure STATUS WHAT: the player's lines that are neither start-up lines nor the game's,
# then the status.
report_failure() {
    local status="$1" what="$2"
    echo "The sample game failed: $what." >&2
    local lines
    lines="$(unexpected_log_lines "$log")"
    if [ -n "$lines" ]; then
        echo "The player's warning and error lines:" >&2
        printf '%s\n' "$lines" >&2
    fi
    exit $(( status != 0 ? status : 1 ))
}

window=(-force-glcore -screen-width 320 -screen-height 240 -screen-fullscreen 0 -logfile -)
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    status=0
    build/SampleGame/SampleGame "${window[@]}" "$@" 2>&1 | tee "$log" || status=$?
    [ "$status" -eq 0 ] || report_failure "$status" "the player exited with status $status"
    exit 0
fi
capture="$root/build/SampleGame/first-frame.png"
rm -f "$capture"
status=0
LIBGL_ALWAYS_SOFTWARE=1 timeout --kill-after=10 "$capture_seconds" xvfb-run -a build/SampleGame/SampleGame "${window[@]}" \
    -capture "$capture" "$@" 2>&1 | tee "$log" || status=$?
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    report_failure "$status" "it was still running after $capture_seconds seconds"
fi
[ "$status" -eq 0 ] || report_failure "$status" "the player exited with status $status"
[ -f "$capture" ] || report_failure 1 "it wrote no capture"
echo "$capture"
