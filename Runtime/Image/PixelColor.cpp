// One pixel at a known address, read as a float or 32-bit colour and written from one, for every
// layout the image code holds.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Image/HalfFloat.h"
#include "Runtime/Image/Internal/PixelMessages.h"
#include "Runtime/Image/Internal/PixelWords.h"
#include "Runtime/Image/PixelAccess.h"
#include "Runtime/Image/SharedExponent.h"

namespace
{
// The index counts floats, not bytes. memcpy is used because a pixel may start at an address that
// is not aligned for float, where a cast and dereference would be undefined.
float LoadFloat(const uint8_t* p, int index)
{
    float v;
    std::memcpy(&v, p + index * 4, 4);
    return v;
}
// Packs the values back to back, so the order in the braces at the call is the order in memory:
// ARGBFloat passes {a, r, g, b} and alpha lands in bytes 0-3. The length of the list sets how much
// is written, 4 bytes per value, so a one-channel format leaves the bytes after it alone.
void StoreFloats(uint8_t* p, std::initializer_list<float> values)
{
    for (float v : values)
    {
        std::memcpy(p, &v, 4);
        p += 4;
    }
}
// Here the index counts 16-bit halves: index 3 reads bytes 6 and 7.
float LoadHalf(const uint8_t* p, int index)
{
    return HalfToFloat(Load16(p + index * 2));
}
// Packs like StoreFloats, but with a 2-byte step. No clamp to 0-1 is applied here, unlike the
// integer formats, whose channels go through Quantize.
void StoreHalves(uint8_t* p, std::initializer_list<float> values)
{
    for (float v : values)
    {
        Store16(p, FloatToHalf(v));
        p += 2;
    }
}

// ⌊clamp(x, 0, 1) (2^bits - 1) + 0.5⌋; NaN gives 0.
uint32_t Quantize(float x, int bits)
{
    float top = float((1u << bits) - 1);
    // The test is negated because any comparison with NaN is false; written as x <= 0.0f it would
    // let NaN through to the integer cast, which is undefined for it.
    if (!(x > 0.0f))
        return 0;
    // Catches values above 1 and infinity before the cast. The result therefore stays within its
    // bit count, which the 16-bit writers rely on when they OR shifted fields together without
    // masking.
    if (x >= 1.0f)
        return uint32_t(top);
    // Adding a half before the truncating cast rounds to nearest: 0.5 in 8 bits is 127.5 + 0.5 =
    // 128, in 5 bits 15.5 + 0.5 = 16.
    return uint32_t(x * top + 0.5f);
}

// Tests the numeric values of the enum, so adding or renumbering a TextureFormat means revisiting
// these ranges. ReadPixelColor32 asks it before handing a format on to the float reader.
bool HasPixelRule(TextureFormat format)
{
    int code = int(format);
    return (code >= 1 && code <= 8) || (code >= 13 && code <= 20) || code == 22 || code == 23 || (code >= 1000 && code <= 1002);
}
}

// An integer field is divided by its own maximum, so a full field gives exactly 1.0 whatever its
// width. Float and half channels are passed on unclamped and may lie outside 0 to 1. A channel the
// format lacks becomes 1, colour as well as alpha: an RFloat pixel of 0.25 reads as (0.25, 1, 1,
// 1), and Alpha8 reads as white with the stored alpha.
void ReadPixelColor(const void* pixel, TextureFormat format, ColorRGBAf& out)
{
    const uint8_t* p = static_cast<const uint8_t*>(pixel);
    const float k255 = 255.0f;
    switch (format)
    {
        case TextureFormat::Alpha8: out = ColorRGBAf(1.0f, 1.0f, 1.0f, p[0] / k255); return;
        case TextureFormat::ARGB16:
        {
            uint32_t w = Load16(p);
            // The word 0x8F04 gives alpha 8/15, red 15/15, green 0 and blue 4/15. The top field
            // needs no mask because w holds just 16 bits.
            out = ColorRGBAf(((w >> 8) & 15) / 15.0f, ((w >> 4) & 15) / 15.0f, (w & 15) / 15.0f, (w >> 12) / 15.0f);
            return;
        }
        case TextureFormat::RGB24: out = ColorRGBAf(p[0] / k255, p[1] / k255, p[2] / k255, 1.0f); return;
        case TextureFormat::RGBA32: out = ColorRGBAf(p[0] / k255, p[1] / k255, p[2] / k255, p[3] / k255); return;
        case TextureFormat::ARGB32: out = ColorRGBAf(p[1] / k255, p[2] / k255, p[3] / k255, p[0] / k255); return;
        case TextureFormat::ARGBFloat: out = ColorRGBAf(LoadFloat(p, 1), LoadFloat(p, 2), LoadFloat(p, 3), LoadFloat(p, 0)); return;
        case TextureFormat::RGB16:
        {
            uint32_t w = Load16(p);
            // Green has six bits and so its own divisor: 0x07E0 is green 63/63 with red and blue
            // 0.
            out = ColorRGBAf((w >> 11) / 31.0f, ((w >> 5) & 63) / 63.0f, (w & 31) / 31.0f, 1.0f);
            return;
        }
        case TextureFormat::BGR24: out = ColorRGBAf(p[2] / k255, p[1] / k255, p[0] / k255, 1.0f); return;
        case TextureFormat::RGBA16:
        {
            uint32_t w = Load16(p);
            out = ColorRGBAf((w >> 12) / 15.0f, ((w >> 8) & 15) / 15.0f, ((w >> 4) & 15) / 15.0f, (w & 15) / 15.0f);
            return;
        }
        case TextureFormat::BGRA32: out = ColorRGBAf(p[2] / k255, p[1] / k255, p[0] / k255, p[3] / k255); return;
        case TextureFormat::RHalf: out = ColorRGBAf(LoadHalf(p, 0), 1.0f, 1.0f, 1.0f); return;
        case TextureFormat::RGHalf: out = ColorRGBAf(LoadHalf(p, 0), LoadHalf(p, 1), 1.0f, 1.0f); return;
        case TextureFormat::RGBAHalf: out = ColorRGBAf(LoadHalf(p, 0), LoadHalf(p, 1), LoadHalf(p, 2), LoadHalf(p, 3)); return;
        case TextureFormat::RFloat: out = ColorRGBAf(LoadFloat(p, 0), 1.0f, 1.0f, 1.0f); return;
        case TextureFormat::RGFloat: out = ColorRGBAf(LoadFloat(p, 0), LoadFloat(p, 1), 1.0f, 1.0f); return;
        case TextureFormat::RGBAFloat: out = ColorRGBAf(LoadFloat(p, 0), LoadFloat(p, 1), LoadFloat(p, 2), LoadFloat(p, 3)); return;
        case TextureFormat::RGB9e5Float:
        {
            uint32_t w = Load32(p);
            // The top five bits are an exponent shared by three 9-bit mantissas, red lowest. The
            // offset of 24 is the bias of 15 plus the 9 mantissa bits: mantissa 256 with exponent
            // 16 gives 256 * 2^-8 = 1.0. The scale is a power of two, so the products are exact.
            float scale = std::ldexp(1.0f, int(w >> 27) - 24);
            out = ColorRGBAf(float(w & 511) * scale, float((w >> 9) & 511) * scale, float((w >> 18) & 511) * scale, 1.0f);
            return;
        }
        case TextureFormat::RGBFloat: out = ColorRGBAf(LoadFloat(p, 0), LoadFloat(p, 1), LoadFloat(p, 2), 1.0f); return;
        case TextureFormat::ABGR32: out = ColorRGBAf(p[3] / k255, p[2] / k255, p[1] / k255, p[0] / k255); return;
        case TextureFormat::Luminance8: out = ColorRGBAf(p[0] / k255, p[0] / k255, p[0] / k255, 1.0f); return;
        case TextureFormat::ARGB1555:
        {
            uint32_t w = Load16(p);
            out = ColorRGBAf(((w >> 10) & 31) / 31.0f, ((w >> 5) & 31) / 31.0f, (w & 31) / 31.0f, (w & 0x8000) ? 1.0f : 0.0f);
            return;
        }
        default:
            ErrorString(kGetPixelsFormatMessage);
            // The function returns no status, so out is still set, to opaque white, and the caller
            // does not go on with an unset colour.
            out = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
            return;
    }
}

// The 8-bit layouts are copied byte for byte and the packed ones widened in integers, without a
// detour through float. The result can therefore differ by one from quantising ReadPixelColor's
// answer: a 5-bit 3 widens to 24 here, while 3/31 quantised to 8 bits is 25.
void ReadPixelColor32(const void* pixel, TextureFormat format, ColorRGBA32& out)
{
    const uint8_t* p = static_cast<const uint8_t*>(pixel);
    // Repeats the top bits in the low ones so that the ends of the range are kept: 31 becomes 248
    // + 7 = 255 and 0 stays 0. A plain shift would turn full white into 248.
    auto widen5 = [](uint32_t v) { return uint8_t(v * 8 + v / 4); };
    switch (format)
    {
        case TextureFormat::Alpha8: out = ColorRGBA32(255, 255, 255, p[0]); return;
        case TextureFormat::ARGB16:
        {
            uint32_t w = Load16(p);
            // Multiplying by 17 repeats the four bits: 10 becomes 170, and 15 becomes 255.
            out = ColorRGBA32(uint8_t(((w >> 8) & 15) * 17), uint8_t(((w >> 4) & 15) * 17), uint8_t((w & 15) * 17), uint8_t((w >> 12) * 17));
            return;
        }
        case TextureFormat::RGB24: out = ColorRGBA32(p[0], p[1], p[2], 255); return;
        case TextureFormat::RGBA32: out = ColorRGBA32(p[0], p[1], p[2], p[3]); return;
        case TextureFormat::ARGB32: out = ColorRGBA32(p[1], p[2], p[3], p[0]); return;
        case TextureFormat::RGB16:
        {
            uint32_t w = Load16(p);
            uint32_t g = (w >> 5) & 63;
            // Six-bit green follows the same scheme with its own shifts: 63 becomes 252 + 3 = 255.
            out = ColorRGBA32(widen5(w >> 11), uint8_t(g * 4 + g / 16), widen5(w & 31), 255);
            return;
        }
        case TextureFormat::BGR24: out = ColorRGBA32(p[2], p[1], p[0], 255); return;
        case TextureFormat::RGBA16:
        {
            uint32_t w = Load16(p);
            out = ColorRGBA32(uint8_t((w >> 12) * 17), uint8_t(((w >> 8) & 15) * 17), uint8_t(((w >> 4) & 15) * 17), uint8_t((w & 15) * 17));
            return;
        }
        case TextureFormat::BGRA32: out = ColorRGBA32(p[2], p[1], p[0], p[3]); return;
        case TextureFormat::ABGR32: out = ColorRGBA32(p[3], p[2], p[1], p[0]); return;
        case TextureFormat::Luminance8: out = ColorRGBA32(p[0], p[0], p[0], 255); return;
        case TextureFormat::ARGB1555:
        {
            uint32_t w = Load16(p);
            out = ColorRGBA32(widen5((w >> 10) & 31), widen5((w >> 5) & 31), widen5(w & 31), (w & 0x8000) ? 255 : 0);
            return;
        }
        default:
            // Float, half and shared-exponent pixels: each channel of the float read, quantised.
            if (HasPixelRule(format))
                out = ColorRGBA32(ReadPixelColorAsValue(pixel, format));
            else
            {
                ErrorString(kGetPixelsFormatMessage);
                out = ColorRGBA32(255, 255, 255, 255);
            }
            return;
    }
}

ColorRGBAf ReadPixelColorAsValue(const void* pixel, TextureFormat format)
{
    ColorRGBAf c;
    ReadPixelColor(pixel, format, c);
    return c;
}

ColorRGBA32 ReadPixelColor32AsValue(const void* pixel, TextureFormat format)
{
    ColorRGBA32 c;
    ReadPixelColor32(pixel, format, c);
    return c;
}

// Integer channels are clamped and rounded by Quantize; float and half channels are stored without
// that clamp. Channels the format lacks are dropped, except that Luminance8 mixes the three
// colours.
void WritePixelColor(void* pixel, const ColorRGBAf& c, TextureFormat format)
{
    uint8_t* p = static_cast<uint8_t*>(pixel);
    auto q8 = [](float x) { return uint8_t(Quantize(x, 8)); };
    switch (format)
    {
        case TextureFormat::Alpha8: p[0] = q8(c.a); return;
        case TextureFormat::ARGB16: Store16(p, Quantize(c.a, 4) << 12 | Quantize(c.r, 4) << 8 | Quantize(c.g, 4) << 4 | Quantize(c.b, 4)); return;
        case TextureFormat::RGB24: p[0] = q8(c.r); p[1] = q8(c.g); p[2] = q8(c.b); return;
        case TextureFormat::RGBA32: p[0] = q8(c.r); p[1] = q8(c.g); p[2] = q8(c.b); p[3] = q8(c.a); return;
        case TextureFormat::ARGB32: p[0] = q8(c.a); p[1] = q8(c.r); p[2] = q8(c.g); p[3] = q8(c.b); return;
        case TextureFormat::ARGBFloat: StoreFloats(p, {c.a, c.r, c.g, c.b}); return;
        case TextureFormat::RGB16: Store16(p, Quantize(c.r, 5) << 11 | Quantize(c.g, 6) << 5 | Quantize(c.b, 5)); return;
        case TextureFormat::BGR24: p[0] = q8(c.b); p[1] = q8(c.g); p[2] = q8(c.r); return;
        case TextureFormat::RGBA16: Store16(p, Quantize(c.r, 4) << 12 | Quantize(c.g, 4) << 8 | Quantize(c.b, 4) << 4 | Quantize(c.a, 4)); return;
        case TextureFormat::BGRA32: p[0] = q8(c.b); p[1] = q8(c.g); p[2] = q8(c.r); p[3] = q8(c.a); return;
        case TextureFormat::RHalf: StoreHalves(p, {c.r}); return;
        case TextureFormat::RGHalf: StoreHalves(p, {c.r, c.g}); return;
        case TextureFormat::RGBAHalf: StoreHalves(p, {c.r, c.g, c.b, c.a}); return;
        case TextureFormat::RFloat: StoreFloats(p, {c.r}); return;
        case TextureFormat::RGFloat: StoreFloats(p, {c.r, c.g}); return;
        case TextureFormat::RGBAFloat: StoreFloats(p, {c.r, c.g, c.b, c.a}); return;
        case TextureFormat::RGB9e5Float:
        {
            uint32_t word;
            // The three colours are packed in one call because they share an exponent, so no
            // channel can be encoded on its own. Alpha has no place in the word.
            PackRGB9E5(c.r, c.g, c.b, word);
            std::memcpy(p, &word, 4);
            return;
        }
        case TextureFormat::RGBFloat: StoreFloats(p, {c.r, c.g, c.b}); return;
        case TextureFormat::ABGR32: p[0] = q8(c.a); p[1] = q8(c.b); p[2] = q8(c.g); p[3] = q8(c.r); return;
        // The weighted sum is clamped and rounded once, after mixing. Pure green gives 149.685,
        // stored as 150.
        case TextureFormat::Luminance8: p[0] = q8(0.299f * c.r + 0.587f * c.g + 0.114f * c.b); return;
        case TextureFormat::ARGB1555:
        {
            // A NaN alpha fails the comparison and gives 0, in line with Quantize.
            uint32_t alpha = c.a >= 0.5f ? 1u : 0u;
            Store16(p, alpha << 15 | Quantize(c.r, 5) << 10 | Quantize(c.g, 5) << 5 | Quantize(c.b, 5));
            return;
        }
        // Unlike the readers, this reports nothing: the pixel keeps its bytes.
        default: return;
    }
}

// Narrows by dropping low bits, where WritePixelColor rounds: an 8-bit 15 becomes 0 in a 4-bit
// field here, but 15/255 rounds to 1 there. Dropping bits exactly undoes the widening in
// ReadPixelColor32, so a packed pixel survives a read and a write: 10 widens to 170, and 170 >> 4
// is 10.
void WritePixelColor32(void* pixel, ColorRGBA32 c, TextureFormat format)
{
    uint8_t* p = static_cast<uint8_t*>(pixel);
    switch (format)
    {
        case TextureFormat::Alpha8: p[0] = c.a; return;
        case TextureFormat::ARGB16: Store16(p, (c.a >> 4) << 12 | (c.r >> 4) << 8 | (c.g >> 4) << 4 | c.b >> 4); return;
        case TextureFormat::RGB24: p[0] = c.r; p[1] = c.g; p[2] = c.b; return;
        case TextureFormat::RGBA32: p[0] = c.r; p[1] = c.g; p[2] = c.b; p[3] = c.a; return;
        case TextureFormat::ARGB32: p[0] = c.a; p[1] = c.r; p[2] = c.g; p[3] = c.b; return;
        case TextureFormat::RGB16: Store16(p, (c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3); return;
        case TextureFormat::BGR24: p[0] = c.b; p[1] = c.g; p[2] = c.r; return;
        case TextureFormat::RGBA16: Store16(p, (c.r >> 4) << 12 | (c.g >> 4) << 8 | (c.b >> 4) << 4 | c.a >> 4); return;
        case TextureFormat::BGRA32: p[0] = c.b; p[1] = c.g; p[2] = c.r; p[3] = c.a; return;
        case TextureFormat::ABGR32: p[0] = c.a; p[1] = c.b; p[2] = c.g; p[3] = c.r; return;
        // The sum is truncated, so pure green at 255 gives 149, one less than the rounded result
        // of WritePixelColor.
        case TextureFormat::Luminance8: p[0] = uint8_t(0.299f * c.r + 0.587f * c.g + 0.114f * c.b); return;
        // The threshold of 128 agrees with the 0.5 of the float writer: 127/255 is just below it
        // and 128/255 just above.
        case TextureFormat::ARGB1555: Store16(p, (c.a >= 128 ? 0x8000u : 0u) | (c.r >> 3) << 10 | (c.g >> 3) << 5 | c.b >> 3); return;
        case TextureFormat::RHalf:
        case TextureFormat::RGHalf:
        case TextureFormat::RGBAHalf:
        case TextureFormat::RFloat:
        case TextureFormat::RGFloat:
        case TextureFormat::RGBAFloat:
        case TextureFormat::RGBFloat:
            // Dividing by 255 brings the bytes to the 0-1 scale of ColorRGBAf; the float writer
            // then picks the channels the format has.
            WritePixelColor(pixel, ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f), format);
            return;
        default: return;
    }
}
