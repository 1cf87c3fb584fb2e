#pragma once
// Reading and writing single pixels and rectangles of raw pixel memory in every held format,
// with coordinate wrapping, bilinear sampling and partial decoding of block-compressed images.
// Rectangle checks run in 64-bit arithmetic, so no rectangle near the 32-bit limit wraps back
// inside the image. Failures log an error and change nothing.
#include <cstdint>
#include "Runtime/Image/TextureFormat.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/ColorRGBAf.h"

// Wrap flags of the single-pixel and bilinear reads: 0 repeats, any other value clamps.
const int kWrapRepeat = 0;

void ReadPixelColor(const void* pixel, TextureFormat format, ColorRGBAf& out);
void ReadPixelColor32(const void* pixel, TextureFormat format, ColorRGBA32& out);
ColorRGBAf ReadPixelColorAsValue(const void* pixel, TextureFormat format);
ColorRGBA32 ReadPixelColor32AsValue(const void* pixel, TextureFormat format);
void WritePixelColor(void* pixel, const ColorRGBAf& color, TextureFormat format);
// The same layouts from bytes; ARGBFloat and RGB9e5Float are not written by this form.
void WritePixelColor32(void* pixel, ColorRGBA32 color, TextureFormat format);

// One coordinate wrapped (repeat) or clamped against a size, applied when it lies outside.
int WrapCoordinate(int64_t c, int size, int clamp);

[[nodiscard]] bool SetImagePixels(uint8_t* pixels, int imageWidth, int imageHeight, TextureFormat format, int x, int y,
                                  int width, int height, int64_t arrayLength, const ColorRGBAf* colors);
ColorRGBAf GetImagePixel(const uint8_t* pixels, int imageWidth, int imageHeight, TextureFormat format, int clampX, int clampY,
                         int x, int y);
ColorRGBA32 GetImagePixel32(const uint8_t* pixels, int imageWidth, int imageHeight, TextureFormat format, int clampX,
                            int clampY, int x, int y);
[[nodiscard]] bool GetImagePixels(const uint8_t* pixels, int imageWidth, int imageHeight, TextureFormat format, int x, int y,
                                  int width, int height, ColorRGBAf* colors);
[[nodiscard]] bool GetImagePixels32(const uint8_t* pixels, int imageWidth, int imageHeight, TextureFormat format, int x, int y,
                                    int width, int height, ColorRGBA32* colors);
// u and v in texture space (no half-pixel offset). Non-finite coordinates read as 0.
ColorRGBAf GetImagePixelBilinear(const uint8_t* pixels, int imageWidth, int imageHeight, TextureFormat format, int clampU,
                                 int clampV, float u, float v);

// A block-aligned region decoded into a "TempAlloc" buffer that the caller frees under that label.
struct DecompressedRegion
{
    uint8_t* buffer = nullptr;
    int blockSize = 0;
    int bufferWidth = 0;
    // RGBAFloat pixels (16 bytes each) instead of RGBA32 (4 bytes each).
    bool isFloat = false;
};

// The block rows and columns of a block-compressed image that cover the rectangle.
DecompressedRegion DecompressImageRegion(const uint8_t* pixels, int imageWidth, int imageHeight, TextureFormat format,
                                         int x, int y, int width, int height);
// Copies a rectangle of the buffer's float pixels, from (x mod blockSize, y mod blockSize), as bytes.
void ConvertFloatColorsToColor32(const float* buffer, ColorRGBA32* out, int x, int y, int blockSize, int bufferWidth,
                                 int width, int height);
