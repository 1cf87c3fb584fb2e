#!/bin/bash
# Compiles both stages of the GLSL sources in the folder given first under the Vulkan rules
# (default uniforms allowed, bindings and locations mapped) into the folder given second, and
# prints the path of each module made, stopping after the number given third (all by default).
set -euo pipefail
sources="$1"
out="$2"
limit="${3:-1000000}"
made=0
mkdir -p "$out"
for source in "$sources"/*.glsl; do
    name="$(basename "$source" .glsl)"
    for stage in VERTEX:vert FRAGMENT:frag; do
        define="${stage%%:*}"
        extension="${stage##*:}"
        { echo "#version 450"; echo "#define $define 1"; cat "$source"; } > "$out/$name.$extension"
        if glslangValidator -V -R --aml --amb -o "$out/$name.$extension.spv" "$out/$name.$extension" > /dev/null 2>&1; then
            echo "$out/$name.$extension.spv"
            made=$((made + 1))
            if [ "$made" -ge "$limit" ]; then exit 0; fi
        fi
    done
done
