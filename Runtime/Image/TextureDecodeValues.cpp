/*
 * Supplies the constants for decoding HDR, doubled-range and packed normal textures, and converts
 * four-float images between gamma and linear or into the matching encoded ranges. Most image
 * conversions hand a per-pixel function to a shared pass, which splits the rows into jobs, or runs
 * them on the calling thread when there is no job system. The pass waits for its jobs, so the
 * image is finished on return. Images without data or without 16-byte pixels are left unchanged.
 */
#include "Runtime/Image/TextureDecodeValues.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Jobs/JobSystem.h"

namespace
{
// 2^2.2 and 5^2.2 as single-precision bit patterns, so the vectors match to the last bit.
float FromBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}
const uint32_t kTwoPow22Bits = 0x4093088Du;
const uint32_t kFivePow22Bits = 0x4209F915u;
const float kFivePow22Intensity = 34.493244f;

enum UsageMode
{
    kUsageDoubleLDR = 1,
    kUsageRGBM = 2,
    kUsageNormalMapPacked = 4,
    kUsageRGBMLightmap = 5,
    kUsageDoubleLDRLightmap = 7,
};

bool IsDoubleLDR(int mode) { return mode == kUsageDoubleLDR || mode == kUsageDoubleLDRLightmap; }
bool IsRGBM(int mode) { return mode == kUsageRGBM || mode == kUsageRGBMLightmap; }
}

// In linear space the RGBM scale is 5^2.2 with exponent 2.2, because (5m)^2.2 = 5^2.2 x m^2.2.
// Packed normals get 2 and -1, which map 0..1 to -1..1. Unlisted modes get the neutral (1, 1, 0,
// 0).
void GetTextureHDRDecodeValues(Vector4f& out, int usageMode, bool linear)
{
    if (IsDoubleLDR(usageMode))
        out = linear ? Vector4f(FromBits(kTwoPow22Bits), 1, 0, 0) : Vector4f(2, 1, 0, 0);
    else if (IsRGBM(usageMode))
        out = linear ? Vector4f(FromBits(kFivePow22Bits), 2.2f, 0, 1) : Vector4f(5, 1, 0, 1);
    else if (usageMode == kUsageNormalMapPacked)
        out = Vector4f(2, 1, -1, 0);
    else
        out = Vector4f(1, 1, 0, 0);
}

// Follows the sRGB curve below 1 and a plain 2.2 power above it, where the two meet at exactly 1.
// Negative input takes the linear segment and keeps its sign.
float GammaToLinearValue(float v)
{
    if (v <= 0.04045f)
        return v / 12.92f;
    if (v < 1.0f)
        return powf((v + 0.055f) / 1.055f, 2.4f);
    if (v == 1.0f)
        return 1.0f;
    return powf(v, 2.2f);
}

// Undoes GammaToLinearValue approximately for non-negative input; negative values become 0 and
// cannot be recovered.
float LinearToGammaValue(float v)
{
    if (v <= 0.0f)
        return 0.0f;
    if (v <= 0.0031308f)
        return 12.92f * v;
    if (v < 1.0f)
        return 1.055f * powf(v, 1.0f / 2.4f) - 0.055f;
    if (v == 1.0f)
        return 1.0f;
    return powf(v, 1.0f / 2.2f);
}

// An intensity of 1 gives the same values as GetTextureHDRDecodeValues, apart from possible
// last-bit differences in the powers. Packed normals and unlisted modes ignore the intensity.
void GetTextureHDRDecodeValuesWithIntensity(Vector4f& out, int usageMode, bool linear, int colorSpace, float intensity)
{
    const float s = intensity;
    const float sLinear = colorSpace == 1 ? GammaToLinearValue(s) : s;
    if (usageMode == 0)
        out = Vector4f(sLinear, 1, 0, 0);
    else if (IsDoubleLDR(usageMode))
        out = Vector4f(linear ? GammaToLinearValue(2 * s) : 2 * s, 1, 0, 0);
    else if (IsRGBM(usageMode))
        out = linear ? Vector4f(kFivePow22Intensity * GammaToLinearValue(s), 2.2f, 0, 1) : Vector4f(5 * sLinear, 1, 0, 1);
    else if (usageMode == kUsageNormalMapPacked)
        out = Vector4f(2, 1, -1, 0);
    else
        out = Vector4f(1, 1, 0, 0);
}

uint32_t GetFloatImageJobCount(int rows)
{
    return uint32_t(std::clamp(rows, 0, 64));
}

// Up to 63 rows, a job handles one row. Beyond that there are 64 jobs, and job 0 also takes the
// remainder: 130 rows give it rows 0 to 3, job 1 rows 4 and 5, and job 63 rows 128 and 129. Ranges
// are half-open and do not overlap, so jobs can write without locking.
void GetFloatImageJobRows(int rows, uint32_t job, int& first, int& end)
{
    if (rows <= 63)
    {
        first = int(job);
        end = int(job) + 1;
        return;
    }
    const int each = rows / 64;
    const int remainder = rows - each * 64;
    first = job == 0 ? 0 : remainder + int(job) * each;
    end = remainder + (int(job) + 1) * each;
}

namespace
{
typedef void (*PixelPass)(float* pixel);

struct FloatPassJob
{
    ImageReference* image;
    PixelPass pass;
};

void RunRows(const ImageReference& image, int first, int end, PixelPass pass)
{
    for (int y = first; y < end; ++y)
    {
        float* row = reinterpret_cast<float*>(image.GetRowPtr(y));
        for (int x = 0; x < image.GetWidth(); ++x)
            pass(row + int64_t(x) * 4);
    }
}

void RunFloatPassJob(void* userData, uint32_t job)
{
    const FloatPassJob& data = *static_cast<FloatPassJob*>(userData);
    int first, end;
    GetFloatImageJobRows(data.image->GetHeight(), job, first, end);
    RunRows(*data.image, first, end, data.pass);
}

// The test covers the pixel size, not the channel order. The passes treat element 0 as alpha and 1
// to 3 as colour, so callers must supply alpha-first pixels.
bool IsFourFloatImage(const ImageReference& image)
{
    return image.GetImageData() != nullptr && GetBytesFromTextureFormat(image.GetFormat()) == 16;
}

void RunFloatPass(ImageReference& image, PixelPass pass)
{
    if (!IsFourFloatImage(image))
        return;
    if (!JobSystemExists())
    {
        RunRows(image, 0, image.GetHeight(), pass);
        return;
    }
    FloatPassJob data = {&image, pass};
    JobFence fence;
    ScheduleJobForEach(fence, RunFloatPassJob, &data, GetFloatImageJobCount(image.GetHeight()));
    // The jobs point to data on this stack frame, so the function must not return before they
    // finish.
    SyncJobFence(fence);
}

void GammaToLinearPixel(float* p)
{
    for (int c = 1; c < 4; ++c)
        p[c] = GammaToLinearValue(p[c]);
}

void LinearToGammaPixel(float* p)
{
    for (int c = 1; c < 4; ++c)
        p[c] = LinearToGammaValue(p[c]);
}

void RGBMPixel(float* p)
{
    float r = GammaToLinearValue(p[1]), g = GammaToLinearValue(p[2]), b = GammaToLinearValue(p[3]);
    // The floor keeps the divisor above zero for black, whose multiplier becomes 7/255.
    float m = std::max({r, g, b, 0.010022826f});
    // Rounding up to a whole 1/255 step makes the divisor at least as large as the brightest
    // channel, so the quotients stay within 1. White gives 51/255 = 0.2, a divisor of 1 and colour
    // channels of 1.
    float multiplier = std::ceil(powf(m, 1.0f / 2.2f) * 0.2f * 255.0f) / 255.0f;
    float divisor = powf(5.0f * multiplier, 2.2f);
    p[0] = std::min(multiplier, 1.0f);
    p[1] = std::min(LinearToGammaValue(r / divisor), 1.0f);
    p[2] = std::min(LinearToGammaValue(g / divisor), 1.0f);
    p[3] = std::min(LinearToGammaValue(b / divisor), 1.0f);
}

// Halves the colour so that a decode factor of 2 restores it; input above 2 is cut off at 1, and
// element 0 is cleared.
void HalvedRangePixel(float* p)
{
    p[0] = 0;
    for (int c = 1; c < 4; ++c)
        p[c] = std::min(1.0f, p[c] * 0.5f);
}
}

void ConvertFloatImageGammaToLinear(ImageReference& image)
{
    RunFloatPass(image, GammaToLinearPixel);
}

void ConvertFloatImageLinearToGamma(ImageReference& image)
{
    RunFloatPass(image, LinearToGammaPixel);
}

void EncodeFloatImageRGBM(ImageReference& image)
{
    RunFloatPass(image, RGBMPixel);
}

void EncodeFloatImageHalvedRange(ImageReference& image)
{
    // This conversion runs on the calling thread even when a job system exists.
    if (IsFourFloatImage(image))
        RunRows(image, 0, image.GetHeight(), HalvedRangePixel);
}
