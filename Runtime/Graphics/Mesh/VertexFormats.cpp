/*
 * Answers lookups about vertex formats and channels from constant tables indexed by the format or
 * channel number, so the entries must stay in the order of the enums. The format lookups accept
 * any number and fall back to 0 or "Unknown", while GetShaderChannelName relies on its caller to
 * pass a channel from 0 to 7.
 */
#include "Runtime/Graphics/Mesh/VertexFormats.h"
#include <cstring>

namespace
{
const uint8_t kFormatSizes[kChannelFormatCount] = {4, 2, 1, 1, 1, 2, 2, 1, 1, 2, 2, 4, 4};
const char* const kFormatNames[kChannelFormatCount] = {
    "Float", "Float16", "Color", "UNorm8", "SNorm8", "UNorm16", "SNorm16",
    "UInt8", "SInt8", "UInt16", "SInt16", "UInt32", "SInt32"};
const char* const kChannelNames[kShaderChannelCount] = {
    "vertex", "normal", "color", "texcoord", "texcoord1", "texcoord2", "texcoord3", "tangent"};
constexpr ChannelFormats kDefaultFormats = {
    {kChannelFormatFloat, 3}, {kChannelFormatFloat, 3}, {kChannelFormatColor, 4}, {kChannelFormatFloat, 2},
    {kChannelFormatFloat, 2}, {kChannelFormatFloat, 2}, {kChannelFormatFloat, 2}, {kChannelFormatFloat, 4}};
}

uint32_t GetVertexFormatSize(uint32_t format)
{
    return format < kChannelFormatCount ? kFormatSizes[format] : 0;
}

const char* GetVertexFormatName(uint32_t format)
{
    return format < kChannelFormatCount ? kFormatNames[format] : "Unknown";
}

int GetShaderChannelFromName(const char* name)
{
    // strcmp needs a real string, so null is answered first. The whole name has to match:
    // "texcoord" gives 3 and "Vertex" gives -1.
    if (name == nullptr)
        return kShaderChannelNone;
    for (int c = 0; c < kShaderChannelCount; ++c)
        if (std::strcmp(name, kChannelNames[c]) == 0)
            return c;
    return kShaderChannelNone;
}

const char* GetShaderChannelName(int channel)
{
    return kChannelNames[channel];
}

const ChannelFormats& GetDefaultChannelFormats()
{
    return kDefaultFormats;
}
