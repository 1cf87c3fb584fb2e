// Construction and comparison of the stored shader records.
#include "Runtime/Shaders/SerializedShader.h"

namespace
{
// Compares stored shader records by value, from single parameters up to a whole shader. Each
// operator compares the record's own members and descends into nested records through their
// operators, with SameElements walking the lists, so one difference deep in a pass makes two
// shaders unequal. A member added to a record has to be added to its operator here as well, or
// records that differ only in it compare equal.
template<class T, size_t A>
bool SameElements(const dynamic_array<T, A>& a, const dynamic_array<T, A>& b)
{
    // Equal sizes are what make b[i] valid in the loop below; lists of different length differ
    // without an element being looked at.
    if (a.size() != b.size())
        return false;
    // Elements are compared position by position, so the same elements in another order are
    // unequal. Two empty lists are equal.
    for (size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i]))
            return false;
    return true;
}
}

// Each value is compared together with the property bound to it, so a constant 1 differs from a 1
// bound to a material property. The numbers use plain float comparison: 0 equals -0, and a NaN
// makes a state unequal even to itself.
bool SerializedShaderRTBlendState::operator==(const SerializedShaderRTBlendState& o) const
{
    return srcBlend == o.srcBlend && destBlend == o.destBlend && srcBlendAlpha == o.srcBlendAlpha && destBlendAlpha == o.destBlendAlpha
        && blendOp == o.blendOp && blendOpAlpha == o.blendOpAlpha && colMask == o.colMask;
}

bool SerializedShaderState::operator==(const SerializedShaderState& o) const
{
    // All eight blocks count whatever rtSeparateBlend says: two states that differ only in
    // rtBlend[5] are unequal even when both have the flag off.
    for (int i = 0; i < kSerializedShaderRenderTargets; ++i)
        if (!(rtBlend[i] == o.rtBlend[i]))
            return false;
    return m_Name == o.m_Name && zClip == o.zClip && zTest == o.zTest && zWrite == o.zWrite && culling == o.culling
        && offsetFactor == o.offsetFactor && offsetUnits == o.offsetUnits && alphaToMask == o.alphaToMask
        && stencilOp == o.stencilOp && stencilOpFront == o.stencilOpFront && stencilOpBack == o.stencilOpBack
        && stencilReadMask == o.stencilReadMask && stencilWriteMask == o.stencilWriteMask && stencilRef == o.stencilRef
        && fogStart == o.fogStart && fogEnd == o.fogEnd && fogDensity == o.fogDensity && fogColor == o.fogColor
        && fogMode == o.fogMode && gpuProgramID == o.gpuProgramID && m_Tags == o.m_Tags && m_LOD == o.m_LOD
        && lighting == o.lighting && rtSeparateBlend == o.rtSeparateBlend;
}

// Name and name index both count. Records with the same name but different indices are unequal, so
// numbering the names of only one of two equal passes can make them differ.
bool VectorParameter::operator==(const VectorParameter& o) const
{
    return m_Name == o.m_Name && m_NameIndex == o.m_NameIndex && m_Index == o.m_Index && m_ArraySize == o.m_ArraySize && m_Type == o.m_Type && m_Dim == o.m_Dim;
}

bool MatrixParameter::operator==(const MatrixParameter& o) const
{
    return m_Name == o.m_Name && m_NameIndex == o.m_NameIndex && m_Index == o.m_Index && m_ArraySize == o.m_ArraySize && m_Type == o.m_Type && m_RowCount == o.m_RowCount;
}

bool TextureParameter::operator==(const TextureParameter& o) const
{
    return m_Name == o.m_Name && m_NameIndex == o.m_NameIndex && m_Index == o.m_Index && m_SamplerIndex == o.m_SamplerIndex && m_Dim == o.m_Dim;
}

bool BufferBinding::operator==(const BufferBinding& o) const
{
    return m_Name == o.m_Name && m_NameIndex == o.m_NameIndex && m_Index == o.m_Index;
}

// Matrix and vector parameters are separate lists, each compared in its own order; a buffer with
// the same parameters listed differently is another buffer.
bool ConstantBuffer::operator==(const ConstantBuffer& o) const
{
    return m_Name == o.m_Name && m_NameIndex == o.m_NameIndex && SameElements(m_MatrixParams, o.m_MatrixParams)
        && SameElements(m_VectorParams, o.m_VectorParams) && m_Size == o.m_Size;
}

bool UAVParameter::operator==(const UAVParameter& o) const
{
    return m_Name == o.m_Name && m_NameIndex == o.m_NameIndex && m_Index == o.m_Index && m_OriginalIndex == o.m_OriginalIndex;
}

// No storage up front: a read sizes each list from its stored count, and a list a variant does
// not use (most have no textures) costs no allocation.
SerializedSubProgram::SerializedSubProgram() = default;

// Compares where the program lies (m_BlobIndex) as well as what it is, so two otherwise identical
// variants with different blob indices are unequal. Keywords are compared in both forms, the index
// list and the set, and a difference in either is enough.
bool SerializedSubProgram::operator==(const SerializedSubProgram& o) const
{
    return m_ShaderHardwareTier == o.m_ShaderHardwareTier && m_GpuProgramType == o.m_GpuProgramType
        && m_ShaderRequirements == o.m_ShaderRequirements && SameElements(m_ProgramCode, o.m_ProgramCode)
        && m_BlobIndex == o.m_BlobIndex && m_Channels == o.m_Channels && SameElements(m_KeywordIndices, o.m_KeywordIndices)
        && m_KeywordSet == o.m_KeywordSet && SameElements(m_VectorParams, o.m_VectorParams)
        && SameElements(m_MatrixParams, o.m_MatrixParams) && SameElements(m_TextureParams, o.m_TextureParams)
        && SameElements(m_UAVParams, o.m_UAVParams) && SameElements(m_BufferParams, o.m_BufferParams)
        && SameElements(m_ConstantBuffers, o.m_ConstantBuffers) && SameElements(m_ConstantBufferBindings, o.m_ConstantBufferBindings)
        && SameElements(m_Samplers, o.m_Samplers);
}

bool SerializedProgram::operator==(const SerializedProgram& o) const
{
    return SameElements(m_SubPrograms, o.m_SubPrograms);
}

bool SerializedPass::operator==(const SerializedPass& o) const
{
    // Visits every slot, including kind 0, which the transfer does not store, and kinds whose bit
    // is absent from m_ProgramMask. Content left in such a slot still makes passes unequal.
    for (int kind = 0; kind < kShaderProgramKindCount; ++kind)
        if (!(m_Programs[kind] == o.m_Programs[kind]))
            return false;
    // The name table is part of the value too: passes with equal programs but differently filled
    // tables are unequal.
    return m_Type == o.m_Type && m_State == o.m_State && m_ProgramMask == o.m_ProgramMask
        && m_HasInstancingVariant == o.m_HasInstancingVariant && m_UseName == o.m_UseName && m_Name == o.m_Name
        && m_TextureName == o.m_TextureName && m_Tags == o.m_Tags && m_NameIndices == o.m_NameIndices;
}

bool SerializedProperty::operator==(const SerializedProperty& o) const
{
    // All four slots are compared for every property type, so a float property, which uses only
    // slot 0, still differs if slot 3 does.
    for (int i = 0; i < 4; ++i)
        if (m_DefValue[i] != o.m_DefValue[i])
            return false;
    return m_Name == o.m_Name && m_Description == o.m_Description && SameElements(m_Attributes, o.m_Attributes)
        && m_Type == o.m_Type && m_Flags == o.m_Flags && m_DefTexture == o.m_DefTexture;
}

// Declaration order counts: the same properties added in another sequence give an unequal list.
bool SerializedProperties::operator==(const SerializedProperties& o) const
{
    return SameElements(m_Props, o.m_Props);
}

bool SerializedSubShader::operator==(const SerializedSubShader& o) const
{
    return SameElements(m_Passes, o.m_Passes) && m_Tags == o.m_Tags && m_LOD == o.m_LOD;
}

// The chain stops at the first difference. Names and the message flag count as much as the
// content, so a renamed copy of a shader is not equal to its source.
bool SerializedShader::operator==(const SerializedShader& o) const
{
    return m_PropInfo == o.m_PropInfo && SameElements(m_SubShaders, o.m_SubShaders) && m_Name == o.m_Name
        && m_CustomEditorName == o.m_CustomEditorName && m_FallbackName == o.m_FallbackName
        && SameElements(m_Dependencies, o.m_Dependencies) && m_DisableNoSubshadersMessage == o.m_DisableNoSubshadersMessage;
}
