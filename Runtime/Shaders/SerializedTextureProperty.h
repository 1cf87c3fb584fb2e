#pragma once
// A shader's declared default for a texture property: the name of the texture that stands in
// while none is bound, and the dimension the shader expects. Shader reading gives it its transfer.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

struct SerializedTextureProperty
{
    core::string m_DefaultName;
    int32_t m_TexDim = 0;  // a TextureDimension
};
