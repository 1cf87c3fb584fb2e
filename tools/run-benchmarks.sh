#!/usr/bin/env bash
# Builds the optimised flavour (the reference libraries' -O2, asserts off; no tests) and runs every
# benchmark in it, so that each ratio compares code built alike. The test command does not build
# the benchmarks: their numbers mean something only on a quiet machine.
#   tools/run-benchmarks.sh [Google Benchmark options...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash tools/install-deps.sh
bash tools/build.sh build-bench -DCMAKE_BUILD_TYPE=Release -DTOVAN_BUILD_TESTS=OFF
for exe in build-bench/bench/*Benchmarks; do
    if [ -x "$exe" ]; then
        echo "== $(basename "$exe")"
        "$exe" "$@"
    fi
done
