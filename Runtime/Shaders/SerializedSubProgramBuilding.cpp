/*
 * Fills a subprogram record one entry at a time. Each Add method appends one element to a list and
 * sets its fields from the arguments. Call order matters for vectors and matrices: they join the
 * constant buffer added last, so a buffer must be added before its members, and loose parameters
 * before the first buffer. The other lists do not depend on that order. Keywords are replaced as a
 * whole instead of appended.
 */
#include "Runtime/Shaders/SerializedSubProgram.h"
#include "Runtime/Shaders/ShaderKeywords.h"

void SerializedSubProgram::AddVectorParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t dim)
{
    // After buffers A and B are added in that order, a vector goes to B; these builders can no
    // longer reach A or the record's own list.
    VectorParameter& p = m_ConstantBuffers.empty() ? m_VectorParams.emplace_back() : m_ConstantBuffers.back().m_VectorParams.emplace_back();
    p.m_Name = name;
    p.m_NameIndex = -1;
    p.m_Index = index;
    p.m_ArraySize = arraySize;
    p.m_Type = type;
    // Only the low eight bits survive: 4 stays 4, but 260 would also become 4.
    p.m_Dim = uint8_t(dim);
}

void SerializedSubProgram::AddMatrixParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t rowCount)
{
    MatrixParameter& p = m_ConstantBuffers.empty() ? m_MatrixParams.emplace_back() : m_ConstantBuffers.back().m_MatrixParams.emplace_back();
    p.m_Name = name;
    p.m_NameIndex = -1;
    p.m_Index = index;
    p.m_ArraySize = arraySize;
    p.m_Type = type;
    p.m_RowCount = uint8_t(rowCount);
}

void SerializedSubProgram::AddConstantBuffer(const char* name, int32_t size)
{
    ConstantBuffer& buffer = m_ConstantBuffers.emplace_back();
    buffer.m_Name = name;
    buffer.m_NameIndex = -1;
    buffer.m_Size = size;
}

void SerializedSubProgram::AddTextureParam(const char* name, int32_t index, int32_t samplerIndex, int32_t dim)
{
    TextureParameter& p = m_TextureParams.emplace_back();
    p.m_Name = name;
    p.m_NameIndex = -1;
    p.m_Index = index;
    p.m_SamplerIndex = samplerIndex;
    p.m_Dim = dim;
}

void SerializedSubProgram::AddConstantBufferBinding(const char* name, int32_t index)
{
    BufferBinding& b = m_ConstantBufferBindings.emplace_back();
    b.m_Name = name;
    b.m_NameIndex = -1;
    b.m_Index = index;
}

void SerializedSubProgram::AddBufferParam(const char* name, int32_t index)
{
    BufferBinding& b = m_BufferParams.emplace_back();
    b.m_Name = name;
    b.m_NameIndex = -1;
    b.m_Index = index;
}

void SerializedSubProgram::AddUAVParam(const char* name, int32_t index, int32_t originalIndex)
{
    UAVParameter& p = m_UAVParams.emplace_back();
    p.m_Name = name;
    p.m_NameIndex = -1;
    p.m_Index = index;
    p.m_OriginalIndex = originalIndex;
}

void SerializedSubProgram::AddSamplerParam(uint32_t sampler, int32_t bindPoint)
{
    SamplerParameter& p = m_Samplers.emplace_back();
    p.sampler = sampler;
    p.bindPoint = bindPoint;
}

void SerializedSubProgram::SetKeywords(const char* const* names, size_t count)
{
    // The index list stays empty afterwards; the result is held by the bit set alone, where a
    // repeated name sets the same bit again.
    m_KeywordIndices.clear_dealloc();
    m_KeywordSet.Reset();
    for (size_t i = 0; i < count; ++i)
    {
        // The keyword registry must already exist, because the lookup dereferences it.
        int index = GetOrCreateShaderKeyword(names[i]);
        if (index != kInvalidShaderKeyword)
            m_KeywordSet.Enable(index);
    }
}
