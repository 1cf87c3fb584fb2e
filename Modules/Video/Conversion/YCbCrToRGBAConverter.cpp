#include "Modules/Video/Conversion/YCbCrToRGBAConverter.h"

#include <immintrin.h>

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

// 8 pixels a step in 16-byte registers. Each pixel's Cb,Cr byte pair meets the three chroma
// coefficient pairs in one multiply-add on byte pairs (SSSE3): blue (127, 0), green (-25, -52),
// red (0, 102), less the coefficients times 128. 74 (Y - 16) for 8 luma samples joins each term
// with a saturating add; every term and 74 (Y - 16) fits 16 bits, and a saturated sum is above
// 255 after the shift either way, so the bytes are the scalar formula's. Writes 32 bytes of
// R, G, B, 255; the caller fills alpha.
__attribute__((target("ssse3"))) void ConvertRowVector(const RowSources& row, int32_t count)
{
    const __m128i blueWeights = _mm_set1_epi16(127);
    const __m128i greenWeights = _mm_set1_epi16(static_cast<int16_t>(static_cast<uint8_t>(-25) | (static_cast<uint8_t>(-52) << 8)));
    const __m128i redWeights = _mm_set1_epi16(102 << 8);
    const __m128i blueCentre = _mm_set1_epi16(127 * 128);
    const __m128i greenCentre = _mm_set1_epi16(-77 * 128);
    const __m128i redCentre = _mm_set1_epi16(102 * 128);
    const __m128i lumaBlack = _mm_set1_epi16(16);
    const __m128i lumaScale = _mm_set1_epi16(74);
    const __m128i opaque = _mm_set1_epi16(255);
    const __m128i zero = _mm_setzero_si128();
    for (int32_t x = 0; x < count; x += 8)
    {
        uint32_t cbBits, crBits;
        __builtin_memcpy(&cbBits, row.cb + x / 2, 4);
        __builtin_memcpy(&crBits, row.cr + x / 2, 4);
        __m128i chroma = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int32_t>(cbBits)), _mm_cvtsi32_si128(static_cast<int32_t>(crBits)));
        chroma = _mm_unpacklo_epi16(chroma, chroma);
        const __m128i blue = _mm_sub_epi16(_mm_maddubs_epi16(chroma, blueWeights), blueCentre);
        const __m128i green = _mm_sub_epi16(_mm_maddubs_epi16(chroma, greenWeights), greenCentre);
        const __m128i red = _mm_sub_epi16(_mm_maddubs_epi16(chroma, redWeights), redCentre);
        const __m128i luma = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row.luma + x)), zero);
        const __m128i e = _mm_mullo_epi16(_mm_subs_epi16(luma, lumaBlack), lumaScale);
        // Red and blue bytes in one register, green and 255 in the other, then pixel order.
        const __m128i redBlue = _mm_packus_epi16(_mm_srai_epi16(_mm_adds_epi16(e, red), 6), _mm_srai_epi16(_mm_adds_epi16(e, blue), 6));
        const __m128i greenAlpha = _mm_packus_epi16(_mm_srai_epi16(_mm_adds_epi16(e, green), 6), opaque);
        const __m128i redGreen = _mm_unpacklo_epi8(redBlue, greenAlpha);
        const __m128i blueAlpha = _mm_unpackhi_epi8(redBlue, greenAlpha);
        __m128i* out = reinterpret_cast<__m128i*>(row.destination + 4 * x);
        _mm_storeu_si128(out, _mm_unpacklo_epi16(redGreen, blueAlpha));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(redGreen, blueAlpha));
    }
}

// Processors without SSSE3 (before 2006 to 2011) have no byte-pair multiply-add: their rows take
// the scalar path, which gives the same bytes.
bool HasByteMultiplyAdd()
{
    static const bool supported = __builtin_cpu_supports("ssse3") != 0;
    return supported;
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
        const int32_t vectorWidth = (useVectorPath && width > 7 && HasByteMultiplyAdd()) ? (width & ~7) : 0;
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
        if ((y + chromaRowOffset) & 1)
        {
            row.cb += cbStride;
            row.cr += crStride;
        }
    }
}
