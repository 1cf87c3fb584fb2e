/*
 * Checks the image resampler against hand-worked values, uniform images and a slow reference
 * written here in double precision. Most 8-bit tests go through one helper that runs the resize
 * with a counting allocator and expects as many frees as allocations. Other data types, source
 * regions and explicit transforms call the entry points directly. A result of 1 means the output
 * was written; 0 means the arguments were refused.
 */
#include "Runtime/Image/ImageResampler.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
// Counts calls made through the allocator callbacks. The context holds a pointer to this object,
// so it must outlive the resample call that uses it.
struct CountingAllocator
{
    int allocations = 0;
    int frees = 0;

    static void* Allocate(size_t size, void* user)
    {
        ++static_cast<CountingAllocator*>(user)->allocations;
        return std::malloc(size);
    }
    static void Free(void* block, void* user)
    {
        ++static_cast<CountingAllocator*>(user)->frees;
        std::free(block);
    }
    ResampleAllocator Context() { return {Allocate, Free, this}; }
};

// Uses the same edge mode and filter on both axes. Both buffers are tightly packed and their
// strides are passed as 0; out is resized and cleared first, so callers need not size it.
int Resize8(const std::vector<uint8_t>& in, int iw, int ih, std::vector<uint8_t>& out, int ow, int oh, int channels, int alpha,
            uint32_t flags, ResampleFilter filter, ResampleEdge edge = ResampleEdge::Clamp,
            ResampleColorSpace space = ResampleColorSpace::Linear)
{
    CountingAllocator counter;
    out.assign(size_t(ow) * oh * channels, 0);
    int result = ResampleImage(in.data(), iw, ih, 0, out.data(), ow, oh, 0, ResampleDataType::UInt8, channels, alpha, flags, edge,
                               edge, filter, filter, space, counter.Context());
    EXPECT_EQ(counter.allocations, counter.frees);
    return result;
}

TEST(ImageResampler, MitchellNonNegativeKernelValues)
{
    EXPECT_NEAR(EvaluateResampleKernel(ResampleFilter::MitchellNonNegative, 0, 1), 26.0 / 35.0, 1e-6);
    EXPECT_NEAR(EvaluateResampleKernel(ResampleFilter::MitchellNonNegative, 1, 1), 0.1, 1e-6);
    // The kernel does not fade to zero: just inside the support it is still about 2 / 35, and at
    // exactly 2 it drops to 0.
    EXPECT_EQ(EvaluateResampleKernel(ResampleFilter::MitchellNonNegative, 2, 1), 0.0f);
    EXPECT_EQ(EvaluateResampleKernel(ResampleFilter::MitchellNonNegative, -3, 1), 0.0f);
    EXPECT_NEAR(EvaluateResampleKernel(ResampleFilter::MitchellNonNegative, 1.999f, 1), 2.0 / 35.0, 1e-3);
    // Positive everywhere inside the support.
    for (float x = 0; x < 2; x += 0.01f)
        EXPECT_GT(EvaluateResampleKernel(ResampleFilter::MitchellNonNegative, x, 1), 0.02f) << x;
}

TEST(ImageResampler, RefusedArgumentsLeaveTheOutputUntouched)
{
    std::vector<uint8_t> in(4 * 4 * 4, 100);
    struct Case
    {
        int channels;
        int alpha;
        int filter;
    };
    // One argument is wrong per row: 65 channels, filter 7, alpha index 4 where four channels
    // allow 0 to 3, and filter -1.
    const Case cases[] = {{65, -1, 5}, {4, 3, 7}, {4, 4, 5}, {4, 3, -1}};
    for (const Case& c : cases)
    {
        std::vector<uint8_t> out(size_t(8 * 8 * 65), 0xCD);
        std::vector<uint8_t> before = out;
        CountingAllocator counter;
        int result = ResampleImage(in.data(), 4, 4, 0, out.data(), 8, 8, 0, ResampleDataType::UInt8, c.channels, c.alpha, 0,
                                   ResampleEdge::Clamp, ResampleEdge::Clamp, ResampleFilter(c.filter), ResampleFilter(c.filter),
                                   ResampleColorSpace::Linear, counter.Context());
        EXPECT_EQ(result, 0) << c.channels << " " << c.alpha << " " << c.filter;
        EXPECT_EQ(out, before);
        EXPECT_EQ(counter.allocations, 0);
    }
}

TEST(ImageResampler, UniformImageStaysUniformUnderClamp)
{
    const ResampleFilter filters[] = {ResampleFilter::Default, ResampleFilter::Box, ResampleFilter::Triangle,
                                      ResampleFilter::CubicBSpline, ResampleFilter::CatmullRom, ResampleFilter::Mitchell,
                                      ResampleFilter::MitchellNonNegative};
    // From 9 x 9 these shrink both axes, grow both, and mix the two in each order.
    const int sizes[][2] = {{7, 5}, {16, 16}, {3, 11}, {30, 2}};
    std::vector<uint8_t> in(size_t(9 * 9 * 3));
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = uint8_t(i % 3 == 0 ? 200 : (i % 3 == 1 ? 100 : 50));
    for (ResampleFilter filter : filters)
        for (auto& size : sizes)
            for (int srgb = 0; srgb < 2; ++srgb)
            {
                std::vector<uint8_t> out;
                ASSERT_EQ(1, Resize8(in, 9, 9, out, size[0], size[1], 3, -1, 0, filter, ResampleEdge::Clamp,
                                     srgb ? ResampleColorSpace::SRGB : ResampleColorSpace::Linear));
                // Linear values must come back exactly, which needs weights that sum to one; the
                // sRGB round trip may move a value by one step.
                for (size_t i = 0; i < out.size(); ++i)
                    ASSERT_NEAR(out[i], in[i % 3], srgb ? 1 : 0) << "filter " << int(filter) << " at " << i;
            }
}

TEST(ImageResampler, ZeroAlphaKeepsColourIn8BitButNotInFloat)
{
    std::vector<uint8_t> in(size_t(6 * 6 * 4));
    for (size_t i = 0; i < in.size(); i += 4)
    {
        in[i] = 200;
        in[i + 1] = 100;
        in[i + 2] = 50;
        in[i + 3] = 0;
    }
    std::vector<uint8_t> out;
    // Alpha is channel 3 and no flag says the colour is already premultiplied, so colour is
    // weighted by alpha. With alpha 0 everywhere the 8-bit path still returns 200, 100, 50,
    // whereas the float path below returns zeros.
    ASSERT_EQ(1, Resize8(in, 6, 6, out, 4, 3, 4, 3, 0, ResampleFilter::Mitchell));
    for (size_t i = 0; i < out.size(); i += 4)
    {
        EXPECT_EQ(out[i], 200);
        EXPECT_EQ(out[i + 1], 100);
        EXPECT_EQ(out[i + 2], 50);
        EXPECT_EQ(out[i + 3], 0);
    }

    std::vector<float> fin(size_t(6 * 6 * 4));
    for (size_t i = 0; i < fin.size(); i += 4)
    {
        fin[i] = 200 / 255.0f;
        fin[i + 1] = 100 / 255.0f;
        fin[i + 2] = 50 / 255.0f;
        fin[i + 3] = 0;
    }
    std::vector<float> fout(size_t(4 * 3 * 4), 9);
    CountingAllocator counter;
    ASSERT_EQ(1, ResampleImageFloat(fin.data(), 6, 6, 0, fout.data(), 4, 3, 0, 4, 3, 0, ResampleEdge::Clamp, ResampleFilter::Mitchell,
                                    ResampleColorSpace::Linear, counter.Context()));
    for (float v : fout)
        EXPECT_EQ(v, 0.0f);
}

// Separable reference in double precision: the same weights, normalised per output pixel.
double ReferenceKernel(double x)
{
    double a = std::fabs(x);
    if (a < 1)
        return (16 + a * a * (21 * a - 36)) / 18;
    if (a < 2)
        return (32 + a * (-60 + a * (36 - 7 * a))) / 18;
    return 0;
}

// Filters one axis. Sample i of channel c is read at i * stride + c and output o is written at o *
// count + c, so the same code does rows and columns. For 64 to 37, output 0 has its centre at
// 0.865 and radius 3.46, which gives source pixels -3 to 5.
std::vector<double> ReferenceAxis(const std::vector<double>& line, int stride, int count, int in, int out)
{
    // Returns out values for each of the count interleaved lines.
    std::vector<double> result(size_t(out) * count);
    double scale = double(out) / in;
    for (int o = 0; o < out; ++o)
    {
        double center = (o + 0.5) / scale;
        double radius = scale < 1 ? 2 / scale : 2;
        int first = int(std::floor(center - radius)), last = int(std::ceil(center + radius));
        std::vector<double> weights;
        double total = 0;
        for (int i = first; i <= last; ++i)
        {
            // When shrinking, distances are measured in output pixels, which stretches the kernel
            // over more source pixels and averages detail out; when enlarging it keeps its own
            // radius of 2.
            double d = (i + 0.5 - center) * (scale < 1 ? scale : 1);
            double w = ReferenceKernel(d);
            weights.push_back(w);
            total += w;
        }
        for (int c = 0; c < count; ++c)
        {
            double sum = 0;
            for (int i = first; i <= last; ++i)
            {
                // A position outside the image keeps its weight but reads the nearest border
                // pixel, as ResampleEdge::Clamp does in the call under test.
                int clamped = i < 0 ? 0 : (i >= in ? in - 1 : i);
                sum += line[size_t(clamped) * stride + c] * weights[size_t(i - first)];
            }
            // The weights of a stretched kernel do not add up to 1, so dividing by their total
            // keeps the brightness unchanged.
            result[size_t(o) * count + c] = sum / total;
        }
    }
    return result;
}

TEST(ImageResampler, MitchellMatchesADoublePrecisionReference)
{
    const int iw = 64, ih = 64, ow = 37, oh = 23;
    std::vector<uint8_t> in(size_t(iw) * ih * 4);
    uint32_t seed = 7;
    for (int y = 0; y < ih; ++y)
        for (int x = 0; x < iw; ++x)
            for (int c = 0; c < 4; ++c)
            {
                seed = seed * 1664525u + 1013904223u;
                // Smooth content plus a little noise, as a photo would have.
                double base = 127 + 100 * std::sin(x * 0.2 + c) * std::cos(y * 0.15 - c);
                // The top three bits give 0 to 7, so the noise is -4 to 3 around a base between 27
                // and 227.
                in[(size_t(y) * iw + x) * 4 + c] = uint8_t(std::clamp(base + int(seed >> 29) - 4, 0.0, 255.0));
            }
    std::vector<uint8_t> out;
    // Marked as premultiplied, so the four channels are filtered independently, which is all the
    // reference does.
    ASSERT_EQ(1, Resize8(in, iw, ih, out, ow, oh, 4, 3, kResampleAlphaPremultiplied, ResampleFilter::Mitchell));

    // Horizontal then vertical, on values / 255.
    std::vector<double> rows(size_t(ow) * ih * 4);
    for (int y = 0; y < ih; ++y)
    {
        std::vector<double> line(size_t(iw) * 4);
        for (int i = 0; i < iw * 4; ++i)
            line[size_t(i)] = in[size_t(y) * iw * 4 + i] / 255.0;
        std::vector<double> filtered = ReferenceAxis(line, 4, 4, iw, ow);
        std::copy(filtered.begin(), filtered.end(), rows.begin() + int64_t(y) * ow * 4);
    }
    // A column step is a whole row of ow * 4 = 148 values, and all 148 are filtered side by side.
    std::vector<double> columns = ReferenceAxis(rows, ow * 4, ow * 4, ih, oh);
    int worst = 0;
    for (int y = 0; y < oh; ++y)
        for (int i = 0; i < ow * 4; ++i)
        {
            // Mitchell weights can be negative, so sums can leave 0 to 1. Clamping waits until
            // both passes are done; clamping between them could change the result.
            double expected = std::clamp(columns[size_t(y) * ow * 4 + i], 0.0, 1.0) * 255;
            int difference = std::abs(int(out[size_t(y) * ow * 4 + i]) - int(std::lround(expected)));
            worst = std::max(worst, difference);
        }
    EXPECT_LE(worst, 1);
}

TEST(ImageResampler, EdgeModesAndBox)
{
    // A Box upsample by 2 samples its trapezoid at 0.25 and 0.75 source pixels: weights 1 and 0.
    std::vector<uint8_t> in = {0, 255};
    std::vector<uint8_t> out;
    ASSERT_EQ(1, Resize8(in, 2, 1, out, 4, 1, 1, -1, 0, ResampleFilter::Box));
    EXPECT_EQ(out, (std::vector<uint8_t>{0, 0, 255, 255}));
    // Zero edges darken the border of a uniform image; clamp does not.
    std::vector<uint8_t> flat(16, 200);
    ASSERT_EQ(1, Resize8(flat, 4, 4, out, 8, 8, 1, -1, 0, ResampleFilter::Mitchell, ResampleEdge::Zero));
    EXPECT_LT(out[0], 200);
    // Output pixel 3 is centred at source 3.5 / 2 = 1.75. Its radius of 2 reaches only pixels 0 to
    // 3, so no zero from outside takes part, while output pixel 0, centred at 0.25, also reaches
    // two positions outside.
    EXPECT_EQ(out[3 * 8 + 3], 200);
    for (ResampleEdge edge : {ResampleEdge::Reflect, ResampleEdge::Wrap})
    {
        ASSERT_EQ(1, Resize8(flat, 4, 4, out, 3, 5, 1, -1, 0, ResampleFilter::CatmullRom, edge));
        for (uint8_t v : out)
            EXPECT_EQ(v, 200);
    }
}

TEST(ImageResampler, SRGBEncodingTableEnds)
{
    // A 1 x 1 float-free path: 8-bit sRGB encode of 0 and of 1 through a same-size resize.
    std::vector<uint8_t> in = {0, 255, 0, 255};
    std::vector<uint8_t> out;
    ASSERT_EQ(1, Resize8(in, 2, 2, out, 2, 2, 1, -1, 0, ResampleFilter::Box, ResampleEdge::Clamp, ResampleColorSpace::SRGB));
    EXPECT_EQ(out, in);
}

TEST(ImageResampler, SixteenBitAndManyChannels)
{
    std::vector<uint16_t> in(size_t(5 * 5 * 7), 40000);
    std::vector<uint16_t> out(size_t(9 * 2 * 7), 0);
    CountingAllocator counter;
    // Grows in x and shrinks in y, with alpha in the last of seven channels. The tolerance of 2 in
    // 65535 allows for the sRGB and alpha round trips.
    ASSERT_EQ(1, ResampleImageUInt16(in.data(), 5, 5, 0, out.data(), 9, 2, 0, 7, 6, 0, ResampleEdge::Clamp, ResampleFilter::Default,
                                     ResampleColorSpace::SRGB, counter.Context()));
    for (uint16_t v : out)
        EXPECT_NEAR(v, 40000, 2);
}
}

namespace
{
TEST(ImageResampler, SourceRegionAndExplicitTransform)
{
    // The right half of a 0 | 255 image, scaled to the whole output, is all 255.
    std::vector<uint8_t> in(16 * 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x)
            in[size_t(y) * 16 + x] = x < 8 ? 0 : 255;
    std::vector<uint8_t> out(8 * 4, 1);
    CountingAllocator counter;
    // The last four arguments are left, top, right and bottom as fractions of the source: 0.5 of
    // 16 starts at pixel 8, and the 8 pixels from there fill 8 outputs at scale 1.
    ASSERT_EQ(1, ResampleImageSourceRegion(in.data(), 16, 4, 0, out.data(), 8, 4, 0, ResampleDataType::UInt8, 1, -1, 0,
                                           ResampleEdge::Clamp, ResampleEdge::Clamp, ResampleFilter::Box, ResampleFilter::Box,
                                           ResampleColorSpace::Linear, counter.Context(), 0.5f, 0, 1, 1));
    for (uint8_t v : out)
        EXPECT_EQ(v, 255);
    // The same through the explicit transform: scale 1, shifted by 8 output pixels.
    std::fill(out.begin(), out.end(), 1);
    // The last four arguments are the x and y scales, then the x and y shifts. Output x reads
    // source x + 8, so a positive shift moves the window right in the source.
    ASSERT_EQ(1, ResampleImageSubpixel(in.data(), 16, 4, 0, out.data(), 8, 4, 0, ResampleDataType::UInt8, 1, -1, 0,
                                       ResampleEdge::Clamp, ResampleEdge::Clamp, ResampleFilter::Box, ResampleFilter::Box,
                                       ResampleColorSpace::Linear, counter.Context(), 1, 1, 8, 0));
    for (uint8_t v : out)
        EXPECT_EQ(v, 255);
    // A zero-width region or a non-finite transform is refused.
    EXPECT_EQ(0, ResampleImageSourceRegion(in.data(), 16, 4, 0, out.data(), 8, 4, 0, ResampleDataType::UInt8, 1, -1, 0,
                                           ResampleEdge::Clamp, ResampleEdge::Clamp, ResampleFilter::Box, ResampleFilter::Box,
                                           ResampleColorSpace::Linear, counter.Context(), 0.5f, 0, 0.5f, 1));
    EXPECT_EQ(0, ResampleImageSubpixel(in.data(), 16, 4, 0, out.data(), 8, 4, 0, ResampleDataType::UInt8, 1, -1, 0,
                                       ResampleEdge::Clamp, ResampleEdge::Clamp, ResampleFilter::Box, ResampleFilter::Box,
                                       ResampleColorSpace::Linear, counter.Context(), 1, 1, NAN, 0));
}
}
