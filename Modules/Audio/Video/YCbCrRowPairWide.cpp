/*
 * Converts two rows of pixels together from separate luma, Cb and Cr samples into four-byte
 * pixels, keeping the alpha bytes that memory already holds. One chroma row serves both luma rows,
 * so its colour terms are computed once, doubled to pixel width and then combined with each row's
 * luma. A 32-pixel AVX2 loop runs first where the processor offers it, and a 16-pixel loop carries
 * on from the column it reached. The fixed-point formulas are split so that each step fits a
 * 16-bit lane without changing the integer result.
 */
#include "Modules/Audio/Video/YCbCrRowPairWide.h"
#include <cstddef>
#include <immintrin.h>
#include "Runtime/Core/Utilities/ProcessorFeatures.h"

namespace
{
// The chroma terms of eight samples, one 16-bit lane each.
struct ChromaLanes
{
    // Signed offsets to combine with luma: red and blue are added, green is subtracted. A neutral
    // sample of 128 gives 0 in each; for blue that is 256 - 258 + ((512 + 128) >> 8) = -2 + 2.
    __m128i red, green, blue;
};

inline __m128i WidenEight(const uint8_t* bytes)
{
    // The 64-bit load touches exactly eight bytes, so the last block of a chroma row is not read
    // past its end. Interleaving with zero turns each byte into an unsigned 16-bit lane.
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes)), _mm_setzero_si128());
}

// (409 cr - 52224) >> 8 is cr - 204 + (153 cr >> 8); (208 cr - 26496) >> 8 is
// ((208 cr + 128) >> 8) - 104; (100 cb - 12672) >> 8 is ((100 cb + 128) >> 8) - 50;
// (516 cb - 65920) >> 8 is 2 cb - 258 + ((4 cb + 128) >> 8). The shifted products stay below
// 65536, so unsigned 16-bit lanes hold them exactly.
inline ChromaLanes ChromaOf(const uint8_t* cbBytes, const uint8_t* crBytes)
{
    const __m128i cb = WidenEight(cbBytes);
    const __m128i cr = WidenEight(crBytes);
    // The 128 is what remains when the constant is split into whole 256s: -26496 is -104 * 256 +
    // 128. It has to be added before the shift, or some results come out one too low.
    const __m128i rounding = _mm_set1_epi16(128);
    ChromaLanes lanes;
    // For cr = 240 this is 36 + (36720 >> 8) = 36 + 143 = 179, the same as (98160 - 52224) >> 8.
    // The product exceeds 32767, so the shift must be the logical one.
    lanes.red = _mm_add_epi16(_mm_sub_epi16(cr, _mm_set1_epi16(204)), _mm_srli_epi16(_mm_mullo_epi16(cr, _mm_set1_epi16(153)), 8));
    const __m128i greenFromCr = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(cr, _mm_set1_epi16(208)), rounding), 8);
    const __m128i greenFromCb = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(cb, _mm_set1_epi16(100)), rounding), 8);
    // 154 joins the two constants 104 and 50. The Cr and Cb parts are shifted separately before
    // they are summed, because each is rounded down on its own.
    lanes.green = _mm_sub_epi16(_mm_add_epi16(greenFromCr, greenFromCb), _mm_set1_epi16(154));
    const __m128i blueFraction = _mm_srli_epi16(_mm_add_epi16(_mm_slli_epi16(cb, 2), rounding), 8);
    lanes.blue = _mm_add_epi16(_mm_sub_epi16(_mm_add_epi16(cb, cb), _mm_set1_epi16(258)), blueFraction);
    return lanes;
}

// (298 y - 4640) >> 8 is y + ((42 y - 4640) >> 8), whose signed product fits a 16-bit lane.
inline __m128i LumaOf(__m128i luma)
{
    const __m128i scaled = _mm_sub_epi16(_mm_mullo_epi16(luma, _mm_set1_epi16(42)), _mm_set1_epi16(4640));
    // The shift must be arithmetic, since the scaled value is negative for dark samples. For y =
    // 16 it is 672 - 4640 = -3968, which shifts to -16 and gives luma 0; y = 235 gives 235 + 20 =
    // 255.
    return _mm_add_epi16(luma, _mm_srai_epi16(scaled, 8));
}

// Each chroma lane serves two neighbouring pixels.
struct PixelPairLanes
{
    __m128i low, high; // pixels 0-7 and 8-15
};

inline PixelPairLanes Doubled(__m128i lanes)
{
    // Lanes c0 to c7 become c0 c0 c1 c1 c2 c2 c3 c3 in low and c4 c4 to c7 c7 in high, matching
    // the luma lanes that ConvertSixteen unpacks.
    return PixelPairLanes{_mm_unpacklo_epi16(lanes, lanes), _mm_unpackhi_epi16(lanes, lanes)};
}

// Built once per block and passed to both the top and the bottom row.
struct DoubledChroma
{
    PixelPairLanes red, green, blue;
};

// Stores one pixel quad of four bytes each over what the alpha bytes held.
inline void StoreKeepingAlpha(uint8_t* pixels, __m128i colour, __m128i alphaMask)
{
    __m128i* target = reinterpret_cast<__m128i*>(pixels);
    // The target is read before it is written, so its alpha bytes must already hold meaningful
    // values. The colour's alpha byte must be zero, because OR would otherwise mix it into the
    // kept one.
    const __m128i kept = _mm_and_si128(_mm_loadu_si128(target), alphaMask);
    _mm_storeu_si128(target, _mm_or_si128(kept, colour));
}

// Reads 16 luma bytes and rewrites 64 pixel bytes. No alignment is required, as the loads and
// stores are the unaligned kind.
void ConvertSixteen(const uint8_t* luma, const DoubledChroma& chroma, uint8_t* pixels, VideoPixelLayout layout)
{
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma));
    const __m128i zero = _mm_setzero_si128();
    // Luma runs from -19 to 278 here, and with the chroma offsets the sums stay far inside a
    // signed 16-bit lane, so plain wrapping adds are enough before the pack.
    const __m128i low = LumaOf(_mm_unpacklo_epi8(bytes, zero));
    const __m128i high = LumaOf(_mm_unpackhi_epi8(bytes, zero));
    // Packing with unsigned saturation is the tables' clamp to 0-255.
    const __m128i red = _mm_packus_epi16(_mm_add_epi16(low, chroma.red.low), _mm_add_epi16(high, chroma.red.high));
    const __m128i green = _mm_packus_epi16(_mm_sub_epi16(low, chroma.green.low), _mm_sub_epi16(high, chroma.green.high));
    const __m128i blue = _mm_packus_epi16(_mm_add_epi16(low, chroma.blue.low), _mm_add_epi16(high, chroma.blue.high));
    // Two byte pairs per pixel, the alpha byte zero until it is merged with what memory holds.
    __m128i firstLow, firstHigh, secondLow, secondHigh;
    __m128i alphaMask;
    // Memory order is alpha, red, green, blue in this case and red, green, blue, alpha in the
    // other. The mask selects the alpha byte of a little-endian 32-bit pixel: the lowest byte
    // here, the highest there.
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
    // Interleaving the 16-bit pairs joins each pixel's first two bytes with its last two. The four
    // stores then cover pixels 0-3, 4-7, 8-11 and 12-15 in order.
    StoreKeepingAlpha(pixels, _mm_unpacklo_epi16(firstLow, secondLow), alphaMask);
    StoreKeepingAlpha(pixels + 16, _mm_unpackhi_epi16(firstLow, secondLow), alphaMask);
    StoreKeepingAlpha(pixels + 32, _mm_unpacklo_epi16(firstHigh, secondHigh), alphaMask);
    StoreKeepingAlpha(pixels + 48, _mm_unpackhi_epi16(firstHigh, secondHigh), alphaMask);
}

// The same steps on 256-bit vectors: each 128-bit half converts its own sixteen pixels (the
// left half pixels 0-15, the right half 16-31), so every lane-wise step is the one above.
#define YCC_WIDE __attribute__((target("avx2")))
// The target attribute permits AVX2 instructions in the marked functions alone, so the rest of the
// file still runs on processors without them. An always_inline helper of this kind can be inlined
// only into a caller with the same target.
#define YCC_WIDE_INLINE __attribute__((target("avx2"), always_inline)) inline

struct ChromaLanes256
{
    __m256i red, green, blue;
};

YCC_WIDE_INLINE ChromaLanes256 ChromaOf256(const uint8_t* cbBytes, const uint8_t* crBytes)
{
    // Samples 0-7 widen into the left half, 8-15 into the right.
    const __m256i cb = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cbBytes)));
    const __m256i cr = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(crBytes)));
    const __m256i rounding = _mm256_set1_epi16(128);
    ChromaLanes256 lanes;
    lanes.red = _mm256_add_epi16(_mm256_sub_epi16(cr, _mm256_set1_epi16(204)), _mm256_srli_epi16(_mm256_mullo_epi16(cr, _mm256_set1_epi16(153)), 8));
    const __m256i greenFromCr = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(cr, _mm256_set1_epi16(208)), rounding), 8);
    const __m256i greenFromCb = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(cb, _mm256_set1_epi16(100)), rounding), 8);
    lanes.green = _mm256_sub_epi16(_mm256_add_epi16(greenFromCr, greenFromCb), _mm256_set1_epi16(154));
    const __m256i blueFraction = _mm256_srli_epi16(_mm256_add_epi16(_mm256_slli_epi16(cb, 2), rounding), 8);
    lanes.blue = _mm256_add_epi16(_mm256_sub_epi16(_mm256_add_epi16(cb, cb), _mm256_set1_epi16(258)), blueFraction);
    return lanes;
}

YCC_WIDE_INLINE __m256i LumaOf256(__m256i luma)
{
    const __m256i scaled = _mm256_sub_epi16(_mm256_mullo_epi16(luma, _mm256_set1_epi16(42)), _mm256_set1_epi16(4640));
    return _mm256_add_epi16(luma, _mm256_srai_epi16(scaled, 8));
}

struct PixelPairLanes256
{
    __m256i low, high; // per half: its pixels 0-7 and 8-15
};

YCC_WIDE_INLINE PixelPairLanes256 Doubled256(__m256i lanes)
{
    // The unpack works within each 128-bit half, so the left half yields the chroma of pixels 0-15
    // and the right half that of 16-31. This relies on ChromaOf256 having placed samples 0-7 and
    // 8-15 in those halves.
    return PixelPairLanes256{_mm256_unpacklo_epi16(lanes, lanes), _mm256_unpackhi_epi16(lanes, lanes)};
}

struct DoubledChroma256
{
    PixelPairLanes256 red, green, blue;
};

YCC_WIDE_INLINE void StoreKeepingAlpha256(uint8_t* pixels, __m256i colour, __m256i alphaMask)
{
    __m256i* target = reinterpret_cast<__m256i*>(pixels);
    const __m256i kept = _mm256_and_si256(_mm256_loadu_si256(target), alphaMask);
    _mm256_storeu_si256(target, _mm256_or_si256(kept, colour));
}

YCC_WIDE_INLINE void ConvertThirtyTwo(const uint8_t* luma, const DoubledChroma256& chroma, uint8_t* pixels, VideoPixelLayout layout)
{
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low = LumaOf256(_mm256_unpacklo_epi8(bytes, zero));
    const __m256i high = LumaOf256(_mm256_unpackhi_epi8(bytes, zero));
    const __m256i red = _mm256_packus_epi16(_mm256_add_epi16(low, chroma.red.low), _mm256_add_epi16(high, chroma.red.high));
    const __m256i green = _mm256_packus_epi16(_mm256_sub_epi16(low, chroma.green.low), _mm256_sub_epi16(high, chroma.green.high));
    const __m256i blue = _mm256_packus_epi16(_mm256_add_epi16(low, chroma.blue.low), _mm256_add_epi16(high, chroma.blue.high));
    __m256i firstLow, firstHigh, secondLow, secondHigh;
    __m256i alphaMask;
    if (layout == VideoPixelLayout::kAlphaFirst)
    {
        firstLow = _mm256_unpacklo_epi8(zero, red);
        firstHigh = _mm256_unpackhi_epi8(zero, red);
        secondLow = _mm256_unpacklo_epi8(green, blue);
        secondHigh = _mm256_unpackhi_epi8(green, blue);
        alphaMask = _mm256_set1_epi32(0x000000FF);
    }
    else
    {
        firstLow = _mm256_unpacklo_epi8(red, green);
        firstHigh = _mm256_unpackhi_epi8(red, green);
        secondLow = _mm256_unpacklo_epi8(blue, zero);
        secondHigh = _mm256_unpackhi_epi8(blue, zero);
        alphaMask = _mm256_set1_epi32(int32_t(0xFF000000u));
    }
    // Each quad register holds four pixels of the left half's sixteen and the same four of the
    // right half's: pairs of quads are regrouped into memory order.
    const __m256i quad0 = _mm256_unpacklo_epi16(firstLow, secondLow);
    const __m256i quad1 = _mm256_unpackhi_epi16(firstLow, secondLow);
    const __m256i quad2 = _mm256_unpacklo_epi16(firstHigh, secondHigh);
    const __m256i quad3 = _mm256_unpackhi_epi16(firstHigh, secondHigh);
    // Selector 0x20 joins the left halves of two quads and 0x31 the right halves. From quad0 and
    // quad1, 0x20 gives pixels 0-7 and 0x31 gives pixels 16-23, hence the offsets 0 and 64.
    StoreKeepingAlpha256(pixels, _mm256_permute2x128_si256(quad0, quad1, 0x20), alphaMask);
    StoreKeepingAlpha256(pixels + 32, _mm256_permute2x128_si256(quad2, quad3, 0x20), alphaMask);
    StoreKeepingAlpha256(pixels + 64, _mm256_permute2x128_si256(quad0, quad1, 0x31), alphaMask);
    StoreKeepingAlpha256(pixels + 96, _mm256_permute2x128_si256(quad2, quad3, 0x31), alphaMask);
}

// Must run only after the AVX2 check in ConvertYCbCrRowPairWide. Returns the first column not
// converted, a multiple of 32.
YCC_WIDE int32_t ConvertRowPair256(const uint8_t* lumaTop, const uint8_t* lumaBottom, const uint8_t* cb, const uint8_t* cr,
    uint8_t* pixelsTop, uint8_t* pixelsBottom, int32_t width, VideoPixelLayout layout)
{
    int32_t x = 0;
    for (; x + 32 <= width; x += 32)
    {
        // x is a multiple of 32, so x / 2 is exact and lands on the chroma sample of pixel x.
        const ChromaLanes256 lanes = ChromaOf256(cb + x / 2, cr + x / 2);
        const DoubledChroma256 chroma{Doubled256(lanes.red), Doubled256(lanes.green), Doubled256(lanes.blue)};
        ConvertThirtyTwo(lumaTop + x, chroma, pixelsTop + ptrdiff_t(x) * 4, layout);
        ConvertThirtyTwo(lumaBottom + x, chroma, pixelsBottom + ptrdiff_t(x) * 4, layout);
    }
    return x;
}

} // namespace

// Returns how many leading pixels of both rows were written; the caller has to convert the rest. A
// width of 60 with AVX2 does 32 and then 16 pixels and returns 48; a width below 16 returns 0.
int32_t ConvertYCbCrRowPairWide(const uint8_t* lumaTop, const uint8_t* lumaBottom, const uint8_t* cb, const uint8_t* cr,
    uint8_t* pixelsTop, uint8_t* pixelsBottom, int32_t width, VideoPixelLayout layout)
{
    int32_t x = GetProcessorFeatureFlags().avx2 ? ConvertRowPair256(lumaTop, lumaBottom, cb, cr, pixelsTop, pixelsBottom, width, layout) : 0;
    for (; x + 16 <= width; x += 16)
    {
        const ChromaLanes lanes = ChromaOf(cb + x / 2, cr + x / 2);
        const DoubledChroma chroma{Doubled(lanes.red), Doubled(lanes.green), Doubled(lanes.blue)};
        // The offset is widened before the multiplication by four bytes per pixel, so it is not
        // computed in 32 bits.
        ConvertSixteen(lumaTop + x, chroma, pixelsTop + ptrdiff_t(x) * 4, layout);
        ConvertSixteen(lumaBottom + x, chroma, pixelsBottom + ptrdiff_t(x) * 4, layout);
    }
    return x;
}
