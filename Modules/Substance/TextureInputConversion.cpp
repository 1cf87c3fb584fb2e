// What the engine asked for made of the pixels read from an image input's texture: one grey
// channel, and 16-bit components in the slot's widened buffer. Hot: every image input of every
// computation passes through here.
#include "Modules/Substance/Assets/ProceduralMaterialData.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// sum * 256 / 3 = sum * 85 + sum / 3, and for sums up to 765 the division is a multiply and a
// shift; a fixed pixel stride lets the loop vectorise.
template<int kChannels> void GreyRow(const uint8_t* __restrict from, uint16_t* __restrict to, int width)
{
    for (int x = 0; x < width; ++x)
    {
        const uint32_t sum = uint32_t(from[x * kChannels]) + from[x * kChannels + 1] + from[x * kChannels + 2];
        to[x] = uint16_t(sum * 85u + ((sum * 43691u) >> 17));
    }
}
} // namespace

void TextureInputSlot::ConvertImage(bool grey, bool sixteenBits, uint32_t bytesPerPixel)
{
    if (image == nullptr || image->GetImageData() == nullptr)
        return;
    const int width = image->GetWidth(), height = image->GetHeight();
    const int channels = image->GetFormat() == TextureFormat::RGBA32 ? 4 : 3;
    if (grey && !sixteenBits)
    {
        Image* single = TOVAN_NEW(Image, kMemSubstance)(width, height, TextureFormat::Alpha8);
        if (single->GetImageData() != nullptr)
            for (int y = 0; y < height; ++y)
            {
                const uint8_t* from = image->GetRowPtr(y);
                uint8_t* to = single->GetRowPtr(y);
                for (int x = 0; x < width; ++x, from += channels)
                    to[x] = uint8_t((uint32_t(from[0]) + from[1] + from[2]) / 3);
            }
        TOVAN_DELETE(image, kMemSubstance);
        image = single;
        descriptor.buffer = single->GetImageData();
        return;
    }
    if (!sixteenBits || widenedBuffer == nullptr)
        return;
    // Row by row, each loop one shape the compiler vectorises.
    uint16_t* __restrict wide = static_cast<uint16_t*>(widenedBuffer);
    const int wideChannels = int(bytesPerPixel / 2);
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* __restrict from = image->GetRowPtr(y);
        if (grey)
        {
            if (channels == 3)
                GreyRow<3>(from, wide, width);
            else
                GreyRow<4>(from, wide, width);
            wide += width;
        }
        else if (wideChannels == channels)
        {
            const int count = width * channels;
            for (int i = 0; i < count; ++i)
                wide[i] = uint16_t(from[i] * 257u);
            wide += count;
        }
        else
            for (int x = 0; x < width; ++x, from += channels)
                for (int c = 0; c < wideChannels; ++c)
                    *wide++ = uint16_t(from[c] * 257u);
    }
}

