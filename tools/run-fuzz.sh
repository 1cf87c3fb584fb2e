#!/usr/bin/env bash
# Builds the fuzz flavour (clang, libFuzzer, address and undefined-behaviour sanitizers) and runs
# every fuzz target recorded in its manifest (cmake/Fuzz.cmake).
#
#   tools/run-fuzz.sh                  the CI run: replays each target's seed corpus and every
#                                      saved reproducer, once each, without mutation, and fails on
#                                      any finding. The same commit gives the same verdict on every
#                                      machine.
#   TOVAN_FUZZ_SECONDS=300 tools/run-fuzz.sh
#                                      an exploration: mutates from the seeds and reproducers for
#                                      that many seconds per target
#   TOVAN_FUZZ_RUNS=100000 tools/run-fuzz.sh
#                                      an exploration of that many inputs per target
#                                      ("recorded": each target's own RUNS)
#   TOVAN_FUZZ_ONLY="PathFuzz TypeTreeFuzz" tools/run-fuzz.sh
#                                      only the named targets (with any of the above)
#
# Explore whenever a reader changes. A finding stops the script with the target's output and
# the input libFuzzer saved under <build>/fuzz/artifacts, and names the target's reproducer
# folder (its REPRODUCERS argument). Fix the reader and save the input in that folder, under a
# name that says what it breaks, in the same change: from then on every CI run replays it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

positive='^[1-9][0-9]*$'
if [ -n "${TOVAN_FUZZ_SECONDS:-}" ] && ! [[ "$TOVAN_FUZZ_SECONDS" =~ $positive ]]; then
    echo "run-fuzz: TOVAN_FUZZ_SECONDS takes a positive number of seconds, not '$TOVAN_FUZZ_SECONDS'" >&2
    exit 2
fi
if [ -n "${TOVAN_FUZZ_RUNS:-}" ] && ! [[ "$TOVAN_FUZZ_RUNS" =~ $positive || "$TOVAN_FUZZ_RUNS" == recorded ]]; then
    echo "run-fuzz: TOVAN_FUZZ_RUNS takes a positive number of inputs or 'recorded', not '$TOVAN_FUZZ_RUNS'" >&2
    exit 2
fi
explore=0
if [ -n "${TOVAN_FUZZ_SECONDS:-}${TOVAN_FUZZ_RUNS:-}" ]; then
    explore=1
fi

build="${TOVAN_FUZZ_BUILD:-build-fuzz}"
# An exploration steers by the coverage of the engine libraries; a replay keeps the folder's setting
# (the test command builds its folder without coverage).
coverage_option=()
if [ "$explore" -eq 1 ]; then
    coverage_option=(-DTOVAN_FUZZ_COVERAGE=ON)
fi
CC=clang CXX=clang++ TOVAN_TARGETS=FuzzTargets bash tools/build.sh "$build" \
    -DTOVAN_FUZZ=ON "${coverage_option[@]}" -DTOVAN_BUILD_TESTS=ON -DTOVAN_BUILD_BENCHMARKS=OFF
manifest="$build/fuzz/targets.tsv"
# Without the libraries' instrumentation libFuzzer counts the harnesses' edges only.
coverage_scope="edges"
if grep -q '^TOVAN_FUZZ_COVERAGE:BOOL=OFF$' "$build/CMakeCache.txt"; then
    coverage_scope="harness edges"
fi

for only in ${TOVAN_FUZZ_ONLY:-}; do
    if ! cut -f1 "$manifest" | grep -qxF "$only"; then
        echo "run-fuzz: TOVAN_FUZZ_ONLY names '$only', which is no fuzz target (see $manifest)" >&2
        exit 2
    fi
done

# Leaks are findings too; only third-party libraries are exempt, each named with its reason.
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
export LSAN_OPTIONS="suppressions=$root/tools/sanitizers/leak-suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# Fills the corpus folder from one seed source of the manifest.
prepare_seeds() {
    local exe="$1" corpus="$2" source="$3"
    case "$source" in
        self) TOVAN_FUZZ_WRITE_SEEDS="$corpus" "$exe" >/dev/null ;;
        dir:*) cp "${source#dir:}"/* "$corpus"/ ;;
        cmd:*)
            local -a command
            read -r -a command <<< "${source#cmd:}"
            "${command[@]}" "$corpus" >/dev/null
            ;;
        "") ;;
        *) echo "unknown seed source '$source'" >&2; return 1 ;;
    esac
}

# The reproducer files of a folder (none when it is absent or empty), one per line.
list_reproducers() {
    local folder="$1"
    [ -n "$folder" ] && [ -d "$folder" ] || return 0
    find "$folder" -maxdepth 1 -type f | LC_ALL=C sort
}

# One target: fresh seed corpus, then a replay (or an exploration), a one-line summary; on a
# finding, its output and a failed status. Its console lines are written at its end, so parallel
# targets do not interleave.
fuzz_one() {
    local name="$1" exe="$2" seeds="$3" runs="$4" reproducers="$5"
    local corpus="$build/fuzz/corpus/$name"
    rm -rf "$corpus" && mkdir -p "$corpus"
    local -a sources saved
    IFS='|' read -r -a sources <<< "$seeds"
    local source
    for source in "${sources[@]}"; do
        # A target that fails while it writes its seeds (a leak at its exit, a crash) is named with
        # the output it gave.
        if ! prepare_seeds "$exe" "$corpus" "$source" 2>"$build/fuzz/$name.seeds.log"; then
            { echo "-- $name: FAILED while writing its seeds from '$source' (full output in $build/fuzz/$name.seeds.log)"
              tail -n 60 "$build/fuzz/$name.seeds.log"; } >&2
            return 1
        fi
    done
    mapfile -t saved < <(list_reproducers "$reproducers")
    local seedCount
    seedCount=$(find "$corpus" -maxdepth 1 -type f | wc -l)

    local log="$build/fuzz/$name.log"
    local start=$SECONDS
    local -a common=(-malloc_limit_mb=64 -rss_limit_mb=2048 -timeout=30
                     -artifact_prefix="$build/fuzz/artifacts/$name-" -print_final_stats=1)
    local status=0
    # The readers' own error messages are expected here; they go to the log, not the console.
    if [ "$explore" -eq 1 ]; then
        # Both bounds may be given; the first reached ends the run.
        local -a bound=()
        if [ -n "${TOVAN_FUZZ_SECONDS:-}" ]; then
            bound+=(-max_total_time="$TOVAN_FUZZ_SECONDS")
        fi
        if [ "${TOVAN_FUZZ_RUNS:-}" = recorded ]; then
            bound+=(-runs="$runs")
        elif [ -n "${TOVAN_FUZZ_RUNS:-}" ]; then
            bound+=(-runs="$TOVAN_FUZZ_RUNS")
        fi
        if [ "${#saved[@]}" -gt 0 ]; then
            cp "${saved[@]}" "$corpus"/
        fi
        "$exe" "${bound[@]}" "${common[@]}" "$corpus" >"$log" 2>&1 || status=$?
    else
        # -runs=0 executes every input of the corpus once and mutates nothing; the reproducers
        # are run one by one, so a finding names its file.
        { "$exe" -runs=0 "${common[@]}" "$corpus" &&
          if [ "${#saved[@]}" -gt 0 ]; then "$exe" "${common[@]}" "${saved[@]}"; fi; } >"$log" 2>&1 || status=$?
    fi
    if [ "$status" -ne 0 ]; then
        { echo "-- $name: FAILED (full output in $log)"
          grep -v "^\(Filename\| \|$\)" "$log" | tail -n 60
          if [ "$explore" -eq 1 ]; then
              echo "-- $name: fix the reader and save the input above in ${reproducers:-a REPRODUCERS folder of the target} in the same change"
          fi; } >&2
        return 1
    fi
    local last coverage
    last=$(grep -E "^#[0-9]+[[:space:]]+(INITED|DONE)" "$log" | tail -n 1)
    coverage=$(sed -E 's/^#[0-9]+[[:space:]]+[A-Z]+[[:space:]]+cov: ([0-9]+) ft: ([0-9]+).*/coverage \1 '"$coverage_scope"' (\2 features)/' <<< "$last")
    if [ "$explore" -eq 1 ]; then
        local rate
        rate=$(sed -n 's/^stat::average_exec_per_sec:[[:space:]]*//p' "$log")
        echo "-- $name: explored $(sed -E 's/^#([0-9]+).*/\1/' <<< "$last") inputs, ${coverage:-coverage ?}, ${rate:-?} exec/s, $((SECONDS - start)) s"
    else
        echo "-- $name: replayed $seedCount seeds and ${#saved[@]} reproducers, ${coverage:-coverage ?}, $((SECONDS - start)) s"
    fi
}

# Each target runs on one thread, so TOVAN_JOBS of them run at once; the first finding stops the
# script once the running ones are done.
jobs="${TOVAN_JOBS:-$(nproc)}"
running=0
failed=0
mkdir -p "$build/fuzz/artifacts"
# Tabs become a separator that is not white space, so that read keeps empty fields.
while IFS=$'\037' read -r name exe seeds runs reproducers; do
    if [ -n "${TOVAN_FUZZ_ONLY:-}" ] && [[ " $TOVAN_FUZZ_ONLY " != *" $name "* ]]; then
        continue
    fi
    if [ "$running" -ge "$jobs" ]; then
        wait -n || failed=1
        running=$((running - 1))
    fi
    [ "$failed" -eq 0 ] || break
    # Its stdin is not the manifest: a target or seed command that reads stdin would otherwise
    # eat the start of the next line, and that target would run under a wrong name or not at all.
    fuzz_one "$name" "$exe" "$seeds" "$runs" "${reproducers:-}" < /dev/null &
    running=$((running + 1))
done < <(tr '\t' '\037' < "$manifest")
while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
done
exit "$failed"
