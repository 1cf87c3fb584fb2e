/*
 * Answers questions about pixel formats: byte sizes, block and mip limits, alpha, half, float and
 * high-range kinds, and display names. The table-based answers go through one lookup, Find, and
 * then read a column or test flag bits of the row. A code without a row gets a neutral answer such
 * as 0, 1, false or a fixed text, so callers need not check first. The render-texture predicates
 * take a separate set of integer codes and test them directly, without the table. Nothing here
 * keeps state, so calls may come in any order.
 */
#include "Runtime/Image/TextureFormat.h"
#include <cstdint>
#include "Runtime/Image/Internal/TextureFormatRows.h"

namespace
{
using namespace TextureFormatRows;

// Passing several flags joined with | asks whether the row has at least one of them, not all. A
// format without a row has no flags.
bool HasFlag(TextureFormat format, uint32_t flag)
{
    const Row* row = Find(format);
    return row != nullptr && (row->flags & flag) != 0;
}
}

int GetBytesFromTextureFormat(TextureFormat format)
{
    const Row* row = Find(format);
    return row != nullptr ? row->bytesPerPixel : 0;
}

int GetRowBytesFromWidthAndFormat(int width, TextureFormat format)
{
    // In 64 bits: a row too long for 32 bits has no row bytes rather than a wrapped count (images
    // refuse such rows).
    const int64_t bytes = int64_t(width) * GetBytesFromTextureFormat(format);
    // A width of 100 at 4 bytes gives 400. A width of 600000000 at 4 bytes gives 2400000000, above
    // INT32_MAX, so the answer is 0, the same as for a format without bytes per pixel.
    return bytes >= INT32_MIN && bytes <= INT32_MAX ? int(bytes) : 0;
}

int GetTextureFormatPaddingBytes(TextureFormat)
{
    return 16;
}

bool IsValidTextureFormat(TextureFormat format)
{
    // Codes 37 to 40 are a gap in the numbering, and the internal codes from 1000 are refused too.
    int32_t code = int32_t(format);
    return (code >= 1 && code <= 36) || (code >= 41 && code <= 63);
}

bool IsCompressedTextureFormat(TextureFormat format)
{
    return HasFlag(format, kCompressed);
}

bool IsCrunchedTextureFormat(TextureFormat format)
{
    return HasFlag(format, kCrunched);
}

int GetTextureFormatBlockSize(TextureFormat format)
{
    return HasFlag(format, kRegionBlock4) ? 4 : 1;
}

int GetMinimumTextureMipWidth(TextureFormat format)
{
    // The widest limit is tested first, so a row with more than one mip flag gets the largest.
    if (HasFlag(format, kMip16x8))
        return 16;
    if (HasFlag(format, kMip8x8))
        return 8;
    return HasFlag(format, kMip4x4) ? 4 : 1;
}

int GetMinimumTextureMipHeight(TextureFormat format)
{
    // 16 x 8 and 8 x 8 blocks share the height 8, so one test covers both flags.
    if (HasFlag(format, kMip16x8 | kMip8x8))
        return 8;
    return HasFlag(format, kMip4x4) ? 4 : 1;
}

bool HasAlphaTextureFormat(TextureFormat format)
{
    // The image-only layouts carry alpha too, but the predicate answers for stored formats only.
    return IsValidTextureFormat(format) && HasFlag(format, kAlpha);
}

// A format outside the list comes back unchanged, whether or not it has alpha, so callers must not
// take the result as proof of an alpha channel.
TextureFormat GetTextureFormatWithAlpha(TextureFormat format)
{
    switch (format)
    {
        case TextureFormat::RGB24:
        case TextureFormat::BGR24: return TextureFormat::ARGB32;
        case TextureFormat::RGB16:
        case TextureFormat::ETC_RGB4: return TextureFormat::ARGB16;
        case TextureFormat::DXT1: return TextureFormat::DXT5;
        case TextureFormat::PVRTC_RGB2: return TextureFormat::PVRTC_RGBA2;
        case TextureFormat::PVRTC_RGB4: return TextureFormat::PVRTC_RGBA4;
        case TextureFormat::ATC_RGB4: return TextureFormat::ATC_RGBA8;
        case TextureFormat::ETC2_RGB: return TextureFormat::ETC2_RGBA8;
        case TextureFormat::ETC_RGB4_3DS: return TextureFormat::ETC_RGBA8_3DS;
        default: return format;
    }
}

bool IsHalfTextureFormat(TextureFormat format)
{
    return HasFlag(format, kHalf);
}

bool IsFloatTextureFormat(TextureFormat format)
{
    return HasFlag(format, kFloat);
}

bool IsHDRTextureFormat(TextureFormat format)
{
    return HasFlag(format, kHDR);
}

bool CanReadPixelsIntoFormat(TextureFormat format, int rendererType)
{
    // Renderer types that can read into a one-channel alpha texture.
    const int kOpenGLES2 = 8, kOpenGLES3 = 11, kMetal = 16;
    switch (format)
    {
        case TextureFormat::RGB24:
        case TextureFormat::RGBA32:
        case TextureFormat::ARGB32:
        case TextureFormat::ARGBFloat:
        case TextureFormat::RGBAHalf:
        case TextureFormat::RGBAFloat: return true;
        case TextureFormat::Alpha8: return rendererType == kOpenGLES2 || rendererType == kOpenGLES3 || rendererType == kMetal;
        default: return false;
    }
}

bool IsDepthRenderTextureFormat(int rtFormat)
{
    return rtFormat == 1 || rtFormat == 3;
}

bool IsHalfRenderTextureFormat(int rtFormat)
{
    return rtFormat == 2 || rtFormat == 13 || rtFormat == 15;
}

bool IsFloatRenderTextureFormat(int rtFormat)
{
    return rtFormat == 11 || rtFormat == 12 || rtFormat == 14;
}

bool IsHDRRenderTextureFormat(int rtFormat)
{
    // The range 11 to 15 takes in codes that the half and float predicates share out between them;
    // 2 is also a half code, while 22 belongs to neither.
    return (rtFormat >= 11 && rtFormat <= 15) || rtFormat == 2 || rtFormat == 22;
}

const char* GetTextureFormatDisplayName(TextureFormat format)
{
    const Row* row = Find(format);
    // Two cases end in the fallback text: a code without a row, and a row whose display name is
    // null.
    return row != nullptr && row->displayName != nullptr ? row->displayName : "Unsupported";
}

const char* GetTextureFormatKindName(TextureFormat format)
{
    const Row* row = Find(format);
    return row != nullptr ? row->kindName : "Uncompressed";
}

const char* GetTextureColorSpaceName(int colorSpace)
{
    switch (colorSpace)
    {
        case 0: return "Linear";
        case 1: return "sRGB";
        default: return "Unsupported";
    }
}
