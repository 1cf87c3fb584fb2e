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

jobs="${TOVAN_JOBS:-$(nproc)}"
cmake -S "$root" -B "$root/$build" -G Ninja "$@" >/dev/null
ninja -C "$root/$build" -j "$jobs" ${TOVAN_TARGETS:-}
