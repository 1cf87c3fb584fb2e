/*
 * Adds float, vector and matrix properties in bulk: StageValue appends the value to the value
 * buffer and notes its entry in a side list, and MergeStagedProperties later opens gaps in the
 * name and descriptor arrays and fills them in one go. Deferring the entries avoids shifting the
 * later kinds once per added property. Byte offsets given out while staging stay correct, as the
 * merge moves no value bytes.
 */
#include <cstring>
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
uint32_t StagedValueSize(ShaderPropertyKind kind)
{
    switch (kind)
    {
        case kShaderPropFloat: return 4;
        case kShaderPropVector: return 16;
        default: return 64;
    }
}
}

void ShaderPropertySheet::StageValue(ShaderPropertyKind kind, FastPropertyName name, const void* value, int32_t arraySize)
{
    if (kind > kShaderPropMatrix || arraySize <= 0 || uint32_t(arraySize) > kShaderPropArraySizeMask)
        return;   // only floats, vectors and matrices are staged
    const uint32_t offset = uint32_t(m_Values.size());
    const uint32_t bytes = StagedValueSize(kind) * uint32_t(arraySize);
    if (offset > kShaderPropMaxValueOffset)
        return;   // the descriptor cannot address it
    m_Values.resize_uninitialized(offset + bytes);
    if (value != nullptr)
        memcpy(m_Values.data() + offset, value, bytes);
    else
        memset(m_Values.data() + offset, 0, bytes);
    // Three vectors staged at offset 32 take 48 bytes and get the descriptor 32 | 3 << 20, which
    // is 0x300020.
    m_Staged.push_back(StagedEntry{int32_t(kind), name.index, offset | (uint32_t(arraySize) << kShaderPropArraySizeShift)});
}

void ShaderPropertySheet::MergeStagedProperties()
{
    if (m_Staged.empty())
        return;
    int32_t stagedCount[kShaderPropMatrix + 1] = {0, 0, 0};
    for (const StagedEntry& entry : m_Staged)
        ++stagedCount[entry.kind];
    const size_t oldCount = m_Names.size();
    const size_t n = oldCount + m_Staged.size();
    if (m_Names.capacity() < n)
    {
        m_Names.reserve(n);
        m_Descriptors.reserve(n);
    }
    m_Names.resize_uninitialized(n);
    m_Descriptors.resize_uninitialized(n);

    // Each kind's range moves up by the staged entries of the kinds before it; the staged ones of
    // a kind go right after its existing entries.
    int32_t newStart[kShaderPropKindCount];
    int32_t insertAt[kShaderPropMatrix + 1];
    int32_t position = 0;
    for (int kind = 0; kind < kShaderPropKindCount; ++kind)
    {
        newStart[kind] = position;
        position += m_Ranges[kind + 1] - m_Ranges[kind];
        if (kind <= kShaderPropMatrix)
        {
            insertAt[kind] = position;
            position += stagedCount[kind];
        }
    }
    // Works from the last kind down and from each range's end, since a range only moves up and a
    // forward copy could overwrite entries not yet moved. With 2 floats, 1 vector and 1 texture,
    // staging a float and a vector moves the texture from index 3 to 5 and then the vector from 2
    // to 3.
    for (int kind = kShaderPropKindCount - 1; kind >= 0; --kind)
    {
        const int32_t count = m_Ranges[kind + 1] - m_Ranges[kind];
        if (count == 0 || newStart[kind] == m_Ranges[kind])
            continue;
        for (int32_t i = count - 1; i >= 0; --i)
        {
            m_Names[size_t(newStart[kind] + i)] = m_Names[size_t(m_Ranges[kind] + i)];
            m_Descriptors[size_t(newStart[kind] + i)] = m_Descriptors[size_t(m_Ranges[kind] + i)];
        }
    }
    // The moves above needed the old bounds, so they change only now.
    m_Ranges[1] += stagedCount[0];
    m_Ranges[2] += stagedCount[0] + stagedCount[1];
    for (int kind = 3; kind <= kShaderPropKindCount; ++kind)
        m_Ranges[kind] += stagedCount[0] + stagedCount[1] + stagedCount[2];
    for (const StagedEntry& entry : m_Staged)
    {
        const size_t j = size_t(insertAt[entry.kind]++);
        m_Names[j] = entry.nameId;
        m_Descriptors[j] = entry.descriptor;
    }
    m_Staged.clear();
}
