#!/usr/bin/env bash
# Checks that a log holds the lines of an expected file, in order, each after the one before
# (other lines may come between; blank expected lines are skipped):
#   check-expected-lines.sh LOG EXPECTED [NAME]
# Prints the first line not found, prefixed with NAME when given, and fails.
set -u
log=$1 expected=$2 name=${3:+$3: }
line_number=0
while IFS= read -r wanted || [ -n "$wanted" ]; do
    [ -z "$wanted" ] && continue
    found=$(tail -n +"$((line_number + 1))" "$log" | grep -n -x -F -m 1 -- "$wanted" | cut -d: -f1)
    if [ -z "$found" ]; then
        echo "error: ${name}expected line not found after line $line_number: $wanted" >&2
        exit 1
    fi
    line_number=$((line_number + found))
done < "$expected"
