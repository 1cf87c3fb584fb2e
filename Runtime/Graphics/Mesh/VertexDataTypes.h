#pragma once
// The compact per-stream description of a vertex layout: one VertexDataType code per channel and
// stream, converted to and from the per-channel (format, dimension) pairs of a layout.
#include <cstdint>
#include "Runtime/Graphics/Mesh/VertexFormats.h"

enum VertexDataType : int32_t
{
    kVertexDataNone = 0,
    kVertexDataFloat1 = 1,
    kVertexDataFloat2 = 2,
    kVertexDataFloat3 = 3,
    kVertexDataFloat4 = 4,
    kVertexDataHalf2 = 5,
    kVertexDataHalf4 = 6,
    kVertexDataColor32 = 7,
};

// The channels one stream carries: code[c] is channel c's type, kVertexDataNone when absent.
struct VertexStreamDescription
{
    int32_t code[kShaderChannelCount];
};

// (format, dimension) of a type; a code outside the table logs "Unknown VertexDataType" and gives
// the empty pair.
ChannelFormat VertexDataTypeToFormat(int32_t type);
// The type of a pair; a pair no type describes logs "Format does not match a VertexDataType" and
// gives kVertexDataNone. "Color" maps to Color32 whatever its dimension.
int32_t FormatToVertexDataType(ChannelFormat pair);

// Fills one channel mask per stream and the channel format list (both cleared first) from 1 to 4
// stream descriptions. False, with one error, for a bad stream count, a channel carried by two
// streams or positions that are not Float3/Float4; outputs then hold what earlier streams wrote.
[[nodiscard]] bool BuildVertexLayoutFromStreams(const VertexStreamDescription* streams, int streamCount, uint32_t* channelMasks, ChannelFormats& formats);

// Writes each present channel's type into streams[its stream] (at least kMaxVertexStreams entries,
// cleared by the caller) and returns the number of streams up to the last used one.
int GetVertexStreamsLayout(const ChannelInfo* channels, VertexStreamDescription* streams);
