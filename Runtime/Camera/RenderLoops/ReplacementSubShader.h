#pragma once
// Which sub-shader of a replacement shader draws a material: the one whose value of the
// replacement tag matches the material's (its own override of the tag, else its shader's).
#include <cstdint>

class Shader;
class SharedMaterialData;

// Without a replacement shader: the shader's active sub-shader (-1 without a parsed form). A tag
// id of 0 or less: sub-shader 0. Else the replacement's first sub-shader with the material's value
// of the tag; -1 when the material has no value or no sub-shader matches.
int32_t GetReplacementSubShaderIndex(const Shader* shader, const Shader* replacement, int32_t tag, const SharedMaterialData& material);
