#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: the normal build, then the
# address/undefined-behaviour sanitizer build, then the thread-sanitizer tests.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash tools/install-deps.sh

jobs="${TOVAN_JOBS:-$(nproc)}"

echo "== Build and test"
bash tools/build.sh build
ctest --test-dir build -j "$jobs" --output-on-failure

if [ "${TOVAN_SKIP_SANITIZERS:-0}" != "1" ]; then
    echo "== Address and undefined-behaviour sanitizers"
    bash tools/build.sh build-asan -DTOVAN_SANITIZE=ON -DTOVAN_BUILD_BENCHMARKS=OFF
    ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build-asan -j "$jobs" --output-on-failure

    if [ -d Runtime/Jobs/Tests ]; then
        echo "== Thread sanitizer"
        TOVAN_TARGETS="JobsTests" bash tools/build.sh build-tsan -DTOVAN_TSAN=ON -DTOVAN_BUILD_BENCHMARKS=OFF
        TSAN_OPTIONS="halt_on_error=1" ./build-tsan/Runtime/Jobs/JobsTests --gtest_brief=1 --gtest_filter='*Atomic*:*Thread*:*Semaphore*'
    fi
fi
