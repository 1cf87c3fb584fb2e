#!/usr/bin/env bash
# Configures and builds one flavour of the project.
#   tools/build.sh <build-folder> [cmake options...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$1"; shift

# Compile caches hit across clones of the project on the same machine.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
# The test executables include a precompiled header: ccache caches such units only when told that
# the header's own macros and timestamps do not matter.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"

jobs="${TOVAN_JOBS:-$(nproc)}"
cmake -S "$root" -B "$root/$build" -G Ninja "$@" >/dev/null
ninja -C "$root/$build" -j "$jobs" ${TOVAN_TARGETS:-}
