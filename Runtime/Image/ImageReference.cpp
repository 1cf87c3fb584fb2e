/*
 * Implements the pixel record and the image that owns its memory, with one format and size test
 * deciding whether a record may carry a pixel pointer. Views are made by adjusting the pointer and
 * keeping the parent's row bytes, so clipping copies nothing and in-place edits reach the parent's
 * memory. The owning class records a layout first and then allocates from it. Copies and
 * conversions set up a destination of the wanted layout and leave the pixel work to the blit
 * function. A refused layout leaves a null pointer, which the operations here check before
 * touching pixels.
 */
#include "Runtime/Image/ImageReference.h"
#include <algorithm>
#include <climits>
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Image/ImageBlitting.h"
#include "Runtime/Image/Internal/TextureFormatRows.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
bool IsHeldFormat(TextureFormat format)
{
    const TextureFormatRows::Row* row = TextureFormatRows::Find(format);
    // A format absent from the table counts as not held, so the row must be tested for null before
    // its flags are read.
    return row != nullptr && (row->flags & TextureFormatRows::kHeld) != 0;
}

// ReformatImage counts one pixel beyond the rows when it decides to keep a block, and that pixel
// has to lie inside this tail. A 1 x 1 RGBAFloat image needs 16 + 16 = 32 bytes, so it can become
// 31 x 1 Alpha8 (31 + 1) in the same 32-byte block, its pixels then running into the tail.
const int kImageTailBytes = 16;

// Views address rows through 32-bit row bytes, so a longer row cannot be held.
bool RowFits32Bits(int width, TextureFormat format)
{
    // The product is taken in 64 bits because it could wrap in an int. For RGBA32 a width of
    // 536870911 gives 2147483644 bytes and passes, while one pixel more gives 2147483648 and is
    // refused.
    return int64_t(width) * GetBytesFromTextureFormat(format) <= INT_MAX;
}
}

bool IsValidImageFormatAndSize(int width, int height, TextureFormat format)
{
    return width > 0 && height > 0 && int32_t(format) > 0 && IsHeldFormat(format) && RowFits32Bits(width, format);
}

ImageReference::ImageReference(int width, int height, int rowBytes, TextureFormat format, void* pixels)
    : m_Format(format), m_Width(width), m_Height(height), m_RowBytes(rowBytes)
{
    if (IsValidImageFormatAndSize(width, height, format))
        m_Image = static_cast<uint8_t*>(pixels);
}

ImageReference::ImageReference(int width, int height, TextureFormat format)
    : m_Format(format), m_Width(width), m_Height(height), m_RowBytes(GetRowBytesFromWidthAndFormat(width, format))
{
}

bool ImageReference::IsValidImage() const
{
    return m_Image != nullptr && IsValidImageFormatAndSize(m_Width, m_Height, m_Format);
}

bool ImageReference::NeedsReformat(int width, int height, TextureFormat format) const
{
    // Row bytes are left out on purpose of the comparison: a padded view with the same size and
    // format needs no reformat.
    return width != m_Width || height != m_Height || format != m_Format;
}

bool ImageReference::IsEqual(const ImageReference& other) const
{
    if (m_Width != other.m_Width || m_Height != other.m_Height || m_RowBytes != other.m_RowBytes || m_Format != other.m_Format)
        return false;
    // Two records without pixels are equal once their layouts match; one with pixels never equals
    // one without.
    if (m_Image == nullptr || other.m_Image == nullptr)
        return m_Image == other.m_Image;
    int64_t bytes = int64_t(m_RowBytes) * m_Height;
    return bytes <= 0 || std::memcmp(m_Image, other.m_Image, size_t(bytes)) == 0;
}

ImageReference ImageReference::ClipImage(int x, int y, int width, int height) const
{
    if (m_Image == nullptr)
        return ImageReference(0, 0, 0, m_Format, nullptr);
    // In an image 100 wide, x = 90 with width 30 gives min(100, 120) - 90 = 10 columns. With x =
    // -10 the origin moves to 0 and the width stays 30, so the part cut on the left is not
    // subtracted. An x of 150 clamps to 100 and leaves a width of 0.
    int64_t x0 = std::min<int64_t>(std::max(x, 0), m_Width);
    int64_t y0 = std::min<int64_t>(std::max(y, 0), m_Height);
    int64_t clippedWidth = std::max<int64_t>(0, std::min<int64_t>(m_Width, x0 + width) - x0);
    int64_t clippedHeight = std::max<int64_t>(0, std::min<int64_t>(m_Height, y0 + height) - y0);
    uint8_t* pixels = m_Image + x0 * GetBytesFromTextureFormat(m_Format) + y0 * m_RowBytes;
    // Passing the parent's row bytes keeps the step between rows right for the narrower view. A
    // clipped width or height of 0 fails the constructor's test, so the result carries no pointer.
    return ImageReference(int(clippedWidth), int(clippedHeight), m_RowBytes, m_Format, pixels);
}

void ImageReference::ExtendEdges(int usedWidth, int usedHeight)
{
    int bpp = GetBytesFromTextureFormat(m_Format);
    // Nothing to replicate from an empty used area; pixels of any size are copied as bytes.
    if (m_Image == nullptr || usedWidth < 1 || usedHeight < 1 || usedWidth > m_Width || usedHeight > m_Height || bpp == 0)
        return;
    // Writes the columns from first up to but not including last. The source pixel must lie
    // outside that range, as memcpy does not allow overlap.
    auto fillFrom = [bpp](uint8_t* row, int first, int last, const uint8_t* pixel) {
        for (int x = first; x < last; ++x)
            std::memcpy(row + int64_t(x) * bpp, pixel, size_t(bpp));
    };
    for (int r = 0; r < usedHeight; ++r)
    {
        uint8_t* row = GetRowPtr(r);
        fillFrom(row, usedWidth, m_Width, row + int64_t(usedWidth - 1) * bpp);
    }
    // The used rows were widened first, and this row now feeds the ones below. In a 4 x 4 image
    // with 3 x 2 used, column 3 of rows 0 and 1 repeats column 2; rows 2 and 3 then take three
    // pixels from row 1 and repeat its column 2 in column 3.
    const uint8_t* lastRow = GetRowPtr(usedHeight - 1);
    const uint8_t* corner = lastRow + int64_t(usedWidth - 1) * bpp;
    for (int r = usedHeight; r < m_Height; ++r)
    {
        uint8_t* row = GetRowPtr(r);
        std::memcpy(row, lastRow, size_t(usedWidth) * bpp);
        fillFrom(row, usedWidth, m_Width, corner);
    }
}

void ImageReference::PremultiplyAlpha()
{
    int alphaByte;
    if (m_Format == TextureFormat::RGBA32)
        alphaByte = 3;
    else if (m_Format == TextureFormat::ARGB32)
        alphaByte = 0;
    else
    {
        ErrorString("Unsupported");
        return;
    }
    if (m_Image == nullptr)
        return;
    int64_t count = int64_t(m_RowBytes) * m_Height / 4;
    for (int64_t i = 0; i < count; ++i)
    {
        uint8_t* p = m_Image + i * 4;
        uint32_t a = p[alphaByte];
        for (int c = 0; c < 4; ++c)
        {
            // Alpha itself stays as it is, and the division rounds down: 200 with alpha 128 gives
            // 25600 / 255 = 100. Nothing records that the step was done, so a second call darkens
            // the colours again.
            if (c != alphaByte)
                p[c] = uint8_t(p[c] * a / 255);
        }
    }
}

Image::Image(int width, int height, TextureFormat format)
    : ImageReference(width, height, GetRowBytesFromWidthAndFormat(width, format), format, nullptr)
{
    Allocate();
}

Image::Image(int width, int height, int sourceRowBytes, TextureFormat format, const void* sourcePixels)
    : Image(width, height, format)
{
    if (sourcePixels == nullptr || m_Image == nullptr)
        return;
    // The cast is only there because a view holds a non-const pointer; the view serves as the
    // blit's source.
    ImageReference source(width, height, sourceRowBytes, format, const_cast<void*>(sourcePixels));
    BlitImageWithMode(source, *this, kImageBlitCopy);
}

Image::Image(Image&& other) : ImageReference(other)
{
    // Both records point at the same block after the base copy, so the other must let go or its
    // destructor would free it too.
    other.m_Image = nullptr;
}

Image::~Image()
{
    Free();
}

void Image::Allocate()
{
    // Overwrites the pointer without freeing, so any block held before must already have been
    // released, as ReformatImage does.
    m_Image = nullptr;
    if (!IsValidImageFormatAndSize(m_Width, m_Height, m_Format))
    {
        // Without memory every read would answer the empty image's white: say why instead.
        if (m_Width > 0 && m_Height > 0 && !RowFits32Bits(m_Width, m_Format))
            ErrorStringFormat("An image of %d x %d pixels in format %d is refused: a row of %lld bytes does not fit in 32 bits.",
                              m_Width, m_Height, int32_t(m_Format), (long long)(int64_t(m_Width) * GetBytesFromTextureFormat(m_Format)));
        return;
    }
    size_t bytes = size_t(m_Width) * size_t(GetBytesFromTextureFormat(m_Format)) * size_t(m_Height);
    m_Image = static_cast<uint8_t*>(TOVAN_MALLOC_ALIGNED(kMemNewDelete, bytes + kImageTailBytes, 16));
    std::memset(m_Image + bytes, 0, kImageTailBytes);
}

void Image::Free()
{
    if (m_Image != nullptr)
        TOVAN_FREE(kMemNewDelete, m_Image);
    m_Image = nullptr;
}

void Image::ReformatImage(int width, int height, TextureFormat format, bool exact)
{
    // Each need is the rows plus one pixel. Going from 4 x 4 RGBA32 (64 + 4) to 8 x 8 Alpha8 (64 +
    // 1) keeps the block by default, but the exact flag asks for equal needs and reallocates.
    int64_t oldNeed = int64_t(m_RowBytes) * m_Height + GetBytesFromTextureFormat(m_Format);
    int newRowBytes = GetRowBytesFromWidthAndFormat(width, format);
    int64_t newNeed = int64_t(newRowBytes) * height + GetBytesFromTextureFormat(format);
    // A row too long for 32 bits has no row bytes, so its need would look small: it never keeps
    // the block.
    bool keep = m_Image != nullptr && RowFits32Bits(width, format) && (exact ? oldNeed == newNeed : oldNeed >= newNeed);
    m_Width = width;
    m_Height = height;
    m_Format = format;
    m_RowBytes = newRowBytes;
    if (keep)
        return;
    Free();
    Allocate();
}

void Image::CopyFrom(const ImageReference& other, bool exact)
{
    if (&other == this)
        return;
    // The source must not be a view into this image's own block if the new layout needs another
    // one, because the old block is freed before the blit reads.
    ReformatImage(other.GetWidth(), other.GetHeight(), other.GetFormat(), exact);
    BlitImageWithMode(other, *this, kImageBlitCopy);
}

void Image::ConvertTo(int width, int height, TextureFormat format, ImageBlitMode mode)
{
    // The new block is filled while the old one still exists, since the blit reads from it. Only
    // then is the old one freed and the new one taken over; clearing the temporary's pointer keeps
    // its destructor from freeing it.
    Image converted(width, height, format);
    BlitImageWithMode(*this, converted, mode);
    Free();
    m_Width = width;
    m_Height = height;
    m_Format = format;
    m_RowBytes = converted.m_RowBytes;
    m_Image = converted.m_Image;
    converted.m_Image = nullptr;
}

void Image::ConvertToIfDifferent(int width, int height, TextureFormat format, ImageBlitMode mode)
{
    if (NeedsReformat(width, height, format))
        ConvertTo(width, height, format, mode);
}
