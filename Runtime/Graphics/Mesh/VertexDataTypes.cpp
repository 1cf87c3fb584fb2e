/*
 * Converts vertex layouts between per-stream lists of type codes and per-channel pairs of format
 * and dimension. BuildVertexLayoutFromStreams looks each code up in one table and spreads the
 * results over a mask per stream and a shared format list; GetVertexStreamsLayout goes the other
 * way and maps each pair back to a code. Both rely on the two single-value converters, which log
 * input they do not know and return the empty value for it.
 */
#include "Runtime/Graphics/Mesh/VertexDataTypes.h"
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
// Indexed by the VertexDataType code, so the entries must stay in the order of the enum.
const ChannelFormat kTypeFormats[] = {
    {kChannelFormatFloat, 0}, {kChannelFormatFloat, 1}, {kChannelFormatFloat, 2}, {kChannelFormatFloat, 3},
    {kChannelFormatFloat, 4}, {kChannelFormatFloat16, 2}, {kChannelFormatFloat16, 4}, {kChannelFormatColor, 4},
};
}

ChannelFormat VertexDataTypeToFormat(int32_t type)
{
    if (type < 0 || type > kVertexDataColor32)
    {
        ErrorString("Unknown VertexDataType");
        return kTypeFormats[kVertexDataNone];
    }
    return kTypeFormats[type];
}

int32_t FormatToVertexDataType(ChannelFormat pair)
{
    // Codes 0 to 4 equal the float dimension, so the dimension is the answer, and 0 gives
    // kVertexDataNone.
    if (pair.format == kChannelFormatFloat && pair.dimension <= 4)
        return pair.dimension;
    if (pair.format == kChannelFormatFloat16 && pair.dimension == 2)
        return kVertexDataHalf2;
    if (pair.format == kChannelFormatFloat16 && pair.dimension == 4)
        return kVertexDataHalf4;
    if (pair.format == kChannelFormatColor)
        return kVertexDataColor32;
    ErrorString("Format does not match a VertexDataType");
    return kVertexDataNone;
}

bool BuildVertexLayoutFromStreams(const VertexStreamDescription* streams, int streamCount, uint32_t* channelMasks, ChannelFormats& formats)
{
    if (streamCount < 1 || streamCount > kMaxVertexStreams)
    {
        ErrorString("Invalid number of vertex streams");
        return false;
    }
    std::memset(formats, 0, sizeof(ChannelFormats));
    std::memset(channelMasks, 0, sizeof(uint32_t) * size_t(streamCount));
    for (int s = 0; s < streamCount; ++s)
    {
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            if (streams[s].code[c] == kVertexDataNone)
                continue;
            // A non-zero dimension means an earlier stream filled this channel; the test depends
            // on the list having been cleared above.
            if (formats[c].dimension != 0)
            {
                ErrorStringFormat("Channel was already defined in another vertex stream: %s", GetShaderChannelName(c));
                return false;
            }
            channelMasks[s] |= 1u << c;
            formats[c] = VertexDataTypeToFormat(streams[s].code[c]);
        }
    }
    const ChannelFormat position = formats[kShaderChannelVertex];
    if (position.format != kChannelFormatFloat || position.dimension <= 2)
    {
        ErrorString("Vertex layout requires Float3 or Float4 positions");
        return false;
    }
    return true;
}

int GetVertexStreamsLayout(const ChannelInfo* channels, VertexStreamDescription* streams)
{
    int streamCount = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const ChannelInfo& channel = channels[c];
        if (channel.dimension == 0)
            continue;
        // A stream byte past the four streams would index outside the caller's array.
        if (channel.stream >= kMaxVertexStreams)
            continue;
        streams[channel.stream].code[c] = FormatToVertexDataType({channel.format, channel.dimension});
        if (channel.stream + 1 > streamCount)
            streamCount = channel.stream + 1;
    }
    // With streams 0 and 2 in use the result is 3: the unused stream 1 is counted, so the result
    // bounds a stream index.
    return streamCount;
}
