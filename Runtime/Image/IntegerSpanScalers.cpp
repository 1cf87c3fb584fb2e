// The integer scalers: nearest pixel per pixel size, and bilinear per channel layout.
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

template<int kChannels>
void ScaleSpanBilinearBytes(const BlitSpan& span)
{
    const uint8_t* upper = static_cast<const uint8_t*>(span.source);
    const uint8_t* lower = static_cast<const uint8_t*>(span.source2);
    uint8_t* dst = static_cast<uint8_t*>(span.destination);
    uint32_t v = (span.yFraction >> 8) & 0xFF;
    uint64_t x = span.x;
    for (uint64_t i = 0; i < span.count; ++i, x += span.xStep, dst += kChannels)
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
