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

// Three-byte pixels defeat the compiler's vectoriser: eight at a time, byte shuffles gather each
// pixel's red and green into one 16-bit lane, which a multiply-add by ones sums, and its blue
// into another, from two overlapping loads (pixels 0-4 from the first 15 bytes, 5-7 from the
// last 9 of 24); the high half of sum * 43691 shifted once more is sum / 3, as in the loop above
// (765 * 85 + 255 still fits a lane).
const int8_t kZeroByte = -128; // a shuffle index that writes zero

struct GreyShuffles
{
    __m128i redGreenFirst, redGreenSecond, blueFirst, blueSecond;
};

GreyShuffles MakeGreyShuffles()
{
    const int8_t z = kZeroByte;
    return GreyShuffles{_mm_setr_epi8(0, 1, 3, 4, 6, 7, 9, 10, 12, 13, z, z, z, z, z, z),
        _mm_setr_epi8(z, z, z, z, z, z, z, z, z, z, 7, 8, 10, 11, 13, 14),
        _mm_setr_epi8(2, z, 5, z, 8, z, 11, z, 14, z, z, z, z, z, z, z),
        _mm_setr_epi8(z, z, z, z, z, z, z, z, z, z, 9, z, 12, z, 15, z)};
}

#define GREY_SHUFFLE __attribute__((target("ssse3")))

GREY_SHUFFLE int GreyRowRgb24Shuffled(const uint8_t* from, uint16_t* to, int width)
{
    const GreyShuffles masks = MakeGreyShuffles();
    const __m128i ones = _mm_set1_epi8(1);
    const __m128i third = _mm_set1_epi16(int16_t(43691));
    const __m128i eightyFive = _mm_set1_epi16(85);
    int x = 0;
    for (; x + 8 <= width; x += 8)
    {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x * 3));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x * 3 + 8));
        const __m128i redGreen = _mm_or_si128(_mm_shuffle_epi8(first, masks.redGreenFirst), _mm_shuffle_epi8(second, masks.redGreenSecond));
        const __m128i blue = _mm_or_si128(_mm_shuffle_epi8(first, masks.blueFirst), _mm_shuffle_epi8(second, masks.blueSecond));
        const __m128i sum = _mm_add_epi16(_mm_maddubs_epi16(redGreen, ones), blue);
        const __m128i grey = _mm_add_epi16(_mm_mullo_epi16(sum, eightyFive), _mm_srli_epi16(_mm_mulhi_epu16(sum, third), 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), grey);
    }
    return x;
}

// The same steps sixteen pixels at a time: each 128-bit half of the 256-bit vectors takes its own
// eight.
#define GREY_WIDE __attribute__((target("avx2")))

GREY_WIDE int GreyRowRgb24Wide(const uint8_t* from, uint16_t* to, int width)
{
    const GreyShuffles masks = MakeGreyShuffles();
    const __m256i redGreenFirst = _mm256_broadcastsi128_si256(masks.redGreenFirst);
    const __m256i redGreenSecond = _mm256_broadcastsi128_si256(masks.redGreenSecond);
    const __m256i blueFirst = _mm256_broadcastsi128_si256(masks.blueFirst);
    const __m256i blueSecond = _mm256_broadcastsi128_si256(masks.blueSecond);
    const __m256i ones = _mm256_set1_epi8(1);
    const __m256i third = _mm256_set1_epi16(int16_t(43691));
    const __m256i eightyFive = _mm256_set1_epi16(85);
    int x = 0;
    for (; x + 16 <= width; x += 16)
    {
        const uint8_t* pixels = from + x * 3;
        const __m256i first = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(pixels + 24), reinterpret_cast<const __m128i*>(pixels));
        const __m256i second = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(pixels + 32), reinterpret_cast<const __m128i*>(pixels + 8));
        const __m256i redGreen = _mm256_or_si256(_mm256_shuffle_epi8(first, redGreenFirst), _mm256_shuffle_epi8(second, redGreenSecond));
        const __m256i blue = _mm256_or_si256(_mm256_shuffle_epi8(first, blueFirst), _mm256_shuffle_epi8(second, blueSecond));
        const __m256i sum = _mm256_add_epi16(_mm256_maddubs_epi16(redGreen, ones), blue);
        const __m256i grey = _mm256_add_epi16(_mm256_mullo_epi16(sum, eightyFive), _mm256_srli_epi16(_mm256_mulhi_epu16(sum, third), 1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + x), grey);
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
    // Row by row, each loop one shape the compiler vectorises.
    uint16_t* __restrict wide = static_cast<uint16_t*>(widenedBuffer);
    const int wideChannels = int(bytesPerPixel / 2);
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

