#include "Runtime/GfxDevice/Interface/DefaultVertexStreams.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
const int kFirstTexCoordChannel = 3;
const int kLastTexCoordChannel = 6;
const int kNormalChannel = 1;
const int kTangentChannel = 7;
const int kChannelCount = 8;
// Kinds of the device's default vertex buffers: white and zeros, and the (0, 0, -1) normal with
// the (1, 0, 0, -1) tangent. (Kind 1, two colour words, serves no channel here.)
const int kWhiteOrZeroBuffer = 0;
const int kPackedNormalTangentBuffer = 2;
}

bool AppendDefaultVertexStreams(GfxDevice& device, VertexStreamSource* streams, int32_t& count, int32_t capacity,
                                uint32_t vertexCount, uint32_t requested, uint32_t present)
{
    const uint32_t missing = requested & GetGraphicsCaps().vertexChannelMask & ~present;
    // The common draw of a mesh that has every channel its pass reads appends nothing.
    if (missing == 0)
        return true;
    bool appended[kPackedNormalTangentBuffer + 1] = {};
    bool lowerTexCoord = false;
    for (int c = 0; c < kChannelCount; ++c)
    {
        const uint32_t bit = 1u << c;
        const bool texCoord = c >= kFirstTexCoordChannel && c <= kLastTexCoordChannel;
        if (texCoord && (present & bit))
            lowerTexCoord = true;
        if ((missing & bit) == 0 || (texCoord && lowerTexCoord))
            continue;
        const int kind = (c == kNormalChannel || c == kTangentChannel) ? kPackedNormalTangentBuffer : kWhiteOrZeroBuffer;
        if (appended[kind])
            continue;
        if (count >= capacity)
            return false;
        uint32_t elementSize = 0;
        GfxBuffer* buffer = device.GetDefaultVertexBuffer(kind, vertexCount, &elementSize);
        streams[count++] = VertexStreamSource{buffer, elementSize};
        appended[kind] = true;
    }
    return true;
}
