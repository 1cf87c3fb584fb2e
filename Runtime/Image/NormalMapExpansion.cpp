/*
 * Rebuilds the third component of a unit normal from the two stored ones, walking the pixels in
 * place as one unbroken run.
 */
#include "Runtime/Image/NormalMapExpansion.h"
#include <cmath>
#include <cstdint>
#include "Runtime/Image/ImageReference.h"

namespace
{
uint8_t NormalZByte(float x, float y)
{
    const float z = std::sqrt(1.0f - x * x - y * y);
    // Outside the unit circle z is NaN, and converting NaN to an integer is undefined.
    if (std::isnan(z))
        return 0;
    const float scaled = z * 255.0f;
    // The fraction is dropped, not rounded: bytes 128 and 128 give z near 0.99998, which scales to
    // about 254.996 and is stored as 254.
    return scaled >= 255.0f ? 255 : uint8_t(scaled);
}
}

void ExpandTwoChannelNormalMap(ImageReference& image)
{
    const int width = image.GetWidth(), height = image.GetHeight();
    if (width <= 0 || height <= 0 || image.GetImageData() == nullptr)
        return;
    uint8_t* pixel = image.GetImageData();
    const int64_t count = int64_t(width) * height;
    for (int64_t i = 0; i < count; ++i, pixel += 4)
    {
        // Byte 3 is overwritten below, so it must be read first.
        const uint8_t a = pixel[3], g = pixel[1];
        const float x = a / 255.0f * 2.0f - 1.0f;
        const float y = g / 255.0f * 2.0f - 1.0f;
        pixel[0] = a;
        pixel[1] = g;
        pixel[2] = NormalZByte(x, y);
        pixel[3] = 255;
    }
}
