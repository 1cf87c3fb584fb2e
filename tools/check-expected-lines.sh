#!/usr/bin/env bash
# Checks that a log holds the lines of an expected file, in order, each after the one before
# (other lines may come between; blank expected lines are skipped):
#   check-expected-lines.sh LOG EXPECTED [NAME]
# Prints the first line not found, prefixed with NAME when given, and fails.
# One pass of awk over both files: the player tests check many lines in each of many logs, and a
# few programs started for every expected line were a good part of their system time. Lines are
# compared whole and byte for byte: an expected line is kept as a string, so that awk never compares
# two lines that look like numbers ("1.0" and "1") by their values.
set -u
log=$1 expected=$2 name=${3:+$3: }
for file in "$log" "$expected"; do
    if [ ! -r "$file" ]; then
        echo "error: ${name}$file cannot be read" >&2
        exit 1
    fi
done
LC_ALL=C awk -v name="$name" '
    FILENAME == ARGV[1] { if ($0 != "") wanted[++count] = $0 ""; next }
    found < count && $0 == wanted[found + 1] { found++; at = FNR }
    END {
        if (found < count) {
            printf "error: %sexpected line not found after line %d: %s\n", name, at, wanted[found + 1] > "/dev/stderr"
            exit 1
        }
    }' "$expected" "$log"
