#!/usr/bin/env bash
# Builds the fuzz flavour (clang, libFuzzer, address and undefined-behaviour sanitizers) and runs
# every fuzz target recorded in its manifest: each gets a fresh seed corpus, then a bounded run of
# its recorded number of inputs with a fixed seed and no allocation above 64 MiB.
#   tools/run-fuzz.sh                  the CI run
#   TOVAN_FUZZ_SECONDS=300 tools/run-fuzz.sh
#                                      a local run: each target for that many seconds instead
#   TOVAN_FUZZ_ONLY="PathFuzz TypeTreeFuzz" tools/run-fuzz.sh
#                                      only the named targets
# A finding stops the script with the target's output and the saved input under
# <build>/fuzz/artifacts.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

build="${TOVAN_FUZZ_BUILD:-build-fuzz}"
CC=clang CXX=clang++ TOVAN_TARGETS=FuzzTargets bash tools/build.sh "$build" \
    -DTOVAN_FUZZ=ON -DTOVAN_BUILD_TESTS=ON -DTOVAN_BUILD_BENCHMARKS=OFF
manifest="$build/fuzz/targets.tsv"

export ASAN_OPTIONS="detect_leaks=0:allocator_may_return_null=1"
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

# One target: fresh corpus, bounded run, a one-line summary; on a finding, its output and a failed
# status. Its console lines are written at its end, so parallel targets do not interleave.
fuzz_one() {
    local name="$1" exe="$2" seeds="$3" runs="$4"
    local corpus="$build/fuzz/corpus/$name"
    rm -rf "$corpus" && mkdir -p "$corpus"
    local -a sources bound
    IFS='|' read -r -a sources <<< "$seeds"
    local source
    for source in "${sources[@]}"; do
        prepare_seeds "$exe" "$corpus" "$source"
    done

    if [ -n "${TOVAN_FUZZ_SECONDS:-}" ]; then
        bound=(-max_total_time="$TOVAN_FUZZ_SECONDS")
    else
        # The time bound only guards the budget should a target slow down; the run count decides.
        bound=(-runs="$runs" -max_total_time=60)
    fi
    local log="$build/fuzz/$name.log"
    local start=$SECONDS
    # The readers' own error messages are expected here; they go to the log, not the console.
    if ! "$exe" "${bound[@]}" -seed=1 -malloc_limit_mb=64 -rss_limit_mb=2048 -timeout=30 \
            -artifact_prefix="$build/fuzz/artifacts/$name-" -print_final_stats=1 "$corpus" >"$log" 2>&1; then
        { echo "-- $name: FAILED (full output in $log)"
          grep -v "^\(Filename\| \|$\)" "$log" | tail -n 60; } >&2
        return 1
    fi
    local summary rate
    summary=$(grep -E "^#[0-9]+[[:space:]]+DONE" "$log" | tail -n 1 | sed -E 's/^#([0-9]+)[[:space:]]+DONE[[:space:]]+cov: ([0-9]+) ft: ([0-9]+).*/\1 inputs, coverage \2 edges (\3 features)/')
    rate=$(sed -n 's/^stat::average_exec_per_sec:[[:space:]]*//p' "$log")
    echo "-- $name: ${summary:-done}, ${rate:-?} exec/s, $((SECONDS - start)) s"
}

# Each target runs on one thread, so TOVAN_JOBS of them run at once; the first finding stops the
# script once the running ones are done.
jobs="${TOVAN_JOBS:-$(nproc)}"
running=0
failed=0
mkdir -p "$build/fuzz/artifacts"
while IFS=$'\t' read -r name exe seeds runs; do
    if [ -n "${TOVAN_FUZZ_ONLY:-}" ] && [[ " $TOVAN_FUZZ_ONLY " != *" $name "* ]]; then
        continue
    fi
    if [ "$running" -ge "$jobs" ]; then
        wait -n || failed=1
        running=$((running - 1))
    fi
    [ "$failed" -eq 0 ] || break
    fuzz_one "$name" "$exe" "$seeds" "$runs" &
    running=$((running + 1))
done < "$manifest"
while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
done
exit "$failed"
