#!/usr/bin/env bash
# Runs two games of the test build of the player on this machine, a server and a client, in batch
# mode without graphics, and checks what the scripts of each logged:
#   run-two-players.sh PLAYER BUILDER RUNTIME_DATA ASSEMBLY SERVER_CLASSES SERVER_EXPECTED CLIENT_CLASSES CLIENT_EXPECTED
# ASSEMBLY is the scripts' compiled "Assembly-CSharp.dll"; each game's first scene runs the given
# classes (comma-separated). A free UDP port on 127.0.0.1 is chosen and handed to both games as
# TOVAN_NET_TEST_PORT. The server starts first; the client starts once the server's log shows
# "OnServerInitialized". Both logs are kept as <root>/s.log and <root>/c.log and printed on failure.
# Fails on a non-zero exit of either player, a script exception in either log, or a missing or
# misplaced expected line (the EXPECTED files list lines in order, other lines may come between).
set -u
if [ $# -ne 8 ]; then
    echo "usage: $0 PLAYER BUILDER RUNTIME_DATA ASSEMBLY SERVER_CLASSES SERVER_EXPECTED CLIENT_CLASSES CLIENT_EXPECTED" >&2
    exit 2
fi
player=$1 builder=$2 runtime=$3 assembly=$4
server_classes=$5 server_expected=$6 client_classes=$7 client_expected=$8
tools=$(dirname "$0")
root=$(mktemp -d)
server_pid=
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
    rm -rf "$root"
}
trap cleanup EXIT
for side in server client; do
    mkdir -p "$root/$side/config" || exit 2
done
bash "$tools/make-test-game.sh" "$root/server" "$player" "$builder" "$runtime" "$server_classes" "$assembly" nographics || exit $?
bash "$tools/make-test-game.sh" "$root/client" "$player" "$builder" "$runtime" "$client_classes" "$assembly" nographics || exit $?
port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])') || exit 2
export TOVAN_NET_TEST_PORT=$port

run() {
    local side=$1 log=$2
    (cd "$root/$side" && XDG_CONFIG_HOME="$root/$side/config" HOME="$root/$side" timeout -k 10 120 ./Game -batchmode -nographics \
        -logfile "$log" -test-quit-after-frames 1000000) > "$log.out" 2>&1
}
run server "$root/s.log" &
server_pid=$!
for _ in $(seq 1 600); do
    grep -q 'OnServerInitialized' "$root/s.log" 2>/dev/null && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
done
run client "$root/c.log"
client_status=$?
wait "$server_pid"
server_status=$?
server_pid=

failed=0
check() {
    local name=$1 status=$2 log=$3 expected=$4
    if [ "$status" -ne 0 ]; then
        echo "error: the $name player ended with status $status" >&2
        failed=1
    fi
    if grep -E '^[A-Za-z_.]*Exception(: |$)' "$log" >&2; then
        echo "error: a $name script raised an exception it did not catch" >&2
        failed=1
    fi
    bash "$tools/check-expected-lines.sh" "$log" "$expected" "$name" || failed=1
}
touch "$root/s.log" "$root/c.log"
check server "$server_status" "$root/s.log" "$server_expected"
check client "$client_status" "$root/c.log" "$client_expected"
if [ $failed -ne 0 ]; then
    for side in s c; do
        echo "---- $side.log ----" >&2
        cat "$root/$side.log" "$root/$side.log.out" >&2
    done
fi
exit $failed
