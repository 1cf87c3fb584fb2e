#!/usr/bin/env bash
# Runs one game of the test build of the player three times on one preferences folder, in batch
# mode without graphics, and checks that the analytics session carries over between runs close
# together and starts anew after a long pause:
#   run-player-session-runs.sh PLAYER BUILDER RUNTIME_DATA ASSEMBLY CLASSES EXPECTED
# Run 1 and run 2 follow each other; run 3 has its wall clock 31 minutes later
# ("-test-wall-clock-offset 1860"). Each run must log "Analytics session <id> started": run 2
# the id of run 1, run 3 another. Runs 2 and 3 must also log the lines of EXPECTED in order
# (other lines may come between). Logs are kept as <root>/run<N>.log and printed on failure.
set -u
if [ $# -ne 6 ]; then
    echo "usage: $0 PLAYER BUILDER RUNTIME_DATA ASSEMBLY CLASSES EXPECTED" >&2
    exit 2
fi
player=$1 builder=$2 runtime=$3 assembly=$4 classes=$5 expected=$6
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/config" || exit 2
bash "$(dirname "$0")/make-test-game.sh" "$root" "$player" "$builder" "$runtime" "$classes" "$assembly" nographics || exit $?

failed=0
run() {
    local number=$1
    shift
    (cd "$root" && XDG_CONFIG_HOME="$root/config" XDG_CACHE_HOME="$root/cache" HOME="$root" timeout -k 10 120 ./Game -batchmode -nographics \
        -logfile - -test-quit-after-frames 100000 "$@") > "$root/run$number.log" 2>&1
    local status=$?
    if [ $status -ne 0 ]; then
        echo "error: run $number ended with status $status" >&2
        failed=1
    fi
    if grep -E '^[A-Za-z_.]*Exception(: |$)' "$root/run$number.log" >&2; then
        echo "error: a script of run $number raised an exception it did not catch" >&2
        failed=1
    fi
}
session() {
    sed -n 's/^Analytics session \([0-9]*\) started$/\1/p' "$root/run$1.log" | head -n 1
}
run 1
run 2
run 3 -test-wall-clock-offset 1860
first=$(session 1) second=$(session 2) third=$(session 3)
if [ -z "$first" ] || [ -z "$second" ] || [ -z "$third" ]; then
    echo "error: a run logged no session start (run 1: '$first', run 2: '$second', run 3: '$third')" >&2
    failed=1
elif [ "$first" != "$second" ]; then
    echo "error: run 2 started session $second, not run 1's $first" >&2
    failed=1
elif [ "$third" = "$second" ]; then
    echo "error: run 3, 31 minutes later, kept session $second" >&2
    failed=1
fi
for number in 2 3; do
    bash "$(dirname "$0")/check-expected-lines.sh" "$root/run$number.log" "$expected" "run $number" || failed=1
done
if [ $failed -ne 0 ]; then
    for number in 1 2 3; do
        echo "---- run $number ----" >&2
        cat "$root/run$number.log" >&2
    done
fi
exit $failed
