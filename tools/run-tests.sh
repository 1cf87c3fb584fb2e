#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: the normal build; the address/
# undefined-behaviour sanitizer build of the readers of outside bytes and the reader fuzzing; the
# thread-sanitizer build of the code that runs on several threads; then the normal build's tests.
# Ends with the wall time of each step and CTest's summary.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

jobs="${TOVAN_JOBS:-$(nproc)}"
# A test executable run outside CTest is stopped after this many seconds (CTest has its own limit).
test_timeout="${TOVAN_TEST_TIMEOUT:-900}"

step_names=()
step_seconds=()
step=""
step_started=0
end_step() {
    if [ -n "$step" ]; then
        step_names+=("$step")
        step_seconds+=($((SECONDS - step_started)))
        step=""
    fi
}
begin_step() {
    end_step
    step="$1"
    step_started=$SECONDS
    echo "== $1"
}
ctest_log="$(mktemp)"
report() {
    local status=$?
    local failed="$step"
    end_step
    echo "== Wall time per step"
    local i
    for i in "${!step_names[@]}"; do
        local mark=""
        if [ $status -ne 0 ] && [ "${step_names[$i]}" = "$failed" ]; then mark="  (failed)"; fi
        printf '%5d s  %s%s\n' "${step_seconds[$i]}" "${step_names[$i]}" "$mark"
    done
    printf '%5d s  total\n' "$SECONDS"
    # CTest's summary closes the run.
    if [ -s "$ctest_log" ]; then
        sed -n '/tests passed/,$p' "$ctest_log"
    fi
    rm -f "$ctest_log"
    exit $status
}
trap report EXIT

begin_step "Dependencies"
bash tools/install-deps.sh

begin_step "Build"
bash tools/build.sh build

# Runs every test executable that a build folder lists, each under a time limit.
run_listed_tests() {
    local build="$1"; shift
    local name exe
    while read -r name exe; do
        [ -n "$name" ] || continue
        echo "-- $name"
        env "$@" timeout --kill-after=30 "$test_timeout" "$exe" --gtest_brief=1
    done < "$build/TestExecutables.txt"
}

if [ "${TOVAN_SKIP_SANITIZERS:-0}" != "1" ]; then
    begin_step "Address and undefined-behaviour sanitizers: build and test"
    bash tools/build.sh build-asan -DTOVAN_SANITIZE=ON -DTOVAN_BUILD_BENCHMARKS=OFF
    ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build-asan -j "$jobs" --output-on-failure

    begin_step "Fuzzing every reader of outside bytes"
    bash tools/run-fuzz.sh

    begin_step "Thread sanitizer: build and test"
    bash tools/build.sh build-tsan -DTOVAN_TSAN=ON -DTOVAN_BUILD_BENCHMARKS=OFF
    run_listed_tests build-tsan TOVAN_SOURCE_DIR="$root" TSAN_OPTIONS="halt_on_error=1"
fi

begin_step "Test"
status=0
ctest --test-dir build -j "$jobs" --output-on-failure 2>&1 | tee "$ctest_log" || status=$?
exit $status
