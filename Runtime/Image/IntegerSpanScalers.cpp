// The integer scalers: nearest pixel per pixel size, and bilinear per channel layout.
#include <emmintrin.h>
#include <cstring>
#include "Runtime/Image/Internal/PixelWords.h"
#include "Runtime/Image/Internal/SpanRoutines.h"

namespace
{

template<int kBytes>
void ScaleSpanPoint(const BlitSpan& span)
{
    const uint8_t* src = static_cast<const uint8_t*>(span.source);
    uint8_t* dst = static_cast<uint8_t*>(span.destination);
    uint64_t x = span.x;
    for (uint64_t i = 0; i < span.count; ++i, x += span.xStep, dst += kBytes)
        std::memcpy(dst, src + (x >> 16) * kBytes, kBytes);
}

// Filters each channel in its stored precision with weights truncated to kWeightBits:
// u = (a (S - w) + b w) / S per row, then (u (S - v) + l v) / S, S = 2^kWeightBits.
template<int kWeightBits>
inline uint32_t Blend(uint32_t a, uint32_t b, uint32_t a2, uint32_t b2, uint32_t w, uint32_t v)
{
    const uint32_t s = 1u << kWeightBits;
    uint32_t top = (a * (s - w) + b * w) >> kWeightBits;
    uint32_t bottom = (a2 * (s - w) + b2 * w) >> kWeightBits;
    return (top * (s - v) + bottom * v) >> kWeightBits;
}

// Four 8-bit channels halved across (every mip level of a 32-bit texture): the step is exactly
// two pixels and the weight the same in every column, so two output pixels are filtered at once
// with the scalar path's arithmetic in 16-bit lanes (no sum exceeds 255 * 256). Returns the pixels done.
uint64_t HalveSpanBytes4(const uint8_t* upper, const uint8_t* lower, uint8_t* dst, uint64_t count, uint32_t w, uint32_t v)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i wl = _mm_set1_epi16(int16_t(256 - w)), wr = _mm_set1_epi16(int16_t(w));
    const __m128i vt = _mm_set1_epi16(int16_t(256 - v)), vb = _mm_set1_epi16(int16_t(v));
    auto row = [&](const uint8_t* source) {
        // Pixels a0 b0 a1 b1: the left and right neighbours of two output pixels.
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
        const __m128i first = _mm_unpacklo_epi8(pixels, zero), second = _mm_unpackhi_epi8(pixels, zero);
        const __m128i left = _mm_unpacklo_epi64(first, second), right = _mm_unpackhi_epi64(first, second);
        return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(left, wl), _mm_mullo_epi16(right, wr)), 8);
    };
    uint64_t done = 0;
    for (; done + 2 <= count; done += 2, upper += 16, lower += 16, dst += 8)
    {
        const __m128i top = row(upper), bottom = row(lower);
        const __m128i blended = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(top, vt), _mm_mullo_epi16(bottom, vb)), 8);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(blended, zero));
    }
    return done;
}

template<int kChannels>
void ScaleSpanBilinearBytes(const BlitSpan& span)
{
    const uint8_t* upper = static_cast<const uint8_t*>(span.source);
    const uint8_t* lower = static_cast<const uint8_t*>(span.source2);
    uint8_t* dst = static_cast<uint8_t*>(span.destination);
    uint32_t v = (span.yFraction >> 8) & 0xFF;
    uint64_t x = span.x;
    uint64_t i = 0;
    // A zero weight reads no right neighbour: that case stays on the per-pixel path below.
    if constexpr (kChannels == 4)
        if (span.xStep == (2u << 16) && ((x >> 8) & 0xFF) != 0)
        {
            const uint64_t column = (x >> 16) * kChannels;
            i = HalveSpanBytes4(upper + column, lower + column, dst, span.count, uint32_t(x >> 8) & 0xFF, v);
            x += i * span.xStep;
            dst += i * kChannels;
        }
    for (; i < span.count; ++i, x += span.xStep, dst += kChannels)
    {
        uint32_t w = uint32_t(x >> 8) & 0xFF;
        uint64_t column = (x >> 16) * kChannels;
        // A zero weight leaves the right neighbour unread, so the last column never reads past
        // the end of its row.
        uint64_t next = w != 0 ? column + kChannels : column;
        for (int c = 0; c < kChannels; ++c)
            dst[c] = uint8_t(Blend<8>(upper[column + c], upper[next + c], lower[column + c], lower[next + c], w, v));
    }
}

// 16-bit words of packed channels, each given by its shift and bit count.
template<int kWeightBits, int... kFields>
void ScaleSpanBilinearPacked16(const BlitSpan& span)
{
    static constexpr int kField[] = {kFields...};
    const uint8_t* upper = static_cast<const uint8_t*>(span.source);
    const uint8_t* lower = static_cast<const uint8_t*>(span.source2);
    uint8_t* dst = static_cast<uint8_t*>(span.destination);
    uint32_t v = (span.yFraction >> (16 - kWeightBits)) & ((1u << kWeightBits) - 1);
    uint64_t x = span.x;
    for (uint64_t i = 0; i < span.count; ++i, x += span.xStep, dst += 2)
    {
        uint32_t w = uint32_t(x >> (16 - kWeightBits)) & ((1u << kWeightBits) - 1);
        uint64_t column = (x >> 16) * 2;
        uint64_t next = w != 0 ? column + 2 : column;
        uint32_t a = Load16(upper + column), b = Load16(upper + next);
        uint32_t a2 = Load16(lower + column), b2 = Load16(lower + next);
        uint32_t result = 0;
        for (size_t f = 0; f < sizeof(kField) / sizeof(int); f += 2)
        {
            uint32_t shift = uint32_t(kField[f]), mask = (1u << kField[f + 1]) - 1;
            uint32_t value = Blend<kWeightBits>((a >> shift) & mask, (b >> shift) & mask, (a2 >> shift) & mask, (b2 >> shift) & mask, w, v);
            result |= value << shift;
        }
        Store16(dst, result);
    }
}

}

namespace SpanRoutines
{
SpanFunction IntegerBilinearScaler(TextureFormat format)
{
    switch (format)
    {
        case TextureFormat::Alpha8:
        case TextureFormat::Luminance8: return ScaleSpanBilinearBytes<1>;
        case TextureFormat::RGB24:
        case TextureFormat::BGR24: return ScaleSpanBilinearBytes<3>;
        case TextureFormat::ARGB32:
        case TextureFormat::ABGR32:
        case TextureFormat::BGRA32:
        case TextureFormat::RGBA32: return ScaleSpanBilinearBytes<4>;
        case TextureFormat::RGB16: return ScaleSpanBilinearPacked16<5, 11, 5, 5, 6, 0, 5>;
        case TextureFormat::ARGB16:
        case TextureFormat::RGBA16: return ScaleSpanBilinearPacked16<4, 0, 4, 4, 4, 8, 4, 12, 4>;
        default: return nullptr;
    }
}

SpanFunction PointScaler(int bytesPerPixel)
{
    switch (bytesPerPixel)
    {
        case 1: return ScaleSpanPoint<1>;
        case 2: return ScaleSpanPoint<2>;
        case 3: return ScaleSpanPoint<3>;
        case 4: return ScaleSpanPoint<4>;
        default: return nullptr;
    }
}
}
