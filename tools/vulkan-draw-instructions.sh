#!/usr/bin/env bash
# The regression gate of the Vulkan device's draw path: counts the instructions that the scene of
# `VulkanSceneDrawBenchmarks` (10,000 draws over 50 programs and 200 materials on lavapipe) takes
# per draw under callgrind, over a fixed number of frames, and fails when the device's figure rises
# above the stored one by more than the tolerance. Instruction counts do not depend on the
# machine's load the way times do, but they do depend on the compiler, the C library and Mesa's
# lavapipe: the stored figure holds for the packages named below, and the test command does not run
# this script (on another system its verdict could differ).
#   tools/vulkan-draw-instructions.sh [build folder]
# TOVAN_DRAW_FRAMES (default 3) sets the counted frames; TOVAN_DRAW_TOLERANCE (default 0.03) the
# allowed rise as a fraction. The optimised build is made first, with the flags of
# tools/run-benchmarks.sh, unless TOVAN_SKIP_BUILD=1.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
build="${1:-build}"

# Instructions per draw of the device's frame (recording up to the submission, as the benchmark
# times it), taken on Debian 12 with gcc 12 and mesa-vulkan-drivers 22.3.6.
stored_per_draw=1512
stored_mesa="22.3.6"
frames="${TOVAN_DRAW_FRAMES:-3}"
tolerance="${TOVAN_DRAW_TOLERANCE:-0.03}"

if ! command -v valgrind >/dev/null || ! command -v callgrind_annotate >/dev/null; then
    echo "valgrind (with callgrind_annotate) is not installed: apt-get install valgrind" >&2
    exit 2
fi
icd=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json
if [ ! -r "$icd" ]; then
    echo "lavapipe's ICD file is missing ($icd): apt-get install mesa-vulkan-drivers" >&2
    exit 2
fi
if [ "${TOVAN_SKIP_BUILD:-0}" != 1 ]; then
    TOVAN_TARGETS=VulkanSceneDrawBenchmarks bash tools/build.sh "$build" -DCMAKE_BUILD_TYPE=Release -DTOVAN_BUILD_BENCHMARKS=ON
fi
exe="$build/bench/VulkanSceneDrawBenchmarks"
if [ ! -x "$exe" ]; then
    echo "$exe was not built" >&2
    exit 2
fi

mesa="$(dpkg-query -W -f='${Version}' mesa-vulkan-drivers 2>/dev/null || echo unknown)"
case "$mesa" in
    "$stored_mesa"*) ;;
    *) echo "note: the stored figure was taken with lavapipe $stored_mesa, this machine has $mesa: a difference may be the driver's" ;;
esac

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# One lavapipe thread, as the test command runs the Vulkan tests: the count then follows one
# thread's path. Counting is on only inside the two counted frame functions.
if ! VK_ICD_FILENAMES="$icd" LP_NUM_THREADS=1 valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
    --collect-atstart=no --toggle-collect=TovanCountedDeviceFrame --toggle-collect=TovanCountedRawFrame \
    "$exe" --counted-frames="$frames" >"$work/run.log" 2>&1; then
    cat "$work/run.log" >&2
    echo "the benchmark failed under callgrind" >&2
    exit 1
fi
if ! grep -q "^counted frames: $frames " "$work/run.log"; then
    cat "$work/run.log" >&2
    echo "the benchmark did not count its frames (no lavapipe, or the scene could not be made)" >&2
    exit 1
fi
draws="$(sed -n "s/^counted frames: $frames of \([0-9]*\) draws.*/\1/p" "$work/run.log")"
callgrind_annotate --inclusive=yes --threshold=100 "$work/callgrind.out" >"$work/annotate.txt"
inclusive() {
    # The inclusive instruction count of the function, digits only.
    grep -m1 ":$1 \[" "$work/annotate.txt" | awk '{ gsub(",", "", $1); print $1 }'
}
device="$(inclusive TovanCountedDeviceFrame)"
raw="$(inclusive TovanCountedRawFrame)"
if [ -z "$device" ] || [ -z "$raw" ] || [ -z "$draws" ]; then
    echo "callgrind's output names no counted frame" >&2
    exit 1
fi
python3 - "$device" "$raw" "$frames" "$draws" "$stored_per_draw" "$tolerance" <<'EOF'
import sys
device, raw, frames, draws, stored, tolerance = (float(v) for v in sys.argv[1:])
per_draw = device / (frames * draws)
raw_per_draw = raw / (frames * draws)
limit = stored * (1.0 + tolerance)
print(f"instructions per draw: device {per_draw:.1f}, raw Vulkan loop {raw_per_draw:.1f} ({per_draw / raw_per_draw:.2f}x)")
print(f"stored figure {stored:.0f}, limit {limit:.1f} (+{tolerance * 100:.1f} %)")
if per_draw > limit:
    print(f"REGRESSION: the device's draw takes {per_draw:.1f} instructions, {100 * (per_draw / stored - 1):.1f} % over the stored figure")
    sys.exit(1)
if per_draw < stored * (1.0 - tolerance):
    print("below the stored figure by more than the tolerance: lower the stored figure with the change that made it")
print("passed")
EOF
