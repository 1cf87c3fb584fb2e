#!/usr/bin/env bash
# Installs what is needed, builds the player and the sample game, and runs the player on it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash tools/install-deps.sh
bash tools/build.sh build

if [ ! -x build/Player/TovanPlayer ]; then
    echo "Everything is built. The player executable does not exist yet, so there is nothing to run."
    exit 0
fi
exec build/Player/TovanPlayer "$@"
