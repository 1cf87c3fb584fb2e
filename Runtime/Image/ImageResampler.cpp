/*
 * Resamples an interleaved image to another size in two separable passes, horizontal then
 * vertical, working in float. ResampleImageRegion checks the arguments, turns them into a scale
 * and shift per axis, lays out one work block and precomputes filter weights. A vertical driver
 * then pulls in source rows one at a time: each is decoded to linear, alpha-weighted floats with
 * edge margins, filtered horizontally, and combined through a ring of output-width rows before
 * encoding. An axis that enlarges gathers source pixels per output pixel; one that shrinks or
 * keeps its size scatters each source pixel over the outputs it touches. The entry points at the
 * end differ in how they fill in the region call.
 */
#include "Runtime/Image/ImageResampler.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Upper bound on interleaved channels, enforced on entry to ResampleImageRegion. Counts above 4
// take the runtime-counted loop in AccumulatePixel.
const int kMaxChannels = 64;
// Also the bound used by ValidFilter, so it must grow together with kFilters when a filter is
// added.
const int kFilterCount = 7;

// ---- Filters -------------------------------------------------------------------------------

float KernelBox(float x, float s)
{
    // The result is a trapezoid: a flat top, then a linear ramp of width s centred on 0.5. With s
    // = 0.5 the weight is 1 up to 0.25, 0 from 0.75 on, and (0.75 - 0.5) / 0.5 = 0.5 at distance
    // 0.5. With s = 0 the two early returns cover every distance, so the division is not reached.
    float a = std::fabs(x);
    if (a >= 0.5f + s * 0.5f)
        return 0;
    if (a <= 0.5f - s * 0.5f)
        return 1;
    return (0.5f + s * 0.5f - a) / s;
}

float KernelTriangle(float x, float)
{
    float a = std::fabs(x);
    return a <= 1.0f ? 1.0f - a : 0.0f;
}

// Two cubic pieces that meet at distance 1 with the value 1/6. The centre weight is 4/6, so even a
// sample that falls exactly on a pixel is blended with its neighbours.
float KernelCubicBSpline(float x, float)
{
    float a = std::fabs(x);
    if (a < 1.0f)
        return (4 + a * a * (3 * a - 6)) / 6;
    if (a < 2.0f)
        return (8 + a * (-12 + a * (6 - a))) / 6;
    return 0;
}

// Gives 1 at distance 0 and 0 at distances 1 and 2, so a sample on a pixel centre reproduces that
// pixel. The outer piece is negative, for example -0.0625 at 1.5, which means filtered values can
// leave the 0..1 range and have to be clamped when encoding integers.
float KernelCatmullRom(float x, float)
{
    float a = std::fabs(x);
    if (a < 1.0f)
        return 1 - a * a * (2.5f - 1.5f * a);
    if (a < 2.0f)
        return 2 - a * (4 + a * (0.5f * a - 2.5f));
    return 0;
}

// The pieces meet at distance 1 with the value 1/18, and the centre weight is 16/18. The outer
// piece dips slightly below zero before reaching 0 at distance 2.
float KernelMitchell(float x, float)
{
    float a = std::fabs(x);
    if (a < 1.0f)
        return (16 + a * a * (21 * a - 36)) / 18;
    if (a < 2.0f)
        return (32 + a * (-60 + a * (36 - 7 * a))) / 18;
    return 0;
}

float KernelMitchellNonNegative(float x, float s)
{
    // The cutoff has to come before the lift, otherwise the added 2/27 would leave a weight of
    // 2/35 at every distance beyond 2. Over the support of width 4 the lift adds 8/27 to an
    // integral of 1, giving 35/27, which the factor 27/35 brings back to 1.
    if (std::fabs(x) >= 2.0f)
        return 0;
    // Lifted by the Mitchell minimum and rescaled to integrate to 1 again, in double precision.
    return float((double(KernelMitchell(x, s)) + 2.0 / 27.0) * 27.0 / 35.0);
}

// Support is the half-width beyond which the matching kernel returns 0. SetUpAxis sizes buffers
// from it, so a support smaller than its kernel would cut weights off.
float SupportZero(float) { return 0; }
float SupportBox(float s) { return 0.5f + s * 0.5f; }
float SupportOne(float) { return 1; }
float SupportTwo(float) { return 2; }

// Pairs a kernel with its support. Both receive the same s: the axis scale when shrinking, its
// reciprocal when enlarging, so s does not exceed 1 inside the resampler.
struct FilterInfo
{
    float (*kernel)(float x, float s);
    float (*support)(float s);
};

float KernelNone(float, float) { return 0; }

// Indexed directly by int(ResampleFilter), so the order of the rows must follow the enumerators.
const FilterInfo kFilters[kFilterCount] = {
    {KernelNone, SupportZero},
    {KernelBox, SupportBox},
    {KernelTriangle, SupportOne},
    {KernelCubicBSpline, SupportTwo},
    {KernelCatmullRom, SupportTwo},
    {KernelMitchell, SupportTwo},
    {KernelMitchellNonNegative, SupportTwo},
};

// ---- Colour-space tables -------------------------------------------------------------------

float SRGBToLinear(float f)
{
    // Values at or below the threshold, negative ones included, take the linear piece, so powf is
    // not given a negative base.
    return f <= 0.04045f ? f / 12.92f : powf((f + 0.055f) / 1.055f, 2.4f);
}

// Inverse of SRGBToLinear, with 0.41666666 standing for 1 / 2.4. Float output passes unclamped
// values here, and negative ones stay on the linear piece.
float LinearToSRGB(float f)
{
    return f <= 0.0031308f ? f * 12.92f : 1.055f * powf(f, 0.41666666f) - 0.055f;
}

struct SRGBDecodeTable
{
    float values[256];
};

const SRGBDecodeTable& DecodeTable()
{
    // Built once; a function-local static is safe when the first calls race.
    static const SRGBDecodeTable s_Table = [] {
        SRGBDecodeTable table;
        for (int i = 0; i < 256; ++i)
        {
            double value = SRGBToLinear(float(i) / 255.0f);
            // Entries are rounded to six decimals: byte 1 decodes to 0.00030353 and is stored as
            // 0.000304. 8-bit sRGB input therefore differs slightly from calling SRGBToLinear
            // directly.
            table.values[i] = float(std::floor(value * 1e6 + 0.5) / 1e6);
        }
        return table;
    }();
    return s_Table;
}

// Piecewise-linear segments of linear-to-sRGB for 8-bit output: bias in the high half, slope in
// the low half, indexed by the top bits of the float above 2^-13.
const uint32_t kEncodeTable[104] = {
    0x0073000D, 0x007A000D, 0x0080000D, 0x0087000D, 0x008D000D, 0x0094000D, 0x009A000D, 0x00A1000D, 0x00A7001A, 0x00B4001A,
    0x00C1001A, 0x00CE001A, 0x00DA001A, 0x00E7001A, 0x00F4001A, 0x0101001A, 0x010E0033, 0x01280033, 0x01410033, 0x015B0033,
    0x01750033, 0x018F0033, 0x01A80033, 0x01C20033, 0x01DC0067, 0x020F0067, 0x02430067, 0x02760067, 0x02AA0067, 0x02DD0067,
    0x03110067, 0x03440067, 0x037800CE, 0x03DF00CE, 0x044600CE, 0x04AD00CE, 0x051400CE, 0x057B00C5, 0x05DD00BC, 0x063B00B5,
    0x06970158, 0x07420142, 0x07E30130, 0x087B0120, 0x090B0112, 0x09940106, 0x0A1700FC, 0x0A9500F2, 0x0B0F01CB, 0x0BF401AE,
    0x0CCB0195, 0x0D950180, 0x0E56016E, 0x0F0D015E, 0x0FBC0150, 0x10630143, 0x11070264, 0x1238023E, 0x1357021D, 0x14660201,
    0x156601E9, 0x165A01D3, 0x174401C0, 0x182401AF, 0x18FE0331, 0x1A9602FE, 0x1C1502D2, 0x1D7E02AD, 0x1ED4028D, 0x201A0270,
    0x21520256, 0x227D0240, 0x239F0443, 0x25C003FE, 0x27BF03C4, 0x29A10392, 0x2B6A0367, 0x2D1D0341, 0x2EBE031F, 0x304D0300,
    0x31D105B0, 0x34A80555, 0x37520507, 0x39D504C5, 0x3C37048B, 0x3E7C0458, 0x40A8042A, 0x42BD0401, 0x44C20798, 0x488E071E,
    0x4C1C06B6, 0x4F76065D, 0x52A50610, 0x55AC05CC, 0x5892058F, 0x5B590559, 0x5E0C0A23, 0x631C0980, 0x67DB08F6, 0x6C55087F,
    0x70940818, 0x74A007BD, 0x787D076C, 0x7C330723,
};

// Encodes without calling powf. Positive floats sort in the same order as their bit patterns, so
// the bits above 2^-13 select a table segment and the next eight bits interpolate inside it. For
// 0.5 (0x3F000000) the segment is 0x06000000 >> 20 = 96 and t is 0; the bias 0x5E0C << 9, shifted
// down by 16, gives 188.
uint8_t LinearToSRGBByte(float v)
{
    const uint32_t kMinBits = 0x39000000u;  // 2^-13
    const uint32_t kAlmostOneBits = 0x3F7FFFFFu;
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    // Written as "not greater" so that NaN lands on the low end too.
    if (!(v > 1.0f / 8192.0f))
        bits = kMinBits;
    // Without this cap 1.0 would select segment 104, one past the end of the table; the largest
    // float below 1 selects 103 and still encodes to 255. Infinity and overshoot from negative
    // filter lobes are caught here too.
    if (bits > kAlmostOneBits)
        bits = kAlmostOneBits;
    // Three exponent-adjacent mantissa bits remain after the shift, giving 8 segments per power of
    // two and 13 * 8 = 104 between 2^-13 and 1.
    uint32_t entry = kEncodeTable[(bits - kMinBits) >> 20];
    uint32_t bias = (entry >> 16) << 9;
    uint32_t scale = entry & 0xFFFF;
    // The eight mantissa bits directly below those used for the index, as a position 0..255 within
    // the segment.
    uint32_t t = (bits >> 12) & 0xFF;
    return uint8_t((bias + scale * t) >> 16);
}

float Clamp01(float v)
{
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

// ---- State ---------------------------------------------------------------------------------

struct Axis
{
    // The first six members are filled positionally in ResampleImageRegion, so their order
    // matters; the rest are derived by SetUpAxis and AssignWork.
    int inputSize;
    int outputSize;
    ResampleFilter filter;
    ResampleEdge edge;
    // Output pixels per source pixel. The mapping between the two sides is output = source * scale
    // - shift, with shift measured in output pixels.
    float scale;
    float shift;
    bool upsample = false;
    // Source pixels the filter spans. On the vertical axis it is also the number of rows in the
    // ring buffer.
    int filterPixelWidth = 0;
    // Extra source pixels decoded on each side so the filter can reach past the image edge.
    int pixelMargin = 0;
    // Floats reserved per contributor in coefficients; a contributor's range may not be longer
    // than this.
    int coefficientWidth = 0;
    // When enlarging there is one contributor per output pixel, holding a source range. When
    // shrinking there is one per source pixel, margins included, holding an output range, and
    // entry 0 belongs to source pixel -pixelMargin.
    int contributorCount = 0;
    ResampleContributor* contributors = nullptr;
    float* coefficients = nullptr;

    float Kernel(float x, float s) const { return kFilters[int(filter)].kernel(x, s); }
    float Support(float s) const { return kFilters[int(filter)].support(s); }
    // The product is widened to 64 bits because contributors times width can exceed an int.
    float* Weights(int contributor) const { return coefficients + int64_t(contributor) * coefficientWidth; }
};

// Everything one resample call shares between its stages. The buffer pointers all point into the
// single work block, so none of them is freed on its own.
struct ResampleState
{
    const uint8_t* input;
    int64_t inputStride;
    uint8_t* output;
    int64_t outputStride;
    int channels;
    int alphaChannel;
    uint32_t flags;
    ResampleDataType dataType;
    ResampleColorSpace colorSpace;
    Axis horizontal;
    Axis vertical;
    float* decodeBuffer;   // pixels -horizontal margin .. input width + margin - 1
    // Holds one filtered source row while shrinking vertically; given no space when enlarging.
    float* horizontalBuffer;
    // Enlarging keeps horizontally filtered source rows here; shrinking keeps partly summed output
    // rows. ringFirst and ringLast are therefore source rows in one case and output rows in the
    // other.
    float* ringBuffer;
    // The counterpart of horizontalBuffer: the sum for one output row when enlarging, given no
    // space when shrinking.
    float* encodeBuffer;
    int64_t ringRowFloats;
    int ringBegin;  // -1 while empty
    int ringFirst;
    int ringLast;
};

int ComponentBytes(ResampleDataType type)
{
    return type == ResampleDataType::UInt8 ? 1 : (type == ResampleDataType::UInt16 ? 2 : 4);
}

// Rounds towards minus infinity, which a plain cast would not: -1.25 must become -2, since ranges
// at the image start are negative.
int64_t Floor(float value)
{
    return int64_t(std::floor(double(value)));
}

// False when the filter would span more source pixels than any image row can have (an extreme
// reduction), which would overflow the work block's arithmetic.
bool SetUpAxis(Axis& axis)
{
    const float kMaxFilterPixels = 1 << 24;
    float s = axis.scale;
    // A scale of exactly 1 counts as shrinking, so same-size resampling runs the scatter path.
    axis.upsample = s > 1.0f;
    // Halving 100 pixels with a support of 2 gives ceil(4 / 0.5) = 8 source pixels, a margin of 4,
    // 4 coefficients and 108 contributors. Doubling them to 200 gives a width of 4, a margin of 2,
    // 4 coefficients and 200 contributors.
    float pixelWidth = axis.upsample ? std::ceil(2 * axis.Support(1 / s)) : std::ceil(2 * axis.Support(s) / s);
    // The negated comparison also rejects NaN, and it must run before the conversion to int, which
    // is undefined for values out of range.
    if (!(pixelWidth <= kMaxFilterPixels))
        return false;
    axis.filterPixelWidth = int(pixelWidth);
    axis.coefficientWidth = axis.upsample ? axis.filterPixelWidth : int(std::ceil(2 * axis.Support(s)));
    // Keeps a filter with zero support from producing a zero width, which RingRow would use as a
    // divisor.
    axis.filterPixelWidth = std::max(axis.filterPixelWidth, 1);
    axis.coefficientWidth = std::max(axis.coefficientWidth, 1);
    axis.pixelMargin = axis.filterPixelWidth / 2;
    axis.contributorCount = axis.upsample ? axis.outputSize : axis.inputSize + 2 * axis.pixelMargin;
    return int64_t(axis.inputSize) + 2 * int64_t(axis.pixelMargin) <= INT32_MAX;
}

// Keeps a contributor's weights inside its coefficient row whatever rounding did to the range.
void LimitRange(const Axis& axis, int64_t first, int64_t& last)
{
    last = std::min(last, first + axis.coefficientWidth - 1);
}

// Shortens the range from the end so the passes do no work for zero weights. If every weight is
// zero, last ends at first - 1, an empty range that the loops over contributors skip.
void DropTrailingZeros(ResampleContributor& contributor, const float* weights)
{
    for (int i = contributor.last - contributor.first; i >= 0; --i)
    {
        if (weights[i] != 0)
            break;
        contributor.last = contributor.first + i - 1;
    }
}

// Source range of output index n when upsampling.
void UpsampleRange(const Axis& axis, int n, float radius, int64_t& first, int64_t& last, float& center)
{
    // Works from pixel centres, and the half-pixel terms keep the source pixels whose centres fall
    // within the radius. At scale 2 with support 2 the radius is 4, so output 0 has its centre at
    // 0.25, first = floor(-1.25) = -2 and last = floor(1.75) = 1: four source pixels.
    float c = float(n) + 0.5f;
    center = (c + axis.shift) / axis.scale;
    first = Floor((c - radius + axis.shift) / axis.scale + 0.5f);
    last = Floor((c + radius + axis.shift) / axis.scale - 0.5f);
    LimitRange(axis, first, last);
}

// Output range of source index m when downsampling.
void DownsampleRange(const Axis& axis, int m, float radius, int64_t& first, int64_t& last, float& center)
{
    // The mirror image of UpsampleRange, with the radius in source pixels. At scale 0.5 with
    // support 2 the radius is 4, so source 10 lands at 5.25 and touches outputs floor(3.75) = 3 to
    // floor(6.75) = 6.
    float c = float(m) + 0.5f;
    center = c * axis.scale - axis.shift;
    first = Floor((c - radius) * axis.scale - axis.shift + 0.5f);
    last = Floor((c + radius) * axis.scale - axis.shift - 0.5f);
    LimitRange(axis, first, last);
}

void CalculateUpsampleFilters(Axis& axis)
{
    float inverse = 1 / axis.scale;
    // Support is in source pixels here; multiplying by the scale expresses it in output pixels, as
    // UpsampleRange expects.
    float radius = axis.Support(inverse) * axis.scale;
    for (int n = 0; n < axis.contributorCount; ++n)
    {
        int64_t first, last;
        float center;
        UpsampleRange(axis, n, radius, first, last, center);
        // Source indices stay within the decoded margins whatever the transform.
        first = std::max<int64_t>(first, -axis.pixelMargin);
        last = std::min<int64_t>(last, axis.inputSize + axis.pixelMargin - 1);
        float* w = axis.Weights(n);
        float total = 0;
        for (int64_t i = 0; i <= last - first; ++i)
        {
            w[i] = axis.Kernel(center - (float(first + i) + 0.5f), inverse);
            if (i == 0 && w[0] == 0)
            {
                // Leading zeros are skipped: the next index takes the first place.
                ++first;
                // Together with the loop's increment this evaluates slot 0 again for the new
                // first, while the loop bound shrinks by one. An all-zero range therefore ends up
                // empty instead of looping forever.
                --i;
                continue;
            }
            total += w[i];
        }
        // Makes the weights of one output pixel sum to 1, so flat areas keep their value. For an
        // empty range the total is 0, but the loop below then has nothing to scale.
        float normalise = 1 / total;
        for (int64_t i = 0; i <= last - first; ++i)
            w[i] *= normalise;
        ResampleContributor& contributor = axis.contributors[n];
        contributor = {int32_t(first), int32_t(last)};
        DropTrailingZeros(contributor, w);
    }
}

// When shrinking, the weights of one output pixel are spread over many contributors, so each
// output has to be summed across them. This must run before CalculateDownsampleFilters shifts the
// rows, while weights are still addressed from the original first.
void NormaliseDownsampleWeights(Axis& axis)
{
    for (int o = 0; o < axis.outputSize; ++o)
    {
        float total = 0;
        for (int j = 0; j < axis.contributorCount; ++j)
        {
            // Contributors are ordered by source position, so their first outputs do not decrease;
            // once one starts beyond o, the later ones do as well and the scan can stop.
            const ResampleContributor& c = axis.contributors[j];
            if (o < c.first)
                break;
            if (o <= c.last)
                total += axis.Weights(j)[o - c.first];
        }
        float normalise = 1 / total;
        for (int j = 0; j < axis.contributorCount; ++j)
        {
            const ResampleContributor& c = axis.contributors[j];
            if (o < c.first)
                break;
            if (o <= c.last)
                axis.Weights(j)[o - c.first] *= normalise;
        }
    }
}

void CalculateDownsampleFilters(Axis& axis)
{
    float radius = axis.Support(axis.scale) / axis.scale;
    for (int j = 0; j < axis.contributorCount; ++j)
    {
        int64_t first, last;
        float center;
        DownsampleRange(axis, j - axis.pixelMargin, radius, first, last, center);
        float* w = axis.Weights(j);
        // The factor axis.scale offsets the denser sampling: at scale 0.5 source centres are half
        // a kernel unit apart, so the raw weights for one output sum to about 2. The later
        // normalisation then has only a small correction to make.
        for (int64_t i = 0; i <= last - first; ++i)
            w[i] = axis.Kernel((float(first + i) + 0.5f) - center, axis.scale) * axis.scale;
        ResampleContributor& contributor = axis.contributors[j];
        contributor = {int32_t(first), int32_t(last)};
        DropTrailingZeros(contributor, w);
    }
    // Runs while weights from margin pixels are still in place, so outputs near the edge are
    // normalised over everything that contributes to them.
    NormaliseDownsampleWeights(axis);
    for (int j = 0; j < axis.contributorCount; ++j)
    {
        // Packs each row so that w[0] belongs to a first output that is not negative, as the
        // passes index by k - first. For outputs -2..1 with nonzero weights, skip becomes 2, first
        // becomes 0, and w[2], w[3] move to w[0], w[1].
        ResampleContributor& c = axis.contributors[j];
        float* w = axis.Weights(j);
        int skip = 0;
        while (skip < axis.coefficientWidth && w[skip] == 0)
            ++skip;
        c.first += skip;
        if (c.first < 0)
        {
            skip += -c.first;
            c.first = 0;
        }
        int count = std::min(axis.coefficientWidth, c.last - c.first + 1);
        for (int i = 0; i < count && i + skip < axis.coefficientWidth; ++i)
            w[i] = w[i + skip];
    }
    // Outputs past the end need no shifting, since dropping them from the range is enough. A
    // contributor that lies wholly outside the image ends with last below first and is skipped.
    for (int j = 0; j < axis.contributorCount; ++j)
        axis.contributors[j].last = std::min(axis.contributors[j].last, axis.outputSize - 1);
}

void CalculateFilters(Axis& axis)
{
    if (axis.upsample)
        CalculateUpsampleFilters(axis);
    else
        CalculateDownsampleFilters(axis);
}

// ---- Decoding ------------------------------------------------------------------------------

int EdgeIndex(ResampleEdge edge, int64_t i, int size)
{
    switch (edge)
    {
        case ResampleEdge::Clamp:
            return i < 0 ? 0 : (i >= size ? size - 1 : int(i));
        case ResampleEdge::Reflect:
            // For a size of 5, index -1 reads pixel 1, while index 5 reads pixel 4 and index 6
            // reads pixel 3. Indices beyond one reflection settle on a fixed end pixel.
            if (i < 0)
                return -i >= size ? size - 1 : int(-i);
            if (i < size)
                return int(i);
            return i < 2 * int64_t(size) ? int(2 * int64_t(size) - i - 1) : 0;
        case ResampleEdge::Wrap:
        {
            if (i >= 0)
                return int(i % size);
            // The remainder operator keeps the sign of a negative operand, so the index is negated
            // first. For a size of 5, -1 gives remainder 1 and pixel 4, while -5 gives remainder 0
            // and pixel 0.
            int64_t remainder = (-i) % size;
            return remainder == 0 ? 0 : int(size - remainder);
        }
        case ResampleEdge::Zero:
        default:
            // Pixel 0 is only a readable placeholder for outside positions; DecodeScanline clears
            // those margins afterwards.
            return i < 0 || i >= size ? 0 : int(i);
    }
}

// Alpha is normally stored linearly and is left out of sRGB conversion unless the flag asks for
// it. A negative alphaChannel matches no channel, so every channel is converted.
bool UsesColorSpace(const ResampleState& state, int channel)
{
    return channel != state.alphaChannel || (state.flags & kResampleAlphaUsesColorSpace) != 0;
}

// Fills decodeBuffer with row n, which may lie outside the image, margins included. The order is
// fixed: normalise to 0..1, convert to linear, multiply by alpha, then clear zero-edge margins.
void DecodeScanline(ResampleState& state, int n)
{
    const Axis& h = state.horizontal;
    const int channels = state.channels;
    const int margin = h.pixelMargin;
    const int64_t pixels = int64_t(h.inputSize) + 2 * margin;
    float* buffer = state.decodeBuffer;
    // A row outside the image contributes nothing in this mode. Returning here also keeps the
    // alpha lift below from being added to it.
    if (state.vertical.edge == ResampleEdge::Zero && (n < 0 || n >= state.vertical.inputSize))
    {
        std::memset(buffer, 0, size_t(pixels * channels) * sizeof(float));
        return;
    }
    const uint8_t* row = state.input + int64_t(EdgeIndex(state.vertical.edge, n, state.vertical.inputSize)) * state.inputStride;
    const bool srgb = state.colorSpace == ResampleColorSpace::SRGB;
    const float* table = DecodeTable().values;
    for (int64_t p = 0; p < pixels; ++p)
    {
        int x = EdgeIndex(h.edge, p - margin, h.inputSize);
        float* out = buffer + p * channels;
        int64_t at = int64_t(x) * channels;
        switch (state.dataType)
        {
            case ResampleDataType::UInt8:
                for (int c = 0; c < channels; ++c)
                {
                    uint8_t v = row[at + c];
                    out[c] = srgb && UsesColorSpace(state, c) ? table[v] : float(v) / 255.0f;
                }
                // Moves on to the next pixel, not just out of the switch: the table has already
                // converted to linear, and the code after the switch would do so a second time.
                continue;
            case ResampleDataType::UInt16:
                for (int c = 0; c < channels; ++c)
                {
                    uint16_t v;
                    // Copied bytewise because a caller's stride need not keep rows aligned for
                    // wider types.
                    std::memcpy(&v, row + (at + c) * 2, 2);
                    out[c] = float(v) / 65535.0f;
                }
                break;
            case ResampleDataType::UInt32:
                for (int c = 0; c < channels; ++c)
                {
                    uint32_t v;
                    std::memcpy(&v, row + (at + c) * 4, 4);
                    // Divided in double because a float cannot represent 4294967295 exactly.
                    out[c] = float(double(v) / 4294967295.0);
                }
                break;
            case ResampleDataType::Float:
                std::memcpy(out, row + at * 4, size_t(channels) * 4);
                break;
        }
        if (srgb)
        {
            for (int c = 0; c < channels; ++c)
            {
                if (UsesColorSpace(state, c))
                    out[c] = SRGBToLinear(out[c]);
            }
        }
    }
    if ((state.flags & kResampleAlphaPremultiplied) == 0)
    {
        // A valid index here: ResampleImageRegion sets the premultiplied flag whenever there is no
        // alpha channel.
        const int a = state.alphaChannel;
        // The lift keeps colour alive through a zero alpha: decode multiplies, encode divides.
        const float kAlphaEpsilon = 1.0f / 1208925819614629174706176.0f;  // 2^-80
        for (int64_t p = 0; p < pixels; ++p)
        {
            float* px = buffer + p * channels;
            // An alpha of 0 becomes 2^-80, so a fully transparent area with colour 0.5 is filtered
            // as 0.5 * 2^-80 and divided back to 0.5. For larger integer alphas the addition is
            // lost in float rounding. Float input is left exactly as given.
            if (state.dataType != ResampleDataType::Float)
                px[a] += kAlphaEpsilon;
            float alpha = px[a];
            for (int c = 0; c < channels; ++c)
            {
                if (c != a)
                    px[c] *= alpha;
            }
        }
    }
    // Comes after the alpha step, so these margin pixels hold true zeros and not the lifted alpha.
    if (h.edge == ResampleEdge::Zero)
    {
        std::memset(buffer, 0, size_t(margin) * channels * sizeof(float));
        std::memset(buffer + (int64_t(h.inputSize) + margin) * channels, 0, size_t(margin) * channels * sizeof(float));
    }
}

// ---- Horizontal pass -----------------------------------------------------------------------

template<int kChannels>
void AccumulatePixel(float* out, const float* in, float w, int channels)
{
    // A positive kChannels gives the compiler a constant loop count; 0 selects the runtime count.
    if constexpr (kChannels > 0)
    {
        for (int c = 0; c < kChannels; ++c)
            out[c] += in[c] * w;
    }
    else
    {
        for (int c = 0; c < channels; ++c)
            out[c] += in[c] * w;
    }
}

template<int kChannels>
void HorizontalUpsample(const ResampleState& state, float* output, int channels)
{
    const Axis& h = state.horizontal;
    // Shifted past the left margin so that k can be used as a source index directly, with values
    // down to -pixelMargin still inside the buffer.
    const float* decoded = state.decodeBuffer + int64_t(h.pixelMargin) * channels;
    for (int x = 0; x < h.outputSize; ++x)
    {
        const ResampleContributor& c = h.contributors[x];
        const float* w = h.Weights(x);
        float* out = output + int64_t(x) * channels;
        for (int k = c.first; k <= c.last; ++k)
            AccumulatePixel<kChannels>(out, decoded + int64_t(k) * channels, w[k - c.first], channels);
    }
}

template<int kChannels>
void HorizontalDownsample(const ResampleState& state, float* output, int channels)
{
    // Scatters each decoded pixel over its outputs. Contributor j and buffer pixel j both start at
    // the left margin, so no offset is needed here, unlike in HorizontalUpsample.
    const Axis& h = state.horizontal;
    for (int j = 0; j < h.contributorCount; ++j)
    {
        const ResampleContributor& c = h.contributors[j];
        const float* w = h.Weights(j);
        const float* in = state.decodeBuffer + int64_t(j) * channels;
        for (int k = c.first; k <= c.last; ++k)
            AccumulatePixel<kChannels>(output + int64_t(k) * channels, in, w[k - c.first], channels);
    }
}

template<int kChannels>
void HorizontalPass(const ResampleState& state, float* output)
{
    if (state.horizontal.upsample)
        HorizontalUpsample<kChannels>(state, output, state.channels);
    else
        HorizontalDownsample<kChannels>(state, output, state.channels);
}

void ResampleHorizontal(const ResampleState& state, float* output)
{
    // Both horizontal passes add into output, so anything left from an earlier row would otherwise
    // be mixed in.
    std::memset(output, 0, size_t(state.ringRowFloats) * sizeof(float));
    switch (state.channels)
    {
        case 1: HorizontalPass<1>(state, output); break;
        case 2: HorizontalPass<2>(state, output); break;
        case 3: HorizontalPass<3>(state, output); break;
        case 4: HorizontalPass<4>(state, output); break;
        default: HorizontalPass<0>(state, output); break;
    }
}

// ---- Encoding ------------------------------------------------------------------------------

void EncodeScanline(const ResampleState& state, float* row, int y)
{
    const int channels = state.channels;
    const int width = state.horizontal.outputSize;
    const int a = state.alphaChannel;
    if ((state.flags & kResampleAlphaPremultiplied) == 0)
    {
        for (int x = 0; x < width; ++x)
        {
            float* px = row + int64_t(x) * channels;
            // Zero alpha gives a factor of 0 and therefore zero colour, avoiding a division by
            // zero.
            float factor = px[a] != 0 ? 1 / px[a] : 0;
            for (int c = 0; c < channels; ++c)
            {
                if (c != a)
                    px[c] *= factor;
            }
        }
    }
    uint8_t* out = state.output + int64_t(y) * state.outputStride;
    const bool srgb = state.colorSpace == ResampleColorSpace::SRGB;
    const int64_t count = int64_t(width) * channels;
    for (int64_t i = 0; i < count; ++i)
    {
        float v = row[i];
        bool convert = srgb && UsesColorSpace(state, int(i % channels));
        switch (state.dataType)
        {
            case ResampleDataType::UInt8:
                // Adding 0.5 before truncation rounds to nearest: 0.5 becomes 128. The sRGB path
                // does its own clamping.
                out[i] = convert ? LinearToSRGBByte(v) : uint8_t(int(Clamp01(v) * 255 + 0.5f));
                break;
            case ResampleDataType::UInt16:
            {
                float e = convert ? LinearToSRGB(Clamp01(v)) : Clamp01(v);
                uint16_t value = uint16_t(int(e * 65535 + 0.5f));
                std::memcpy(out + i * 2, &value, 2);
                break;
            }
            case ResampleDataType::UInt32:
            {
                float e = convert ? LinearToSRGB(Clamp01(v)) : Clamp01(v);
                // Computed in double and converted through int64_t: an input of 1 reaches
                // 4294967295.5 before truncation, which does not fit a 32-bit signed integer.
                uint32_t value = uint32_t(int64_t(double(e) * 4294967295.0 + 0.5));
                std::memcpy(out + i * 4, &value, 4);
                break;
            }
            case ResampleDataType::Float:
            {
                // Float output is not clamped, so overshoot and values above 1 survive.
                float e = convert ? LinearToSRGB(v) : v;
                std::memcpy(out + i * 4, &e, 4);
                break;
            }
        }
    }
}

// ---- Vertical pass -------------------------------------------------------------------------

float* RingRow(const ResampleState& state, int scanline)
{
    // The scanline must lie in ringFirst..ringLast. With 4 slots, ringBegin 3 and ringFirst 10,
    // scanline 12 is in slot (3 + 2) % 4 = 1.
    int index = (state.ringBegin + (scanline - state.ringFirst)) % state.vertical.filterPixelWidth;
    return state.ringBuffer + int64_t(index) * state.ringRowFloats;
}

// Appends a cleared row. Scanlines must be added consecutively, because RingRow derives the slot
// from the distance to ringFirst, and finished rows must be retired first so that the slots do not
// wrap onto live ones.
float* AddRingRow(ResampleState& state, int scanline)
{
    if (state.ringBegin < 0)
    {
        state.ringBegin = 0;
        state.ringFirst = scanline;
    }
    state.ringLast = scanline;
    float* row = RingRow(state, scanline);
    // The slot may still hold a retired row, and the downsampling pass adds into it.
    std::memset(row, 0, size_t(state.ringRowFloats) * sizeof(float));
    return row;
}

// Drops the front row; returns false when the ring became empty.
bool RetireRingRow(ResampleState& state)
{
    if (state.ringFirst == state.ringLast)
    {
        // ringBegin alone marks the ring as empty; ringFirst and ringLast of 0 would also describe
        // a ring holding just row 0.
        state.ringBegin = -1;
        state.ringFirst = state.ringLast = 0;
        return false;
    }
    ++state.ringFirst;
    state.ringBegin = (state.ringBegin + 1) % state.vertical.filterPixelWidth;
    return true;
}

void DecodeAndFilterIntoRing(ResampleState& state, int scanline)
{
    DecodeScanline(state, scanline);
    ResampleHorizontal(state, AddRingRow(state, scanline));
}

void VerticalUpsample(ResampleState& state)
{
    const Axis& v = state.vertical;
    // The same radius as in CalculateUpsampleFilters, so the rows loaded here cover the ranges the
    // weights were built for.
    float radius = v.Support(1 / v.scale) * v.scale;
    for (int y = 0; y < v.outputSize; ++y)
    {
        int64_t first, last;
        float center;
        UpsampleRange(v, y, radius, first, last, center);
        // Retiring happens in the condition itself, and stops when the front row is still needed
        // or the ring runs empty. At scale 2 with support 2, output 0 uses rows -2..1 and output 1
        // uses -1..2, so one row leaves, one enters and three are reused.
        while (state.ringBegin >= 0 && first > state.ringFirst && RetireRingRow(state))
        {
        }
        // An empty ring restarts at first, which lets the range jump ahead without loading the
        // rows in between.
        if (state.ringBegin < 0)
            DecodeAndFilterIntoRing(state, int(first));
        while (last > state.ringLast)
            DecodeAndFilterIntoRing(state, state.ringLast + 1);

        // Rebuilt from zero for each output row, which also makes it fine for EncodeScanline to
        // modify it.
        std::memset(state.encodeBuffer, 0, size_t(state.ringRowFloats) * sizeof(float));
        const ResampleContributor& c = v.contributors[y];
        const float* w = v.Weights(y);
        for (int k = c.first; k <= c.last; ++k)
        {
            if (k < state.ringFirst || k > state.ringLast)
                continue;
            const float* row = RingRow(state, k);
            float weight = w[k - c.first];
            for (int64_t i = 0; i < state.ringRowFloats; ++i)
                state.encodeBuffer[i] += row[i] * weight;
        }
        EncodeScanline(state, state.encodeBuffer, y);
    }
}

// Encodes and retires output rows before firstNecessary. Later source rows start no earlier than
// that, so these sums are complete.
void EmptyRingBuffer(ResampleState& state, int firstNecessary)
{
    while (state.ringBegin >= 0 && firstNecessary > state.ringFirst)
    {
        // Rows outside the output exist only because filter ranges spill past the edges; they are
        // retired without being written.
        if (state.ringFirst >= 0 && state.ringFirst < state.vertical.outputSize)
            EncodeScanline(state, RingRow(state, state.ringFirst), state.ringFirst);
        if (!RetireRingRow(state))
            break;
    }
}

void VerticalDownsample(ResampleState& state)
{
    const Axis& v = state.vertical;
    // Matches the radius in CalculateDownsampleFilters, so the ring holds the rows its weights
    // refer to.
    float radius = v.Support(v.scale) / v.scale;
    for (int y = -v.pixelMargin; y < v.inputSize + v.pixelMargin; ++y)
    {
        int64_t first, last;
        float center;
        DownsampleRange(v, y, radius, first, last, center);
        // Tested before decoding, so source rows that reach no output row cost almost nothing.
        if (last < 0 || first >= v.outputSize)
            continue;
        // Must precede the additions below to free slots. If source row 10 touches outputs 3..6,
        // outputs up to 2 are finished and written at this point.
        EmptyRingBuffer(state, int(first));
        DecodeScanline(state, y);
        ResampleHorizontal(state, state.horizontalBuffer);
        if (state.ringBegin < 0)
            AddRingRow(state, int(first));
        while (last > state.ringLast)
            AddRingRow(state, state.ringLast + 1);

        // Contributor 0 stands for source row -pixelMargin, hence the offset.
        const ResampleContributor& c = v.contributors[y + v.pixelMargin];
        const float* w = v.Weights(y + v.pixelMargin);
        for (int k = c.first; k <= c.last; ++k)
        {
            if (k < state.ringFirst || k > state.ringLast)
                continue;
            float* row = RingRow(state, k);
            float weight = w[k - c.first];
            for (int64_t i = 0; i < state.ringRowFloats; ++i)
                row[i] += state.horizontalBuffer[i] * weight;
        }
    }
    // Writes the output rows still held after the last source row.
    EmptyRingBuffer(state, v.outputSize);
}

// ---- Work block ----------------------------------------------------------------------------

struct WorkLayout
{
    // Byte sizes in the order LayOutWork lists them; AssignWork relies on the same order, so the
    // two must be changed together.
    int64_t sizes[8];
    int64_t total;
};

WorkLayout LayOutWork(const ResampleState& state)
{
    const Axis& h = state.horizontal;
    const Axis& v = state.vertical;
    const int64_t channels = state.channels;
    // Rows in the ring and in the vertical buffers are already at output width, because the
    // horizontal pass runs first. Sizes are computed in 64 bits to keep the products from
    // overflowing an int.
    const int64_t rowFloats = int64_t(h.outputSize) * channels;
    WorkLayout layout = {{
        int64_t(h.contributorCount) * int64_t(sizeof(ResampleContributor)),
        int64_t(h.contributorCount) * h.coefficientWidth * int64_t(sizeof(float)),
        int64_t(v.contributorCount) * int64_t(sizeof(ResampleContributor)),
        int64_t(v.contributorCount) * v.coefficientWidth * int64_t(sizeof(float)),
        (int64_t(h.inputSize) + 2 * h.pixelMargin) * channels * int64_t(sizeof(float)),
        v.upsample ? 0 : rowFloats * int64_t(sizeof(float)),
        rowFloats * v.filterPixelWidth * int64_t(sizeof(float)),
        v.upsample ? rowFloats * int64_t(sizeof(float)) : 0,
    }, 0};
    for (int64_t& size : layout.sizes)
    {
        // For example, 20 bytes become 35 / 16 * 16 = 32. The alignment is relative to the start
        // of the block.
        size = (size + 15) / 16 * 16;  // every part starts 16-byte aligned
        layout.total += size;
    }
    return layout;
}

void AssignWork(ResampleState& state, const WorkLayout& layout, uint8_t* block)
{
    uint8_t* parts[8];
    for (int i = 0; i < 8; ++i)
    {
        // A part of size 0 gets the same address as the part after it, so the buffer unused in the
        // current vertical direction must not be written.
        parts[i] = block;
        block += layout.sizes[i];
    }
    state.horizontal.contributors = reinterpret_cast<ResampleContributor*>(parts[0]);
    state.horizontal.coefficients = reinterpret_cast<float*>(parts[1]);
    state.vertical.contributors = reinterpret_cast<ResampleContributor*>(parts[2]);
    state.vertical.coefficients = reinterpret_cast<float*>(parts[3]);
    state.decodeBuffer = reinterpret_cast<float*>(parts[4]);
    state.horizontalBuffer = reinterpret_cast<float*>(parts[5]);
    state.ringBuffer = reinterpret_cast<float*>(parts[6]);
    state.encodeBuffer = reinterpret_cast<float*>(parts[7]);
}

// Guards the direct indexing of kFilters, since a caller can cast any integer to the enum.
bool ValidFilter(ResampleFilter filter)
{
    return int(filter) >= 0 && int(filter) < kFilterCount;
}

bool ValidEdge(ResampleEdge edge)
{
    return int(edge) >= int(ResampleEdge::Clamp) && int(edge) <= int(ResampleEdge::Zero);
}

bool ValidDataType(ResampleDataType type)
{
    return int(type) >= 0 && int(type) <= int(ResampleDataType::Float);
}

ResampleFilter ChooseFilter(ResampleFilter filter, float scale)
{
    if (filter != ResampleFilter::Default)
        return filter;
    // Uses the same threshold as SetUpAxis. At scale 1 the default is thus Mitchell, whose weights
    // of 1/18, 16/18 and 1/18 soften a same-size copy slightly.
    return scale > 1.0f ? ResampleFilter::CatmullRom : ResampleFilter::Mitchell;
}
}

// An out-of-range filter yields 0 here, while ResampleImageRegion refuses it.
float EvaluateResampleKernel(ResampleFilter filter, float x, float s)
{
    return ValidFilter(filter) ? kFilters[int(filter)].kernel(x, s) : 0.0f;
}

float ResampleFilterSupport(ResampleFilter filter, float s)
{
    return ValidFilter(filter) ? kFilters[int(filter)].support(s) : 0.0f;
}

// Common core of the entry points. Returns 1 on success and 0 for rejected arguments or a failed
// allocation; those exits come before any output is written. A non-null transform replaces the
// scale and shift otherwise derived from s0, t0, s1, t1.
int ResampleImageRegion(const ResampleAllocator& allocator, const void* input, int inputWidth, int inputHeight, int inputStride,
                        void* output, int outputWidth, int outputHeight, int outputStride, float s0, float t0, float s1, float t1,
                        const float* transform, int channelCount, int alphaChannel, uint32_t flags, ResampleDataType dataType,
                        ResampleFilter filterHorizontal, ResampleFilter filterVertical, ResampleEdge edgeHorizontal,
                        ResampleEdge edgeVertical, ResampleColorSpace colorSpace)
{
    if (channelCount > kMaxChannels || !ValidFilter(filterHorizontal) || !ValidFilter(filterVertical) ||
        (alphaChannel >= 0 && alphaChannel >= channelCount))
        return 0;
    // Beyond the documented checks: nothing to read or write, or a mode the decoder has no rule
    // for, would otherwise divide by zero or index out of range.
    if (input == nullptr || output == nullptr || channelCount < 1 || inputWidth < 1 || inputHeight < 1 || outputWidth < 1 ||
        outputHeight < 1 || !ValidEdge(edgeHorizontal) || !ValidEdge(edgeVertical) || !ValidDataType(dataType) ||
        allocator.allocate == nullptr || allocator.free == nullptr)
        return 0;

    ResampleState state = {};
    state.input = static_cast<const uint8_t*>(input);
    state.output = static_cast<uint8_t*>(output);
    int64_t bytes = ComponentBytes(dataType);
    // A stride of 0 means tightly packed rows. The product is formed in 64 bits.
    state.inputStride = inputStride != 0 ? inputStride : int64_t(inputWidth) * channelCount * bytes;
    state.outputStride = outputStride != 0 ? outputStride : int64_t(outputWidth) * channelCount * bytes;
    state.channels = channelCount;
    state.alphaChannel = alphaChannel;
    state.flags = flags;
    // With no alpha channel, the premultiplied flag keeps decoding and encoding from indexing
    // channel -1.
    if (alphaChannel < 0)
        state.flags |= kResampleAlphaPremultiplied | kResampleAlphaUsesColorSpace;
    state.dataType = dataType;
    state.colorSpace = colorSpace;

    float scaleX, scaleY, shiftX = 0, shiftY = 0;
    if (transform != nullptr)
    {
        scaleX = transform[0];
        scaleY = transform[1];
        shiftX = transform[2];
        shiftY = transform[3];
    }
    else
    {
        // Dividing by the region's extent enlarges the scale. Going from 100 to 200 pixels with s
        // from 0.25 to 0.75 gives 2 / 0.5 = 4 and a shift of 0.25 * 200 / 0.5 = 100, so output 0
        // samples source position 100.5 / 4 = 25.125, just inside pixel 25.
        scaleX = (float(outputWidth) / float(inputWidth)) / (s1 - s0);
        scaleY = (float(outputHeight) / float(inputHeight)) / (t1 - t0);
        // A sub-rectangle starts at its corner: the output's first pixel maps to s0, t0.
        shiftX = s0 * float(outputWidth) / (s1 - s0);
        shiftY = t0 * float(outputHeight) / (t1 - t0);
    }
    // An empty region makes the scale infinite and a reversed one makes it negative; both are
    // refused here. The negated comparisons catch NaN as well.
    if (!(scaleX > 0) || !(scaleY > 0) || !std::isfinite(scaleX) || !std::isfinite(scaleY) || !std::isfinite(shiftX) ||
        !std::isfinite(shiftY))
        return 0;
    // The filter is resolved before SetUpAxis, which needs its support.
    state.horizontal = {inputWidth, outputWidth, ChooseFilter(filterHorizontal, scaleX), edgeHorizontal, scaleX, shiftX};
    state.vertical = {inputHeight, outputHeight, ChooseFilter(filterVertical, scaleY), edgeVertical, scaleY, shiftY};
    if (!SetUpAxis(state.horizontal) || !SetUpAxis(state.vertical))
        return 0;
    state.ringRowFloats = int64_t(outputWidth) * channelCount;
    state.ringBegin = -1;

    WorkLayout layout = LayOutWork(state);
    // One block serves every buffer, so a single free at the end releases everything, and no later
    // step has a failure exit that could skip it.
    void* block = allocator.allocate(size_t(layout.total), allocator.userData);
    if (block == nullptr)
        return 0;
    // Needed by CalculateDownsampleFilters, whose search for leading zeros can read coefficient
    // slots that no weight was written to.
    std::memset(block, 0, size_t(layout.total));
    AssignWork(state, layout, static_cast<uint8_t*>(block));

    // Both weight tables must be ready before the vertical driver starts, as it runs the
    // horizontal pass for each row it decodes.
    CalculateFilters(state.horizontal);
    CalculateFilters(state.vertical);
    if (state.vertical.upsample)
        VerticalUpsample(state);
    else
        VerticalDownsample(state);
    allocator.free(block, allocator.userData);
    return 1;
}

int ResampleImage(const void* input, int inputWidth, int inputHeight, int inputStride, void* output, int outputWidth,
                  int outputHeight, int outputStride, ResampleDataType dataType, int channelCount, int alphaChannel,
                  uint32_t flags, ResampleEdge edgeHorizontal, ResampleEdge edgeVertical, ResampleFilter filterHorizontal,
                  ResampleFilter filterVertical, ResampleColorSpace colorSpace, const ResampleAllocator& allocator)
{
    // Resamples the whole image: the region 0..1 on both axes without a transform. The region call
    // takes filters before edges, the reverse of this function's parameter order.
    return ResampleImageRegion(allocator, input, inputWidth, inputHeight, inputStride, output, outputWidth, outputHeight,
                               outputStride, 0, 0, 1, 1, nullptr, channelCount, alphaChannel, flags, dataType, filterHorizontal,
                               filterVertical, edgeHorizontal, edgeVertical, colorSpace);
}

int ResampleImageUInt8(const uint8_t* input, int inputWidth, int inputHeight, int inputStride, uint8_t* output, int outputWidth,
                       int outputHeight, int outputStride, int channelCount, int alphaChannel, uint32_t flags, ResampleEdge edge,
                       ResampleFilter filter, ResampleColorSpace colorSpace, const ResampleAllocator& allocator)
{
    // The typed variants apply one edge mode and one filter to both axes. Strides are still in
    // bytes, not elements.
    return ResampleImage(input, inputWidth, inputHeight, inputStride, output, outputWidth, outputHeight, outputStride,
                         ResampleDataType::UInt8, channelCount, alphaChannel, flags, edge, edge, filter, filter, colorSpace, allocator);
}

int ResampleImageUInt16(const uint16_t* input, int inputWidth, int inputHeight, int inputStride, uint16_t* output, int outputWidth,
                        int outputHeight, int outputStride, int channelCount, int alphaChannel, uint32_t flags, ResampleEdge edge,
                        ResampleFilter filter, ResampleColorSpace colorSpace, const ResampleAllocator& allocator)
{
    return ResampleImage(input, inputWidth, inputHeight, inputStride, output, outputWidth, outputHeight, outputStride,
                         ResampleDataType::UInt16, channelCount, alphaChannel, flags, edge, edge, filter, filter, colorSpace, allocator);
}

int ResampleImageFloat(const float* input, int inputWidth, int inputHeight, int inputStride, float* output, int outputWidth,
                       int outputHeight, int outputStride, int channelCount, int alphaChannel, uint32_t flags, ResampleEdge edge,
                       ResampleFilter filter, ResampleColorSpace colorSpace, const ResampleAllocator& allocator)
{
    return ResampleImage(input, inputWidth, inputHeight, inputStride, output, outputWidth, outputHeight, outputStride,
                         ResampleDataType::Float, channelCount, alphaChannel, flags, edge, edge, filter, filter, colorSpace, allocator);
}

int ResampleImageSubpixel(const void* input, int inputWidth, int inputHeight, int inputStride, void* output, int outputWidth,
                          int outputHeight, int outputStride, ResampleDataType dataType, int channelCount, int alphaChannel,
                          uint32_t flags, ResampleEdge edgeHorizontal, ResampleEdge edgeVertical, ResampleFilter filterHorizontal,
                          ResampleFilter filterVertical, ResampleColorSpace colorSpace, const ResampleAllocator& allocator,
                          float horizontalScale, float verticalScale, float horizontalShift, float verticalShift)
{
    // Order expected by ResampleImageRegion: both scales, then both shifts. Shifts are in output
    // pixels, and the 0..1 region passed below is ignored because a transform is given.
    const float transform[4] = {horizontalScale, verticalScale, horizontalShift, verticalShift};
    return ResampleImageRegion(allocator, input, inputWidth, inputHeight, inputStride, output, outputWidth, outputHeight,
                               outputStride, 0, 0, 1, 1, transform, channelCount, alphaChannel, flags, dataType, filterHorizontal,
                               filterVertical, edgeHorizontal, edgeVertical, colorSpace);
}

int ResampleImageSourceRegion(const void* input, int inputWidth, int inputHeight, int inputStride, void* output, int outputWidth,
                              int outputHeight, int outputStride, ResampleDataType dataType, int channelCount, int alphaChannel,
                              uint32_t flags, ResampleEdge edgeHorizontal, ResampleEdge edgeVertical, ResampleFilter filterHorizontal,
                              ResampleFilter filterVertical, ResampleColorSpace colorSpace, const ResampleAllocator& allocator, float s0,
                              float t0, float s1, float t1)
{
    // The region is given as fractions of the input size, so 0..1 covers the whole image. Pixels
    // just outside the region still feed the filter where its support reaches them.
    return ResampleImageRegion(allocator, input, inputWidth, inputHeight, inputStride, output, outputWidth, outputHeight,
                               outputStride, s0, t0, s1, t1, nullptr, channelCount, alphaChannel, flags, dataType, filterHorizontal,
                               filterVertical, edgeHorizontal, edgeVertical, colorSpace);
}
