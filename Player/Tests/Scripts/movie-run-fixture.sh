#!/usr/bin/env bash
# The movie texture run's fixture:
#   movie-run-fixture.sh start DIR   makes the test movie in DIR/movies and serves that folder
#                                    from the loopback test server (its port in DIR/server/port)
#   movie-run-fixture.sh stop DIR    stops the server
set -u
action=${1:-} dir=${2:-}
root=$(cd "$(dirname "$0")/../../.." && pwd)
case "$action" in
    start)
        mkdir -p "$dir/movies" || exit 2
        python3 "$root/Modules/Audio/Video/Tests/make_movie_fixtures.py" "$dir/movies" || exit 1
        exec bash "$root/tools/webtest/fixture.sh" start "$dir/server" --files "$dir/movies"
        ;;
    stop)
        exec bash "$root/tools/webtest/fixture.sh" stop "$dir/server"
        ;;
    *)
        echo "usage: $0 start|stop DIR" >&2
        exit 2
        ;;
esac
