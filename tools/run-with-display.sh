#!/usr/bin/env bash
# Runs a command where windows can open: on the current X display when there is one, else under a
# virtual X server (xvfb-run) with Mesa's software renderer. Without either the command runs as
# it is and its window tests fail, naming the missing DISPLAY.
set -euo pipefail
if [ -n "${DISPLAY:-}" ] || ! command -v xvfb-run >/dev/null 2>&1; then
    exec "$@"
fi
export LIBGL_ALWAYS_SOFTWARE=1
exec xvfb-run -a -s "-screen 0 1920x1080x24" "$@"
