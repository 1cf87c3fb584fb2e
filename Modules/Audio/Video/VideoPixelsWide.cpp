#include "Modules/Audio/Video/VideoPixelsWide.h"
#include <cstddef>
#include <immintrin.h>
#include "Runtime/Core/Utilities/ProcessorFeatures.h"

namespace
{
// The chroma terms of eight samples, one 16-bit lane each.
struct ChromaLanes
{
    __m128i red, green, blue;
};

inline __m128i WidenEight(const uint8_t* bytes)
{
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes)), _mm_setzero_si128());
}

// (409 cr - 52224) >> 8 is cr - 204 + (153 cr >> 8); (208 cr - 26496) >> 8 is
// ((208 cr + 128) >> 8) - 104; (100 cb - 12672) >> 8 is ((100 cb + 128) >> 8) - 50;
// (516 cb - 65920) >> 8 is 2 cb - 258 + ((4 cb + 128) >> 8). The shifted products stay below
// 65536, so unsigned 16-bit lanes hold them exactly.
inline ChromaLanes ChromaOf(__m128i cb, __m128i cr)
{
    const __m128i rounding = _mm_set1_epi16(128);
    ChromaLanes lanes;
    lanes.red = _mm_add_epi16(_mm_sub_epi16(cr, _mm_set1_epi16(204)), _mm_srli_epi16(_mm_mullo_epi16(cr, _mm_set1_epi16(153)), 8));
    const __m128i greenFromCr = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(cr, _mm_set1_epi16(208)), rounding), 8);
    const __m128i greenFromCb = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(cb, _mm_set1_epi16(100)), rounding), 8);
    lanes.green = _mm_sub_epi16(_mm_add_epi16(greenFromCr, greenFromCb), _mm_set1_epi16(154));
    const __m128i blueFraction = _mm_srli_epi16(_mm_add_epi16(_mm_slli_epi16(cb, 2), rounding), 8);
    lanes.blue = _mm_add_epi16(_mm_sub_epi16(_mm_add_epi16(cb, cb), _mm_set1_epi16(258)), blueFraction);
    return lanes;
}

// (298 y - 4640) >> 8 is y + ((42 y - 4640) >> 8), whose signed product fits a 16-bit lane.
inline __m128i LumaOf(__m128i luma)
{
    const __m128i scaled = _mm_sub_epi16(_mm_mullo_epi16(luma, _mm_set1_epi16(42)), _mm_set1_epi16(4640));
    return _mm_add_epi16(luma, _mm_srai_epi16(scaled, 8));
}

// Each chroma lane serves two neighbouring pixels.
struct PixelPairLanes
{
    __m128i low, high; // pixels 0-7 and 8-15
};

inline PixelPairLanes Doubled(__m128i lanes)
{
    return PixelPairLanes{_mm_unpacklo_epi16(lanes, lanes), _mm_unpackhi_epi16(lanes, lanes)};
}

struct DoubledChroma
{
    PixelPairLanes red, green, blue;
};

// Writes sixteen pixels of packed red, green and blue: over what the alpha bytes held, or with
// opaque alpha.
enum class AlphaWrite
{
    kKeep,
    kOpaque,
};

void StoreSixteen(__m128i red, __m128i green, __m128i blue, uint8_t* pixels, VideoPixelLayout layout, AlphaWrite alpha)
{
    const __m128i zero = _mm_setzero_si128();
    // Two byte pairs per pixel, the alpha byte zero until it is merged.
    __m128i firstLow, firstHigh, secondLow, secondHigh;
    __m128i alphaMask;
    if (layout == VideoPixelLayout::kAlphaFirst)
    {
        firstLow = _mm_unpacklo_epi8(zero, red);
        firstHigh = _mm_unpackhi_epi8(zero, red);
        secondLow = _mm_unpacklo_epi8(green, blue);
        secondHigh = _mm_unpackhi_epi8(green, blue);
        alphaMask = _mm_set1_epi32(0x000000FF);
    }
    else
    {
        firstLow = _mm_unpacklo_epi8(red, green);
        firstHigh = _mm_unpackhi_epi8(red, green);
        secondLow = _mm_unpacklo_epi8(blue, zero);
        secondHigh = _mm_unpackhi_epi8(blue, zero);
        alphaMask = _mm_set1_epi32(int32_t(0xFF000000u));
    }
    const __m128i quads[4] = {_mm_unpacklo_epi16(firstLow, secondLow), _mm_unpackhi_epi16(firstLow, secondLow),
        _mm_unpacklo_epi16(firstHigh, secondHigh), _mm_unpackhi_epi16(firstHigh, secondHigh)};
    for (int quad = 0; quad < 4; ++quad)
    {
        __m128i* target = reinterpret_cast<__m128i*>(pixels + quad * 16);
        const __m128i kept = alpha == AlphaWrite::kKeep ? _mm_and_si128(_mm_loadu_si128(target), alphaMask) : alphaMask;
        _mm_storeu_si128(target, _mm_or_si128(kept, quads[quad]));
    }
}

void ConvertSixteen(const uint8_t* luma, const DoubledChroma& chroma, uint8_t* pixels, VideoPixelLayout layout)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma));
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = LumaOf(_mm_unpacklo_epi8(bytes, zero));
    const __m128i high = LumaOf(_mm_unpackhi_epi8(bytes, zero));
    // Packing with unsigned saturation is the tables' clamp to 0-255.
    const __m128i red = _mm_packus_epi16(_mm_add_epi16(low, chroma.red.low), _mm_add_epi16(high, chroma.red.high));
    const __m128i green = _mm_packus_epi16(_mm_sub_epi16(low, chroma.green.low), _mm_sub_epi16(high, chroma.green.high));
    const __m128i blue = _mm_packus_epi16(_mm_add_epi16(low, chroma.blue.low), _mm_add_epi16(high, chroma.blue.high));
    StoreSixteen(red, green, blue, pixels, layout, AlphaWrite::kKeep);
}

// The cb (even) or cr (odd) bytes of eight YUYV pairs, one 16-bit lane each.
inline __m128i YuyvChroma(__m128i first, __m128i second, int32_t odd)
{
    // Each 32-bit word holds a pair's luma, cb, luma, cr; the wanted byte is moved to its low
    // half (values below 256 pack unchanged).
    const int32_t shift = odd != 0 ? 24 : 8;
    const __m128i mask = _mm_set1_epi32(0xFF);
    return _mm_packs_epi32(_mm_and_si128(_mm_srl_epi32(first, _mm_cvtsi32_si128(shift)), mask), _mm_and_si128(_mm_srl_epi32(second, _mm_cvtsi32_si128(shift)), mask));
}

// The same steps on 256-bit vectors: each 128-bit half converts its own sixteen pixels (the
// left half pixels 0-15, the right half 16-31), and every lane-wise step gives what the one
// above gives.
#define YCC_WIDE __attribute__((target("avx2")))
#define YCC_WIDE_INLINE __attribute__((target("avx2"), always_inline)) inline

struct ChromaLanes256
{
    __m256i red, green, blue;
};

// The shifted products above in one instruction each: (153 cr) >> 8 is the high half of
// cr x 39168 (153 x 256); (208 cr + 128) >> 8, (100 cb + 128) >> 8 and (4 cb + 128) >> 8 are the
// rounded high halves ((a b + 16384) >> 15) of cr x 26624, cb x 12800 and cb x 512, each factor
// 128 times the step. lumaBias is taken off red and blue and added to green (which the luma term
// loses), for a luma term that carries it.
YCC_WIDE_INLINE ChromaLanes256 ChromaOf256(__m256i cb, __m256i cr, int16_t lumaBias)
{
    ChromaLanes256 lanes;
    lanes.red = _mm256_add_epi16(_mm256_sub_epi16(cr, _mm256_set1_epi16(int16_t(204 + lumaBias))), _mm256_mulhi_epu16(cr, _mm256_set1_epi16(int16_t(39168))));
    const __m256i greenFromCr = _mm256_mulhrs_epi16(cr, _mm256_set1_epi16(26624));
    const __m256i greenFromCb = _mm256_mulhrs_epi16(cb, _mm256_set1_epi16(12800));
    lanes.green = _mm256_add_epi16(_mm256_add_epi16(greenFromCr, greenFromCb), _mm256_set1_epi16(int16_t(lumaBias - 154)));
    const __m256i blueFraction = _mm256_mulhrs_epi16(cb, _mm256_set1_epi16(512));
    lanes.blue = _mm256_add_epi16(_mm256_sub_epi16(_mm256_add_epi16(cb, cb), _mm256_set1_epi16(int16_t(258 + lumaBias))), blueFraction);
    return lanes;
}

YCC_WIDE_INLINE __m256i LumaOf256(__m256i luma)
{
    const __m256i scaled = _mm256_sub_epi16(_mm256_mullo_epi16(luma, _mm256_set1_epi16(42)), _mm256_set1_epi16(4640));
    return _mm256_add_epi16(luma, _mm256_srai_epi16(scaled, 8));
}

// Packed red, green and blue of the pixels whose luma terms are low and high (per half: the
// half's pixels 0-7 and 8-15), each pair of neighbouring pixels sharing one chroma lane.
struct Colour256
{
    __m256i red, green, blue;
};

YCC_WIDE_INLINE Colour256 ColourOf256(__m256i low, __m256i high, const ChromaLanes256& chroma)
{
    const __m256i redLow = _mm256_unpacklo_epi16(chroma.red, chroma.red), redHigh = _mm256_unpackhi_epi16(chroma.red, chroma.red);
    const __m256i greenLow = _mm256_unpacklo_epi16(chroma.green, chroma.green), greenHigh = _mm256_unpackhi_epi16(chroma.green, chroma.green);
    const __m256i blueLow = _mm256_unpacklo_epi16(chroma.blue, chroma.blue), blueHigh = _mm256_unpackhi_epi16(chroma.blue, chroma.blue);
    return Colour256{_mm256_packus_epi16(_mm256_add_epi16(low, redLow), _mm256_add_epi16(high, redHigh)),
        _mm256_packus_epi16(_mm256_sub_epi16(low, greenLow), _mm256_sub_epi16(high, greenHigh)),
        _mm256_packus_epi16(_mm256_add_epi16(low, blueLow), _mm256_add_epi16(high, blueHigh))};
}

// The four-byte pixels of a colour in four registers of four pixels per half, and the mask of
// their alpha bytes.
struct PixelQuads256
{
    __m256i quads[4];
    __m256i alphaMask;
};

YCC_WIDE_INLINE PixelQuads256 QuadsOf256(const Colour256& colour, VideoPixelLayout layout)
{
    const __m256i zero = _mm256_setzero_si256();
    __m256i firstLow, firstHigh, secondLow, secondHigh;
    PixelQuads256 result;
    if (layout == VideoPixelLayout::kAlphaFirst)
    {
        firstLow = _mm256_unpacklo_epi8(zero, colour.red);
        firstHigh = _mm256_unpackhi_epi8(zero, colour.red);
        secondLow = _mm256_unpacklo_epi8(colour.green, colour.blue);
        secondHigh = _mm256_unpackhi_epi8(colour.green, colour.blue);
        result.alphaMask = _mm256_set1_epi32(0x000000FF);
    }
    else
    {
        firstLow = _mm256_unpacklo_epi8(colour.red, colour.green);
        firstHigh = _mm256_unpackhi_epi8(colour.red, colour.green);
        secondLow = _mm256_unpacklo_epi8(colour.blue, zero);
        secondHigh = _mm256_unpackhi_epi8(colour.blue, zero);
        result.alphaMask = _mm256_set1_epi32(int32_t(0xFF000000u));
    }
    result.quads[0] = _mm256_unpacklo_epi16(firstLow, secondLow);
    result.quads[1] = _mm256_unpackhi_epi16(firstLow, secondLow);
    result.quads[2] = _mm256_unpacklo_epi16(firstHigh, secondHigh);
    result.quads[3] = _mm256_unpackhi_epi16(firstHigh, secondHigh);
    return result;
}

// Eight pixels with opaque alpha (the alpha mask's bytes).
YCC_WIDE_INLINE void StoreOpaque256(uint8_t* pixels, __m256i colour, __m256i alphaMask)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels), _mm256_or_si256(alphaMask, colour));
}

// (298 y - 4640) >> 8 for every byte y is the high half of (y << 8 | 193) x 298, less 19: the
// product is floor((298 y + 224.66) / 256), which no integer between 298 y + 224 and
// 298 y + 224.66 can move, so it is floor((298 y - 32) / 256) + 1 where the table's term is
// floor((298 y - 32) / 256) - 18. The 19 is taken off the chroma terms, once per two rows.
const int16_t kScaledLumaBias = 19;

// The chroma terms of a row pair with the luma bias taken off, each lane doubled for the two
// neighbouring pixels it serves (per half: its pixels 0-7 and 8-15).
struct DoubledChroma256
{
    __m256i redLow, redHigh, greenLow, greenHigh, blueLow, blueHigh;
};

YCC_WIDE_INLINE DoubledChroma256 DoubledChromaForScaledLuma256(__m256i cb, __m256i cr)
{
    const ChromaLanes256 lanes = ChromaOf256(cb, cr, kScaledLumaBias);
    return DoubledChroma256{_mm256_unpacklo_epi16(lanes.red, lanes.red), _mm256_unpackhi_epi16(lanes.red, lanes.red),
        _mm256_unpacklo_epi16(lanes.green, lanes.green), _mm256_unpackhi_epi16(lanes.green, lanes.green),
        _mm256_unpacklo_epi16(lanes.blue, lanes.blue), _mm256_unpackhi_epi16(lanes.blue, lanes.blue)};
}

// One store of eight pixels whose alpha bytes keep what they held: a blend of the colour with
// the pixels already there.
YCC_WIDE_INLINE void StoreKeepingAlpha256(uint8_t* pixels, __m256i colour, __m256i alphaMask)
{
    __m256i* target = reinterpret_cast<__m256i*>(pixels);
    _mm256_storeu_si256(target, _mm256_blendv_epi8(colour, _mm256_loadu_si256(target), alphaMask));
}

// Thirty-two pixels of one row from its luma and the chroma of its sixteen samples: the left
// half converts pixels 0-15, the right half 16-31.
YCC_WIDE_INLINE void ConvertThirtyTwo(const uint8_t* luma, const DoubledChroma256& chroma, uint8_t* pixels, VideoPixelLayout layout)
{
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma));
    // Each luma byte lands in the high byte of its lane, 193 below it.
    const __m256i below = _mm256_set1_epi8(char(193));
    const __m256i scale = _mm256_set1_epi16(298);
    const __m256i low = _mm256_mulhi_epu16(_mm256_unpacklo_epi8(below, bytes), scale);
    const __m256i high = _mm256_mulhi_epu16(_mm256_unpackhi_epi8(below, bytes), scale);
    // Packing with unsigned saturation is the tables' clamp to 0-255.
    const Colour256 colour{_mm256_packus_epi16(_mm256_add_epi16(low, chroma.redLow), _mm256_add_epi16(high, chroma.redHigh)),
        _mm256_packus_epi16(_mm256_sub_epi16(low, chroma.greenLow), _mm256_sub_epi16(high, chroma.greenHigh)),
        _mm256_packus_epi16(_mm256_add_epi16(low, chroma.blueLow), _mm256_add_epi16(high, chroma.blueHigh))};
    const PixelQuads256 q = QuadsOf256(colour, layout);
    // quads[k] holds pixels 4k to 4k + 3 of each half.
    StoreKeepingAlpha256(pixels, _mm256_permute2x128_si256(q.quads[0], q.quads[1], 0x20), q.alphaMask);
    StoreKeepingAlpha256(pixels + 32, _mm256_permute2x128_si256(q.quads[2], q.quads[3], 0x20), q.alphaMask);
    StoreKeepingAlpha256(pixels + 64, _mm256_permute2x128_si256(q.quads[0], q.quads[1], 0x31), q.alphaMask);
    StoreKeepingAlpha256(pixels + 96, _mm256_permute2x128_si256(q.quads[2], q.quads[3], 0x31), q.alphaMask);
}

YCC_WIDE int32_t ConvertRowPair256(const uint8_t* lumaTop, const uint8_t* lumaBottom, const uint8_t* cb, const uint8_t* cr,
    uint8_t* pixelsTop, uint8_t* pixelsBottom, int32_t width, VideoPixelLayout layout)
{
    int32_t x = 0;
    for (; x + 32 <= width; x += 32)
    {
        // Samples 0-7 widen into the left half, 8-15 into the right.
        const __m256i cbLanes = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + x / 2)));
        const __m256i crLanes = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + x / 2)));
        const DoubledChroma256 chroma = DoubledChromaForScaledLuma256(cbLanes, crLanes);
        ConvertThirtyTwo(lumaTop + x, chroma, pixelsTop + ptrdiff_t(x) * 4, layout);
        ConvertThirtyTwo(lumaBottom + x, chroma, pixelsBottom + ptrdiff_t(x) * 4, layout);
    }
    return x;
}

// Sixteen YUYV pairs: each half of the first register holds four pairs (pixels 0-7 and 8-15),
// of the second the next eight (16-23 and 24-31).
YCC_WIDE int32_t ConvertYuyvRow256(const uint8_t* yuyv, uint8_t* pixels, int32_t pairs)
{
    const __m256i lumaMask = _mm256_set1_epi16(0x00FF);
    const __m256i byteMask = _mm256_set1_epi32(0xFF);
    int32_t pair = 0;
    for (; pair + 16 <= pairs; pair += 16)
    {
        const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(yuyv + ptrdiff_t(pair) * 4));
        const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(yuyv + ptrdiff_t(pair) * 4 + 32));
        // Per half: the first register's four pairs, then the second's.
        const __m256i cb = _mm256_packs_epi32(_mm256_and_si256(_mm256_srli_epi32(first, 8), byteMask), _mm256_and_si256(_mm256_srli_epi32(second, 8), byteMask));
        const __m256i cr = _mm256_packs_epi32(_mm256_srli_epi32(first, 24), _mm256_srli_epi32(second, 24));
        const Colour256 colour = ColourOf256(LumaOf256(_mm256_and_si256(first, lumaMask)), LumaOf256(_mm256_and_si256(second, lumaMask)), ChromaOf256(cb, cr, 0));
        const PixelQuads256 q = QuadsOf256(colour, VideoPixelLayout::kAlphaFirst);
        // quads[0] and [1] hold the first register's pixels, [2] and [3] the second's.
        uint8_t* out = pixels + ptrdiff_t(pair) * 8;
        StoreOpaque256(out, _mm256_permute2x128_si256(q.quads[0], q.quads[1], 0x20), q.alphaMask);
        StoreOpaque256(out + 32, _mm256_permute2x128_si256(q.quads[0], q.quads[1], 0x31), q.alphaMask);
        StoreOpaque256(out + 64, _mm256_permute2x128_si256(q.quads[2], q.quads[3], 0x20), q.alphaMask);
        StoreOpaque256(out + 96, _mm256_permute2x128_si256(q.quads[2], q.quads[3], 0x31), q.alphaMask);
    }
    return pair;
}
} // namespace

int32_t ConvertYCbCrRowPairWide(const uint8_t* lumaTop, const uint8_t* lumaBottom, const uint8_t* cb, const uint8_t* cr,
    uint8_t* pixelsTop, uint8_t* pixelsBottom, int32_t width, VideoPixelLayout layout)
{
    int32_t x = GetProcessorFeatureFlags().avx2 ? ConvertRowPair256(lumaTop, lumaBottom, cb, cr, pixelsTop, pixelsBottom, width, layout) : 0;
    for (; x + 16 <= width; x += 16)
    {
        const ChromaLanes lanes = ChromaOf(WidenEight(cb + x / 2), WidenEight(cr + x / 2));
        const DoubledChroma chroma{Doubled(lanes.red), Doubled(lanes.green), Doubled(lanes.blue)};
        ConvertSixteen(lumaTop + x, chroma, pixelsTop + ptrdiff_t(x) * 4, layout);
        ConvertSixteen(lumaBottom + x, chroma, pixelsBottom + ptrdiff_t(x) * 4, layout);
    }
    return x;
}

int32_t ConvertYuyvRowWide(const uint8_t* yuyv, uint8_t* pixels, int32_t pairs)
{
    const __m128i lumaMask = _mm_set1_epi16(0x00FF);
    int32_t pair = GetProcessorFeatureFlags().avx2 ? ConvertYuyvRow256(yuyv, pixels, pairs) : 0;
    for (; pair + 8 <= pairs; pair += 8)
    {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(yuyv + ptrdiff_t(pair) * 4));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(yuyv + ptrdiff_t(pair) * 4 + 16));
        const ChromaLanes lanes = ChromaOf(YuyvChroma(first, second, 0), YuyvChroma(first, second, 1));
        const DoubledChroma chroma{Doubled(lanes.red), Doubled(lanes.green), Doubled(lanes.blue)};
        const __m128i low = LumaOf(_mm_and_si128(first, lumaMask));
        const __m128i high = LumaOf(_mm_and_si128(second, lumaMask));
        const __m128i red = _mm_packus_epi16(_mm_add_epi16(low, chroma.red.low), _mm_add_epi16(high, chroma.red.high));
        const __m128i green = _mm_packus_epi16(_mm_sub_epi16(low, chroma.green.low), _mm_sub_epi16(high, chroma.green.high));
        const __m128i blue = _mm_packus_epi16(_mm_add_epi16(low, chroma.blue.low), _mm_add_epi16(high, chroma.blue.high));
        StoreSixteen(red, green, blue, pixels + ptrdiff_t(pair) * 8, VideoPixelLayout::kAlphaFirst, AlphaWrite::kOpaque);
    }
    return pair;
}
