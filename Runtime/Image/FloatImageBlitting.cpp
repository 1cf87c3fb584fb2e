// Blits in which the source or the destination has a half or float format. Scaling is always
// bilinear and always done in the half or float format.
#include <algorithm>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Image/ImageBlitting.h"
#include "Runtime/Image/PixelConverters.h"

namespace
{
// Every branch of BlitFloatImage turns on this test, applied to each side separately.
bool IsHalfOrFloat(TextureFormat format)
{
    return IsHalfTextureFormat(format) || IsFloatTextureFormat(format);
}

// Converts only the rectangle both images share, from row 0 and column 0, and never scales: 8 x 8
// into 4 x 6 converts 4 columns of 6 rows.
void ConvertImageRows(const ImageReference& source, ImageReference& destination, PixelConverter& converter)
{
    // A pair without a routine leaves the destination as it was.
    if (!converter.IsValid() || source.GetImageData() == nullptr || destination.GetImageData() == nullptr)
        return;
    int rows = std::min(source.GetHeight(), destination.GetHeight());
    uint32_t count = uint32_t(std::min(source.GetWidth(), destination.GetWidth()));
    for (int y = 0; y < rows; ++y)
        converter.ConvertSpan(destination.GetRowPtr(y), source.GetRowPtr(y), count);
}

// 16.16 start and step of one axis, in 64 bits as the integer blitter computes them.
void BilinearAxis(int64_t source, int64_t destination, uint64_t& start, uint64_t& step)
{
    // Shrinking samples at pixel centres. 8 to 4 gives a step of 131072 (2.0) and a start of 65536
    // - 32768 = 32768 (0.5), so the samples lie at 0.5, 2.5, 4.5 and 6.5. The step is at least
    // 65536 here, so the unsigned start can't wrap below zero.
    if (destination < source)
    {
        step = uint64_t((source << 16) / destination);
        start = step / 2 - 32768;
        return;
    }
    // Enlarging or equal sizes pin the first sample to the first pixel and aim the last at the
    // last pixel. 2 to 4 gives 65536 / 3 = 21845, and the fourth sample lands at 65535, just short
    // of column 1. Truncation keeps positions from passing source - 1.
    start = 0;
    step = uint64_t(((source - 1) << 16) / (destination > 1 ? destination - 1 : 1));
}
}

void BlitFloatBilinear(const ImageReference& source, ImageReference& destination)
{
    SpanFunction scaler = GetFloatBilinearScaler(source.GetFormat());
    if (scaler == nullptr || source.GetFormat() != destination.GetFormat() || source.GetImageData() == nullptr ||
        destination.GetImageData() == nullptr || source.GetWidth() <= 0 || source.GetHeight() <= 0 || destination.GetWidth() <= 0 ||
        destination.GetHeight() <= 0)
        return;
    uint64_t xStart, xStep, y, yStep;
    BilinearAxis(source.GetWidth(), destination.GetWidth(), xStart, xStep);
    BilinearAxis(source.GetHeight(), destination.GetHeight(), y, yStep);
    for (int j = 0; j < destination.GetHeight(); ++j, y += yStep)
    {
        int64_t upper = int64_t(y >> 16);
        // The last source row has no row below it, so it is paired with itself and the scaler
        // never reads past the image.
        int64_t lower = upper + 1 < source.GetHeight() ? upper + 1 : upper;
        float fraction = float(y & 0xFFFF) * (1.0f / 65536.0f);
        scaler(BlitSpan{destination.GetRowPtr(j), source.GetRowPtr(int(upper)), source.GetRowPtr(int(lower)),
                        uint64_t(destination.GetWidth()), xStart, xStep, 0, fraction});
    }
}

void BlitFloatImage(const ImageReference& source, ImageReference& destination, ImageBlitMode mode)
{
    bool sameSize = source.GetWidth() == destination.GetWidth() && source.GetHeight() == destination.GetHeight();
    // Any other mode with differing sizes falls through to the cropping conversion.
    bool scale = !sameSize && (mode == kImageBlitPoint || mode == kImageBlitBilinear);
    TextureFormat from = source.GetFormat();
    TextureFormat to = destination.GetFormat();

    if (!IsHalfOrFloat(from))
    {
        PixelConverter converter = MakeIntegerToFloatConverter(from, to);
        if (!scale)
        {
            ConvertImageRows(source, destination, converter);
            return;
        }
        // Without this check the temporary would stay unfilled and then be scaled into the
        // destination.
        if (!converter.IsValid())
            return;
        Image converted(source.GetWidth(), source.GetHeight(), to);
        ConvertImageRows(source, converted, converter);
        BlitFloatBilinear(converted, destination);
        return;
    }

    if (IsHalfOrFloat(to))
    {
        // The scaler reads and writes one layout, so a resize between two float formats is refused
        // and the destination stays untouched.
        if (scale && from != to)
        {
            ErrorString("Bilinear floating-point blitter is not supported for different pixel formats");
            return;
        }
        if (scale)
        {
            BlitFloatBilinear(source, destination);
            return;
        }
        PixelConverter converter = MakeFloatToFloatConverter(from, to);
        ConvertImageRows(source, destination, converter);
        return;
    }

    PixelConverter converter = MakeFloatToIntegerConverter(from, to);
    if (!scale)
    {
        ConvertImageRows(source, destination, converter);
        return;
    }
    if (!converter.IsValid())
        return;
    // Scaling comes first, in the source's format, so rounding to integers happens once, on the
    // final pixels.
    Image scaled(destination.GetWidth(), destination.GetHeight(), from);
    BlitFloatBilinear(source, scaled);
    ConvertImageRows(scaled, destination, converter);
}
