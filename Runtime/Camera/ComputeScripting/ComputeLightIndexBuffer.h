#pragma once
// A compute buffer as the destination of a cull's light indices (FillLightIndices), for the
// scriptable pipeline's call that fills a script's buffer.
#include <cstdint>
#include <limits>
#include "Runtime/Camera/Lighting/LightIndices.h"
#include "Runtime/ShaderRuntime/ComputeBuffer.h"

class ComputeLightIndexBuffer final : public LightIndexBuffer
{
public:
    explicit ComputeLightIndexBuffer(ComputeBuffer& buffer) : m_Buffer(buffer) {}
    // Counts past the int range read as the largest int: still big enough for any list.
    int32_t GetCount() const override { return ClampToInt(m_Buffer.GetCount()); }
    int32_t GetStride() const override { return ClampToInt(m_Buffer.GetStride()); }
    void SetData(const void* data, size_t byteCount, size_t destinationOffset) override { m_Buffer.SetData(data, byteCount, destinationOffset); }

private:
    static int32_t ClampToInt(uint64_t value)
    {
        const uint64_t largest = uint64_t(std::numeric_limits<int32_t>::max());
        return int32_t(value < largest ? value : largest);
    }
    ComputeBuffer& m_Buffer;
};
