/*
 * Copies one image into another on the CPU, converting the format and resizing where the two
 * differ. The flipped entry points first wrap the source in an upside-down view, the clipped ones
 * narrow both images to their common rectangle, and all of them end in BlitImageWithMode. That
 * function picks one of four routes: a raw row copy, the floating-point blitter, scaling, or
 * conversion row by row. Scaling runs in a single working format, with source rows converted on
 * the way in and output rows on the way out as needed.
 */
#include "Runtime/Image/ImageBlitting.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Image/PixelConverters.h"
#include "Runtime/Image/PixelFormatDesc.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
bool IsEmpty(const ImageReference& image)
{
    return image.GetWidth() <= 0 || image.GetHeight() <= 0 || image.GetImageData() == nullptr;
}

bool IsHalfOrFloatFormat(TextureFormat format)
{
    return IsHalfTextureFormat(format) || IsFloatTextureFormat(format);
}

// Per-axis 16.16 start and step, in 64 bits: a size of 32768 or more shifted left by 16 does not
// fit a signed 32-bit value.
struct AxisSteps
{
    uint64_t start;
    uint64_t step;
};

// Samples the middle of each destination pixel's share of the source. For 4 pixels onto 2 the step
// is 131072 (2.0) and the start 65536 (1.0), so pixels 1 and 3 are taken. The division rounds
// down, which keeps the last position below source without clamping.
AxisSteps PointSteps(int64_t source, int64_t destination)
{
    uint64_t step = uint64_t((source << 16) / destination);
    return {step / 2, step};
}

AxisSteps BilinearSteps(int64_t source, int64_t destination)
{
    if (destination < source)
    {
        // Samples around the centre of each destination pixel.
        uint64_t step = uint64_t((source << 16) / destination);
        // The step is at least 65536 here, so the unsigned subtraction cannot wrap. For 4 onto 2
        // the start is 65536 - 32768 = 32768 (0.5) and the samples at 0.5 and 2.5 blend pixels 0
        // with 1 and 2 with 3.
        return {step / 2 - 32768, step};
    }
    // The first destination pixel lands on the first source pixel, the last on the last.
    int64_t intervals = destination > 1 ? destination - 1 : 1;
    // For 3 pixels onto 5 the step is 131072 / 4 = 32768, giving 0, 0.5, 1, 1.5 and 2. Rounding
    // down can leave the last sample slightly short of the last pixel, never past it.
    return {0, uint64_t(((source - 1) << 16) / intervals)};
}

void CopyRows(const ImageReference& source, ImageReference& destination)
{
    int rows = std::min(source.GetHeight(), destination.GetHeight());
    size_t bytes = size_t(std::min(source.GetWidth(), destination.GetWidth())) * GetBytesFromTextureFormat(source.GetFormat());
    for (int y = 0; y < rows; ++y)
        std::memmove(destination.GetRowPtr(y), source.GetRowPtr(y), bytes);
}

// The working format of a bilinear scale: the first of these that either side has.
TextureFormat BilinearWorkingFormat(TextureFormat a, TextureFormat b)
{
    static const TextureFormat kPreference[] = {
        TextureFormat::ARGB32, TextureFormat::ABGR32, TextureFormat::BGRA32, TextureFormat::RGBA32,
        TextureFormat::RGB24, TextureFormat::BGR24, TextureFormat::RGB16, TextureFormat::ARGB16,
        TextureFormat::RGBA16, TextureFormat::Alpha8, TextureFormat::Luminance8,
    };
    // The table's order decides, not the argument order: RGB24 with Luminance8 gives RGB24 either
    // way round.
    for (TextureFormat format : kPreference)
    {
        if (format == a || format == b)
            return format;
    }
    return TextureFormat::None;
}

// Converted source rows, keyed by source row index, in two slots that swap as the destination
// walks down.
struct RowCache
{
    uint8_t* rows[2];
    int64_t index[2] = {-1, -1};
    PixelConverter* converter;
    const ImageReference* source;

    uint8_t* Get(int slot, int64_t row)
    {
        if (index[slot] != row)
        {
            converter->ConvertSpan(rows[slot], source->GetRowPtr(int(row)), uint32_t(source->GetWidth()));
            index[slot] = row;
        }
        return rows[slot];
    }
    // Must run before Get(1, ...) for the same destination row. Going from source rows 0 and 1 to
    // 1 and 2, it swaps row 1 into slot 0, so only row 2 is converted afterwards. Pointer and
    // index swap together, or a slot would claim a row it does not hold.
    uint8_t* Upper(int64_t row)
    {
        if (index[0] != row && index[1] == row)
        {
            std::swap(rows[0], rows[1]);
            std::swap(index[0], index[1]);
        }
        return Get(0, row);
    }
};

void BlitScaled(const ImageReference& source, ImageReference& destination, ImageBlitMode mode)
{
    // Point scaling works in the source format when the source is wider, so that only the fewer
    // output pixels are converted; otherwise rows are converted before they are enlarged.
    TextureFormat working;
    if (source.GetFormat() == destination.GetFormat())
        working = source.GetFormat();
    else if (mode == kImageBlitPoint)
        working = source.GetWidth() > destination.GetWidth() ? source.GetFormat() : destination.GetFormat();
    else
        working = BilinearWorkingFormat(source.GetFormat(), destination.GetFormat());

    SpanFunctionKind kind = mode == kImageBlitPoint ? kSpanScalePoint : kSpanScaleBilinear;
    SpanFunction scaler = working == TextureFormat::None ? nullptr : GetSpanFunction(working, working, kind);
    if (scaler == nullptr)
    {
        working = TextureFormat::ARGB32;
        scaler = GetSpanFunction(working, working, kind);
    }

    bool convertSource = source.GetFormat() != working;
    bool convertOutput = destination.GetFormat() != working;
    PixelConverter sourceConverter(source.GetFormat(), working);
    PixelConverter outputConverter(working, destination.GetFormat());
    // A pair without converters is not blitted at all rather than half done.
    if ((convertSource && !sourceConverter.IsValid()) || (convertOutput && !outputConverter.IsValid()))
        return;

    bool bilinear = mode != kImageBlitPoint;
    int64_t bpp = GetBytesFromTextureFormat(working);
    // All working rows share one size, wide enough for the longer converted row, so the block
    // divides at equal offsets: source rows first, output row last.
    int64_t rowPixels = std::max(convertSource ? source.GetWidth() : 0, convertOutput ? destination.GetWidth() : 0) + 1;
    int sourceBuffers = convertSource ? (bilinear ? 2 : 1) : 0;
    int buffers = sourceBuffers + (convertOutput ? 1 : 0);
    uint8_t* memory = buffers == 0 ? nullptr : static_cast<uint8_t*>(TOVAN_MALLOC(kMemNewDelete, size_t(rowPixels * bpp * buffers)));
    // Without working rows there is nothing to offset: arithmetic on a null pointer is undefined.
    uint8_t* secondRow = memory == nullptr ? nullptr : memory + rowPixels * bpp;
    // In point mode slot 1 has no buffer of its own and may share the output row's address. Only
    // the bilinear path fills it, and its index of -1 keeps Upper from swapping it in.
    RowCache cache = {{memory, secondRow}, {-1, -1}, &sourceConverter, &source};
    uint8_t* output = memory == nullptr ? nullptr : memory + rowPixels * bpp * sourceBuffers;

    AxisSteps xs = bilinear ? BilinearSteps(source.GetWidth(), destination.GetWidth()) : PointSteps(source.GetWidth(), destination.GetWidth());
    AxisSteps ys = bilinear ? BilinearSteps(source.GetHeight(), destination.GetHeight()) : PointSteps(source.GetHeight(), destination.GetHeight());
    uint64_t y = ys.start;
    for (int j = 0; j < destination.GetHeight(); ++j, y += ys.step)
    {
        int64_t upper = int64_t(y >> 16);
        // The last source row has no row below it and is paired with itself.
        int64_t lower = upper + 1 < source.GetHeight() ? upper + 1 : upper;
        const void* upperRow;
        const void* lowerRow;
        if (convertSource)
        {
            upperRow = cache.Upper(upper);
            lowerRow = bilinear ? (lower == upper ? upperRow : cache.Get(1, lower)) : upperRow;
        }
        else
        {
            upperRow = source.GetRowPtr(int(upper));
            lowerRow = source.GetRowPtr(int(lower));
        }
        void* target = convertOutput ? output : destination.GetRowPtr(j);
        scaler(BlitSpan{target, upperRow, lowerRow, uint64_t(destination.GetWidth()), xs.start, xs.step, uint32_t(y & 0xFFFF), 0.0f});
        if (convertOutput)
            outputConverter.ConvertSpan(destination.GetRowPtr(j), output, uint32_t(destination.GetWidth()));
    }
    if (memory != nullptr)
        TOVAN_FREE(kMemNewDelete, memory);
}

// Shares the source's pixels: the view begins at the last row and steps by the negated row size.
// The pixels must outlive it.
ImageReference FlippedView(const ImageReference& source)
{
    return ImageReference(source.GetWidth(), source.GetHeight(), -source.GetRowBytes(), source.GetFormat(),
                          source.GetImageData() == nullptr ? nullptr : source.GetRowPtr(source.GetHeight() - 1));
}
}

void BlitImageWithMode(const ImageReference& source, ImageReference& destination, ImageBlitMode mode)
{
    if (IsEmpty(source) || IsEmpty(destination))
        return;
    bool sameSize = source.GetWidth() == destination.GetWidth() && source.GetHeight() == destination.GetHeight();
    bool scale = !sameSize && (mode == kImageBlitPoint || mode == kImageBlitBilinear);
    bool sameFormat = source.GetFormat() == destination.GetFormat();
    // Comes before the format checks, so a same-format copy also serves float images and formats
    // without converters. Images of equal size take it even when a scaling mode was asked for.
    if (sameFormat && !scale)
    {
        CopyRows(source, destination);
        return;
    }
    if (IsHalfOrFloatFormat(source.GetFormat()) || IsHalfOrFloatFormat(destination.GetFormat()))
    {
        BlitFloatImage(source, destination, mode);
        return;
    }
    if (scale)
    {
        BlitScaled(source, destination, mode);
        return;
    }
    PixelConverter converter(source.GetFormat(), destination.GetFormat());
    if (!converter.IsValid())
        return;
    int rows = std::min(source.GetHeight(), destination.GetHeight());
    uint32_t count = uint32_t(std::min(source.GetWidth(), destination.GetWidth()));
    for (int y = 0; y < rows; ++y)
        converter.ConvertSpan(destination.GetRowPtr(y), source.GetRowPtr(y), count);
}

void BlitImageAtClipped(const ImageReference& source, ImageReference& destination, int x, int y)
{
    // Done in 64 bits so that x plus the width cannot overflow. With x = -3, a source 10 wide and
    // a destination 8 wide, left is 0 and width is min(7, 8) - 0 = 7.
    int64_t left = std::max(x, 0), top = std::max(y, 0);
    int64_t width = std::min<int64_t>(int64_t(x) + source.GetWidth(), destination.GetWidth()) - left;
    int64_t height = std::min<int64_t>(int64_t(y) + source.GetHeight(), destination.GetHeight()) - top;
    if (width <= 0 || height <= 0 || source.GetImageData() == nullptr || destination.GetImageData() == nullptr)
        return;
    int64_t destinationBpp = GetBytesFromTextureFormat(destination.GetFormat());
    int64_t sourceBpp = GetBytesFromTextureFormat(source.GetFormat());
    ImageReference to(int(width), int(height), destination.GetRowBytes(), destination.GetFormat(),
                      destination.GetRowPtr(int(top)) + left * destinationBpp);
    // left - x counts the source columns cut off: 3 for x = -3, 0 when x is not negative. Both
    // views keep the full images' row sizes, so stepping down a row skips the clipped pixels.
    ImageReference from(int(width), int(height), source.GetRowBytes(), source.GetFormat(),
                        source.GetRowPtr(int(top - y)) + (left - x) * sourceBpp);
    BlitImageWithMode(from, to, kImageBlitCopy);
}

void BlitImageFromFlipped(const ImageReference& source, ImageReference& destination, ImageBlitMode mode)
{
    BlitImageWithMode(FlippedView(source), destination, mode);
}

// x and y apply to the turned image: with y = -2 the rows cut off are the source's last two.
void BlitImageFromFlippedAtClipped(const ImageReference& source, ImageReference& destination, int x, int y)
{
    BlitImageAtClipped(FlippedView(source), destination, x, y);
}
