#!/usr/bin/env bash
# Installs what is needed, builds the player and the sample game, and plays the game in batch
# mode with the log on the standard output. Extra arguments go to the player.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash tools/install-deps.sh
bash tools/build.sh build

if [ ! -x build/SampleGame/SampleGame ]; then
    echo "The sample game was not built (the scripting runtime or mcs is missing)." >&2
    exit 1
fi
exec build/SampleGame/SampleGame -batchmode -nographics -logfile - "$@"
