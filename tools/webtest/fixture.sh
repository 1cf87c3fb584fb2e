#!/usr/bin/env bash
# Starts or stops the loopback test server for tests that are other programs (a player run):
#   fixture.sh start DIR [SERVER_OPTION...]
#                          starts tools/webtest/server.py in the background with the options
#                          (for example "--files FOLDER"); DIR/port holds its port once it
#                          listens, DIR/pid its process id
#   fixture.sh stop DIR    stops that server by its process id
set -u
action=${1:-} dir=${2:-}
if [ -z "$action" ] || [ -z "$dir" ]; then
    echo "usage: $0 start|stop DIR" >&2
    exit 2
fi
case "$action" in
    start)
        mkdir -p "$dir" || exit 2
        rm -f "$dir/port" "$dir/pid"
        setsid python3 "$(dirname "$0")/server.py" --bind 127.0.0.1 --port 0 --port-file "$dir/port" "${@:3}" \
            </dev/null >"$dir/server.log" 2>&1 &
        echo $! > "$dir/pid"
        for _ in $(seq 1 300); do
            [ -s "$dir/port" ] && exit 0
            kill -0 "$(cat "$dir/pid")" 2>/dev/null || break
            sleep 0.1
        done
        echo "error: the test server did not start (see $dir/server.log)" >&2
        exit 1
        ;;
    stop)
        [ -s "$dir/pid" ] && kill "$(cat "$dir/pid")" 2>/dev/null
        rm -f "$dir/pid" "$dir/port"
        exit 0
        ;;
    *)
        echo "error: unknown action $action" >&2
        exit 2
        ;;
esac
