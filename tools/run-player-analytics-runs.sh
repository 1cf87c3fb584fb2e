#!/usr/bin/env bash
# Runs one game of the test build of the player several times against a loopback test server of
# its own, on one preferences and persistent-data folder, in batch mode without graphics, then
# checks what the server received:
#   run-player-analytics-runs.sh PLAYER BUILDER RUNTIME_DATA ASSEMBLY CLASSES RUNS_DIR COUNT CHECK [BUILDER_OPTION...]
# The server (tools/webtest/server.py) writes its port into <root>/server/port; that file is
# named to the builder ("--connect-port-file", after the BUILDER_OPTIONs, so that the game's
# connect-service paths point at the server) and to every run ("-webtest-port-file"); run N also
# gets "-test-run N". Before run N the game is written again when RUNS_DIR/runN.builder exists,
# with the words of that file added to the builder options; run N's log must hold the lines of
# RUNS_DIR/runN.expected in order, when that file exists. After the last run
# "python3 CHECK <port file>" reads the server's record. Logs are printed on failure.
set -u
if [ $# -lt 8 ]; then
    echo "usage: $0 PLAYER BUILDER RUNTIME_DATA ASSEMBLY CLASSES RUNS_DIR COUNT CHECK [BUILDER_OPTION...]" >&2
    exit 2
fi
player=$1 builder=$2 runtime=$3 assembly=$4 classes=$5 runs=$6 count=$7 check=$8
builder_options=("${@:9}")
here=$(dirname "$0")
root=$(mktemp -d)
mkdir -p "$root/config" "$root/server" || exit 2
python3 "$here/webtest/server.py" --bind 127.0.0.1 --port 0 --port-file "$root/server/port" </dev/null >"$root/server/log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$root"' EXIT
for _ in $(seq 1 300); do
    [ -s "$root/server/port" ] && break
    sleep 0.1
done
if [ ! -s "$root/server/port" ]; then
    echo "error: the test server did not start" >&2
    cat "$root/server/log" >&2
    exit 1
fi
port_file=$root/server/port

make_game() {
    rm -rf "$root/Game_Data" "$root/Game"
    bash "$here/make-test-game.sh" "$root" "$player" "$builder" "$runtime" "$classes" "$assembly" nographics \
        "${builder_options[@]}" --connect-port-file "$port_file" "$@"
}
make_game || exit $?

failed=0
for number in $(seq 1 "$count"); do
    if [ -f "$runs/run$number.builder" ]; then
        read -r -a extra < "$runs/run$number.builder"
        make_game "${extra[@]}" || exit $?
    fi
    log=$root/run$number.log
    (cd "$root" && XDG_CONFIG_HOME="$root/config" XDG_CACHE_HOME="$root/cache" HOME="$root" timeout -k 10 120 ./Game -batchmode -nographics \
        -logfile - -test-quit-after-frames 100000 -webtest-port-file "$port_file" -test-run "$number") > "$log" 2>&1
    status=$?
    if [ $status -ne 0 ]; then
        echo "error: run $number ended with status $status" >&2
        failed=1
    fi
    if grep -E '^[A-Za-z_.]*Exception(: |$)' "$log" >&2; then
        echo "error: a script of run $number raised an exception it did not catch" >&2
        failed=1
    fi
    if [ -f "$runs/run$number.expected" ]; then
        bash "$here/check-expected-lines.sh" "$log" "$runs/run$number.expected" "run $number" || failed=1
    fi
done
python3 "$check" "$port_file" || failed=1
if [ $failed -ne 0 ]; then
    for number in $(seq 1 "$count"); do
        echo "---- run $number ----" >&2
        cat "$root/run$number.log" >&2
    done
fi
exit $failed
