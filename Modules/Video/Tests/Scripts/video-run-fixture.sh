#!/usr/bin/env bash
# The video player run's fixture:
#   video-run-fixture.sh start DIR   makes the test clip in DIR/clips and serves that folder from
#                                    the loopback test server (its port in DIR/server/port)
#   video-run-fixture.sh stop DIR    stops the server
set -u
action=${1:-} dir=${2:-}
root=$(cd "$(dirname "$0")/../../../.." && pwd)
case "$action" in
    start)
        mkdir -p "$dir/clips" || exit 2
        python3 "$root/Modules/Video/Tests/make_webm_fixtures.py" --only c.webm "$dir/clips" || exit 1
        exec bash "$root/tools/webtest/fixture.sh" start "$dir/server" --files "$dir/clips"
        ;;
    stop)
        exec bash "$root/tools/webtest/fixture.sh" stop "$dir/server"
        ;;
    *)
        echo "usage: $0 start|stop DIR" >&2
        exit 2
        ;;
esac
