#!/usr/bin/env bash
# Runs a command where windows can open: on the current X display when there is one, else under a
# virtual X server (Xvfb) with Mesa's software renderer. Without either the command runs as it is
# and its window tests fail, naming the missing DISPLAY.
# The server chooses its own free display number and reports it (-displayfd): tests that start
# servers at the same moment never race for one number, as a search for a free lock file does.
set -uo pipefail
if [ -n "${DISPLAY:-}" ] || ! command -v Xvfb >/dev/null 2>&1; then
    exec "$@"
fi
export LIBGL_ALWAYS_SOFTWARE=1
work="$(mktemp -d)"
# -noreset: a server that resets when its last client leaves refuses the connections that arrive
# meanwhile, and tests that open one window after another would then miss it now and then.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/server.log" &
server=$!
cleanup() {
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
# The number arrives once the server accepts connections; a loaded machine may take a while.
for _ in $(seq 600); do
    [ -s "$work/display" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
done
number="$(tr -dc '0-9' < "$work/display")"
if [ -z "$number" ]; then
    echo "run-with-display: the virtual X server did not start:" >&2
    cat "$work/server.log" >&2
    exit 1
fi
export DISPLAY=":$number"
"$@"
