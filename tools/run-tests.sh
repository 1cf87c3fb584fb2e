#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: the normal build (optimised, as
# shipped: the player, tools, tests and the benchmarks, which are built and linked but not run); the
# address/undefined-behaviour sanitizer build of the readers of outside bytes and the replay of their
# stored fuzz inputs; the thread-sanitizer build of the code that runs on several threads; then the
# normal build's tests.
# Ends with the wall time of each step and CTest's summary.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

jobs="${TOVAN_JOBS:-$(nproc)}"
# Many tests spend much of their time waiting rather than computing: a virtual X server or a player
# starting, a peer's socket, a timeout the test must see run out. With only as many tests at a time
# as processors, a machine with few of them then stands idle for a good part of the run, so CTest
# runs at least four at a time. A count the caller names is kept.
test_jobs="${TOVAN_TEST_JOBS:-$(( jobs > 4 ? jobs : 4 ))}"

# A failing test's whole output is printed, however long (a sanitizer's report, a gtest failure
# among thousands of lines); every test's output also stays in <build>/Testing/Temporary/LastTest.log.
ctest_output=(--output-on-failure --test-output-size-failed 4000000)

# The address-sanitizer runs (the tests here, the fuzz replay in tools/run-fuzz.sh) check for leaks
# at exit; only third-party libraries are exempt (the scripting runtime's own tables among them),
# each named with its reason in the suppressions, as are the runtime's own copies through the
# checker's interceptors.
export ASAN_OPTIONS="detect_leaks=1:suppressions=$root/tools/sanitizers/address-suppressions.txt"
export LSAN_OPTIONS="suppressions=$root/tools/sanitizers/leak-suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1"

# Mesa's software renderers (llvmpipe for GL, lavapipe for Vulkan) start one rasterizer thread per
# processor in every process that draws. CTest already runs several tests at a time, so those
# threads only take turns with the other tests and hand each frame back and forth: one per process
# renders the same pixels for less processor time. A count the caller names is kept.
export LP_NUM_THREADS="${LP_NUM_THREADS:-1}"

# The shader packer caches each Vulkan stage it compiles (a glslangValidator run of about 0.16 CPU
# seconds) under a key of the compiler and everything it is given, in the build folder. The three
# flavours pack the same shaders (the sample game when they build, the data folders their tests
# write), so they share the first flavour's cache rather than each compiling them all again. A
# folder the caller names is kept.
export TOVAN_SHADERPACK_CACHE="${TOVAN_SHADERPACK_CACHE:-$root/build/shaderpack-vulkan-cache}"
# The same holds for the C# assemblies (each mcs run about a third of a CPU second; the address
# flavour alone compiles some 180: tools/managed-cache/cached_mcs.py) and for the files the
# independent Python writer of serialized files writes for the tests (a few hundred a flavour:
# Runtime/Testing/SerializedFileWriterTool.h). Each is keyed by everything its output depends on.
export TOVAN_MCS_CACHE="${TOVAN_MCS_CACHE:-$root/build/mcs-cache}"
export TOVAN_SERIALIZED_WRITER_CACHE="${TOVAN_SERIALIZED_WRITER_CACHE:-$root/build/serialized-writer-cache}"

# Without a session's runtime folder (XDG_RUNTIME_DIR, which a login sets and a CI job often lacks),
# the sound server's client library that SDL's audio opens makes a folder of its own in /tmp with a
# random name and leaves it there. Its random names follow a sequence that starts the same in every
# process, so each process first tries every name the processes before it took: on a machine that
# has run the tests for a day, some 21,000 failed mkdir calls (about half a second of system time)
# in each test that opens sound, and more with every run. The tests share one private folder
# instead, removed at the end.
runtime_dir=""
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    runtime_dir="$(mktemp -d)"
    export XDG_RUNTIME_DIR="$runtime_dir"
fi

step_names=()
step_seconds=()
step_cpu=()
step=""
step_started=0
step_cpu_started=0
# CPU seconds (user + system) of every finished child of this script: the figure that stays
# comparable on a shared machine, where wall time depends on the neighbours.
children_cpu_ticks() {
    local fields
    read -r -a fields < <(sed 's/^.*) //' /proc/$$/stat)
    # After the command name: field 16 (cutime) and 17 (cstime) of the whole line.
    echo $((fields[13] + fields[14]))
}
end_step() {
    if [ -n "$step" ]; then
        step_names+=("$step")
        step_seconds+=($((SECONDS - step_started)))
        step_cpu+=($(( ($(children_cpu_ticks) - step_cpu_started) / $(getconf CLK_TCK) )))
        step=""
    fi
}
begin_step() {
    end_step
    step="$1"
    step_started=$SECONDS
    step_cpu_started=$(children_cpu_ticks)
    echo "== $1"
}
# CTest starts the tests that took longest first, so that no long one is left running alone at the
# end. It keeps each test's time in the build folder after a run; a fresh folder has none yet and
# starts from the times kept in tools/test-costs/<flavour>.txt (that file's form; a test it does not
# name starts after those it names). The kept times are those of a run with two tests at a time on
# two processors; a build folder's own file, in the same form, replaces a list that has grown stale.
seed_test_costs() {
    local data="$root/$1/Testing/Temporary/CTestCostData.txt"
    if [ ! -s "$data" ]; then
        mkdir -p "$(dirname "$data")"
        cp "$root/tools/test-costs/$2.txt" "$data"
    fi
}
ctest_log="$(mktemp)"
report() {
    local status=$?
    local failed="$step"
    end_step
    echo "== Time per step (wall, CPU = user + system of its processes)"
    local i cpu_total=0
    for i in "${!step_names[@]}"; do
        local mark=""
        if [ $status -ne 0 ] && [ "${step_names[$i]}" = "$failed" ]; then mark="  (failed)"; fi
        printf '%5d s wall %6d s CPU  %s%s\n' "${step_seconds[$i]}" "${step_cpu[$i]}" "${step_names[$i]}" "$mark"
        cpu_total=$((cpu_total + step_cpu[i]))
    done
    printf '%5d s wall %6d s CPU  total\n' "$SECONDS" "$cpu_total"
    # CTest's summary closes the run.
    if [ -s "$ctest_log" ]; then
        sed -n '/tests passed/,$p' "$ctest_log"
    fi
    rm -f "$ctest_log"
    if [ -n "$runtime_dir" ]; then
        rm -rf "$runtime_dir"
    fi
    exit $status
}
trap report EXIT

begin_step "Dependencies"
bash tools/install-deps.sh

begin_step "Build (optimised: player, tools, tests and benchmarks)"
bash tools/build.sh build -DCMAKE_BUILD_TYPE=Release -DTOVAN_BUILD_BENCHMARKS=ON

if [ "${TOVAN_SKIP_SANITIZERS:-0}" != "1" ]; then
    # One clang build serves the address and undefined-behaviour tests and the fuzz targets
    # (cmake/Fuzz.cmake); the sanitizer flavours build only their tests and what those need. The
    # address flavour runs the player too, which needs the whole engine, its data folders and the
    # scripts' assemblies: it builds everything its configuration holds. The fuzz targets are only
    # replayed here, which needs no coverage instrumentation in the libraries (an exploration,
    # tools/run-fuzz.sh with TOVAN_FUZZ_SECONDS or TOVAN_FUZZ_RUNS, turns it back on).
    begin_step "Address and undefined-behaviour sanitizers: build and test"
    TOVAN_TARGETS="" CC=clang CXX=clang++ bash tools/build.sh build-fuzz \
        -DTOVAN_FUZZ=ON -DTOVAN_FUZZ_COVERAGE=OFF -DTOVAN_BUILD_TESTS=ON -DTOVAN_BUILD_BENCHMARKS=OFF
    seed_test_costs build-fuzz address
    ctest --test-dir build-fuzz -j "$test_jobs" "${ctest_output[@]}"

    # A replay of every stored input, so the verdict is the same on every machine; exploring
    # settings in the caller's environment must not turn it into a mutation run.
    begin_step "Replaying the fuzz seeds and reproducers of every reader of outside bytes"
    env -u TOVAN_FUZZ_SECONDS -u TOVAN_FUZZ_RUNS -u TOVAN_FUZZ_ONLY TOVAN_FUZZ_BUILD=build-fuzz bash tools/run-fuzz.sh

    # Clang builds the thread flavour too: its instrumented units compile in about three quarters
    # of GCC's time.
    begin_step "Thread sanitizer: build and test"
    TOVAN_TARGETS=TestExecutables CC=clang CXX=clang++ bash tools/build.sh build-tsan -DTOVAN_TSAN=ON -DTOVAN_BUILD_BENCHMARKS=OFF
    seed_test_costs build-tsan thread
    TSAN_OPTIONS="halt_on_error=1:suppressions=$root/tools/sanitizers/thread-suppressions.txt" ctest --test-dir build-tsan -j "$test_jobs" "${ctest_output[@]}"
fi

begin_step "Test"
status=0
seed_test_costs build plain
ctest --test-dir build -j "$test_jobs" "${ctest_output[@]}" 2>&1 | tee "$ctest_log" || status=$?
exit $status
