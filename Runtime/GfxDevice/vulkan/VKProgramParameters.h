#pragma once
// The cursor through which parameter values reach the bound program's constant buffers. Vectors
// sit 16 bytes apart, the last one only as wide as its columns; scalar arrays use the same
// 16-byte element stride. Integer values arrive as floats and are stored truncated toward zero.
#include <cstdint>
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"

class VKConstantBufferSet;

class ConstantBufferWriter
{
public:
    ConstantBufferWriter(VKConstantBufferSet& buffers, uint64_t fenceValue) : m_Buffers(buffers), m_FenceValue(fenceValue) {}
    // -1 while values outside any constant buffer are read: nothing is written then.
    void SetConstantBuffer(int32_t index) { m_Index = index; }
    void SetVectorArray(const ValueParameter& value, const float* data, uint32_t count);
    void SetScalarArray(const ValueParameter& value, const float* data, uint32_t count);
    void SetMatrixArray(const ValueParameter& value, const float* data, uint32_t count);

private:
    void Write(const ValueParameter& value, const void* data, size_t size);

    VKConstantBufferSet& m_Buffers;
    uint64_t m_FenceValue;
    int32_t m_Index = -1;
};
