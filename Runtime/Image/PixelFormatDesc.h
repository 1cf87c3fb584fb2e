#pragma once
// The pixel layout of an uncompressed format, read by the blitters, the clear and the per-pixel
// utilities instead of knowing every format by name.
#include <cstdint>
#include "Runtime/Image/TextureFormat.h"

// One channel within the pixel read as a little-endian integer of bytesPerPixel bytes. Integer
// formats: bit count, lowest bit and mask ((1 << bits) - 1) << shift. Float and half formats:
// 1, the component index, and 1 << index. An absent channel is all zero.
struct PixelChannelDesc
{
    int32_t bits;
    int32_t shift;
    int32_t mask;
};

struct PixelFormatDesc
{
    // 1 for half-float channels; 0 for integer and 32-bit float channels alike, so code that
    // must tell float formats apart asks IsFloatTextureFormat instead.
    int32_t kind;
    int32_t bytesPerPixel;
    int32_t reserved0[3];
    PixelChannelDesc alpha;
    PixelChannelDesc red;
    PixelChannelDesc green;
    PixelChannelDesc blue;
    int32_t reserved1[7];
};

// The constant descriptor of a format. Codes without one of their own (block formats, Alpha16,
// RGB9e5Float, Luminance8 and any unknown code) get the "RGBA 32 bit" descriptor; never fails.
const PixelFormatDesc& GetPixelFormatDesc(TextureFormat format);
