#pragma once
// A shader's declared default for a texture property: the name of the texture that stands in
// while none is bound, and the dimension the shader expects (any, until a shader says).
#include <cstdint>
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Utilities/SerializeDeclarations.h"

struct SerializedTextureProperty
{
    core::string m_DefaultName;
    int32_t m_TexDim = 1;  // a TextureDimension
    static constexpr uint64_t kMinStoredSize = 4 + 4;

    bool operator==(const SerializedTextureProperty& o) const { return m_DefaultName == o.m_DefaultName && m_TexDim == o.m_TexDim; }
    DECLARE_SERIALIZE_NO_PPTR(SerializedTextureProperty)
};
