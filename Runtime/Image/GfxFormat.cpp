/*
 * Answers questions about graphics formats from one table with a record per format code, and uses
 * the same records to size mip levels, build display names and convert images. The first query
 * builds the table: every record is reset, the regular families fill rows 1 to 52, and the rows
 * from the include file are then applied over it. After that the table is only read, so the
 * queries share no changing state. Size and name functions combine a record's block dimensions,
 * channel counts and flags, while a few tests use fixed ranges of codes. The conversions translate
 * both codes to texture formats and hand the pixels to the block decoder or the blitter.
 */
#include "Runtime/Image/GfxFormat.h"
#include <algorithm>
#include <cstdio>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Image/BlockDecompression.h"
#include "Runtime/Image/ImageBlitting.h"
#include "Runtime/Image/ImageReference.h"

namespace
{
struct GfxFormatTable
{
    GfxFormatDesc rows[kGfxFormatCount];
};

// Any letter other than R, G, B, A and 0 means a channel that reads as one; the tables here write
// it as '1'.
int32_t ChannelOfLetter(char letter)
{
    switch (letter)
    {
        case 'R': return kGfxChannelRed;
        case 'G': return kGfxChannelGreen;
        case 'B': return kGfxChannelBlue;
        case 'A': return kGfxChannelAlpha;
        case '0': return kGfxChannelZero;
        default: return kGfxChannelOne;
    }
}

// Reads exactly four letters, so a shorter string would be read past its end.
void SetChannels(GfxFormatDesc& desc, const char* letters)
{
    for (int i = 0; i < 4; ++i)
        desc.channels[i] = ChannelOfLetter(letters[i]);
}

// Rows 1 to 52: thirteen families of one to four channels.
struct Family
{
    int componentBytes;
    uint32_t flags;
    // Set for the 32-bit integer families, whose rows get no fallback format.
    bool integer32;
};

// The position in this array fixes the codes: entry k owns rows 4k + 1 to 4k + 4. Reordering or
// inserting an entry would move every later family to other codes.
const Family kFamilies[13] = {
    {1, kGfxFlagSRGB | kGfxFlagNormalized | kGfxFlagUnsigned, false},
    {1, kGfxFlagNormalized | kGfxFlagUnsigned, false},
    {1, kGfxFlagNormalized | kGfxFlagSigned, false},
    {1, kGfxFlagInteger | kGfxFlagUnsigned, false},
    {1, kGfxFlagInteger | kGfxFlagSigned, false},
    {2, kGfxFlagNormalized | kGfxFlagUnsigned, false},
    {2, kGfxFlagNormalized | kGfxFlagSigned, false},
    {2, kGfxFlagInteger | kGfxFlagUnsigned, false},
    {2, kGfxFlagInteger | kGfxFlagSigned, false},
    {4, kGfxFlagInteger | kGfxFlagUnsigned, true},
    {4, kGfxFlagInteger | kGfxFlagSigned, true},
    {2, kGfxFlagFloat | kGfxFlagSigned, false},
    {4, kGfxFlagFloat | kGfxFlagSigned, false},
};

// Texture and render-texture codes of the family rows that have one.
struct RowCode
{
    int row;
    int code;
};
// Several rows may share a code: rows 3 and 7 both map to 3, though one is sRGB and the other is
// not. A texture code therefore can't be turned back into a single row.
const RowCode kFamilyTextureFormats[] = {{3, 3}, {4, 4}, {5, 63}, {6, 62}, {7, 3}, {8, 4}, {45, 15}, {46, 16},
                                         {48, 17}, {49, 18}, {50, 19}, {51, 23}, {52, 20}};
// Code 0 is a real render-texture code here (rows 4 and 8), which is why absence needs a separate
// value.
const RowCode kFamilyRenderTextureFormats[] = {{4, 0}, {5, 16}, {6, 25}, {8, 0}, {22, 23}, {24, 10}, {32, 24}, {41, 19},
                                               {42, 18}, {44, 17}, {45, 15}, {46, 13}, {48, 2}, {49, 14}, {50, 12}, {52, 11}};

void BuildFamilyRows(GfxFormatTable& table)
{
    static const char* const kChannelLetters[4] = {"R001", "RG01", "RGB1", "RGBA"};
    for (int k = 0; k < 13; ++k)
    {
        const Family& family = kFamilies[k];
        int fourChannelRow = 4 * k + 4;
        for (int c = 0; c < 4; ++c)
        {
            // With k = 11 and c = 1 this is row 46: two 2-byte float channels, a block size of 4
            // and four-channel row 48 as its alpha format.
            int row = 4 * k + 1 + c;
            GfxFormatDesc& desc = table.rows[row];
            desc.blockSize = uint8_t((c + 1) * family.componentBytes);
            desc.blockWidth = desc.blockHeight = desc.blockDepth = 1;
            SetChannels(desc, kChannelLetters[c]);
            desc.colorChannelCount = uint8_t(c < 3 ? c + 1 : 3);
            desc.alphaChannelCount = uint8_t(c < 3 ? 0 : 1);
            desc.alphaFormat = GfxFormat(fourChannelRow);
            // Rows of one to three channels fall back to the four-channel row of their family. The
            // four-channel row gets 0 here, which ends a fallback search.
            bool fallsBack = c < 3 && !family.integer32;
            desc.fallbackFormat = GfxFormat(fallsBack ? fourChannelRow : 0);
            desc.flags = family.flags;
        }
    }
    // The four-channel 16-bit float row falls back to its 32-bit sibling.
    table.rows[48].fallbackFormat = GfxFormat(52);
    for (const RowCode& entry : kFamilyTextureFormats)
        table.rows[entry.row].textureFormat = entry.code;
    // Rows not listed keep the defaults set by BuildTable: texture code 0 and
    // kGfxRenderTextureFormatNone.
    for (const RowCode& entry : kFamilyRenderTextureFormats)
        table.rows[entry.row].renderTextureFormat = entry.code;
}

// Sets every field of a row, replacing whatever it held. Sizes and counts are narrowed to 8 bits,
// so they must not exceed 255, and the text pointer is stored without a copy, so the string must
// outlive the table.
void SetRow(GfxFormatTable& table, int row, const char* text, int blockSize, int blockWidth, int blockHeight, int blockDepth,
            const char* channels, int colorCount, int alphaCount, int fallback, int alpha, int textureFormat,
            int renderTextureFormat, uint32_t flags)
{
    GfxFormatDesc& desc = table.rows[row];
    desc.blockSize = uint8_t(blockSize);
    desc.blockWidth = uint8_t(blockWidth);
    desc.blockHeight = uint8_t(blockHeight);
    desc.blockDepth = uint8_t(blockDepth);
    SetChannels(desc, channels);
    desc.colorChannelCount = uint8_t(colorCount);
    desc.alphaChannelCount = uint8_t(alphaCount);
    desc.fallbackFormat = GfxFormat(fallback);
    desc.alphaFormat = GfxFormat(alpha);
    desc.textureFormat = textureFormat;
    desc.renderTextureFormat = renderTextureFormat;
    desc.text = text;
    desc.flags = flags;
}

GfxFormatTable* BuildTable()
{
    static GfxFormatTable s_Table;
    // The reset must come before any row is filled. Zeroed records alone would claim
    // render-texture code 0, which is a valid code.
    for (GfxFormatDesc& desc : s_Table.rows)
    {
        desc = GfxFormatDesc{};
        desc.renderTextureFormat = kGfxRenderTextureFormatNone;
    }
    // Row 0 gets channels but keeps zero block dimensions and counts, so code that divides by them
    // has to handle it.
    SetChannels(s_Table.rows[0], "0001");
    BuildFamilyRows(s_Table);
// Each entry of the include file expands to one SetRow call inside this function, so the macro's
// parameters must keep the order of SetRow's.
#define GFX_FORMAT_ROW(row, text, blockSize, blockWidth, blockHeight, blockDepth, channels, colorCount, alphaCount, fallback, alpha, \
                       textureFormat, renderTextureFormat, flags)                                                               \
    SetRow(s_Table, row, text, blockSize, blockWidth, blockHeight, blockDepth, channels, colorCount, alphaCount, fallback, alpha,  \
           textureFormat, renderTextureFormat, flags);
#include "Runtime/Image/GfxFormatRows.inc"
#undef GFX_FORMAT_ROW
    return &s_Table;
}

const GfxFormatTable& Table()
{
    // A function-local static: built once, safe when the first calls race.
    static const GfxFormatTable* s_Table = BuildTable();
    return *s_Table;
}

bool HasFlag(GfxFormat format, uint32_t flag)
{
    return (GetGfxFormatDesc(format).flags & flag) != 0;
}

// Rounds up for non-negative values and a positive divisor: 5 over 4 gives (5 + 3) / 4 = 2.
int64_t CeilDiv(int64_t value, int64_t divisor)
{
    return (value + divisor - 1) / divisor;
}
}

// The reference points into the static table and stays valid for the rest of the program.
const GfxFormatDesc& GetGfxFormatDesc(GfxFormat format)
{
    return Table().rows[format];
}

int GetColorChannelCount(GfxFormat format) { return GetGfxFormatDesc(format).colorChannelCount; }
int GetAlphaChannelCount(GfxFormat format) { return GetGfxFormatDesc(format).alphaChannelCount; }
int GetComponentCount(GfxFormat format) { return GetColorChannelCount(format) + GetAlphaChannelCount(format); }
GfxFormat GetAlphaFormat(GfxFormat format) { return GetGfxFormatDesc(format).alphaFormat; }
int GetTextureFormatOfGfxFormat(GfxFormat format) { return GetGfxFormatDesc(format).textureFormat; }
int GetRenderTextureFormatOfGfxFormat(GfxFormat format) { return GetGfxFormatDesc(format).renderTextureFormat; }
bool HasTextureFormat(GfxFormat format) { return GetTextureFormatOfGfxFormat(format) != 0; }
// Compares with the none code rather than 0, unlike HasTextureFormat, because 0 is a valid
// render-texture code.
bool HasRenderTextureFormat(GfxFormat format) { return GetRenderTextureFormatOfGfxFormat(format) != kGfxRenderTextureFormatNone; }

bool IsCompressedFormat(GfxFormat format) { return HasFlag(format, kGfxFlagCompressed); }
bool IsPackedFormat(GfxFormat format) { return HasFlag(format, kGfxFlagPacked); }
bool IsSRGBFormat(GfxFormat format) { return HasFlag(format, kGfxFlagSRGB); }
bool IsNormalizedFormat(GfxFormat format) { return HasFlag(format, kGfxFlagNormalized); }
bool IsUNormFormat(GfxFormat format) { return HasFlag(format, kGfxFlagNormalized) && HasFlag(format, kGfxFlagUnsigned); }
bool IsUnsignedFormat(GfxFormat format) { return HasFlag(format, kGfxFlagUnsigned); }
bool IsSignedFormat(GfxFormat format) { return HasFlag(format, kGfxFlagSigned); }
bool IsFloatFormat(GfxFormat format) { return HasFlag(format, kGfxFlagFloat); }
bool IsDepthFormat(GfxFormat format) { return HasFlag(format, kGfxFlagDepth); }
bool IsStencilFormat(GfxFormat format) { return HasFlag(format, kGfxFlagStencil); }
bool IsNonNormalizedFormat(GfxFormat format) { return !HasFlag(format, kGfxFlagNormalized) || HasFlag(format, kGfxFlagInteger); }
bool HasAlphaChannel(GfxFormat format) { return GetAlphaChannelCount(format) != 0; }
bool IsAlphaOnlyFormat(GfxFormat format) { return GetAlphaChannelCount(format) == 1 && GetColorChannelCount(format) == 0; }
// This range and the two below are literal codes, so they must change together with the table if
// rows are ever renumbered. ComputeMipSize repeats the second and third as 117 to 127.
bool IsPVRTCFormat(GfxFormat format) { return format >= 107 && format <= 114; }
bool IsETCFormat(GfxFormat format) { return format >= 117 && format <= 123; }
bool IsEACFormat(GfxFormat format) { return format >= 124 && format <= 127; }
bool AlwaysTrueFormatQuery(GfxFormat) { return true; }
int GetBlockSize(GfxFormat format) { return GetGfxFormatDesc(format).blockSize; }

namespace
{
// Divides the block size by the number of components: three half channels give 6 / 3 = 2. The zero
// test guards the division, and the division truncates, so a 4-byte block with three components
// gives 1 and matches neither width.
bool IsFloatOfComponentBytes(GfxFormat format, int bytes)
{
    int components = GetComponentCount(format);
    return IsFloatFormat(format) && components != 0 && GetBlockSize(format) / components == bytes;
}
}

bool IsFloat32Format(GfxFormat format) { return IsFloatOfComponentBytes(format, 4); }
bool IsHalfFloatFormat(GfxFormat format) { return IsFloatOfComponentBytes(format, 2); }

// A format storing blue first has channel 2 in position 0 and counts as swizzled, while red alone
// (R, 0, 0, 1) does not. A one in the first three positions, or a zero in the last, also counts.
bool IsSwizzledFormat(GfxFormat format)
{
    const int32_t* channels = GetGfxFormatDesc(format).channels;
    for (int position = 0; position < 3; ++position)
    {
        if (channels[position] != position && channels[position] != kGfxChannelZero)
            return true;
    }
    return channels[3] != kGfxChannelAlpha && channels[3] != kGfxChannelOne;
}

int GetMinimumDimension(GfxFormat format)
{
    const GfxFormatDesc& desc = GetGfxFormatDesc(format);
    if ((desc.flags & kGfxFlagMinimumOneBlock) == 0)
        return 1;
    // One value serves both axes: with 8 x 4 blocks it is 8, so callers raise the height to 8 as
    // well as the width.
    return std::max({desc.blockWidth, desc.blockHeight, desc.blockDepth});
}

// Small levels are first raised to the format's minimum dimension, then sized by one of three
// rules. The 64-bit width and height keep the products from overflowing int.
int64_t ComputeMipSize(int width, int height, GfxFormat format)
{
    if (width <= 0 || height <= 0)
        return 0;
    const GfxFormatDesc& desc = GetGfxFormatDesc(format);
    int minimum = GetMinimumDimension(format);
    int64_t w = std::max(width, minimum);
    int64_t h = std::max(height, minimum);
    // These formats are sized by bits per pixel, with each side at least one block. An 8-byte
    // block of 8 x 4 has 64 / 8 / 4 = 2 bits per pixel, so a 2 x 2 level counts as 8 x 4: 64 bits,
    // or 8 bytes.
    if (IsPVRTCFormat(format) || (format >= 117 && format <= 127))
    {
        int64_t bitsPerPixel = desc.blockSize * 8 / desc.blockWidth / desc.blockHeight;
        return (std::max<int64_t>(w, desc.blockWidth) * bitsPerPixel * std::max<int64_t>(h, desc.blockHeight) + 7) / 8;
    }
    if ((desc.flags & kGfxFlagCompressed) == 0)
        return w * h * desc.blockSize;
    // Partial blocks count as whole ones: 5 x 5 pixels in 16-byte 4 x 4 blocks take 2 * 2 * 16 =
    // 64 bytes.
    return CeilDiv(w, desc.blockWidth) * CeilDiv(h, desc.blockHeight) * desc.blockSize;
}

int64_t ComputeMipSizeWithDepth(int width, int height, int depth, GfxFormat format)
{
    return int64_t(depth) * ComputeMipSize(width, height, format);
}

// Multiplies before dividing, so 8 pixels in 8-byte blocks 4 wide give 64 / 4 = 16. The zero test
// covers records without block dimensions, such as row 0.
int64_t ComputeRowBytes(int width, GfxFormat format)
{
    const GfxFormatDesc& desc = GetGfxFormatDesc(format);
    return desc.blockWidth == 0 ? 0 : int64_t(width) * desc.blockSize / desc.blockWidth;
}

int64_t ComputeMipChainSize(int width, int height, int depth, GfxFormat format, int mipCount, int imageCount, bool cube)
{
    const GfxFormatDesc& desc = GetGfxFormatDesc(format);
    // Three-byte pixels are stored as four on every device.
    if (desc.colorChannelCount == 3 && desc.alphaChannelCount == 0 && desc.blockSize == 3)
        format = GfxFormat(8);
    // Limits the request to the levels the dimensions allow, so asking for too many doesn't add
    // extra 1 x 1 x 1 levels.
    int levels = std::min(mipCount, CalculateMipMapCount3D(width, height, depth));
    int64_t total = 0;
    for (int level = 0; level < levels; ++level)
    {
        // A 4 x 4 image with four-byte pixels and three levels adds 64 + 16 + 4 = 84 bytes. Depth
        // halves along with the other sides, and a cube multiplies each level by its six faces.
        total += ComputeMipSize(width, height, format) * imageCount * (cube ? 6 : 1) * depth;
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
        depth = std::max(depth / 2, 1);
    }
    return total;
}

core::string GetGfxFormatName(GfxFormat format)
{
    // Returning early also keeps row 0, which has no channels, away from the division by the
    // channel count below.
    if (format == 0)
        return core::string("None");
    if (format == 140 || format == 145)
        return core::string("YUV");
    const GfxFormatDesc& desc = GetGfxFormatDesc(format);
    core::string name;
    bool packed = (desc.flags & kGfxFlagPacked) != 0;
    if (packed)
        name = desc.text;
    else if (desc.alphaChannelCount == 1 && desc.colorChannelCount == 0)
        name = "Alpha";
    else
    {
        static const char kLetters[] = "RGBA";
        for (int32_t channel : desc.channels)
        {
            // Absent channels have codes above alpha and are skipped, so R001 is named "R".
            // Letters follow storage order, which makes swizzled formats show their real layout.
            if (channel <= kGfxChannelAlpha)
                name += kLetters[channel];
        }
    }
    if ((desc.flags & kGfxFlagCompressed) != 0)
    {
        name += " Compressed ";
        name += desc.text;
    }
    else if (!packed)
    {
        char bits[16];
        // Bits per channel, as an average over the block: row 8 has 4 bytes and 4 channels, giving
        // 32 / 4 = 8 and the name "RGBA8 UNorm".
        snprintf(bits, sizeof(bits), "%d", desc.blockSize * 8 / (desc.colorChannelCount + desc.alphaChannelCount));
        name += bits;
    }
    uint32_t f = desc.flags;
    // Depth and stencil names end here, without a numeric suffix.
    if ((f & (kGfxFlagDepth | kGfxFlagStencil)) != 0)
        return name;
    bool isUnsigned = (f & kGfxFlagUnsigned) != 0, isSigned = (f & kGfxFlagSigned) != 0;
    bool normalized = (f & kGfxFlagNormalized) != 0, integer = !normalized || (f & kGfxFlagInteger) != 0;
    // The order of these tests matters. sRGB family rows are also normalized and unsigned, so
    // testing normalized first would name them UNorm. Float family rows lack the normalized bit
    // and so count as integer too; they must be caught before the last branch.
    if ((f & kGfxFlagSRGB) != 0)
        name += " sRGB";
    else if ((f & kGfxFlagFloat) != 0 && (isUnsigned || isSigned))
        name += isUnsigned ? " UFloat" : " SFloat";
    else if (normalized && (isUnsigned || isSigned))
        name += isUnsigned ? " UNorm" : " SNorm";
    else if (integer && (isUnsigned || isSigned))
        name += isUnsigned ? " UInt" : " SInt";
    return name;
}

void WarnUnsupportedFormat(GfxFormat format)
{
    PrintConsole("WARNING: %s format is not supported, decompressing texture\n", GetGfxFormatName(format).c_str());
}

// Usage 2 gives bit 5 and flag 4: the bit number is the usage plus 3, and the flag is 1 shifted by
// the usage.
FormatUsageCapabilityBit GetFormatUsageCapabilityBit(int usage)
{
    if (usage < 0 || usage > 3)
        return {0, 0};
    return {3 + usage, 1u << usage};
}

void ConvertImages(GfxFormat sourceFormat, const void* source, GfxFormat destinationFormat, void* destination,
                   int destinationRowBytes, int width, int height, int count)
{
    TextureFormat from = TextureFormat(GetTextureFormatOfGfxFormat(sourceFormat));
    TextureFormat to = TextureFormat(GetTextureFormatOfGfxFormat(destinationFormat));
    // The decoder takes no row size, so destinationRowBytes plays no part on this path, and its
    // result is discarded: the caller isn't told of a failure.
    if (IsCompressedFormat(sourceFormat))
    {
        // Block decoders write whole blocks; the caller's destination is sized for that.
        (void)DecompressTextureBlocks(from, to, width, height, source, width, height, destination);
        return;
    }
    const uint8_t* in = static_cast<const uint8_t*>(source);
    uint8_t* out = static_cast<uint8_t*>(destination);
    int sourceRowBytes = int(ComputeRowBytes(width, sourceFormat));
    for (int i = 0; i < count; ++i)
    {
        // The cast is needed because the view takes a mutable pointer; this view is passed only as
        // the blit's source.
        ImageReference sourceView(width, height, sourceRowBytes, from, const_cast<uint8_t*>(in));
        ImageReference destinationView(width, height, destinationRowBytes, to, out);
        // Both views have the same width and height, so the blit only changes the format.
        BlitImageWithMode(sourceView, destinationView, kImageBlitCopy);
        in += ComputeMipSize(width, height, sourceFormat);
        out += ComputeMipSize(width, height, destinationFormat);
    }
}

// Uses the destination's own row size, so rows follow one another without padding.
void ConvertImagesPacked(GfxFormat sourceFormat, const void* source, GfxFormat destinationFormat, void* destination,
                         int width, int height, int count)
{
    ConvertImages(sourceFormat, source, destinationFormat, destination, int(ComputeRowBytes(width, destinationFormat)), width,
                  height, count);
}
