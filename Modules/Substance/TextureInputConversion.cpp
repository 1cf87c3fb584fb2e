// What the engine asked for made of the pixels read from an image input's texture: one grey
// channel, and 16-bit components in the slot's widened buffer. Hot: every image input of every
// computation passes through here.
#include <immintrin.h>
#include "Modules/Substance/Assets/ProceduralMaterialData.h"
#include "Runtime/Core/Utilities/ProcessorFeatures.h"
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

// Three-byte pixels defeat the compiler's vectoriser: byte shuffles gather each pixel's red and
// green into one 16-bit lane, which a multiply-add by ones sums, and its blue into another, each
// from two loads whose bytes the shuffle masks split between them. sum / 3 is the high half of
// sum * 21846 for every sum up to 765 (the error stays below 1/3), so sum * 85 + sum / 3 takes two
// multiplies; the 85 is hidden from the compiler, which would otherwise turn that multiply into
// shifts and adds that compete with the shuffles for the same execution ports.
const int8_t z = -128; // a shuffle index that writes zero

#define GREY_SHUFFLE __attribute__((target("ssse3")))

// Eight pixels at a time: pixels 0-4 and the red of 5 from bytes 0-15, the rest from bytes 8-23.
GREY_SHUFFLE int GreyRowRgb24Shuffled(const uint8_t* from, uint16_t* to, int width)
{
    const __m128i redGreenFirst = _mm_setr_epi8(0, 1, 3, 4, 6, 7, 9, 10, 12, 13, z, z, z, z, z, z);
    const __m128i redGreenSecond = _mm_setr_epi8(z, z, z, z, z, z, z, z, z, z, 7, 8, 10, 11, 13, 14);
    const __m128i blueFirst = _mm_setr_epi8(2, z, 5, z, 8, z, 11, z, 14, z, z, z, z, z, z, z);
    const __m128i blueSecond = _mm_setr_epi8(z, z, z, z, z, z, z, z, z, z, 9, z, 12, z, 15, z);
    const __m128i ones = _mm_set1_epi8(1);
    const __m128i third = _mm_set1_epi16(21846);
    __m128i eightyFive = _mm_set1_epi16(85);
    __asm__("" : "+x"(eightyFive));
    int x = 0;
    for (; x + 8 <= width; x += 8)
    {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x * 3));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x * 3 + 8));
        const __m128i redGreen = _mm_or_si128(_mm_shuffle_epi8(first, redGreenFirst), _mm_shuffle_epi8(second, redGreenSecond));
        const __m128i blue = _mm_or_si128(_mm_shuffle_epi8(first, blueFirst), _mm_shuffle_epi8(second, blueSecond));
        const __m128i sum = _mm_add_epi16(_mm_maddubs_epi16(redGreen, ones), blue);
        const __m128i grey = _mm_add_epi16(_mm_mullo_epi16(sum, eightyFive), _mm_mulhi_epu16(sum, third));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), grey);
    }
    return x;
}

// Sixteen pixels at a time from two plain 256-bit loads of bytes 0-31 and 16-47: the low
// 128-bit half takes pixels 0-7 (bytes 0-15 and 16-31), the high half pixels 8-15 (bytes
// 24-31 of the first load and 32-47 of the second), each half with its own masks, so no
// instruction moves bytes between the halves.
#define GREY_WIDE __attribute__((target("avx2")))

struct GreyWideConstants
{
    __m256i redGreenFirst, redGreenSecond, blueFirst, blueSecond, ones, third, eightyFive;
};

GREY_WIDE inline __attribute__((always_inline)) void GreySixteen(const GreyWideConstants& k, const uint8_t* pixels, uint16_t* to)
{
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels));
    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + 16));
    const __m256i redGreen = _mm256_or_si256(_mm256_shuffle_epi8(first, k.redGreenFirst), _mm256_shuffle_epi8(second, k.redGreenSecond));
    const __m256i blue = _mm256_or_si256(_mm256_shuffle_epi8(first, k.blueFirst), _mm256_shuffle_epi8(second, k.blueSecond));
    const __m256i sum = _mm256_add_epi16(_mm256_maddubs_epi16(redGreen, k.ones), blue);
    const __m256i grey = _mm256_add_epi16(_mm256_mullo_epi16(sum, k.eightyFive), _mm256_mulhi_epu16(sum, k.third));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), grey);
}

GREY_WIDE int GreyRowRgb24Wide(const uint8_t* from, uint16_t* to, int width)
{
    GreyWideConstants k{_mm256_setr_epi8(0, 1, 3, 4, 6, 7, 9, 10, 12, 13, 15, z, z, z, z, z, //
                            8, 9, 11, 12, 14, 15, z, z, z, z, z, z, z, z, z, z),
        _mm256_setr_epi8(z, z, z, z, z, z, z, z, z, z, z, 0, 2, 3, 5, 6, //
            z, z, z, z, z, z, 1, 2, 4, 5, 7, 8, 10, 11, 13, 14),
        _mm256_setr_epi8(2, z, 5, z, 8, z, 11, z, 14, z, z, z, z, z, z, z, //
            10, z, 13, z, z, z, z, z, z, z, z, z, z, z, z, z),
        _mm256_setr_epi8(z, z, z, z, z, z, z, z, z, z, 1, z, 4, z, 7, z, //
            z, z, z, z, 0, z, 3, z, 6, z, 9, z, 12, z, 15, z),
        _mm256_set1_epi8(1), _mm256_set1_epi16(21846), _mm256_set1_epi16(85)};
    __asm__("" : "+x"(k.eightyFive));
    int x = 0;
    // Two blocks per turn halve the loop's own instructions, which share the issue width.
    for (; x + 32 <= width; x += 32)
    {
        GreySixteen(k, from + x * 3, to + x);
        GreySixteen(k, from + x * 3 + 48, to + x + 16);
    }
    if (x + 16 <= width)
    {
        GreySixteen(k, from + x * 3, to + x);
        x += 16;
    }
    return x;
}

void GreyRowRgb24(const uint8_t* __restrict from, uint16_t* __restrict to, int width)
{
    const ProcessorFeatureFlags& features = GetProcessorFeatureFlags();
    int done = features.avx2 ? GreyRowRgb24Wide(from, to, width) : 0;
    if (features.ssse3)
        done += GreyRowRgb24Shuffled(from + done * 3, to + done, width - done);
    GreyRow<3>(from + done * 3, to + done, width - done);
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
    uint16_t* __restrict wide = static_cast<uint16_t*>(widenedBuffer);
    const int wideChannels = int(bytesPerPixel / 2);
    // Rows without padding make one long row: the vector loops then never stop at a row's end.
    if (grey && channels == 3 && image->GetRowBytes() == width * 3)
    {
        GreyRowRgb24(image->GetImageData(), wide, width * height);
        return;
    }
    // Row by row, each loop one shape the compiler vectorises.
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* __restrict from = image->GetRowPtr(y);
        if (grey)
        {
            if (channels == 3)
                GreyRowRgb24(from, wide, width);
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

