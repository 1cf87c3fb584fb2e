#pragma once
// The material of a built-in effect shader setting (the halo and lens-flare shaders of the
// graphics settings), kept by instance id so that a material destroyed elsewhere is never used.
#include <cstdint>
#include "Runtime/Transfer/InstanceID.h"

class Material;
struct ShaderPassContext;

// Applies pass 0 of the material's sub-shader and answers the vertex channels the pass reads (-1:
// nothing to draw with). The passes use ApplyEffectPass; tests give their own.
typedef int32_t (*EffectPassApplier)(Material& material, int32_t subShader, ShaderPassContext& context);
int32_t ApplyEffectPass(Material& material, int32_t subShader, ShaderPassContext& context);

// The setting's check runs first (it reports a shader with no pass). A usable shader (at least one
// pass in its active sub-shader) gets a material made from it, or the kept one switched to it;
// otherwise the kept material stays. Null without any material, or when it has no shader.
Material* RefreshEffectMaterial(int32_t builtinShaderKind, InstanceID& material);
