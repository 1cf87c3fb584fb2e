#!/usr/bin/env bash
# Runs a game whose first scene runs test scripts in the test build of the player, in batch mode
# without graphics, and checks what the scripts logged:
#   run-player-script-test.sh PLAYER BUILDER RUNTIME_DATA ASSEMBLY CLASSES EXPECTED FRAMES
# PLAYER is the test player, BUILDER the data-folder builder, RUNTIME_DATA a folder holding the
# runtime as the player ships it (Managed/ and MonoBleedingEdge/), ASSEMBLY the scripts' compiled
# "Assembly-CSharp.dll", CLASSES the script classes the scene's root runs (comma-separated),
# EXPECTED a file of lines that must appear in the log in that order (other lines may come
# between), FRAMES the frame after which the run ends if the scripts have not quit.
# Fails on a non-zero exit (a crash included), on a script exception in the log and on a missing
# or misplaced expected line.
set -u
if [ $# -ne 7 ]; then
    echo "usage: $0 PLAYER BUILDER RUNTIME_DATA ASSEMBLY CLASSES EXPECTED FRAMES" >&2
    exit 2
fi
player=$1 builder=$2 runtime=$3 assembly=$4 classes=$5 expected=$6 frames=$7
if [ ! -f "$expected" ]; then
    echo "error: $expected is missing" >&2
    exit 2
fi
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/config" || exit 2
bash "$(dirname "$0")/make-test-game.sh" "$root" "$player" "$builder" "$runtime" "$classes" "$assembly" || exit $?

# The frame limit ends a run whose scripts never quit; the time limit one that hangs.
log=$root/log
(cd "$root" && XDG_CONFIG_HOME="$root/config" HOME="$root" timeout -k 10 300 ./Game -batchmode -nographics -logfile - \
    -test-quit-after-frames "$frames") > "$log" 2>&1
status=$?
failed=0
if [ $status -ne 0 ]; then
    echo "error: the player ended with status $status" >&2
    failed=1
fi
# An exception the scripts did not catch is logged with its type first.
if grep -E '^[A-Za-z_.]*Exception(: |$)' "$log" >&2; then
    echo "error: a script raised an exception it did not catch" >&2
    failed=1
fi
# The expected lines, in order, each after the one before.
line_number=0
while IFS= read -r wanted || [ -n "$wanted" ]; do
    [ -z "$wanted" ] && continue
    found=$(tail -n +"$((line_number + 1))" "$log" | grep -n -x -F -m 1 -- "$wanted" | cut -d: -f1)
    if [ -z "$found" ]; then
        echo "error: expected line not found after line $line_number: $wanted" >&2
        failed=1
        break
    fi
    line_number=$((line_number + found))
done < "$expected"
if [ $failed -ne 0 ]; then
    echo "---- player log ----" >&2
    cat "$log" >&2
fi
exit $failed
