/*
 * Fills uncovered texels from their neighbours, halves images and writes out the result, for 8-bit
 * and half-float RGBA alike. WriteAlbedoImage and WriteEmissionImage either copy the rows straight
 * or go through PostProcess, which packs the image into one of two working buffers, runs the
 * dilation passes back and forth between them, shrinks the latest result in place and copies it to
 * the destination. The two kernels hold what differs between the formats; Dilate and FillTexel
 * hold the walk they share. Pitches count texels, not bytes, and alpha is the last of the four
 * channels. ApplyGammaRGBA8 stands apart and changes its texels in place.
 */
#include "Runtime/GI/Enlighten/GIImageFilters.h"
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include "External/GIKit/GeoTextures.h"
#include "Runtime/GI/Enlighten/GIChartMap.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// The chart map is only trusted when it covers exactly the image being dilated.
const int32_t* UsableChart(const GIChartMap* chartMap, int32_t width, int32_t height, int32_t pitch)
{
    // FillTexel reads the chart with the same index as the texels, so the pitch has to equal the
    // width too. A null result does not stop the dilation; it lets texels be filled across chart
    // borders.
    if (chartMap == nullptr || chartMap->values == nullptr || chartMap->width != width || chartMap->height != height || pitch != width)
        return nullptr;
    return chartMap->values;
}

// The alpha-weighted mean of the covered neighbours of one texel. The order of the sums (rows
// top to bottom, columns left to right) and of every operation is fixed: the 8-bit results are
// truncated, so the last bit of each float matters.
// v / 255 for every byte, made by the division itself: a lookup gives the very same float.
struct ByteFractions
{
    float values[256];
    ByteFractions()
    {
        for (int v = 0; v < 256; ++v)
            values[v] = static_cast<float>(v) / 255.0f;
    }
};
// Filled during static initialisation, so no other file's static initialiser may run a dilation:
// the table could still be all zeros then.
const ByteFractions s_ByteFractions;

// Sums bytes as fractions of 255. The smallest covered alpha adds 1/255, so a sum with a count
// above zero also has a weight above zero and Write can divide by both.
struct Rgba8Kernel
{
    typedef uint8_t Channel;
    static bool Covered(const uint8_t* texel) { return texel[3] != 0; }
    struct Sum
    {
        int32_t count = 0;
        float weight = 0.0f;
        float colour[3] = {0.0f, 0.0f, 0.0f};
    };
    static void Add(Sum& sum, const uint8_t* texel)
    {
        if (texel[3] == 0)
            return;
        ++sum.count;
        const float alpha = s_ByteFractions.values[texel[3]];
        sum.weight += alpha;
        for (int k = 0; k < 3; ++k)
            sum.colour[k] += s_ByteFractions.values[texel[k]] * alpha;
    }
    static void Write(const Sum& sum, uint8_t* out)
    {
        // Colour is divided by the summed alpha, but alpha by the number of covered texels, so
        // uncovered neighbours do not thin it out. Reds 255 and 0 with alphas 255 and 128 give red
        // 169 (169.78 cut off) and alpha 191 (191.5 cut off).
        float inverseWeight = 1.0f / sum.weight;
        float inverseCount = 1.0f / static_cast<float>(sum.count);
        for (int k = 0; k < 3; ++k)
            out[k] = static_cast<uint8_t>(sum.colour[k] * inverseWeight * 255.0f);
        out[3] = static_cast<uint8_t>(inverseCount * sum.weight * 255.0f);
    }
};

// The same sums for halves, which are used as they are: with no scaling by 255, colours above 1
// keep their range.
struct HalfKernel
{
    typedef uint16_t Channel;
    // Compared as a float, not as bits, so that a negative zero also counts as uncovered. Add must
    // use the same test.
    static bool Covered(const uint16_t* texel) { return Geo::HalfToFloat(texel[3]) != 0.0f; }
    struct Sum
    {
        int32_t count = 0;
        float weight = 0.0f;
        float colour[3] = {0.0f, 0.0f, 0.0f};
    };
    static void Add(Sum& sum, const uint16_t* texel)
    {
        float alpha = Geo::HalfToFloat(texel[3]);
        if (alpha == 0.0f)
            return;
        ++sum.count;
        sum.weight += alpha;
        for (int k = 0; k < 3; ++k)
            sum.colour[k] += Geo::HalfToFloat(texel[k]) * alpha;
    }
    static void Write(const Sum& sum, uint16_t* out)
    {
        float inverseWeight = 1.0f / sum.weight;
        float inverseCount = 1.0f / static_cast<float>(sum.count);
        for (int k = 0; k < 3; ++k)
            out[k] = Geo::FloatToHalf(sum.colour[k] * inverseWeight);
        out[3] = Geo::FloatToHalf(inverseCount * sum.weight);
    }
};

template<class Kernel>
void FillTexel(const typename Kernel::Channel* source, typename Kernel::Channel* destination, int32_t x, int32_t y, int32_t width,
               int32_t height, int32_t pitch, const int32_t* chart)
{
    // Widened to 64 bits before the multiplication, since y * pitch, and the index times four
    // channels, could overflow 32 bits in a large image.
    const int64_t index = static_cast<int64_t>(y) * pitch + x;
    const typename Kernel::Channel* texel = source + index * 4;
    typename Kernel::Channel* out = destination + index * 4;
    if (Kernel::Covered(texel))
    {
        // Covered texels are copied bit for bit; running them through the sums could change their
        // last bits.
        memcpy(out, texel, 4 * sizeof(*texel));
        return;
    }
    typename Kernel::Sum sum;
    // The block is clipped at the image's edges: in a 4 x 4 image the corner (0, 0) looks at 2 x 2
    // texels, the edge texel (1, 0) at 3 x 2.
    const int32_t x0 = x > 0 ? x - 1 : 0, x1 = x + 1 < width ? x + 1 : width - 1;
    const int32_t y0 = y > 0 ? y - 1 : 0, y1 = y + 1 < height ? y + 1 : height - 1;
    for (int32_t ny = y0; ny <= y1; ++ny)
        for (int32_t nx = x0; nx <= x1; ++nx)
        {
            // The texel itself is visited as well but adds nothing, because only uncovered texels
            // get this far.
            const int64_t neighbour = static_cast<int64_t>(ny) * pitch + nx;
            if (chart == nullptr || chart[neighbour] == chart[index])
                Kernel::Add(sum, source + neighbour * 4);
        }
    // With no covered neighbour the destination keeps what it held.
    if (sum.count != 0)
        Kernel::Write(sum, out);
}

// Reads only source and writes only destination, so texels filled in this pass do not feed others
// in the same pass and coverage grows by at most one texel. The two buffers must not overlap.
template<class Kernel>
void Dilate(typename Kernel::Channel*& source, typename Kernel::Channel*& destination, int32_t width, int32_t height, int32_t pitch,
            const GIChartMap* chartMap)
{
    const int32_t* chart = UsableChart(chartMap, width, height, pitch);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            FillTexel<Kernel>(source, destination, x, y, width, height, pitch, chart);
    typename Kernel::Channel* swap = source;
    source = destination;
    destination = swap;
}

// Rounds up, so 5 becomes 3 and 1 stays 1: a positive size never reaches zero.
int32_t Halved(int32_t size) { return (size + 1) / 2; }

// Works in place because each output texel lies at or before the first of its four inputs, and
// before every input of the output texels that follow. Going through rows or columns in another
// order would overwrite texels still to be read. The width must not exceed the pitch.
template<class Channel, class Average>
void Downsample(Channel* texels, int32_t width, int32_t height, int32_t pitch, Average average)
{
    const int32_t outWidth = Halved(width), outHeight = Halved(height), outPitch = Halved(pitch);
    for (int32_t y = 0; y < outHeight; ++y)
    {
        const int32_t row0 = 2 * y, row1 = 2 * y + 1 < height ? 2 * y + 1 : height - 1;
        for (int32_t x = 0; x < outWidth; ++x)
        {
            // At an odd width the last column is paired with itself: for width 5 and x = 2, both
            // columns are 4.
            const int32_t col0 = 2 * x, col1 = 2 * x + 1 < width ? 2 * x + 1 : width - 1;
            const Channel* a = texels + (static_cast<int64_t>(row0) * pitch + col0) * 4;
            const Channel* b = texels + (static_cast<int64_t>(row0) * pitch + col1) * 4;
            const Channel* c = texels + (static_cast<int64_t>(row1) * pitch + col0) * 4;
            const Channel* d = texels + (static_cast<int64_t>(row1) * pitch + col1) * 4;
            // Collected apart from the image, since the output may be one of the four inputs, as
            // it is at (0, 0).
            Channel result[4];
            for (int k = 0; k < 4; ++k)
                result[k] = average(a[k], b[k], c[k], d[k]);
            memcpy(texels + (static_cast<int64_t>(y) * outPitch + x) * 4, result, sizeof(result));
        }
    }
}

// Two working buffers of the image's size: on the stack when small, else temporary memory.
class WorkingBuffers
{
public:
    static const size_t kStackBytes = 2000;

    explicit WorkingBuffers(size_t bytes) : m_Bytes(bytes)
    {
        // The 15 spare bytes leave room for Align to move the start up. Up to 1984 bytes stay on
        // the stack: a 22 x 22 RGBA8 image (1936 bytes) does, a 23 x 23 one (2116 bytes) does not.
        if (bytes + 15 < kStackBytes)
        {
            m_First = Align(m_StackFirst);
            m_Second = Align(m_StackSecond);
        }
        else
        {
            m_First = static_cast<uint8_t*>(TOVAN_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16));
            m_Second = static_cast<uint8_t*>(TOVAN_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16));
            m_Heap = true;
        }
        memset(m_First, 0, bytes);
        // These zeros matter: a dilation pass leaves texels without covered neighbours unwritten,
        // and they would otherwise hold leftover memory.
        memset(m_Second, 0, bytes);
    }
    ~WorkingBuffers()
    {
        if (m_Heap)
        {
            TOVAN_FREE(kMemTempAlloc, m_First);
            TOVAN_FREE(kMemTempAlloc, m_Second);
        }
    }
    // For small sizes these point into the object's own arrays, so the object must not be copied
    // or moved.
    uint8_t* m_First;
    uint8_t* m_Second;

private:
    static uint8_t* Align(uint8_t* p) { return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + 15) & ~uintptr_t(15)); }
    [[maybe_unused]] size_t m_Bytes;
    bool m_Heap = false;
    alignas(16) uint8_t m_StackFirst[kStackBytes];
    alignas(16) uint8_t m_StackSecond[kStackBytes];
};

// Copies an image's rows into a packed block of width x texelBytes per row.
void CopyRows(const ImageReference& image, uint8_t* destination, size_t texelBytes)
{
    // Going row by row through GetRowPtr keeps the image's own row stride out of the packed block.
    // The format is not checked: texelBytes must match the image's texels.
    const size_t rowBytes = static_cast<size_t>(image.GetWidth()) * texelBytes;
    for (int y = 0; y < image.GetHeight(); ++y)
        memcpy(destination + rowBytes * static_cast<size_t>(y), image.GetRowPtr(y), rowBytes);
}

// Runs the whole chain for one channel type, with the format's two filters passed in as functions.
// A missing image, empty size or null destination returns early and leaves the destination
// untouched.
template<class Channel>
void PostProcess(const ImageReference& image, int32_t downsampleSteps, int32_t dilationPasses, void* destination, const GIChartMap* chartMap,
                 void (*dilate)(Channel*&, Channel*&, int32_t, int32_t, int32_t, const GIChartMap*),
                 void (*downsample)(Channel*, int32_t, int32_t, int32_t))
{
    int32_t width = image.GetWidth(), height = image.GetHeight();
    if (image.GetImageData() == nullptr || width <= 0 || height <= 0 || destination == nullptr)
        return;
    const size_t texelBytes = 4 * sizeof(Channel);
    WorkingBuffers buffers(static_cast<size_t>(width) * static_cast<size_t>(height) * texelBytes);
    CopyRows(image, buffers.m_First, texelBytes);
    Channel* current = reinterpret_cast<Channel*>(buffers.m_First);
    Channel* other = reinterpret_cast<Channel*>(buffers.m_Second);
    // Dilation comes first because the downsampling mean is not weighted by alpha: uncovered
    // texels would pull the colours at chart borders towards their own values. Each pass swaps the
    // pointers, so current holds the newest result.
    for (int32_t pass = 0; pass < dilationPasses; ++pass)
        dilate(current, other, width, height, width, chartMap);
    int32_t pitch = width;
    // Stops early at 1 x 1, however many steps are asked for. A 5 x 3 image goes to 3 x 2 and then
    // 2 x 1, and the destination must have room for that final size.
    for (int32_t step = 0; step < downsampleSteps && (width > 1 || height > 1); ++step)
    {
        downsample(current, width, height, pitch);
        width = Halved(width);
        height = Halved(height);
        pitch = Halved(pitch);
    }
    // One copy is enough because pitch starts equal to width and both are halved alike, so the
    // rows have no gaps.
    memcpy(destination, current, static_cast<size_t>(width) * static_cast<size_t>(height) * texelBytes);
}
}  // namespace

void DilateRGBA8(uint8_t*& source, uint8_t*& destination, int32_t width, int32_t height, int32_t pitch, const GIChartMap* chartMap)
{
    Dilate<Rgba8Kernel>(source, destination, width, height, pitch, chartMap);
}

void DilateRGBAHalf(uint16_t*& source, uint16_t*& destination, int32_t width, int32_t height, int32_t pitch, const GIChartMap* chartMap)
{
    Dilate<HalfKernel>(source, destination, width, height, pitch, chartMap);
}

// The 2 x 2 mean of four RGBA8 texels, channel by channel rounded down: two channels at a time
// in 16-bit lanes (four bytes add up to at most 1020, which fits).
inline uint32_t MeanOfFour(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    const uint32_t mask = 0x00ff00ffu;
    const uint32_t even = (a & mask) + (b & mask) + (c & mask) + (d & mask);
    const uint32_t odd = ((a >> 8) & mask) + ((b >> 8) & mask) + ((c >> 8) & mask) + ((d >> 8) & mask);
    // Shifting the whole word pushes the low two bits of the upper lane into the top of the lower
    // one; the mask clears them. Bytes 10, 11, 12 and 13 add up to 46 and give 11.
    return ((even >> 2) & mask) | (((odd >> 2) & mask) << 8);
}

// The channel sums of texel pairs (0, 1) and (2, 3) of four RGBA8 texels, in 16-bit lanes.
inline __m128i PairSums(__m128i four)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i ordered = _mm_shuffle_epi32(four, _MM_SHUFFLE(3, 1, 2, 0));  // t0 t2 t1 t3
    // The low half unpacks to t0 and t2, the high half to t1 and t3, so adding lane by lane gives
    // t0 + t1 and t2 + t3.
    return _mm_add_epi16(_mm_unpacklo_epi8(ordered, zero), _mm_unpackhi_epi8(ordered, zero));
}

// Four output texels from eight texels of each of two rows: the same integer sums shifted
// right by 2 as one texel at a time. The reads come before the write, which may only reach bytes
// of the upper row already read.
inline void MeanOfFourTexelQuads(const uint8_t* upper, const uint8_t* lower, uint8_t* out)
{
    const __m128i u0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper));
    const __m128i u1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + 16));
    const __m128i l0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower));
    const __m128i l1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + 16));
    const __m128i first = _mm_srli_epi16(_mm_add_epi16(PairSums(u0), PairSums(l0)), 2);
    const __m128i second = _mm_srli_epi16(_mm_add_epi16(PairSums(u1), PairSums(l1)), 2);
    // After the shift no lane exceeds 255, so the saturating pack changes no value.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(first, second));
}

void DownsampleRGBA8(uint8_t* texels, int32_t width, int32_t height, int32_t pitch)
{
    if (width % 2 == 0 && height % 2 == 0 && pitch % 2 == 0)
    {
        // Even sizes need no clamping: four output texels at a time, then whole texels.
        const int32_t outWidth = width / 2, outHeight = height / 2, outPitch = pitch / 2;
        for (int32_t y = 0; y < outHeight; ++y)
        {
            const uint8_t* upper = texels + static_cast<int64_t>(2 * y) * pitch * 4;
            const uint8_t* lower = texels + static_cast<int64_t>(2 * y + 1) * pitch * 4;
            uint8_t* out = texels + static_cast<int64_t>(y) * outPitch * 4;
            int32_t x = 0;
            // Each round reads eight texels per row, and the bound keeps them inside the width. At
            // width 12 one round makes four of the six output texels and the loop below makes the
            // other two.
            for (; x + 4 <= outWidth; x += 4)
                MeanOfFourTexelQuads(upper + x * 8, lower + x * 8, out + x * 4);
            for (; x < outWidth; ++x)
            {
                uint32_t t[4];
                // Copies two neighbouring texels at once; memcpy avoids any demand on the
                // alignment of the bytes.
                memcpy(&t[0], texels + (static_cast<int64_t>(2 * y) * pitch + 2 * x) * 4, 8);
                memcpy(&t[2], texels + (static_cast<int64_t>(2 * y + 1) * pitch + 2 * x) * 4, 8);
                const uint32_t mean = MeanOfFour(t[0], t[1], t[2], t[3]);
                memcpy(texels + (static_cast<int64_t>(y) * outPitch + x) * 4, &mean, 4);
            }
        }
        return;
    }
    Downsample(texels, width, height, pitch, [](uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
        return static_cast<uint8_t>((static_cast<uint32_t>(a) + b + c + d) >> 2);
    });
}

void DownsampleRGBAHalf(uint16_t* texels, int32_t width, int32_t height, int32_t pitch)
{
    Downsample(texels, width, height, pitch, [](uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
        // Added up as floats, since the sum of four large halves can exceed what a half can hold;
        // the result is converted back once.
        float sum = Geo::HalfToFloat(a) + Geo::HalfToFloat(b) + Geo::HalfToFloat(c) + Geo::HalfToFloat(d);
        return Geo::FloatToHalf(sum * 0.25f);
    });
}

void PostProcessAlbedoImage(const ImageReference& image, int32_t downsampleSteps, int32_t dilationPasses, void* destination, const GIChartMap* chartMap)
{
    PostProcess<uint8_t>(image, downsampleSteps, dilationPasses, destination, chartMap, &DilateRGBA8, &DownsampleRGBA8);
}

void PostProcessEmissionImage(const ImageReference& image, int32_t downsampleSteps, int32_t dilationPasses, void* destination, const GIChartMap* chartMap)
{
    PostProcess<uint16_t>(image, downsampleSteps, dilationPasses, destination, chartMap, &DilateRGBAHalf, &DownsampleRGBAHalf);
}

// Without postProcess the step count, pass count and chart map are ignored, and the destination
// must hold the full-size image at 4 bytes a texel.
void WriteAlbedoImage(const ImageReference& image, void* destination, int32_t downsampleSteps, int32_t dilationPasses, bool postProcess, const GIChartMap* chartMap)
{
    if (postProcess)
        PostProcessAlbedoImage(image, downsampleSteps, dilationPasses, destination, chartMap);
    else if (image.GetImageData() != nullptr && destination != nullptr)
        CopyRows(image, static_cast<uint8_t*>(destination), 4);
}

void WriteEmissionImage(const ImageReference& image, void* destination, int32_t downsampleSteps, int32_t dilationPasses, bool postProcess, const GIChartMap* chartMap)
{
    // As for albedo, but with 8 bytes a texel, for four halves.
    if (postProcess)
        PostProcessEmissionImage(image, downsampleSteps, dilationPasses, destination, chartMap);
    else if (image.GetImageData() != nullptr && destination != nullptr)
        CopyRows(image, static_cast<uint8_t*>(destination), 8);
}

// gamma must be above zero; then each power stays between 0 and 1, the cast stays in range, and 0
// and 255 map to themselves. With gamma 2, byte 64 becomes 127 (127.75 cut off).
void ApplyGammaRGBA8(uint8_t* texels, int32_t width, int32_t height, int32_t pitch, float gamma)
{
    const float exponent = 1.0f / gamma;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            uint8_t* texel = texels + (static_cast<int64_t>(y) * pitch + x) * 4;
            if (texel[3] == 0)
                continue;
            for (int k = 0; k < 3; ++k)
                texel[k] = static_cast<uint8_t>(255.0f * powf(static_cast<float>(texel[k]) / 255.0f, exponent));
        }
}
