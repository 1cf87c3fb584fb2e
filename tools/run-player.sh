#!/usr/bin/env bash
# Installs what is needed, builds the player and the sample game, and plays the game with the log
# on the standard output. With a display ($DISPLAY or $WAYLAND_DISPLAY) the game opens a 320 x 240
# window showing its lit cube until the window is closed. Without one it runs under a virtual X
# server (xvfb-run), captures its first frames to a PNG file, quits, and prints the file's path.
# Extra arguments go to the player.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash tools/install-deps.sh
bash tools/build.sh build

if [ ! -x build/SampleGame/SampleGame ]; then
    echo "The sample game was not built (the scripting runtime or mcs is missing)." >&2
    exit 1
fi
window=(-force-glcore -screen-width 320 -screen-height 240 -screen-fullscreen 0 -logfile -)
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec build/SampleGame/SampleGame "${window[@]}" "$@"
fi
capture="$root/build/SampleGame/first-frame.png"
rm -f "$capture"
LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a build/SampleGame/SampleGame "${window[@]}" -capture "$capture" "$@"
if [ ! -f "$capture" ]; then
    echo "The game wrote no capture." >&2
    exit 1
fi
echo "$capture"
