#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: the address/undefined-behaviour
# sanitizer build and the reader fuzzing, the thread-sanitizer tests, then the normal build's tests.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash tools/install-deps.sh

jobs="${TOVAN_JOBS:-$(nproc)}"

echo "== Build"
bash tools/build.sh build

if [ "${TOVAN_SKIP_SANITIZERS:-0}" != "1" ]; then
    echo "== Address and undefined-behaviour sanitizers"
    bash tools/build.sh build-asan -DTOVAN_SANITIZE=ON -DTOVAN_BUILD_BENCHMARKS=OFF
    ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build-asan -j "$jobs" --output-on-failure

    echo "== Fuzzing every reader of outside bytes (clang and libFuzzer, address and undefined-behaviour sanitizers)"
    bash tools/run-fuzz.sh

    echo "== Thread sanitizer (the libraries whose code runs on several threads)"
    tsan_tests="JobsTests ObjectsTests FilesTests TransferTests SerializationTests"
    TOVAN_TARGETS="$tsan_tests" bash tools/build.sh build-tsan -DTOVAN_TSAN=ON -DTOVAN_BUILD_BENCHMARKS=OFF
    for t in $tsan_tests; do
        exe=$(find build-tsan/Runtime -name "$t" -type f -executable | head -n 1)
        TOVAN_SOURCE_DIR="$root" TSAN_OPTIONS="halt_on_error=1" "$exe" --gtest_brief=1
    done
fi

# Last, so that CTest's summary closes the run.
echo "== Test"
ctest --test-dir build -j "$jobs" --output-on-failure
