/*
 * Checks the converter by running its two entry points, Convert and ConvertScalar, on the same
 * planes and comparing bytes, and by comparing Convert with literal values and with the integer
 * formula written out again. TestPicture owns the sample planes and hands out converters that
 * point into them, so a picture has to stay alive while its converter is used. The comparisons
 * cover small sizes, three alpha arrangements and sample values at the ends of the byte range.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include "Modules/Video/Conversion/YCbCrToRGBAConverter.h"

namespace
{
// A picture of pseudo-random samples with padded strides, so that row stepping shows.
struct TestPicture
{
    int32_t width, height;
    bool alphaInLuma;
    std::vector<uint8_t> luma, cb, cr, alpha;
    int32_t lumaStride, chromaStride, alphaStride;

    TestPicture(int32_t w, int32_t h, bool alphaInLumaPlane, uint32_t seed) : width(w), height(h), alphaInLuma(alphaInLumaPlane)
    {
        // With alpha in the luma plane, each row holds w luma samples followed by w alpha samples,
        // so w = 10 gives a stride of 23.
        lumaStride = (alphaInLuma ? 2 * w : w) + 3;
        // Chroma is halved rounding up, so an odd width still has a sample for its last column: w
        // = 5 gives 3 samples plus 5 bytes of padding.
        chromaStride = (w + 1) / 2 + 5;
        alphaStride = w + 7;
        const int32_t chromaRows = (h + 1) / 2;
        // The seed is captured by reference, so the planes continue one sequence; changing the
        // order of the fill calls changes the contents of the planes.
        auto fill = [&seed](std::vector<uint8_t>& plane, size_t size) {
            plane.resize(size);
            for (uint8_t& v : plane)
            {
                seed = seed * 1664525u + 1013904223u;
                // The top byte is taken because the low bits of a generator that wraps at a power
                // of two repeat after short periods.
                v = static_cast<uint8_t>(seed >> 24);
            }
        };
        fill(luma, static_cast<size_t>(lumaStride) * h);
        fill(cb, static_cast<size_t>(chromaStride) * chromaRows);
        fill(cr, static_cast<size_t>(chromaStride) * chromaRows);
        fill(alpha, static_cast<size_t>(alphaStride) * h);
    }

    // The returned converter borrows the picture's buffers and copies nothing.
    YCbCrToRGBAConverter Converter(bool hasAlpha, bool ownPlane) const
    {
        YCbCrToRGBAConverter c;
        c.luma = luma.data();
        c.cb = cb.data();
        c.cr = cr.data();
        // A null pointer here goes with alpha read from the right half of the luma rows, or with
        // no alpha at all.
        c.alpha = ownPlane ? alpha.data() : nullptr;
        c.lumaStride = lumaStride;
        c.cbStride = chromaStride;
        c.crStride = chromaStride;
        c.alphaStride = alphaStride;
        c.hasAlpha = hasAlpha;
        c.alphaInOwnPlane = ownPlane;
        return c;
    }
};

std::vector<uint8_t> ConvertOnePixel(uint8_t y, uint8_t cb, uint8_t cr)
{
    // The filler 7 differs from the expected bytes, so a byte left unwritten fails the comparison.
    std::vector<uint8_t> out(4, 7);
    YCbCrToRGBAConverter c;
    // Pointing at the by-value parameters works because the conversion finishes before this
    // function returns.
    c.luma = &y;
    c.cb = &cb;
    c.cr = &cr;
    c.Convert({1, 1, 4, out.data()});
    return out;
}

TEST(YCbCrToRGBAConverter, ConvertsLimitedRangeSamplesByTheFixedPointFormula)
{
    EXPECT_EQ(ConvertOnePixel(16, 128, 128), (std::vector<uint8_t>{0, 0, 0, 255}));
    // 74 * (235 - 16) = 16206, and 16206 >> 6 = 253, so luma 235 stops short of 255.
    EXPECT_EQ(ConvertOnePixel(235, 128, 128), (std::vector<uint8_t>{253, 253, 253, 255}));
    // A saturated red: green and blue come out at -1 and are clamped.
    EXPECT_EQ(ConvertOnePixel(81, 90, 240), (std::vector<uint8_t>{253, 0, 0, 255}));
}

TEST(YCbCrToRGBAConverter, VectorAndScalarPathsGiveTheSameBytesForEveryWidthAndAlphaSource)
{
    const struct
    {
        bool hasAlpha, ownPlane;
    } alphaCases[] = {{false, false}, {true, false}, {true, true}};
    for (const auto& alphaCase : alphaCases)
    {
        // Starting at width 1 and going up one at a time covers rows too short for a vector step
        // as well as leftovers of differing length.
        for (int32_t w = 1; w <= 40; ++w)
        {
            for (int32_t h = 1; h <= 5; ++h)
            {
                // The height stays below 131, so w * 131 + h gives each size its own seed.
                const TestPicture picture(w, h, alphaCase.hasAlpha && !alphaCase.ownPlane, static_cast<uint32_t>(w * 131 + h));
                const int32_t stride = 4 * w + 12;
                // Both buffers start with the same filler and are compared whole, row padding
                // included, so a stray write past a row's end by one path shows up.
                std::vector<uint8_t> vector(static_cast<size_t>(stride) * h, 0xCD), scalar(vector);
                YCbCrToRGBAConverter a = picture.Converter(alphaCase.hasAlpha, alphaCase.ownPlane);
                YCbCrToRGBAConverter b = a;
                a.Convert({w, h, stride, vector.data()});
                b.ConvertScalar({w, h, stride, scalar.data()});
                ASSERT_EQ(vector, scalar) << "width " << w << " height " << h << " alpha " << alphaCase.hasAlpha << alphaCase.ownPlane;
            }
        }
    }
}

TEST(YCbCrToRGBAConverter, VectorPathClampsLikeTheScalarPathAtTheRangesEnds)
{
    // Every chroma pair of these samples, each with every luma sample in both pixels: the vector
    // path's 16-bit sums saturate for bright blue, and its shift and pack must still clamp as the
    // scalar formula does.
    const uint8_t samples[] = {0, 1, 15, 16, 17, 127, 128, 129, 235, 240, 254, 255};
    const int32_t n = static_cast<int32_t>(sizeof(samples));
    // Two pixels for each of 12 * 12 chroma pairs and 12 luma steps make one row of 3456 pixels.
    const int32_t width = 2 * n * n * n;
    std::vector<uint8_t> luma, cb, cr;
    for (uint8_t b : samples)
        for (uint8_t r : samples)
            for (int32_t i = 0; i < n; ++i)
            {
                cb.push_back(b);
                cr.push_back(r);
                // The second pixel runs through the samples backwards, so over the inner loop both
                // positions of a pair see each luma value.
                luma.push_back(samples[i]);
                luma.push_back(samples[n - 1 - i]);
            }
    YCbCrToRGBAConverter a;
    a.luma = luma.data();
    a.cb = cb.data();
    a.cr = cr.data();
    YCbCrToRGBAConverter b = a;
    std::vector<uint8_t> vector(4 * static_cast<size_t>(width)), scalar(vector.size());
    // With luma and cb at 255 the blue sum is 74 * 239 + 127 * 127 = 33815, above the 16-bit limit
    // of 32767; 33815 >> 6 is 528 and 32767 >> 6 is 511, and both clamp to 255.
    a.Convert({width, 1, 4 * width, vector.data()});
    b.ConvertScalar({width, 1, 4 * width, scalar.data()});
    EXPECT_EQ(vector, scalar);
}

TEST(YCbCrToRGBAConverter, ScalarPathMatchesTheFormulaPerPixelWithSharedChroma)
{
    // Odd width and height: the last column uses the next chroma sample, the last row the last
    // chroma row; alpha from the luma row's right half.
    const TestPicture picture(10, 5, true, 99);
    std::vector<uint8_t> out(4 * 10 * 5);
    YCbCrToRGBAConverter c = picture.Converter(true, false);
    c.Convert({10, 5, 40, out.data()});
    // Clamping comes after the shift, so the sums may be negative or above 255 * 64 until then.
    auto clamp = [](int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
    for (int32_t y = 0; y < 5; ++y)
    {
        for (int32_t x = 0; x < 10; ++x)
        {
            const int32_t Y = picture.luma[y * picture.lumaStride + x];
            const int32_t Cb = picture.cb[(y / 2) * picture.chromaStride + x / 2] - 128;
            // Two rows share a chroma row: rows 0 and 1 use row 0, and row 4 uses row 2, the last
            // of the three.
            const int32_t Cr = picture.cr[(y / 2) * picture.chromaStride + x / 2] - 128;
            const int32_t e = 74 * (Y - 16);
            const uint8_t* p = &out[4 * (y * 10 + x)];
            ASSERT_EQ(p[0], clamp((e + 102 * Cr) >> 6)) << x << "," << y;
            ASSERT_EQ(p[1], clamp((e - 25 * Cb - 52 * Cr) >> 6)) << x << "," << y;
            ASSERT_EQ(p[2], clamp((e + 127 * Cb) >> 6)) << x << "," << y;
            // Pixels 8 and 9 take alpha from luma columns 18 and 19, as every pixel does from x + 10.
            ASSERT_EQ(p[3], picture.luma[y * picture.lumaStride + 10 + x]) << x << "," << y;
        }
    }
}
} // namespace
