#!/usr/bin/env bash
# Where the sample game's start-up goes: the time of each start-up step, from kernel probes on the
# player's own step functions and on SDL's window calls, with no profiler attached, so the runs are
# as fast as plain ones. The bare program of run-sample-game-startup-benchmark.sh is split the same
# way into its three steps; the two alternate under one virtual X server with the same environment
# as there (a fresh home folder a run, the frame probe ending each process at its first present).
# Medians, minimums and maximums over the runs, in milliseconds from the program's exec.
#   bench/SampleFrame/run-sample-game-startup-steps.sh [BUILD_FOLDER]
# BUILD_FOLDER (default build, the optimised plain build) holds the probe, the reference and the game.
# Needs root: the probes are set through the kernel's tracing file system, in a tracing instance
# of their own, and removed at the end. Environment: SAMPLE_STARTUP_RUNS (default 10),
# LP_NUM_THREADS (default 2).
set -uo pipefail
# shellcheck source=bench/SampleFrame/startup-common.sh
source "$(dirname "${BASH_SOURCE[0]}")/startup-common.sh" "$@"
tracing=/sys/kernel/tracing
[ -w "$tracing/uprobe_events" ] || tracing=/sys/kernel/debug/tracing
if [ ! -w "$tracing/uprobe_events" ] || [ ! -d "$tracing/instances" ]; then
    if [ "$(id -u)" -eq 0 ] && ! grep -qw tracefs /proc/mounts; then
        echo "the kernel's tracing file system is not mounted (mount -t tracefs nodev /sys/kernel/tracing): no probes" >&2
    else
        echo "the kernel's tracing file system is not writable here (it needs root): no probes" >&2
    fi
    exit 77
fi
startup_under_x
sdl="$(ldd "$game" | awk '$1 ~ /^libSDL2-2\.0\.so/ { print $3; exit }')"
if [ -z "$sdl" ]; then
    echo "the player does not link SDL2: no window calls to probe" >&2
    exit 1
fi

group="tovan_startup_$$"
instance="$tracing/instances/$group"
work="$(mktemp -d)"
defined=()
cleanup() {
    # Probes can be removed only once no instance has them enabled.
    if [ -d "$instance" ]; then
        echo 0 2>/dev/null > "$instance/tracing_on"
        for name in "${defined[@]}"; do
            echo 0 2>/dev/null > "$instance/events/$group/$name/enable"
        done
        rmdir "$instance" 2>/dev/null
    fi
    for name in "${defined[@]}"; do
        echo "-:$group/$name" 2>/dev/null >> "$tracing/uprobe_events"
    done
    rm -rf "$work"
}
trap cleanup EXIT

# offset BINARY NAME [NM_OPTION]: the file offset of a defined function, found by its name without
# arguments (C++ names demangled), through the load segment that holds its address.
offset() {
    local address
    address="$(nm -C ${3:+"$3"} "$1" 2>/dev/null | awk -v f="$2" '$2 == "T" || $2 == "t" {
        n = substr($0, index($0, $3)); sub(/\(.*/, "", n); if (n == f) { print $1; exit } }')"
    [ -n "$address" ] || return 1
    local a=$((16#$address)) kind off va size rest
    while read -r kind off va _ size rest; do
        if [ "$kind" = LOAD ] && [ "$a" -ge $((va)) ] && [ "$a" -lt $((va + size)) ]; then
            printf '0x%x\n' $((a - va + off))
            return 0
        fi
    done < <(readelf -lW "$1")
    return 1
}

# define NAME BINARY FUNCTION [NM_OPTION] [return]: an entry probe, or a return probe with "return".
define() {
    local at
    at="$(offset "$2" "$3" "${4:-}")"
    if [ -z "$at" ]; then
        echo "no function $3 in $2" >&2
        exit 1
    fi
    local kind=p
    [ "${5:-}" = return ] && kind=r
    if ! echo "$kind:$group/$1 $2:$at" >> "$tracing/uprobe_events"; then
        echo "the kernel refused the probe on $3" >&2
        exit 1
    fi
    defined+=("$1")
}

for function in main InitializeSDL PlayerInitEngineNoGraphics PlayerInitEngineGraphics CreateGfxDevice; do
    define "$function" "$game" "$function"
done
for function in InitializeSDL PlayerInitEngineNoGraphics PlayerInitEngineGraphics CreateGfxDevice; do
    define "${function}_return" "$game" "$function" "" return
done
define BeginSplashAndFirstScene "$game" BeginSplashAndFirstScene
define RunPlayerMainLoopPass "$game" RunPlayerMainLoopPass
define SDL_CreateWindow "$sdl" SDL_CreateWindow -D
define SDL_CreateWindow_return "$sdl" SDL_CreateWindow -D return
define SDL_GL_SwapWindow "$sdl" SDL_GL_SwapWindow -D

mkdir "$instance" || exit 1
echo mono > "$instance/trace_clock"
echo 1 > "$instance/options/record-tgid" 2>/dev/null
for name in "${defined[@]}"; do
    echo 1 > "$instance/events/$group/$name/enable"
done
echo 1 > "$instance/events/sched/sched_process_exec/enable"

# run NAME RUN COMMAND...: one probed process; its trace goes to $work/NAME.RUN.
run() {
    local name="$1" number="$2"
    shift 2
    mkdir -p "$work/home-$name-$number"
    echo > "$instance/trace"
    echo 1 > "$instance/tracing_on"
    (cd "$work" && HOME="$work/home-$name-$number" XDG_CONFIG_HOME="$work/home-$name-$number" \
        TOVAN_FRAME_PROBE_OUT="$work/probe-$name.$number" LD_PRELOAD="$probe" timeout 300 "$@" > /dev/null 2>&1)
    local status=$?
    echo 0 > "$instance/tracing_on"
    cp "$instance/trace" "$work/$name.$number"
    if [ "$status" -ne 0 ]; then
        echo "run $number of $name exited with $status" >&2
        return 1
    fi
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); LP_NUM_THREADS=$LP_NUM_THREADS; $runs runs"
failed=0
for number in $(seq 1 "$runs"); do
    run bare "$number" "$reference" "$game"_Data || failed=1
    run game "$number" "$game" -force-glcore -screen-width 320 -screen-height 240 -screen-fullscreen 0 -logfile /dev/null || failed=1
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

if ! python3 - "$work" "$runs" "$reference" "$game" <<'EOF'
import re, statistics, sys
work, runs, reference, game = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
line = re.compile(r'^\s*\S+-(\d+)\s+\(\s*(\d+|-+)\)\s+\[\d+\].*?\s(\d+\.\d+): (\S+): (.*)$|^\s*\S+-(\d+)\s+\[\d+\].*?\s(\d+\.\d+): (\S+): (.*)$')

def events(path, program):
    """The first time of each probe in the process that exec'd program, in ms from that exec."""
    start, process, seen = None, None, {}
    for text in open(path, errors='replace'):
        m = line.match(text)
        if not m:
            continue
        if m.group(1):
            tid, tgid, ts, name, rest = m.group(1), m.group(2), m.group(3), m.group(4), m.group(5)
        else:
            tid, tgid, ts, name, rest = m.group(6), None, m.group(7), m.group(8), m.group(9)
        ms = float(ts) * 1000.0
        if name == 'sched_process_exec':
            if rest.startswith('filename=%s ' % program):
                start, process, seen = ms, tid, {'exec': 0.0}
            continue
        name = name.split('/')[-1]
        owner = tgid if tgid and tgid.isdigit() else None
        if start is None or (owner is not None and owner != process):
            continue
        seen.setdefault(name, ms - start)
    return seen

def table(title, program, stem, steps):
    rows = []
    for number in range(1, runs + 1):
        seen = events('%s/%s.%d' % (work, stem, number), program)
        if all(a in seen and b in seen for _, a, b in steps):
            rows.append([seen[b] - seen[a] for _, a, b in steps])
    print('%s (%d runs with every step)' % (title, len(rows)))
    print('  %-44s %8s %8s %8s' % ('step', 'median', 'min', 'max'))
    for i, (label, _, _) in enumerate(steps):
        values = [row[i] for row in rows]
        if values:
            print('  %-44s %8.1f %8.1f %8.1f' % (label, statistics.median(values), min(values), max(values)))
    return len(rows)

game_steps = [
    ('loader and static start-up to main', 'exec', 'main'),
    ('before SDL', 'main', 'InitializeSDL'),
    ("SDL's start", 'InitializeSDL', 'InitializeSDL_return'),
    ('scripting runtime and boot settings', 'InitializeSDL_return', 'PlayerInitEngineNoGraphics'),
    ('engine without graphics', 'PlayerInitEngineNoGraphics', 'PlayerInitEngineNoGraphics_return'),
    ('window and context', 'PlayerInitEngineNoGraphics_return', 'PlayerInitEngineGraphics'),
    ('  of it SDL_CreateWindow', 'SDL_CreateWindow', 'SDL_CreateWindow_return'),
    ('graphics start before the device', 'PlayerInitEngineGraphics', 'CreateGfxDevice'),
    ('device', 'CreateGfxDevice', 'CreateGfxDevice_return'),
    ('graphics start after the device', 'CreateGfxDevice_return', 'PlayerInitEngineGraphics_return'),
    ('screen set-up', 'PlayerInitEngineGraphics_return', 'BeginSplashAndFirstScene'),
    ('first scene', 'BeginSplashAndFirstScene', 'RunPlayerMainLoopPass'),
    ('first frame', 'RunPlayerMainLoopPass', 'SDL_GL_SwapWindow'),
    ('total to the first present', 'exec', 'SDL_GL_SwapWindow'),
]
bare_steps = [
    ("loader and SDL's start", 'exec', 'SDL_CreateWindow'),
    ('SDL_CreateWindow', 'SDL_CreateWindow', 'SDL_CreateWindow_return'),
    ('context, scripting runtime, clear', 'SDL_CreateWindow_return', 'SDL_GL_SwapWindow'),
    ('total to the first present', 'exec', 'SDL_GL_SwapWindow'),
]
complete = table('game', game, 'game', game_steps)
complete += table('bare', reference, 'bare', bare_steps)
sys.exit(0 if complete > 0 else 1)
EOF
then
    failed=1
fi
exit "$failed"
