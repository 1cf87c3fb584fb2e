#!/usr/bin/env bash
# Runs two or three games of the test build of the player on this machine, a server and one or two
# clients, in batch mode without graphics, and checks what the scripts of each logged:
#   run-two-players.sh [--builder-option OPTION]... [--python-check SCRIPT] [--relay "RELAY_OPTIONS"] PLAYER BUILDER
#       RUNTIME_DATA ASSEMBLY SERVER_CLASSES SERVER_EXPECTED CLIENT_CLASSES CLIENT_EXPECTED [SECOND_CLASSES SECOND_EXPECTED SECOND_AFTER]
# ASSEMBLY is the scripts' compiled "Assembly-CSharp.dll"; each game's first scene runs the given
# classes (comma-separated); every --builder-option goes to the data-folder builder of each game
# (for example "--components" and "NetworkView" as two options). A free UDP port on 127.0.0.1 is
# chosen and handed to every game as TOVAN_NET_TEST_PORT. The server starts first; the client
# starts once the server's log shows "OnServerInitialized", and the second client, when given,
# once the server's log holds the line SECOND_AFTER. The logs are kept as <root>/s.log, <root>/c.log
# and <root>/d.log and printed on failure.
# Fails on a non-zero exit of any player, a script exception in any log, or a missing or misplaced
# expected line (the EXPECTED files list lines in order, other lines may come between), or, when
# a --python-check SCRIPT is given, when python3 SCRIPT with the server's and the clients' logs
# fails (for what a list of lines cannot say, such as a line that must appear exactly once).
# Clients connect to TOVAN_NET_TEST_CONNECT_ADDRESS and TOVAN_NET_TEST_CONNECT_PORT: the server's
# own address and port, or with --relay those of tools/nettest/impairing_relay.py, started between
# them on the loopback address with the RELAY_OPTIONS (split at blanks, e.g. "--loss 10"); what the
# relay did is printed at the end.
set -u
builder_options=()
python_check=
relay_options=
relay=no
while [ $# -gt 0 ] && { [ "$1" = --builder-option ] || [ "$1" = --python-check ] || [ "$1" = --relay ]; }; do
    if [ $# -lt 2 ]; then
        echo "error: $1 needs a value" >&2
        exit 2
    fi
    case $1 in
        --builder-option) builder_options+=("$2") ;;
        --python-check) python_check=$2 ;;
        --relay) relay=yes relay_options=$2 ;;
    esac
    shift 2
done
if [ $# -ne 8 ] && [ $# -ne 11 ]; then
    echo "usage: $0 [--builder-option OPTION]... [--python-check SCRIPT] PLAYER BUILDER RUNTIME_DATA ASSEMBLY SERVER_CLASSES SERVER_EXPECTED CLIENT_CLASSES CLIENT_EXPECTED [SECOND_CLASSES SECOND_EXPECTED SECOND_AFTER]" >&2
    exit 2
fi
player=$1 builder=$2 runtime=$3 assembly=$4
server_classes=$5 server_expected=$6 client_classes=$7 client_expected=$8
second_classes=${9:-} second_expected=${10:-} second_after=${11:-}
tools=$(dirname "$0")
root=$(mktemp -d)
server_pid=
first_pid=
relay_pid=
stop_relay() {
    if [ -n "$relay_pid" ]; then
        kill "$relay_pid" 2>/dev/null
        wait "$relay_pid" 2>/dev/null
        relay_pid=
    fi
}
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
    [ -n "$first_pid" ] && kill "$first_pid" 2>/dev/null
    stop_relay
    rm -rf "$root"
}
trap cleanup EXIT
sides="server client"
[ -n "$second_classes" ] && sides="$sides second"
for side in $sides; do
    mkdir -p "$root/$side/config" || exit 2
done
make_game() {
    bash "$tools/make-test-game.sh" "$root/$1" "$player" "$builder" "$runtime" "$2" "$assembly" nographics "${builder_options[@]}"
}
make_game server "$server_classes" || exit $?
make_game client "$client_classes" || exit $?
if [ -n "$second_classes" ]; then
    make_game second "$second_classes" || exit $?
fi
port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])') || exit 2
export TOVAN_NET_TEST_PORT=$port
export TOVAN_NET_TEST_CONNECT_ADDRESS=127.0.0.1 TOVAN_NET_TEST_CONNECT_PORT=$port
if [ $relay = yes ]; then
    # shellcheck disable=SC2086  # the options are split at blanks on purpose
    python3 "$tools/nettest/impairing_relay.py" --target-port "$port" --port-file "$root/relay-port" --lifetime 200 \
        $relay_options 2> "$root/relay.log" &
    relay_pid=$!
    for _ in $(seq 1 100); do
        [ -s "$root/relay-port" ] && break
        kill -0 "$relay_pid" 2>/dev/null || break
        sleep 0.05
    done
    if [ ! -s "$root/relay-port" ]; then
        echo "error: the relay wrote no port" >&2
        cat "$root/relay.log" >&2
        exit 2
    fi
    TOVAN_NET_TEST_CONNECT_PORT=$(cat "$root/relay-port")
fi

run() {
    local side=$1 log=$2
    (cd "$root/$side" && XDG_CONFIG_HOME="$root/$side/config" HOME="$root/$side" timeout -k 10 120 ./Game -batchmode -nographics \
        -logfile "$log" -test-quit-after-frames 1000000) > "$log.out" 2>&1
}
# Waits (at most 60 s) until the server's log holds the line, or the server has ended.
wait_for_server_line() {
    for _ in $(seq 1 600); do
        grep -q -x -F -- "$1" "$root/s.log" 2>/dev/null && return 0
        kill -0 "$server_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
run server "$root/s.log" &
server_pid=$!
for _ in $(seq 1 600); do
    grep -q 'OnServerInitialized' "$root/s.log" 2>/dev/null && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
done
second_status=0
if [ -n "$second_classes" ]; then
    run client "$root/c.log" &
    first_pid=$!
    if wait_for_server_line "$second_after"; then
        run second "$root/d.log"
        second_status=$?
    else
        echo "error: the server's log never showed '$second_after'" >&2
        second_status=1
    fi
    wait "$first_pid"
    client_status=$?
    first_pid=
else
    run client "$root/c.log"
    client_status=$?
fi
wait "$server_pid"
server_status=$?
server_pid=
if [ $relay = yes ]; then
    stop_relay
    cat "$root/relay.log"
fi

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
logs="s c"
touch "$root/s.log" "$root/c.log"
check server "$server_status" "$root/s.log" "$server_expected"
check client "$client_status" "$root/c.log" "$client_expected"
log_files=("$root/s.log" "$root/c.log")
if [ -n "$second_classes" ]; then
    logs="s c d"
    touch "$root/d.log"
    check "second client" "$second_status" "$root/d.log" "$second_expected"
    log_files+=("$root/d.log")
fi
if [ -n "$python_check" ]; then
    python3 "$python_check" "${log_files[@]}" || failed=1
fi
if [ $failed -ne 0 ] || [ -n "${TOVAN_TEST_SHOW_LOGS:-}" ]; then
    for side in $logs; do
        echo "---- $side.log ----" >&2
        cat "$root/$side.log" "$root/$side.log.out" >&2
    done
fi
exit $failed
