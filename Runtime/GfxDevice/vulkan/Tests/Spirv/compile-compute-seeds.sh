#!/bin/bash
# Compiles the project's compute kernels to SPIR-V modules in the folder given, as the shader
# packer does (the seeds of the compute reflection's fuzz target).
set -euo pipefail
out="$1"
mkdir -p "$out"
here="$(cd "$(dirname "$0")" && pwd)"
for source in "$here"/../../../../../tools/shaderpack/shaders/compute/*.glsl; do
    glslangValidator -V -R --aml --amb --sdub ComputeGlobals 1 0 -S comp -DSKIN_BONES=2 -DSKIN_NORMAL -o "$out/$(basename "$source" .glsl).spv" "$source" >/dev/null
done
