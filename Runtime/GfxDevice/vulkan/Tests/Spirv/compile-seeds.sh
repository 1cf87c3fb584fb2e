#!/bin/bash
# Compiles the fragment shaders beside this script to SPIR-V modules in the folder given (the
# seeds of the push-constant rewrite's fuzz target).
set -euo pipefail
out="$1"
mkdir -p "$out"
here="$(cd "$(dirname "$0")" && pwd)"
for source in "$here"/*.frag; do
    glslangValidator -V -S frag -o "$out/$(basename "$source" .frag).spv" "$source" >/dev/null
done
