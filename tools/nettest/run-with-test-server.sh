#!/usr/bin/env bash
# Starts legacy networking's test server, hands its port to a command and stops it afterwards:
#   run-with-test-server.sh SERVER VARIABLE [SERVER_OPTION...] -- COMMAND [ARGUMENT...]
# SERVER is the legacy-test-server executable; its port goes to the command in the environment
# variable VARIABLE. The command's exit status is the script's.
set -u
if [ $# -lt 4 ]; then
    echo "usage: $0 SERVER VARIABLE [SERVER_OPTION...] -- COMMAND [ARGUMENT...]" >&2
    exit 2
fi
server=$1 variable=$2
shift 2
options=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    options+=("$1")
    shift
done
[ "${1:-}" = -- ] || { echo "error: no command after --" >&2; exit 2; }
shift
root=$(mktemp -d)
"$server" "${options[@]}" --port-file "$root/port" --lifetime 120 &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$root"' EXIT
for _ in $(seq 1 100); do
    [ -s "$root/port" ] && break
    sleep 0.05
done
if [ ! -s "$root/port" ]; then
    echo "error: the test server wrote no port" >&2
    exit 1
fi
export "$variable=$(cat "$root/port")"
"$@"
