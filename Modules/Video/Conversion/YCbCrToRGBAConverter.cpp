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

// The chroma terms of 8 chroma samples (16 pixels' worth, or 4 used for 8 pixels) in 16-bit
// lanes: 127 (Cb - 128), -25 (Cb - 128) - 52 (Cr - 128) and 102 (Cr - 128), each within 16 bits.
struct ChromaTerms
{
    __m128i blue, green, red;
};

inline ChromaTerms LoadChromaTerms(__m128i cb8, __m128i cr8)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i centre = _mm_set1_epi16(128);
    const __m128i cb = _mm_sub_epi16(_mm_unpacklo_epi8(cb8, zero), centre);
    const __m128i cr = _mm_sub_epi16(_mm_unpacklo_epi8(cr8, zero), centre);
    ChromaTerms t;
    t.blue = _mm_mullo_epi16(cb, _mm_set1_epi16(127));
    t.green = _mm_add_epi16(_mm_mullo_epi16(cb, _mm_set1_epi16(-25)), _mm_mullo_epi16(cr, _mm_set1_epi16(-52)));
    t.red = _mm_mullo_epi16(cr, _mm_set1_epi16(102));
    return t;
}

// 8 pixels from 8 luma samples (16-bit lanes) and the chroma terms of their 4 samples, already
// doubled to one lane per pixel; writes 32 bytes of R, G, B, 255.
inline void StoreEightPixels(uint8_t* out, __m128i luma16, __m128i blue, __m128i green, __m128i red)
{
    const __m128i zero = _mm_setzero_si128();
    // 74 (Y - 16) fits 16 bits; the sums saturate, which clamps to the same bytes after the shift.
    const __m128i e = _mm_mullo_epi16(_mm_sub_epi16(luma16, _mm_set1_epi16(16)), _mm_set1_epi16(74));
    const __m128i r8 = _mm_packus_epi16(_mm_srai_epi16(_mm_adds_epi16(e, red), 6), zero);
    const __m128i g8 = _mm_packus_epi16(_mm_srai_epi16(_mm_adds_epi16(e, green), 6), zero);
    const __m128i b8 = _mm_packus_epi16(_mm_srai_epi16(_mm_adds_epi16(e, blue), 6), zero);
    const __m128i rg = _mm_unpacklo_epi8(r8, g8);
    const __m128i ba = _mm_unpacklo_epi8(b8, _mm_set1_epi8(static_cast<char>(0xFF)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(rg, ba));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out) + 1, _mm_unpackhi_epi16(rg, ba));
}

inline __m128i LoadFour(const uint8_t* p)
{
    uint32_t bits;
    __builtin_memcpy(&bits, p, 4);
    return _mm_cvtsi32_si128(static_cast<int32_t>(bits));
}

// Pixels [0, count) with count a multiple of 8; alpha bytes are 255 (filled by the caller).
// Runs of 16 share one load of 8 chroma samples; a last run of 8 loads 4.
void ConvertRowVector(const RowSources& row, int32_t count)
{
    const __m128i zero = _mm_setzero_si128();
    int32_t x = 0;
    for (; x + 16 <= count; x += 16)
    {
        const ChromaTerms t = LoadChromaTerms(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row.cb + x / 2)),
                                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row.cr + x / 2)));
        const __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.luma + x));
        StoreEightPixels(row.destination + 4 * x, _mm_unpacklo_epi8(luma, zero), _mm_unpacklo_epi16(t.blue, t.blue),
                         _mm_unpacklo_epi16(t.green, t.green), _mm_unpacklo_epi16(t.red, t.red));
        StoreEightPixels(row.destination + 4 * (x + 8), _mm_unpackhi_epi8(luma, zero), _mm_unpackhi_epi16(t.blue, t.blue),
                         _mm_unpackhi_epi16(t.green, t.green), _mm_unpackhi_epi16(t.red, t.red));
    }
    if (x < count)
    {
        const ChromaTerms t = LoadChromaTerms(LoadFour(row.cb + x / 2), LoadFour(row.cr + x / 2));
        const __m128i luma = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row.luma + x));
        StoreEightPixels(row.destination + 4 * x, _mm_unpacklo_epi8(luma, zero), _mm_unpacklo_epi16(t.blue, t.blue),
                         _mm_unpacklo_epi16(t.green, t.green), _mm_unpacklo_epi16(t.red, t.red));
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
