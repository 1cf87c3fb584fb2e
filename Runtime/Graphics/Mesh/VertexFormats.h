#pragma once
// The shared vertex vocabulary: the eight channels, their masks and default formats, and the
// thirteen component formats with their sizes. A channel mask holds bit c for channel c.
#include <cstdint>
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"

enum ShaderChannel : int32_t
{
    kShaderChannelNone = -1,
    kShaderChannelVertex = 0,
    kShaderChannelNormal = 1,
    kShaderChannelColor = 2,
    kShaderChannelTexCoord0 = 3,
    kShaderChannelTexCoord1 = 4,
    kShaderChannelTexCoord2 = 5,
    kShaderChannelTexCoord3 = 6,
    kShaderChannelTangent = 7,
};

enum ShaderChannelMask : uint32_t
{
    kChannelMaskVertex = 1u << kShaderChannelVertex,
    kChannelMaskNormal = 1u << kShaderChannelNormal,
    kChannelMaskColor = 1u << kShaderChannelColor,
    kChannelMaskTexCoord0 = 1u << kShaderChannelTexCoord0,
    kChannelMaskTangent = 1u << kShaderChannelTangent,
    kChannelMaskAll = 0xFFu,
};

enum VertexChannelFormat : uint8_t
{
    kChannelFormatFloat = 0,
    kChannelFormatFloat16 = 1,
    kChannelFormatColor = 2,
    kChannelFormatUNorm8 = 3,
    kChannelFormatSNorm8 = 4,
    kChannelFormatUNorm16 = 5,
    kChannelFormatSNorm16 = 6,
    kChannelFormatUInt8 = 7,
    kChannelFormatSInt8 = 8,
    kChannelFormatUInt16 = 9,
    kChannelFormatSInt16 = 10,
    kChannelFormatUInt32 = 11,
    kChannelFormatSInt32 = 12,
    kChannelFormatCount = 13,
};

const int kMaxVertexStreams = 4;

// One channel's component format and dimension; a layout's formats are eight of these in channel
// order (dimension 0: absent).
struct ChannelFormat
{
    uint8_t format;
    uint8_t dimension;
};
typedef ChannelFormat ChannelFormats[kShaderChannelCount];

static_assert(sizeof(ChannelInfo) == 4, "a channel is four bytes: stream, offset, format, dimension");
static_assert(sizeof(ChannelFormats) == 16, "eight (format, dimension) byte pairs");

// Bytes per component; 0 for a code outside the table.
uint32_t GetVertexFormatSize(uint32_t format);
// The format's name, "Unknown" outside the table.
const char* GetVertexFormatName(uint32_t format);
// The channel whose name matches exactly (case-sensitive), or -1.
int GetShaderChannelFromName(const char* name);
// The shader channel's name ("vertex", "texcoord1", ...); the channel must be one of them.
const char* GetShaderChannelName(int channel);
// Position Float x 3, normal Float x 3, colour Color x 4, texture coordinates Float x 2, tangent
// Float x 4.
const ChannelFormats& GetDefaultChannelFormats();
