#!/usr/bin/env bash
# Builds the benchmarks in the plain build (optimised, as the test command builds them) and runs
# each, so that each ratio compares code built alike. The test command builds the benchmarks but
# does not run them: their numbers mean something only on a quiet machine.
#   tools/run-benchmarks.sh [Google Benchmark options...]
# Each benchmark leaves its run length and repetitions to --benchmark_min_time and
# --benchmark_repetitions; without the latter, three repetitions run and the fastest counts.
# A benchmark that fails or crashes does not stop the others; the command then exits non-zero
# and names it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash tools/install-deps.sh
TOVAN_TARGETS=Benchmarks bash tools/build.sh build -DCMAKE_BUILD_TYPE=Release -DTOVAN_BUILD_BENCHMARKS=ON
args=("$@")
case " $* " in
    *" --benchmark_repetitions="*) ;;
    *) args+=("--benchmark_repetitions=3") ;;
esac
failed=()
ran=0
for exe in build/bench/*Benchmarks; do
    if [ -x "$exe" ]; then
        echo "== $(basename "$exe")"
        ran=$((ran + 1))
        status=0
        "$exe" "${args[@]}" || status=$?
        if [ "$status" -ne 0 ]; then
            failed+=("$(basename "$exe") (exit status $status)")
        fi
    fi
done
if [ "$ran" -eq 0 ]; then
    echo "No benchmark was built." >&2
    exit 1
fi
if [ "${#failed[@]}" -ne 0 ]; then
    printf 'Failed: %s\n' "${failed[@]}" >&2
    exit 1
fi
