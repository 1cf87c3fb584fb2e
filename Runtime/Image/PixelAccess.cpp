/*
 * Reads and writes pixels in raw image memory, choosing a path by format. Uncompressed formats are
 * addressed directly and go through the ReadPixelColor and WritePixelColor families. Block formats
 * that can be decoded in part pass through DecompressImageRegion, which unpacks just the blocks
 * covering the request into a temporary buffer that the reader indexes and then frees. Other
 * compressed formats are refused with an error. Single-pixel and bilinear reads wrap or clamp
 * their coordinates first, while rectangle calls reject anything outside the image.
 */
#include "Runtime/Image/PixelAccess.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Image/BlockDecompression.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/Internal/PixelMessages.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const char* const kSetPixelsFormatMessage =
    "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats";

// The formats DecompressImageRegion accepts. Readers test this before IsOtherCompressed, and the
// two ranges don't overlap.
bool IsBlockDecodable(TextureFormat format)
{
    int code = int(format);
    return (code >= 10 && code <= 12) || (code >= 24 && code <= 27);
}

bool IsOtherCompressed(TextureFormat format)
{
    int code = int(format);
    return (code >= 28 && code <= 36) || (code >= 41 && code <= 59);
}

// Assumes rows without padding. In a 10-pixel-wide RGBA32 image, pixel (3, 2) lies at 2 * 40 + 3 *
// 4 = 92 bytes. The products are widened to 64 bits so that large images don't overflow.
const uint8_t* PixelAddress(const uint8_t* pixels, int imageWidth, TextureFormat format, int x, int y)
{
    int64_t rowBytes = int64_t(imageWidth) * GetBytesFromTextureFormat(format);
    return pixels + int64_t(y) * rowBytes + int64_t(x) * GetBytesFromTextureFormat(format);
}

// Memory without pixels has nothing to read: such reads answer white and log nothing.
bool HasPixels(const uint8_t* pixels, int imageWidth, int imageHeight)
{
    return pixels != nullptr && imageWidth > 0 && imageHeight > 0;
}
}

int WrapCoordinate(int64_t c, int size, int clamp)
{
    if (c >= 0 && c < size)
        return int(c);
    // Clamping sends negatives to 0 and large values to size - 1. An empty size also gives 0, so
    // the result is never negative.
    if (clamp != kWrapRepeat)
        return size < 1 || c < 0 ? 0 : int(std::min<int64_t>(c, size - 1));
    // Guards the division and the modulo below against a zero size.
    if (size <= 0)
        return 0;
    // In 64 bits: the lift of a negative coordinate overflows 32 bits near INT_MIN.
    if (c < 0)
        c += int64_t(size) * (1 - c / size);
    // With size 4, -5 is lifted by 4 * (1 + 1) to 3, and -4 is lifted to 4, which this modulo
    // brings back to 0.
    return int(c % size);
}

// The row address comes from GetRowPtr, not from width times pixel size as in PixelAddress.
void ImageReference::SetImagePixel(int x, int y, int clampX, int clampY, const ColorRGBAf& color)
{
    if (m_Image == nullptr)
        return;
    int wx = WrapCoordinate(x, m_Width, clampX);
    int wy = WrapCoordinate(y, m_Height, clampY);
    WritePixelColor(GetRowPtr(wy) + int64_t(wx) * GetBytesFromTextureFormat(m_Format), color, m_Format);
}

// Every check runs before the first write, so a refused call leaves the pixels as they were. A
// null pixel pointer returns false without logging, and only after the other arguments have
// passed.
bool SetImagePixels(uint8_t* pixels, int imageWidth, int imageHeight, TextureFormat format, int x, int y, int width,
                    int height, int64_t arrayLength, const ColorRGBAf* colors)
{
    int code = int(format);
    // The same codes as IsBlockDecodable and IsOtherCompressed together: no block format can be
    // written, even those that can be read.
    bool blockFormat = (code >= 10 && code <= 12) || (code >= 24 && code <= 36) || (code >= 41 && code <= 59);
    FAIL_RETURN_VALUE_IF(blockFormat, false, "%s", kSetPixelsFormatMessage);
    FAIL_RETURN_VALUE_IF(width <= 0 || height <= 0, false, "Width and height must be positive");
    int64_t count = int64_t(width) * height;
    // The product of two positive ints fits in 64 bits, so this comparison sees the true count.
    FAIL_RETURN_VALUE_IF(count > INT32_MAX || count > arrayLength, false, "Array size must be at least width*height");
    // 64-bit sums: x + width near 2^31 must not wrap past the test.
    bool outside = x < 0 || y < 0 || int64_t(x) + width > imageWidth || int64_t(y) + height > imageHeight;
    FAIL_RETURN_VALUE_IF(outside, false, "Texture rectangle is out of bounds");
    if (pixels == nullptr)
        return false;
    // Catches the formats that aren't block compressed but still can't be written here; BGRA32,
    // for one, can be read by GetImagePixels but is refused.
    switch (format)
    {
        case TextureFormat::Alpha8:
        case TextureFormat::RGB24:
        case TextureFormat::RGBA32:
        case TextureFormat::ARGB32:
        case TextureFormat::RGB16:
        case TextureFormat::RHalf:
        case TextureFormat::RGHalf:
        case TextureFormat::RGBAHalf:
        case TextureFormat::RFloat:
        case TextureFormat::RGFloat:
        case TextureFormat::RGBAFloat:
        case TextureFormat::RGB9e5Float: break;
        default: ErrorString(kSetPixelsFormatMessage); return false;
    }
    int64_t bpp = GetBytesFromTextureFormat(format);
    int64_t rowBytes = int64_t(imageWidth) * bpp;
    for (int j = 0; j < height; ++j)
    {
        uint8_t* row = pixels + (int64_t(y) + j) * rowBytes + int64_t(x) * bpp;
        // The colours are packed by the rectangle's width, not the image's, so source row j starts
        // at j * width.
        const ColorRGBAf* source = colors + int64_t(j) * width;
        for (int i = 0; i < width; ++i)
            WritePixelColor(row + i * bpp, source[i], format);
    }
    return true;
}

// Does no bounds checking: the rectangle must already lie inside the image. A format that can't be
// decoded gives a region with a null buffer.
DecompressedRegion DecompressImageRegion(const uint8_t* pixels, int imageWidth, int imageHeight, TextureFormat format,
                                         int x, int y, int width, int height)
{
    DecompressedRegion region;
    if (!IsBlockDecodable(format))
        return region;
    const int block = GetTextureFormatBlockSize(format);
    int alignedX = x - x % block, alignedY = y - y % block;
    // Widens the rectangle to whole blocks. With 4-pixel blocks, x = 3 and width = 2 give (2 + 3 +
    // 3) / 4 * 4 = 8, because pixels 3 and 4 fall in different blocks; x = 5 and width = 2 need
    // just 4.
    int regionWidth = (width + x % block + block - 1) / block * block;
    int regionHeight = (height + y % block + block - 1) / block * block;
    // BC6H holds values beyond the 0 to 1 range, so it is decoded to floats instead of bytes.
    TextureFormat output = format == TextureFormat::BC6H ? TextureFormat::RGBAFloat : TextureFormat::RGBA32;
    int64_t outputBpp = GetBytesFromTextureFormat(output);
    region.buffer = static_cast<uint8_t*>(TOVAN_MALLOC(kMemTempAlloc, size_t(CalculateImageSize(regionWidth, regionHeight, output))));
    region.blockSize = block;
    region.bufferWidth = regionWidth;
    region.isFloat = output == TextureFormat::RGBAFloat;
    // The size of an image alignedX wide and one block high serves as the byte offset of the first
    // wanted block within its block row.
    int64_t columnOffset = CalculateImageSize(alignedX, block, format);
    // Works one block row at a time, because source rows span the whole image while the buffer is
    // only regionWidth wide.
    for (int strip = 0; strip < regionHeight / block; ++strip)
    {
        // An image narrower than a block still stores one full block per row, hence the max.
        const uint8_t* source = pixels + CalculateImageSize(std::max(block, imageWidth), alignedY + strip * block, format) + columnOffset;
        uint8_t* dest = region.buffer + int64_t(strip) * block * regionWidth * outputBpp;
        (void)DecompressTextureBlocks(format, output, regionWidth, block, source, regionWidth, block, dest);
    }
    return region;
}

void ConvertFloatColorsToColor32(const float* buffer, ColorRGBA32* out, int x, int y, int blockSize, int bufferWidth,
                                 int width, int height)
{
    // Expects a buffer that starts on the block border at or before (x, y), as
    // DecompressImageRegion produces, so only the remainder within the block is skipped.
    int startX = x % blockSize, startY = y % blockSize;
    for (int j = 0; j < height; ++j)
    {
        for (int i = 0; i < width; ++i)
        {
            // bufferWidth counts pixels and each has 4 floats. For x = 5, y = 6, blocks of 4 and a
            // buffer 8 wide, the first pixel is at float (2 * 8 + 1) * 4 = 68.
            const float* p = buffer + ((int64_t(startY) + j) * bufferWidth + startX + i) * 4;
            *out++ = ColorRGBA32(ColorRGBAf(p[0], p[1], p[2], p[3]));
        }
    }
}

namespace
{
// Tests positive sizes first, then the lower bounds, then the upper ones in 64 bits. Each failure
// logs its own message; when both x and y are negative, y is the one reported.
bool CheckRectangle(int imageWidth, int imageHeight, int x, int y, int width, int height)
{
    FAIL_RETURN_VALUE_IF(width <= 0 || height <= 0, false, "Width and height must be positive");
    if (x < 0 || y < 0)
    {
        ErrorStringFormat("Texture rectangle is out of bounds (%d < 0)", y < 0 ? y : x);
        return false;
    }
    if (int64_t(y) + height > imageHeight)
    {
        ErrorStringFormat("Texture rectangle is out of bounds (%d + %d > %d)", y, height, imageHeight);
        return false;
    }
    if (int64_t(x) + width > imageWidth)
    {
        ErrorStringFormat("Texture rectangle is out of bounds (%d + %d > %d)", x, width, imageWidth);
        return false;
    }
    return true;
}

// Applies to rectangle reads alone; the single-pixel and bilinear reads don't consult it. Unlike
// the list in SetImagePixels, it leaves out the one- and two-channel float and half formats.
bool IsGetPixelsFormat(TextureFormat format)
{
    switch (format)
    {
        case TextureFormat::Alpha8:
        case TextureFormat::RGB24:
        case TextureFormat::RGBA32:
        case TextureFormat::ARGB32:
        case TextureFormat::RGB16:
        case TextureFormat::BGRA32:
        case TextureFormat::RGBAHalf:
        case TextureFormat::RGBAFloat:
        case TextureFormat::RGB9e5Float: return true;
        default: return false;
    }
}

// The rectangle read of both colour forms: Store(out, index, pixel address, format) for held
// formats and StoreDecoded(out, index, decoded pixel, isFloat) for block formats.
template<class Color, class Read, class FromDecoded>
bool GetPixelsImpl(const uint8_t* pixels, int imageWidth, int imageHeight, TextureFormat format, int x, int y, int width,
                   int height, Color* out, Read read, FromDecoded fromDecoded)
{
    // The rectangle is checked first, so a bad one logs an error even when there are no pixels.
    // Null pixels with a good rectangle fail silently.
    if (!CheckRectangle(imageWidth, imageHeight, x, y, width, height) || pixels == nullptr)
        return false;
    if (IsBlockDecodable(format))
    {
        DecompressedRegion region = DecompressImageRegion(pixels, imageWidth, imageHeight, format, x, y, width, height);
        int64_t bpp = region.isFloat ? 16 : 4;
        for (int j = 0; j < height; ++j)
        {
            for (int i = 0; i < width; ++i)
            {
                // The buffer begins at a block border, so the rectangle's first pixel sits at the
                // remainders of x and y, not at 0.
                int64_t index = (int64_t(y % region.blockSize) + j) * region.bufferWidth + x % region.blockSize + i;
                *out++ = fromDecoded(region.buffer + index * bpp, region.isFloat);
            }
        }
        TOVAN_FREE(kMemTempAlloc, region.buffer);
        return true;
    }
    // Must come before the general format test, which would also refuse these formats but with a
    // less specific message.
    FAIL_RETURN_VALUE_IF(IsOtherCompressed(format), false,
                         "Cannot access pixel data of compressed texture formats which cannot be partially decompressed (such as Crunch).");
    FAIL_RETURN_VALUE_IF(!IsGetPixelsFormat(format), false, "%s", kGetPixelsFormatMessage);
    for (int j = 0; j < height; ++j)
    {
        for (int i = 0; i < width; ++i)
            *out++ = read(PixelAddress(pixels, imageWidth, format, x + i, y + j), format);
    }
    return true;
}

ColorRGBAf DecodedToFloat(const uint8_t* p, bool isFloat)
{
    if (isFloat)
    {
        float c[4];
        // The address is a plain byte pointer, so the four floats are copied out instead of being
        // read through a cast.
        std::memcpy(c, p, 16);
        return ColorRGBAf(c[0], c[1], c[2], c[3]);
    }
    return ColorRGBAf(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f);
}

// Byte pixels are passed on unchanged; only float pixels go through the ColorRGBAf conversion.
ColorRGBA32 DecodedToColor32(const uint8_t* p, bool isFloat)
{
    if (isFloat)
        return ColorRGBA32(DecodedToFloat(p, true));
    return ColorRGBA32(p[0], p[1], p[2], p[3]);
}

// One pixel of a block format, decoded from the block that holds it.
ColorRGBAf DecodeOnePixel(const uint8_t* pixels, int imageWidth, int imageHeight, TextureFormat format, int x, int y)
{
    // A 1x1 request always decodes exactly one block: with blocks of 4 and x = 6, the width is (1
    // + 2 + 3) / 4 * 4 = 4.
    DecompressedRegion region = DecompressImageRegion(pixels, imageWidth, imageHeight, format, x, y, 1, 1);
    int64_t bpp = region.isFloat ? 16 : 4;
    int64_t index = int64_t(y % region.blockSize) * region.bufferWidth + x % region.blockSize;
    ColorRGBAf color = DecodedToFloat(region.buffer + index * bpp, region.isFloat);
    TOVAN_FREE(kMemTempAlloc, region.buffer);
    return color;
}
}

bool GetImagePixels(const uint8_t* pixels, int imageWidth, int imageHeight, TextureFormat format, int x, int y, int width,
                    int height, ColorRGBAf* colors)
{
    return GetPixelsImpl(pixels, imageWidth, imageHeight, format, x, y, width, height, colors, ReadPixelColorAsValue, DecodedToFloat);
}

bool GetImagePixels32(const uint8_t* pixels, int imageWidth, int imageHeight, TextureFormat format, int x, int y, int width,
                      int height, ColorRGBA32* colors)
{
    return GetPixelsImpl(pixels, imageWidth, imageHeight, format, x, y, width, height, colors, ReadPixelColor32AsValue, DecodedToColor32);
}

ColorRGBAf GetImagePixel(const uint8_t* pixels, int imageWidth, int imageHeight, TextureFormat format, int clampX, int clampY,
                         int x, int y)
{
    if (!HasPixels(pixels, imageWidth, imageHeight))
        return ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    // Wrapping has to happen before any address is formed, since neither DecompressImageRegion nor
    // PixelAddress checks its coordinates.
    x = WrapCoordinate(x, imageWidth, clampX);
    y = WrapCoordinate(y, imageHeight, clampY);
    if (IsBlockDecodable(format))
        return DecodeOnePixel(pixels, imageWidth, imageHeight, format, x, y);
    if (IsOtherCompressed(format))
    {
        ErrorString(kGetPixelsFormatMessage);
        return ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    }
    return ReadPixelColorAsValue(PixelAddress(pixels, imageWidth, format, x, y), format);
}

ColorRGBA32 GetImagePixel32(const uint8_t* pixels, int imageWidth, int imageHeight, TextureFormat format, int clampX,
                            int clampY, int x, int y)
{
    if (!HasPixels(pixels, imageWidth, imageHeight))
        return ColorRGBA32(255, 255, 255, 255);
    x = WrapCoordinate(x, imageWidth, clampX);
    y = WrapCoordinate(y, imageHeight, clampY);
    if (IsBlockDecodable(format))
    {
        // Decodes here instead of calling DecodeOnePixel, whose float result would send byte
        // pixels through an extra conversion.
        DecompressedRegion region = DecompressImageRegion(pixels, imageWidth, imageHeight, format, x, y, 1, 1);
        int64_t index = int64_t(y % region.blockSize) * region.bufferWidth + x % region.blockSize;
        ColorRGBA32 color = DecodedToColor32(region.buffer + index * (region.isFloat ? 16 : 4), region.isFloat);
        TOVAN_FREE(kMemTempAlloc, region.buffer);
        return color;
    }
    if (IsOtherCompressed(format))
    {
        ErrorString(kGetPixelsFormatMessage);
        return ColorRGBA32(255, 255, 255, 255);
    }
    return ReadPixelColor32AsValue(PixelAddress(pixels, imageWidth, format, x, y), format);
}

namespace
{
// Texture-space coordinate to a pixel position whose floor fits an int. Non-finite values read
// as 0; values far outside the image are first brought near it in double precision (repeat keeps
// the position modulo the size, clamp keeps the side), which leaves ordinary values untouched.
float PixelPosition(float t, int size, int clamp)
{
    float p = t * float(size);
    if (!std::isfinite(p))
        return 0.0f;
    // This is 2^30, which leaves room for the floor and its right-hand neighbour to fit an int.
    const float kLimit = 1073741824.0f;
    if (std::fabs(p) < kLimit)
        return p;
    // Both neighbours then lie outside the same edge, so WrapCoordinate gives the same border
    // pixel for each.
    if (clamp != kWrapRepeat)
        return p < 0.0f ? -1.0f : float(size);
    // fmod keeps the sign of p, so a negative result is possible; WrapCoordinate lifts it into
    // range later.
    return float(std::fmod(double(p), double(std::max(size, 1))));
}

int FloorPosition(float p)
{
    // A cast to int truncates toward zero, so negatives are first moved down by just under one:
    // -0.25 becomes about -1.25 and gives -1, which leaves a fraction of 0.75.
    return p >= 0.0f ? int(p) : int(p - 0.99999994f);
}

ColorRGBAf Lerp(const ColorRGBAf& a, const ColorRGBAf& b, float t)
{
    return ColorRGBAf(a.r * (1.0f - t) + b.r * t, a.g * (1.0f - t) + b.g * t, a.b * (1.0f - t) + b.b * t, a.a * (1.0f - t) + b.a * t);
}
}

ColorRGBAf GetImagePixelBilinear(const uint8_t* pixels, int imageWidth, int imageHeight, TextureFormat format, int clampU,
                                 int clampV, float u, float v)
{
    if (!HasPixels(pixels, imageWidth, imageHeight))
        return ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    float x = PixelPosition(u, imageWidth, clampU);
    float y = PixelPosition(v, imageHeight, clampV);
    int ix = FloorPosition(x), iy = FloorPosition(y);
    // The fractions weight the right and lower neighbours. With width 4, u = 0.625 gives x = 2.5,
    // so columns 2 and 3 count half each.
    float fx = x - float(ix), fy = y - float(iy);
    if (IsOtherCompressed(format))
    {
        ErrorString(kGetPixelsFormatMessage);
        return ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    }
    ColorRGBAf c[4];
    if (IsBlockDecodable(format))
    {
        // When the 2x2 square lies fully inside the image, one rectangle read decodes it in a
        // single pass. At an edge the neighbours may wrap to the far side, so each pixel is then
        // read and wrapped separately.
        bool inside = ix >= 0 && iy >= 0 && int64_t(ix) + 1 < imageWidth && int64_t(iy) + 1 < imageHeight;
        if (!inside || !GetImagePixels(pixels, imageWidth, imageHeight, format, ix, iy, 2, 2, c))
        {
            for (int k = 0; k < 4; ++k)
                c[k] = GetImagePixel(pixels, imageWidth, imageHeight, format, clampU, clampV, int(int64_t(ix) + k % 2), int(int64_t(iy) + k / 2));
        }
    }
    else
    {
        // k % 2 picks the column and k / 2 the row, the same row-by-row order that GetImagePixels
        // writes, so both paths fill c alike.
        for (int k = 0; k < 4; ++k)
        {
            int px = WrapCoordinate(int64_t(ix) + k % 2, imageWidth, clampU);
            int py = WrapCoordinate(int64_t(iy) + k / 2, imageHeight, clampV);
            ReadPixelColor(PixelAddress(pixels, imageWidth, format, px, py), format, c[k]);
        }
    }
    // Blends along x within each row first, then between the two rows along y.
    return Lerp(Lerp(c[0], c[1], fx), Lerp(c[2], c[3], fx), fy);
}
