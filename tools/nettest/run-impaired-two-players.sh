#!/usr/bin/env bash
# Runs one two-player run (tools/run-two-players.sh) through the loopback relay of
# tools/nettest/impairing_relay.py three times: unimpaired, losing 10 % of the datagrams, and
# holding them 20 ms with a quarter held 20 ms more (reordered) while 3,000 datagrams of random bytes
# reach the server's port:
#   run-impaired-two-players.sh RUN_TWO_PLAYERS_ARGUMENT...
# Every run must pass its own checks, and each impaired run must end within ten times the wall
# time of the unimpaired one. The figures the scripts log ("...-ms" lines) and the relay's counts
# are printed with each run's wall time.
set -u
here=$(cd "$(dirname "$0")" && pwd)
runner="$here/../run-two-players.sh"
figures="$here/print_run_figures.py"
now_ms() { date +%s%3N; }
declare -A took
failed=0
for run in unimpaired loss reorder; do
    case $run in
        unimpaired) options="--seed 1" ;;
        loss) options="--loss 10 --seed 2" ;;
        reorder) options="--delay 20 --reorder 25 --garbage 3000 --seed 3" ;;
    esac
    echo "---- $run: relay $options ----"
    start=$(now_ms)
    bash "$runner" --python-check "$figures" --relay "$options" "$@"
    status=$?
    took[$run]=$(( $(now_ms) - start ))
    echo "$run: status $status, wall time ${took[$run]} ms"
    [ $status -eq 0 ] || failed=1
done
for run in loss reorder; do
    if [ "${took[$run]}" -gt $(( 10 * took[unimpaired] )) ]; then
        echo "error: the $run run took ${took[$run]} ms, more than ten times the unimpaired ${took[unimpaired]} ms" >&2
        failed=1
    fi
done
exit $failed
