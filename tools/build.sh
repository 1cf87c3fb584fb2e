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
# On a miss ccache would otherwise run the preprocessor over the unit first, only to look it up:
# about a twelfth of a cold unit's time under g++ and a sixth under the checkers' clang. The
# compiler's own dependency file (which Ninja asks for anyway) names the headers instead, and hits
# are found as before, by the source's text and those headers: batches name their sources by their
# paths in the checkout (tovan_finish_batches), so that a batch reads the same in every clone. A
# caller's CCACHE_NODEPEND is kept.
if [ -z "${CCACHE_NODEPEND:-}" ]; then
    export CCACHE_DEPEND=1
fi

jobs="${TOVAN_JOBS:-$(nproc)}"
cmake -S "$root" -B "$root/$build" -G Ninja "$@" >/dev/null
ninja -C "$root/$build" -j "$jobs" ${TOVAN_TARGETS:-}
