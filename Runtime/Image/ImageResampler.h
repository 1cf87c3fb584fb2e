#pragma once
// The separable image resampler: resizes an image of 1 to 64 interleaved channels with one filter
// per axis. Each source row is decoded to floats, filtered horizontally to the output width, and
// the filtered rows are combined vertically through a ring of rows as tall as the vertical filter,
// so working memory grows with the output width, never with the image.
//
// Stateless: every call takes one zero-filled work block from the caller's allocation context and
// returns it before coming back, so calls on different buffers may run on any threads at once.
// Results: 1 when the output was written; 0 for a refused argument or a failed allocation, with
// the output untouched. Nothing is logged.
#include <cstddef>
#include <cstdint>

enum class ResampleDataType : int32_t
{
    UInt8 = 0,
    UInt16 = 1,
    UInt32 = 2,
    Float = 3,
};

enum class ResampleColorSpace : int32_t
{
    Linear = 0,
    SRGB = 1,  // components are sRGB-encoded and filtered in linear light
};

// How source indices outside the image are mapped, per axis.
enum class ResampleEdge : int32_t
{
    Clamp = 1,
    Reflect = 2,
    Wrap = 3,
    Zero = 4,
};

enum class ResampleFilter : int32_t
{
    Default = 0,  // CatmullRom on an axis that upsamples, Mitchell otherwise
    Box = 1,
    Triangle = 2,
    CubicBSpline = 3,
    CatmullRom = 4,
    Mitchell = 5,
    MitchellNonNegative = 6,  // Mitchell lifted and rescaled: positive inside its support
};

enum ResampleFlags : uint32_t
{
    // The input is premultiplied already: no premultiplication on decode, no division on encode.
    kResampleAlphaPremultiplied = 1u << 0,
    // The alpha channel goes through the colour-space conversion like the colour channels.
    kResampleAlphaUsesColorSpace = 1u << 1,
};

struct ResampleAllocator
{
    void* (*allocate)(size_t size, void* userData);
    void (*free)(void* block, void* userData);
    void* userData;
};

// First and last index (inclusive) on the other side of an axis that one contributor touches.
struct ResampleContributor
{
    int32_t first;
    int32_t last;
};

// The kernel of a filter at distance x (source pixels) with scale argument s, and its half-width;
// codes outside 1..6 give 0.
float EvaluateResampleKernel(ResampleFilter filter, float x, float s);
float ResampleFilterSupport(ResampleFilter filter, float s);

// A row stride of 0 means packed rows. An alpha channel of -1 means no alpha: nothing is
// premultiplied and every channel is colour-converted.
int ResampleImage(const void* input, int inputWidth, int inputHeight, int inputStride, void* output, int outputWidth,
                  int outputHeight, int outputStride, ResampleDataType dataType, int channelCount, int alphaChannel,
                  uint32_t flags, ResampleEdge edgeHorizontal, ResampleEdge edgeVertical, ResampleFilter filterHorizontal,
                  ResampleFilter filterVertical, ResampleColorSpace colorSpace, const ResampleAllocator& allocator);

// The core. s0, t0, s1, t1 select the source rectangle in normalised coordinates; transform, when
// given, is {horizontal scale, vertical scale, horizontal shift, vertical shift} (shifts in output
// pixels) and replaces the one derived from the rectangle.
int ResampleImageRegion(const ResampleAllocator& allocator, const void* input, int inputWidth, int inputHeight, int inputStride,
                        void* output, int outputWidth, int outputHeight, int outputStride, float s0, float t0, float s1, float t1,
                        const float* transform, int channelCount, int alphaChannel, uint32_t flags, ResampleDataType dataType,
                        ResampleFilter filterHorizontal, ResampleFilter filterVertical, ResampleEdge edgeHorizontal,
                        ResampleEdge edgeVertical, ResampleColorSpace colorSpace);

// Fixed-option forms over the whole source: one filter and one edge mode for both axes.
int ResampleImageUInt8(const uint8_t* input, int inputWidth, int inputHeight, int inputStride, uint8_t* output, int outputWidth,
                       int outputHeight, int outputStride, int channelCount, int alphaChannel, uint32_t flags, ResampleEdge edge,
                       ResampleFilter filter, ResampleColorSpace colorSpace, const ResampleAllocator& allocator);
int ResampleImageUInt16(const uint16_t* input, int inputWidth, int inputHeight, int inputStride, uint16_t* output, int outputWidth,
                        int outputHeight, int outputStride, int channelCount, int alphaChannel, uint32_t flags, ResampleEdge edge,
                        ResampleFilter filter, ResampleColorSpace colorSpace, const ResampleAllocator& allocator);
int ResampleImageFloat(const float* input, int inputWidth, int inputHeight, int inputStride, float* output, int outputWidth,
                       int outputHeight, int outputStride, int channelCount, int alphaChannel, uint32_t flags, ResampleEdge edge,
                       ResampleFilter filter, ResampleColorSpace colorSpace, const ResampleAllocator& allocator);
// ResampleImage with an explicit transform (scales, then shifts in output pixels).
int ResampleImageSubpixel(const void* input, int inputWidth, int inputHeight, int inputStride, void* output, int outputWidth,
                          int outputHeight, int outputStride, ResampleDataType dataType, int channelCount, int alphaChannel,
                          uint32_t flags, ResampleEdge edgeHorizontal, ResampleEdge edgeVertical, ResampleFilter filterHorizontal,
                          ResampleFilter filterVertical, ResampleColorSpace colorSpace, const ResampleAllocator& allocator,
                          float horizontalScale, float verticalScale, float horizontalShift, float verticalShift);
// ResampleImage over the source rectangle s0, t0, s1, t1 (normalised coordinates).
int ResampleImageSourceRegion(const void* input, int inputWidth, int inputHeight, int inputStride, void* output, int outputWidth,
                              int outputHeight, int outputStride, ResampleDataType dataType, int channelCount, int alphaChannel,
                              uint32_t flags, ResampleEdge edgeHorizontal, ResampleEdge edgeVertical, ResampleFilter filterHorizontal,
                              ResampleFilter filterVertical, ResampleColorSpace colorSpace, const ResampleAllocator& allocator, float s0,
                              float t0, float s1, float t1);
