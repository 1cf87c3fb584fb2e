#pragma once
// The graphics formats: one code per pixel layout the device layers can create (textures, render
// targets, depth buffers), 0 to 145, and one constant record per code that answers every question
// about it: block size, channels, flags, the fallback to use when a device lacks it, its alpha
// variant, its texture and render-texture codes and its display name.
//
// Every query takes a code in 0..kGfxFormatCount - 1 and does not check the range; a device's
// capability search walks GetGfxFormatDesc(format).fallbackFormat until it meets a supported
// format or 0 (none).
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

enum GfxFormat : int32_t
{
    kGfxFormatNone = 0,
    kGfxFormatLast = 145,
};
const int kGfxFormatCount = 146;
const int kGfxRenderTextureFormatNone = 28;

// What a component position of a format holds.
enum GfxChannel : int32_t
{
    kGfxChannelRed = 0,
    kGfxChannelGreen = 1,
    kGfxChannelBlue = 2,
    kGfxChannelAlpha = 3,
    kGfxChannelZero = 4,  // absent, reads as 0
    kGfxChannelOne = 5,   // absent, reads as 1
};

enum GfxFormatFlags : uint32_t
{
    kGfxFlagCompressed = 1u << 0,
    kGfxFlagPacked = 1u << 1,  // named by its text
    kGfxFlagSRGB = 1u << 2,
    kGfxFlagNormalized = 1u << 3,
    kGfxFlagUnsigned = 1u << 4,
    kGfxFlagSigned = 1u << 5,
    kGfxFlagInteger = 1u << 6,
    kGfxFlagFloat = 1u << 7,
    kGfxFlagDepth = 1u << 8,
    kGfxFlagStencil = 1u << 9,
    // Width and height are raised to the largest block dimension before sizes are computed.
    kGfxFlagMinimumOneBlock = 1u << 10,
};

struct GfxFormatDesc
{
    uint8_t blockSize;  // bytes of one block, or of one pixel for uncompressed formats
    uint8_t blockWidth;
    uint8_t blockHeight;
    uint8_t blockDepth;
    int32_t channels[4];  // GfxChannel per component position, in storage order
    GfxFormat fallbackFormat;
    GfxFormat alphaFormat;
    int32_t textureFormat;        // TextureFormat code, 0 for none
    int32_t renderTextureFormat;  // kGfxRenderTextureFormatNone for none
    uint8_t colorChannelCount;
    uint8_t alphaChannelCount;
    const char* text;  // family text of packed and compressed formats
    uint32_t flags;
};

const GfxFormatDesc& GetGfxFormatDesc(GfxFormat format);

int GetColorChannelCount(GfxFormat format);
int GetAlphaChannelCount(GfxFormat format);
int GetComponentCount(GfxFormat format);
GfxFormat GetAlphaFormat(GfxFormat format);
int GetTextureFormatOfGfxFormat(GfxFormat format);
int GetRenderTextureFormatOfGfxFormat(GfxFormat format);
bool HasTextureFormat(GfxFormat format);
bool HasRenderTextureFormat(GfxFormat format);

bool IsCompressedFormat(GfxFormat format);
bool IsPackedFormat(GfxFormat format);
bool IsSRGBFormat(GfxFormat format);
bool IsNormalizedFormat(GfxFormat format);
bool IsUNormFormat(GfxFormat format);
bool IsUnsignedFormat(GfxFormat format);
bool IsSignedFormat(GfxFormat format);
bool IsFloatFormat(GfxFormat format);
bool IsDepthFormat(GfxFormat format);
bool IsStencilFormat(GfxFormat format);
// Normalized bit clear, or integer bit set.
bool IsNonNormalizedFormat(GfxFormat format);
// Float formats with 4 (respectively 2) bytes per component.
bool IsFloat32Format(GfxFormat format);
bool IsHalfFloatFormat(GfxFormat format);
bool HasAlphaChannel(GfxFormat format);
bool IsAlphaOnlyFormat(GfxFormat format);
// False when every position holds its own channel or an absent one of the matching kind (zero in
// positions 0 to 2, one in position 3).
bool IsSwizzledFormat(GfxFormat format);
// Range tests on the code alone.
bool IsPVRTCFormat(GfxFormat format);
bool IsETCFormat(GfxFormat format);
bool IsEACFormat(GfxFormat format);
// The queries the table has no column for: every format qualifies.
bool AlwaysTrueFormatQuery(GfxFormat format);

int GetBlockSize(GfxFormat format);
// 1, or the largest block dimension for formats with the minimum-one-block flag.
int GetMinimumDimension(GfxFormat format);

// Bytes of one mip level; 0 when width or height is not positive.
int64_t ComputeMipSize(int width, int height, GfxFormat format);
int64_t ComputeMipSizeWithDepth(int width, int height, int depth, GfxFormat format);
// width x block size / block width: one row of pixels, or of blocks for block formats.
int64_t ComputeRowBytes(int width, GfxFormat format);
// Bytes of a whole chain of at most mipCount levels; three-byte formats are sized as four.
int64_t ComputeMipChainSize(int width, int height, int depth, GfxFormat format, int mipCount, int imageCount, bool cube);

core::string GetGfxFormatName(GfxFormat format);
// Prints "WARNING: <name> format is not supported, decompressing texture" to the console.
void WarnUnsupportedFormat(GfxFormat format);

// The usage bits of a format's support word: the capability bit number and the usage flag for
// the four usages 0 to 3; other usages give (0, 0).
struct FormatUsageCapabilityBit
{
    int bit;
    uint32_t usageFlag;
};
FormatUsageCapabilityBit GetFormatUsageCapabilityBit(int usage);

// Converts count images of width x height. A compressed source is decoded once (count unused);
// otherwise every image is blitted unscaled and both sides advance by their own mip size.
void ConvertImages(GfxFormat sourceFormat, const void* source, GfxFormat destinationFormat, void* destination,
                   int destinationRowBytes, int width, int height, int count);
void ConvertImagesPacked(GfxFormat sourceFormat, const void* source, GfxFormat destinationFormat, void* destination,
                         int width, int height, int count);
