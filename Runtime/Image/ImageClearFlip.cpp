// Filling an image with one colour and turning it upside down, in place.
#include <algorithm>
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Image/ImageBlitting.h"
#include "Runtime/Image/PixelFormatDesc.h"
#include "Runtime/Math/ColorRGBA32.h"

namespace
{
// Each pixel becomes value | (keep & pixel); pixels are little-endian words of kBytes bytes.
template<int kBytes>
void FillSpanMasked(uint8_t* row, int count, uint32_t value, uint32_t keep)
{
    for (int i = 0; i < count; ++i, row += kBytes)
    {
        // Zeroed first because the copy fills only kBytes of the word.
        uint32_t pixel = 0;
        std::memcpy(&pixel, row, kBytes);
        pixel = value | (keep & pixel);
        std::memcpy(row, &pixel, kBytes);
    }
}

// The mask must not be zero, for which __builtin_clz is undefined; ChannelPart returns before that
// case.
int HighestBit(uint32_t mask)
{
    return 31 - __builtin_clz(mask);
}

// Places the colour byte whose top bit is colourTop onto the channel field, top bits first.
uint32_t ChannelPart(uint32_t color, const PixelChannelDesc& channel, int colourTop)
{
    uint32_t mask = uint32_t(channel.mask);
    if (mask == 0)
        return 0;
    // For a red field of 0xF800, top bit 15 less colourTop 7 gives a left shift of 8: 0xFF becomes
    // 0xFF00 and the mask keeps 0xF800. A blue field of 0x1F gives 4 - 23 = -19, a right shift
    // that keeps the byte's top five bits.
    int shift = HighestBit(mask) - colourTop;
    uint32_t byteBits = 0xFFu << (colourTop - 7);
    uint32_t moved = shift >= 0 ? color << shift : color >> -shift;
    // Marks where the colour byte itself lands. In a field wider than eight bits, the bits beside
    // it could otherwise come from a neighbouring colour byte.
    uint32_t covered = shift >= 0 ? byteBits << shift : byteBits >> -shift;
    return moved & mask & covered;
}

template<class Unit>
void SwapRows(uint8_t* a, uint8_t* b, size_t units)
{
    for (size_t i = 0; i < units; ++i)
    {
        Unit x, y;
        std::memcpy(&x, a + i * sizeof(Unit), sizeof(Unit));
        std::memcpy(&y, b + i * sizeof(Unit), sizeof(Unit));
        std::memcpy(a + i * sizeof(Unit), &y, sizeof(Unit));
        std::memcpy(b + i * sizeof(Unit), &x, sizeof(Unit));
    }
}

// An array of bytes has alignment 1, so the unit is exactly 3 bytes and SwapRows steps over pixels
// without gaps.
struct Bytes3
{
    uint8_t b[3];
};
}

void ClearImagePixels(ImageReference& image, ColorRGBA32 color, int flags)
{
    uint32_t colorRGBA = color.GetUInt32();
    TextureFormat format = image.GetFormat();
    if (IsHalfTextureFormat(format) || IsFloatTextureFormat(format))
    {
        ErrorString("Clearing float images not supported in player");
        return;
    }
    if (image.GetImageData() == nullptr)
        return;
    const PixelFormatDesc& desc = GetPixelFormatDesc(format);
    // Gathers the bits that may change. The complement goes to the fill as the bits to keep, so
    // unselected channels survive, and so do bits that belong to no channel.
    uint32_t write = ((flags & 1) ? uint32_t(desc.red.mask | desc.green.mask | desc.blue.mask) : 0u) |
                     ((flags & 2) ? uint32_t(desc.alpha.mask) : 0u);
    // FillSpanMasked ORs the value in, so bits outside write are cleared here; otherwise they
    // would leak into the channels being kept.
    uint32_t value = (ChannelPart(colorRGBA, desc.red, 7) | ChannelPart(colorRGBA, desc.green, 15) |
                      ChannelPart(colorRGBA, desc.blue, 23) | ChannelPart(colorRGBA, desc.alpha, 31)) & write;
    void (*fill)(uint8_t*, int, uint32_t, uint32_t) = nullptr;
    switch (desc.bytesPerPixel)
    {
        case 1: fill = FillSpanMasked<1>; break;
        case 2: fill = FillSpanMasked<2>; break;
        case 3: fill = FillSpanMasked<3>; break;
        case 4: fill = FillSpanMasked<4>; break;
        default: return;
    }
    for (int y = 0; y < image.GetHeight(); ++y)
        fill(image.GetRowPtr(y), image.GetWidth(), value, ~write);
}

void FlipImageRows(ImageReference& image)
{
    if (image.GetWidth() <= 0 || image.GetHeight() <= 0 || image.GetImageData() == nullptr)
        return;
    TextureFormat format = image.GetFormat();
    // Float and half formats are told by their format, not by the descriptor's kind: a 32-bit
    // float format has kind 0 like the integer formats, and would otherwise be left unflipped.
    size_t rowBytes = size_t(image.GetWidth()) * GetBytesFromTextureFormat(format);
    void (*swap)(uint8_t*, uint8_t*, size_t) = nullptr;
    size_t units = 0;
    if (IsHalfTextureFormat(format))
    {
        swap = SwapRows<uint16_t>;
        // Counts 2-byte pieces, not pixels: 10 pixels of 8 bytes make 80 bytes, or 40 units.
        units = rowBytes / 2;
    }
    else if (IsFloatTextureFormat(format))
    {
        swap = SwapRows<uint32_t>;
        units = rowBytes / 4;
    }
    else
    {
        units = size_t(image.GetWidth());
        switch (GetBytesFromTextureFormat(format))
        {
            case 1: swap = SwapRows<uint8_t>; break;
            case 2: swap = SwapRows<uint16_t>; break;
            case 3: swap = SwapRows<Bytes3>; break;
            case 4: swap = SwapRows<uint32_t>; break;
            default: return;
        }
    }
    // Stops at the middle: with 5 rows it swaps 0 with 4 and 1 with 3, and row 2 stays in place.
    for (int top = 0, bottom = image.GetHeight() - 1; top < bottom; ++top, --bottom)
        swap(image.GetRowPtr(top), image.GetRowPtr(bottom), units);
}
