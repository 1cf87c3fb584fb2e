#include "Modules/Video/Conversion/YCbCrToRGBAConverter.h"

#include <emmintrin.h>

namespace
{
inline uint8_t ClampToByte(int32_t v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

inline void WritePixel(uint8_t* out, int32_t y, int32_t cbTerm, int32_t cr, int32_t cb, uint8_t a)
{
    const int32_t e = 74 * (y - 16);
    out[0] = ClampToByte((e + 102 * cr) >> 6);
    out[1] = ClampToByte((e - cbTerm) >> 6);
    out[2] = ClampToByte((e + 127 * cb) >> 6);
    out[3] = a;
}

struct RowSources
{
    const uint8_t* luma;
    const uint8_t* cb;
    const uint8_t* cr;
    // Null without alpha.
    const uint8_t* alpha;
    uint8_t* destination;
};

// Pixels [begin, end) of one row; `begin` is even, so pairs share one chroma sample.
void ConvertRowScalar(const RowSources& row, int32_t begin, int32_t end)
{
    for (int32_t x = begin; x < end; x += 2)
    {
        const int32_t cb = row.cb[x >> 1] - 128;
        const int32_t cr = row.cr[x >> 1] - 128;
        const int32_t greenChroma = 25 * cb + 52 * cr;
        WritePixel(row.destination + 4 * x, row.luma[x], greenChroma, cr, cb, row.alpha ? row.alpha[x] : 255);
        if (x + 1 < end)
            WritePixel(row.destination + 4 * (x + 1), row.luma[x + 1], greenChroma, cr, cb, row.alpha ? row.alpha[x + 1] : 255);
    }
}

// Pixels [0, count) with count a multiple of 8; alpha bytes are 255 (filled by the caller).
void ConvertRowVector(const RowSources& row, int32_t count)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i blueCoefficients = _mm_set1_epi32(127);               // (Cb 127, Cr 0) per 16-bit pair
    const __m128i greenCoefficients = _mm_set1_epi32((-52 << 16) | (-25 & 0xFFFF));
    const __m128i redCoefficients = _mm_set1_epi32(102 << 16);
    // The coefficient sums times 128, so that unsigned chroma samples need no re-centring.
    const __m128i blueOffset = _mm_set1_epi16(16256);
    const __m128i greenOffset = _mm_set1_epi16(-9856);
    const __m128i redOffset = _mm_set1_epi16(13056);
    const __m128i lumaScale = _mm_set1_epi16(74);
    const __m128i lumaOffset = _mm_set1_epi16(16);
    const __m128i opaque = _mm_set1_epi8(static_cast<char>(0xFF));
    for (int32_t x = 0; x < count; x += 8)
    {
        const int32_t c = x >> 1;
        uint32_t cbBits, crBits;
        __builtin_memcpy(&cbBits, row.cb + c, 4);
        __builtin_memcpy(&crBits, row.cr + c, 4);
        // Cb,Cr byte pairs, each pair twice (two pixels per chroma sample), widened to 16 bits.
        const __m128i pairs = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int32_t>(cbBits)), _mm_cvtsi32_si128(static_cast<int32_t>(crBits)));
        const __m128i doubled = _mm_unpacklo_epi16(pairs, pairs);
        const __m128i low = _mm_unpacklo_epi8(doubled, zero);
        const __m128i high = _mm_unpackhi_epi8(doubled, zero);
        // Each 32-bit sum fits 16 bits, so packing back to one lane per pixel loses nothing.
        const __m128i blueTerm = _mm_sub_epi16(_mm_packs_epi32(_mm_madd_epi16(low, blueCoefficients), _mm_madd_epi16(high, blueCoefficients)), blueOffset);
        const __m128i greenTerm =
            _mm_sub_epi16(_mm_packs_epi32(_mm_madd_epi16(low, greenCoefficients), _mm_madd_epi16(high, greenCoefficients)), greenOffset);
        const __m128i redTerm = _mm_sub_epi16(_mm_packs_epi32(_mm_madd_epi16(low, redCoefficients), _mm_madd_epi16(high, redCoefficients)), redOffset);
        __m128i luma = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row.luma + x));
        luma = _mm_mullo_epi16(_mm_sub_epi16(_mm_unpacklo_epi8(luma, zero), lumaOffset), lumaScale);
        const __m128i r = _mm_srai_epi16(_mm_adds_epi16(luma, redTerm), 6);
        const __m128i g = _mm_srai_epi16(_mm_adds_epi16(luma, greenTerm), 6);
        const __m128i b = _mm_srai_epi16(_mm_adds_epi16(luma, blueTerm), 6);
        const __m128i r8 = _mm_packus_epi16(r, zero);
        const __m128i g8 = _mm_packus_epi16(g, zero);
        const __m128i b8 = _mm_packus_epi16(b, zero);
        const __m128i rg = _mm_unpacklo_epi8(r8, g8);
        const __m128i ba = _mm_unpacklo_epi8(b8, opaque);
        __m128i* out = reinterpret_cast<__m128i*>(row.destination + 4 * x);
        _mm_storeu_si128(out, _mm_unpacklo_epi16(rg, ba));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(rg, ba));
    }
}
} // namespace

void YCbCrToRGBAConverter::Convert(const RGBAImageView& image)
{
    ConvertInto(image, true);
}

void YCbCrToRGBAConverter::ConvertScalar(const RGBAImageView& image)
{
    ConvertInto(image, false);
}

void YCbCrToRGBAConverter::ConvertInto(const RGBAImageView& image, bool useVectorPath)
{
    destination = image.pixels;
    destinationStride = image.stride;
    width = image.width;
    height = image.height;
    if (!destination || width <= 0 || height <= 0)
        return;
    RowSources row{luma, cb, cr, nullptr, destination};
    const uint8_t* alphaRow = alpha;
    for (int32_t y = 0; y < height; ++y)
    {
        row.alpha = !hasAlpha ? nullptr : (alphaInOwnPlane ? alphaRow : row.luma + width);
        const int32_t vectorWidth = (useVectorPath && width > 7) ? (width & ~7) : 0;
        if (vectorWidth > 0)
        {
            ConvertRowVector(row, vectorWidth);
            if (row.alpha)
            {
                for (int32_t x = 0; x < vectorWidth; ++x)
                    row.destination[4 * x + 3] = row.alpha[x];
            }
        }
        ConvertRowScalar(row, vectorWidth, width);
        row.luma += lumaStride;
        row.destination += destinationStride;
        if (alphaInOwnPlane && alphaRow)
            alphaRow += alphaStride;
        if (y & 1)
        {
            row.cb += cbStride;
            row.cr += crStride;
        }
    }
}
