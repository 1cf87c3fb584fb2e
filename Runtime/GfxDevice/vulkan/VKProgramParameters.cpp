/*
 * Walks a draw's packed value stream, writes the values into constant buffers, hands textures and
 * buffers to optional targets, and condenses the program's specialization expressions into a bit
 * mask. A record carries just an index and a count, so its length comes from the parameter table
 * and the stream must be read in step with the same tables it was written from.
 * ConstantBufferWriter widens arrays to 16-byte elements and turns floats into integers where the
 * shader wants them. The expressions read their variables back from the buffers, so they run after
 * all writes. FillSpecializationValues later unpacks the mask into constants.
 */
#include "Runtime/GfxDevice/vulkan/VKProgramParameters.h"

#include <cstring>
#include "Runtime/GfxDevice/vulkan/GpuProgramsVK.h"
#include "Runtime/GfxDevice/vulkan/VKConstantBufferSet.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Expression/Expression.h"
#include "Runtime/Shaders/Expression/ExpressionMask.h"

namespace
{
// Small conversions stay on the stack.
const size_t kStackConversionBytes = 1999;

class ConversionBuffer
{
public:
    // The heap takes over from 1997 bytes, and an empty m_Heap is the sign that the stack is in
    // use. Both are zeroed, so gaps between converted elements reach the buffer as zeros.
    explicit ConversionBuffer(size_t bytes) : m_Heap(bytes + 3 > kStackConversionBytes ? bytes : 0, uint8_t(0), kMemTempAlloc)
    {
        if (m_Heap.empty())
            memset(m_Stack, 0, bytes);
    }
    uint8_t* Data() { return m_Heap.empty() ? m_Stack : m_Heap.data(); }

private:
    alignas(16) uint8_t m_Stack[kStackConversionBytes];
    dynamic_array<uint8_t> m_Heap;
};

template <class T>
T Read(const uint8_t*& at)
{
    T value;
    memcpy(&value, at, sizeof(T));
    at += sizeof(T);
    return value;
}

// Type codes 1 (int) and 5 (uint) are integers in the shader; values arrive as floats.
bool IsIntegerValue(const ValueParameter& value)
{
    return value.type == 1 || value.type == 5;
}

// The size in the stream, not in the buffer: three scalars take 12 bytes here but span 36 once
// SetScalarArray has spread them.
size_t ElementBytes(const ValueParameter& value)
{
    if ((value.flags & kValueParameterMatrix) != 0)
        return 64;
    return value.columns == 1 ? 4 : 16;
}
} // namespace

void ConstantBufferWriter::Write(const ValueParameter& value, const void* data, size_t size)
{
    if (value.index < 0)
        return;
    // The set refuses a write that does not fit its buffer.
    m_Buffers.Write(m_FenceValue, m_Index, data, size, size_t(value.index), false);
}

void ConstantBufferWriter::SetVectorArray(const ValueParameter& value, const float* data, uint32_t count)
{
    if (m_Index == -1 || count == 0)
        return;
    const size_t columns = value.columns >= 1 && value.columns <= 4 ? value.columns : 4;
    // The last element ends at its own columns, so three 3-column vectors take (2 * 4 + 3) * 4 =
    // 44 bytes and leave alone whatever is packed behind them.
    const size_t size = ((size_t(count) - 1) * 4 + columns) * 4;
    if (!IsIntegerValue(value))
    {
        Write(value, data, size);
        return;
    }
    ConversionBuffer converted(size_t(count) * 16);
    int32_t* integers = reinterpret_cast<int32_t*>(converted.Data());
    // The cast truncates towards zero: 2.9 becomes 2 and -2.9 becomes -2.
    for (size_t i = 0; i < size_t(count) * 4; ++i)
        integers[i] = int32_t(data[i]);
    Write(value, integers, size);
}

void ConstantBufferWriter::SetScalarArray(const ValueParameter& value, const float* data, uint32_t count)
{
    if (m_Index == -1 || count == 0)
        return;
    const bool integer = IsIntegerValue(value);
    // A single float needs neither conversion nor spreading, so it skips the temporary buffer.
    if (count == 1 && !integer)
    {
        Write(value, data, 4);
        return;
    }
    const size_t size = ((size_t(count) - 1) * 4 + 1) * 4;
    ConversionBuffer converted(size);
    uint8_t* bytes = converted.Data();
    for (size_t i = 0; i < count; ++i)
    {
        if (integer)
        {
            const int32_t truncated = int32_t(data[i]);
            memcpy(bytes + 16 * i, &truncated, 4);
        }
        else
            memcpy(bytes + 16 * i, &data[i], 4);
    }
    Write(value, bytes, size);
}

void ConstantBufferWriter::SetMatrixArray(const ValueParameter& value, const float* data, uint32_t count)
{
    if (m_Index == -1 || count == 0)
        return;
    Write(value, data, size_t(count) * 64);
}

// The mask is rewritten only at the end. A null stream, a record index beyond its table or a
// program without specialization variables returns earlier and leaves the caller's mask as it was.
void GpuProgramVK::ApplyParameters(const GpuProgramParameters& parameters, VKConstantBufferSet& buffers, uint64_t fenceValue,
    const uint8_t* values, VKParameterTargets* targets, uint64_t& mask)
{
    if (values == nullptr)
        return;
    ConstantBufferWriter writer(buffers, fenceValue);
    const uint8_t* at = values;
    for (size_t block = 0; block <= parameters.constantBuffers.size(); ++block)
    {
        // Block 0 covers the parameters outside any constant buffer, under buffer index -1, hence
        // the "<=" in the loop. Its records still have to be read to reach the blocks behind them.
        const int32_t buffer = int32_t(block) - 1;
        const dynamic_array<ValueParameter>& table = buffer < 0 ? parameters.valueParameters : parameters.constantBuffers[size_t(buffer)].valueParameters;
        writer.SetConstantBuffer(buffer);
        for (;;)
        {
            const int16_t index = Read<int16_t>(at);
            const uint16_t count = Read<uint16_t>(at);
            // The terminator has a count as well, so both fields are read before this test.
            if (index < 0)
                break;
            // Records of an index the table lacks cannot be sized; the stream is the device
            // interface's own, so such a record means a stale table and ends the block's reading.
            if (size_t(index) >= table.size())
                return;
            const ValueParameter& value = table[size_t(index)];
            const float* data = reinterpret_cast<const float*>(at);
            // The stream moves on by the full record whether or not the writer keeps the value;
            // otherwise the next header would be read from the middle of this data.
            at += ElementBytes(value) * count;
            if ((value.flags & kValueParameterMatrix) != 0)
                writer.SetMatrixArray(value, data, count);
            else if (value.columns == 1)
                writer.SetScalarArray(value, data, count);
            else
                writer.SetVectorArray(value, data, count);
        }
    }
    const uint32_t textureCount = Read<uint32_t>(at);
    if (targets != nullptr && textureCount != 0)
        targets->SetTextures(reinterpret_cast<const GfxTextureBinding*>(at), textureCount);
    // Skipped even without targets, because the buffer list starts right behind the textures.
    at += size_t(textureCount) * sizeof(GfxTextureBinding);
    for (;;)
    {
        const int32_t index = Read<int32_t>(at);
        if (index < 0)
            break;
        const int32_t id = Read<int32_t>(at);
        // The id has been read by now, so an index beyond the table is ignored without losing
        // step. The negative index that ends the list has no id.
        if (targets != nullptr && size_t(index) < parameters.bufferParameters.size())
            targets->BindBufferParameter(uint32_t(parameters.bufferParameters[size_t(index)].index), id);
    }
    // The sampler list that follows has no use on this device.

    if (m_SpecVariables.empty())
        return;
    dynamic_array<ExpressionValue> slots(m_SpecVariables.size(), ExpressionValue::Empty(), kMemTempAlloc);
    for (const SpecConstantVariable& variable : m_SpecVariables)
    {
        // A variable whose buffer is not in the set keeps its empty slot, and the expressions are
        // evaluated all the same.
        if (variable.constantBuffer < 0 || size_t(variable.constantBuffer) >= buffers.GetCount())
            continue;
        // Reading the buffer instead of the stream also covers variables this stream did not
        // carry: they take whatever the buffer holds.
        const VKConstantBuffer& source = buffers.GetBuffer(size_t(variable.constantBuffer));
        ExpressionValue& slot = slots[size_t(variable.variableIndex)];
        slot.Clear();
        slot.baseType = ExpressionBaseType(variable.kind);
        slot.count = uint64_t(variable.componentCount);
        const size_t bytes = size_t(variable.componentCount) * 4;
        if (source.data != nullptr && size_t(variable.offset) + bytes <= source.size)
        {
            uint32_t words[4] = {};
            memcpy(words, source.data + variable.offset, bytes);
            SetExpressionVariable(slot, slot.baseType, slot.count, words);
        }
    }
    mask = 0;
    for (size_t k = 0; k < m_Expressions.size() && k < kMaxMaskExpressions; ++k)
    {
        // A missing expression leaves its bit clear without shifting the others: results 1, 0 and
        // 5 give mask 5, bits 0 and 2.
        if (m_Expressions[k] == nullptr)
            continue;
        const ExpressionValue result = m_Expressions[k]->Evaluate(&slots);
        if (result.storage[0] != 0)
            mask |= uint64_t(1) << k;
    }
}

// The array needs room for m_SpecConstantCount entries. Mask 5 with four constants gives 1, 0, 1,
// 0; constants from 64 on are 0, since shifting a 64-bit value that far is undefined.
void GpuProgramVK::FillSpecializationValues(uint64_t mask, uint32_t* values) const
{
    for (size_t k = 0; k < m_SpecConstantCount; ++k)
        values[k] = k < 64 ? uint32_t((mask >> k) & 1) : 0;
}
