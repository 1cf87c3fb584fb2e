// The blit entry: plain copies and nearest or bilinear scaling go to the blit core; resampling
// goes through the separable resampler, converting to and from a format it understands.
#include "Runtime/Image/ImageBlitting.h"
#include "Runtime/Image/ImageResampler.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// Describes how the resampler sees one texture format. ScaleImage passes the last three fields
// straight to ResampleImage, so a wrong row makes it step through the pixels with the wrong size
// or treat the wrong channel as alpha.
struct ResampleLayout
{
    TextureFormat format;
    int channels;
    // Index of alpha in memory order within one pixel, so 0 for ARGB32 and 3 for RGBA32; -1 when
    // there is none. In an sRGB resize the channel named here stays out of the colour conversion.
    int alphaChannel;
    ResampleDataType dataType;
};

// The formats the resampler reads directly, in the order they are preferred as intermediate.
const ResampleLayout kResampleLayouts[] = {
    {TextureFormat::Alpha8, 1, 0, ResampleDataType::UInt8},
    {TextureFormat::RGB24, 3, -1, ResampleDataType::UInt8},
    {TextureFormat::BGR24, 3, -1, ResampleDataType::UInt8},
    {TextureFormat::RGBA32, 4, 3, ResampleDataType::UInt8},
    {TextureFormat::BGRA32, 4, 3, ResampleDataType::UInt8},
    {TextureFormat::ARGB32, 4, 0, ResampleDataType::UInt8},
    {TextureFormat::RGBFloat, 3, -1, ResampleDataType::Float},
    {TextureFormat::ARGBFloat, 4, 0, ResampleDataType::Float},
    {TextureFormat::RGBAFloat, 4, 3, ResampleDataType::Float},
};

// A null result means the resampler cannot read the format, and ScaleImage then does nothing.
// Otherwise the pointer refers to the constant table and stays valid.
const ResampleLayout* FindResampleLayout(TextureFormat format)
{
    for (const ResampleLayout& layout : kResampleLayouts)
    {
        if (layout.format == format)
            return &layout;
    }
    return nullptr;
}

// Picks the format in which the filtering is done. The order of the table decides, not source
// before destination: RGB24 to RGBA32 is filtered as RGB24, because that row comes first.
TextureFormat ChooseIntermediateFormat(TextureFormat source, TextureFormat destination)
{
    // When only the source has alpha, the destination's format may not be chosen. ARGB16 to RGB24
    // therefore passes over RGB24 and ends at ARGB32 below.
    bool onlySourceHasAlpha = HasAlphaTextureFormat(source) && !HasAlphaTextureFormat(destination);
    for (const ResampleLayout& layout : kResampleLayouts)
    {
        if (layout.format == source || (!onlySourceHasAlpha && layout.format == destination))
            return layout.format;
    }
    // Reached when the table gave no usable match. The packed 16-bit formats are widened to one
    // byte per channel, and those with alpha are tested first, so ARGB16 to RGB16 is filtered as
    // ARGB32, with its alpha.
    auto either = [&](TextureFormat format) { return source == format || destination == format; };
    if (either(TextureFormat::ARGB16))
        return TextureFormat::ARGB32;
    if (either(TextureFormat::RGBA16))
        return TextureFormat::RGBA32;
    if (either(TextureFormat::RGB16))
        return TextureFormat::RGB24;
    return TextureFormat::None;
}

// Called once per axis, so one resize can mix filters: 256x64 to 128x128 takes a Mitchell filter
// across and CubicBSpline down. An axis that keeps its size also gets CubicBSpline.
ResampleFilter AxisFilter(int from, int to, TextureFormat format)
{
    // Plain Mitchell has negative lobes, which can push values below zero beside bright pixels.
    // HDR formats can store such values, so they get the variant that stays positive.
    if (to < from)
        return IsHDRTextureFormat(format) ? ResampleFilter::MitchellNonNegative : ResampleFilter::Mitchell;
    return ResampleFilter::CubicBSpline;
}

void* AllocateForResampler(size_t size, void*)
{
    return ResamplerAllocate(size);
}

void FreeForResampler(void* block, void*)
{
    ResamplerFree(block);
}

// ScaleImage needs the same format on both sides, so conversions are placed around it: none, one
// or two scratch images, depending on which ends already have the intermediate format.
void ResampleBetween(const ImageReference& source, ImageReference& destination, TextureFormat intermediate, int colorSpace)
{
    const bool sourceMatches = source.GetFormat() == intermediate;
    const bool destinationMatches = destination.GetFormat() == intermediate;
    if (sourceMatches && destinationMatches)
    {
        source.ScaleImage(destination, colorSpace);
        return;
    }
    // Scratch images in the intermediate format; with no intermediate they hold no pixels and
    // every step below does nothing.
    if (destinationMatches)
    {
        Image converted(source.GetWidth(), source.GetHeight(), intermediate);
        // The conversion runs at source size and must come first, since ScaleImage refuses a
        // source in another format. The scaled pixels then land directly in the destination.
        BlitImageWithMode(source, converted, kImageBlitCopy);
        converted.ScaleImage(destination, colorSpace);
        return;
    }
    if (sourceMatches)
    {
        // The mirror case: scale first, then convert at destination size.
        Image scaled(destination.GetWidth(), destination.GetHeight(), intermediate);
        source.ScaleImage(scaled, colorSpace);
        BlitImageWithMode(scaled, destination, kImageBlitCopy);
        return;
    }
    // Neither end fits, as with ARGB16 to RGB16 through ARGB32, so one scratch image has the
    // source's size and the other the destination's.
    Image converted(source.GetWidth(), source.GetHeight(), intermediate);
    BlitImageWithMode(source, converted, kImageBlitCopy);
    Image scaled(destination.GetWidth(), destination.GetHeight(), intermediate);
    converted.ScaleImage(scaled, colorSpace);
    BlitImageWithMode(scaled, destination, kImageBlitCopy);
}
}

// The block is aligned to 16 bytes and must go back through ResamplerFree, which names the same
// kMemTempAlloc label.
void* ResamplerAllocate(size_t size)
{
    return TOVAN_MALLOC_ALIGNED(kMemTempAlloc, size, 16);
}

void ResamplerFree(void* pointer)
{
    TOVAN_FREE(kMemTempAlloc, pointer);
}

// The offset is tested before the mode. Away from (0, 0) the blit is a clipped one in which mode
// and colorSpace play no part, even for kImageBlitResample.
void ImageReference::BlitImage(int x, int y, const ImageReference& source, int colorSpace, ImageBlitMode mode, bool flip)
{
    if (m_Image == nullptr || source.GetImageData() == nullptr)
        return;
    if (x != 0 || y != 0)
    {
        if (flip)
            BlitImageFromFlippedAtClipped(source, *this, x, y);
        else
            BlitImageAtClipped(source, *this, x, y);
        return;
    }
    // Refuses codes outside the enum's range before they reach the blit core.
    if (mode < kImageBlitCopy || mode > kImageBlitResample)
        return;
    if (mode != kImageBlitResample)
    {
        if (flip)
            BlitImageFromFlipped(source, *this, mode);
        else
            BlitImageWithMode(source, *this, mode);
        return;
    }
    TextureFormat intermediate = ChooseIntermediateFormat(source.GetFormat(), m_Format);
    // Equal sizes need no filtering, so the pixels are only copied or converted. This also keeps
    // CubicBSpline from softening an image that is not being resized.
    if (source.GetWidth() == m_Width && source.GetHeight() == m_Height)
        BlitImageWithMode(source, *this, kImageBlitCopy);
    else
        ResampleBetween(source, *this, intermediate, colorSpace);
    // The resample path writes its rows upright, so the flip is done in place on the finished
    // destination. The other modes read the source flipped instead.
    if (flip)
        FlipImageY();
}

// Resizes between two images of one format, since a single layout describes both sides. Differing
// formats, a format outside the table or a null pixel pointer leave the destination as it was,
// without a report to the caller.
void ImageReference::ScaleImage(ImageReference& destination, int colorSpace) const
{
    const ResampleLayout* layout = FindResampleLayout(m_Format);
    if (layout == nullptr || destination.GetFormat() != m_Format || m_Image == nullptr || destination.GetImageData() == nullptr)
        return;
    // The result of ResampleImage is dropped, so a failed work allocation also just leaves the
    // destination untouched. Any colorSpace other than 0 selects sRGB.
    ResampleAllocator allocator = {AllocateForResampler, FreeForResampler, nullptr};
    // The pixels are filtered as stored: no premultiplication on the way in, no division out.
    (void)ResampleImage(m_Image, m_Width, m_Height, m_RowBytes, destination.GetImageData(), destination.GetWidth(),
                        destination.GetHeight(), destination.GetRowBytes(), layout->dataType, layout->channels,
                        layout->alphaChannel, kResampleAlphaPremultiplied, ResampleEdge::Clamp, ResampleEdge::Clamp,
                        AxisFilter(m_Width, destination.GetWidth(), m_Format), AxisFilter(m_Height, destination.GetHeight(), m_Format),
                        colorSpace == 0 ? ResampleColorSpace::Linear : ResampleColorSpace::SRGB, allocator);
}

void ImageReference::FlipImageY()
{
    if (m_Image != nullptr)
        FlipImageRows(*this);
}

void ImageReference::ClearImage(const ColorRGBA32& color, int channelMask)
{
    if (m_Image != nullptr)
        ClearImagePixels(*this, color, channelMask);
}

// Passes colour space 0, so kImageBlitResample filters the stored values as linear.
void BlitImage(ImageReference& destination, const ImageReference& source, ImageBlitMode mode)
{
    destination.BlitImage(0, 0, source, 0, mode, false);
}

void BlitImage(ImageReference& destination, const ImageReference& source, ImageBlitMode mode, int colorSpace)
{
    destination.BlitImage(0, 0, source, colorSpace, mode, false);
}

// At (0, 0) this becomes an ordinary kImageBlitCopy blit; any other position takes the clipped
// path.
void BlitImageAt(ImageReference& destination, int x, int y, const ImageReference& source)
{
    destination.BlitImage(x, y, source, 0, kImageBlitCopy, false);
}

void BlitImageFlipped(ImageReference& destination, const ImageReference& source, ImageBlitMode mode)
{
    destination.BlitImage(0, 0, source, 0, mode, true);
}

void BlitImageFlipped(ImageReference& destination, const ImageReference& source, ImageBlitMode mode, int colorSpace)
{
    destination.BlitImage(0, 0, source, colorSpace, mode, true);
}

void BlitImageFlippedAt(ImageReference& destination, int x, int y, const ImageReference& source)
{
    destination.BlitImage(x, y, source, 0, kImageBlitCopy, true);
}
