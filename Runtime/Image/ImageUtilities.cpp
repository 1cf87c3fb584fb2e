// Whole-image utilities kept for other modules.
#include <algorithm>
#include <cstring>
#include "Runtime/Core/Utilities/UnalignedAccess.h"
#include "Runtime/Image/ImageBlitting.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Image/PixelFormatDesc.h"

// Equal formats are moved as bytes; otherwise both buffers are wrapped as images one row high and
// the blit core converts them.
void ConvertPixelRow(const void* source, TextureFormat sourceFormat, void* destination, TextureFormat destinationFormat, int count)
{
    if (sourceFormat == destinationFormat)
    {
        // memmove lets the two ranges overlap, and converting a row onto itself costs nothing.
        if (source != destination)
            std::memmove(destination, source, size_t(count) * GetBytesFromTextureFormat(sourceFormat));
        return;
    }
    ImageReference from(count, 1, GetRowBytesFromWidthAndFormat(count, sourceFormat), sourceFormat, const_cast<void*>(source));
    ImageReference to(count, 1, GetRowBytesFromWidthAndFormat(count, destinationFormat), destinationFormat, destination);
    BlitImageWithMode(from, to, kImageBlitCopy);
}

// The source has no stride parameter: its rows are taken to have the length that width and format
// give. Only the destination's stride is the caller's choice.
void ConvertToRGBA32(const void* source, TextureFormat format, void* destination, int width, int height, int destinationRowBytes)
{
    if (format == TextureFormat::Alpha16)
    {
        // The image code cannot hold Alpha16, so its high bytes become grey levels here.
        // Read through copies: the pixels may start at any byte of a texture's data.
        const uint8_t* in = static_cast<const uint8_t*>(source);
        // The source pointer runs on from row to row, so Alpha16 rows must be packed at 2 bytes
        // per pixel, while each output row is located by its stride.
        for (int y = 0; y < height; ++y)
        {
            uint8_t* out = static_cast<uint8_t*>(destination) + int64_t(y) * destinationRowBytes;
            for (int x = 0; x < width; ++x, in += 2, out += 4)
            {
                // The low byte is cut off, not rounded: 0x80FF becomes 0x80.
                uint8_t v = uint8_t(LoadUnaligned<uint16_t>(in) >> 8);
                out[0] = v;
                out[1] = v;
                out[2] = v;
                out[3] = 255;
            }
        }
        return;
    }
    ImageReference from(width, height, GetRowBytesFromWidthAndFormat(width, format), format, const_cast<void*>(source));
    ImageReference to(width, height, destinationRowBytes, TextureFormat::RGBA32, destination);
    BlitImageWithMode(from, to, kImageBlitCopy);
}

namespace
{
// Runs fn(pixel word) over every 32-bit pixel of the rows.
template<class Fn>
void ForEachPixel32(int width, int height, void* pixels, int rowBytes, Fn fn)
{
    // Copying each word in and out lets the pixels start at any address. The words are in native
    // byte order, which the channel masks must match, and bytes between the last pixel and the
    // stride are left alone.
    for (int y = 0; y < height; ++y)
    {
        uint8_t* row = static_cast<uint8_t*>(pixels) + int64_t(y) * rowBytes;
        for (int x = 0; x < width; ++x)
        {
            uint32_t word;
            std::memcpy(&word, row + x * 4, 4);
            word = fn(word);
            std::memcpy(row + x * 4, &word, 4);
        }
    }
}

// Masks first, then shifts the channel down to bit 0: mask 0x00FF0000 with shift 16 takes 0x40
// from 0x80402010.
uint32_t Field(uint32_t word, const PixelChannelDesc& channel)
{
    return (word & uint32_t(channel.mask)) >> channel.shift;
}
}

// Multiplies the colours by alpha and factor and makes the pixel opaque. Dividing by 510, twice
// 255, means a factor of 2 is full strength: colour 200 at alpha 255 stays 200, and with factor 1
// becomes 100.
void ScaleColorByAlpha32(int width, int height, void* pixels, int rowBytes, TextureFormat format, float factor)
{
    const PixelFormatDesc& desc = GetPixelFormatDesc(format);
    const PixelChannelDesc* colors[] = {&desc.red, &desc.green, &desc.blue};
    ForEachPixel32(width, height, pixels, rowBytes, [&](uint32_t word) {
        float alpha = float(Field(word, desc.alpha));
        // Starting from the full alpha mask is what sets the result's alpha to its maximum; the
        // old alpha serves only as a multiplier.
        uint32_t result = uint32_t(desc.alpha.mask);
        for (const PixelChannelDesc* channel : colors)
        {
            float scaled = float(Field(word, *channel)) * alpha * factor / 510.0f;
            // Limited before the cast, because converting a float outside the integer's range is
            // undefined. A NaN fails both comparisons and gives 0.
            uint32_t value = scaled >= 255.0f ? 255u : (scaled > 0.0f ? uint32_t(scaled) : 0u);
            result |= (value << channel->shift) & uint32_t(channel->mask);
        }
        return result;
    });
}

// The alpha bits are built once and merged into every word. A format whose alpha mask is 0 leaves
// the pixels unchanged.
void SetAlphaChannel32(int width, int height, void* pixels, int rowBytes, TextureFormat format, uint8_t value)
{
    const PixelFormatDesc& desc = GetPixelFormatDesc(format);
    uint32_t mask = uint32_t(desc.alpha.mask);
    uint32_t alpha = (uint32_t(value) << desc.alpha.shift) & mask;
    ForEachPixel32(width, height, pixels, rowBytes, [&](uint32_t word) { return (word & ~mask) | alpha; });
}

// Red is brought down to bit 0 and then up to alpha's place, and the other channels stay. With red
// at shift 16 and alpha at 24, 0x11223344 becomes 0x22223344.
void CopyRedToAlpha32(int width, int height, void* pixels, int rowBytes, TextureFormat format)
{
    const PixelFormatDesc& desc = GetPixelFormatDesc(format);
    uint32_t mask = uint32_t(desc.alpha.mask);
    ForEachPixel32(width, height, pixels, rowBytes, [&](uint32_t word) {
        return (word & ~mask) | ((Field(word, desc.red) << desc.alpha.shift) & mask);
    });
}
