/*
 * Copies pixels between textures as a whole, by element, by single level or by rectangle, on the
 * CPU side as well as through the graphics device. The usual path checks the arguments, updates
 * the destination's CPU pixels if both sides have some, and then issues the device command. The
 * element overload only loops over the single-level one. The destination's CPU pixels are first
 * looked up read-only for the checks and then once more as writable just before the write. A side
 * without CPU pixels is not an error in itself; the CPU step is skipped.
 */
#include "Runtime/Graphics/Texture/TextureCopy.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/Texture2DArray.h"
#include "Runtime/Graphics/Texture/Texture3D.h"
#include "Runtime/Image/ImageBlitting.h"
#include "Runtime/Image/TextureFormat.h"

namespace
{
// One element's CPU pixels: null without CPU data.
struct ElementData
{
    uint8_t* pixels = nullptr;
    int64_t bytes = 0;           // the element with its whole chain
    // -1 stands for no format; it is replaced only together with pixels, so test pixels before
    // relying on it.
    TextureFormat format = TextureFormat(-1);
};

// The CPU data of a whole texture (every element and mip), for the whole copy.
struct WholeData
{
    uint8_t* pixels = nullptr;
    int64_t bytes = 0;
};

bool IsTexture2DKind(const Texture& texture) { return texture.Is<Texture2D>(); }

// The destination side is made private before anyone writes to it.
ElementData GetElementData(Texture& texture, int32_t element, bool forWriting)
{
    ElementData result;
    if (IsTexture2DKind(texture))
    {
        Texture2D& texture2D = static_cast<Texture2D&>(texture);
        const SharedTextureData* record = texture2D.GetTextureData();
        // ValidateCopyTextureElements tests the element against the texture's own count; this
        // tests it against the record's. An element past the record's last image counts as having
        // no CPU pixels.
        if (record == nullptr || record->data.empty() || element >= record->imageCount)
            return result;
        // A read lookup returns the record as it stands, possibly shared, so the const_cast holds
        // only while callers leave these pixels unwritten.
        SharedTextureData* data = forWriting ? texture2D.GetWritableTextureData() : const_cast<SharedTextureData*>(record);
        result.pixels = data->GetImagePixels(element);
        result.bytes = data->imageSize;
        result.format = texture2D.GetTextureFormat();
    }
    else if (texture.Is<Texture2DArray>())
    {
        Texture2DArray& array = static_cast<Texture2DArray&>(texture);
        // Arrays use the same accessor for reading and writing, so forWriting changes nothing in
        // this branch. Without the null test, the slice arithmetic would turn a missing buffer
        // into a non-null pointer for elements above 0.
        if (array.GetWritablePixelData() == nullptr)
            return result;
        // Slices lie back to back, each with its full mip chain: with a slice size of 21844 bytes,
        // element 2 starts at byte 43688. The product is taken in 64 bits so that large arrays do
        // not overflow.
        result.pixels = array.GetWritablePixelData() + int64_t(element) * int64_t(array.GetSliceSize());
        result.bytes = int64_t(array.GetSliceSize());
        result.format = array.GetTextureFormat();
    }
    return result;
}

// Works like GetElementData but covers Texture3D too, and counts the bytes of all images and mips
// so that a single memcpy can move them. Without CPU data, pixels is null and bytes is 0.
WholeData GetWholeData(Texture& texture, bool forWriting)
{
    WholeData result;
    if (IsTexture2DKind(texture))
    {
        Texture2D& texture2D = static_cast<Texture2D&>(texture);
        const SharedTextureData* record = texture2D.GetTextureData();
        if (record == nullptr || record->data.empty())
            return result;
        SharedTextureData* data = forWriting ? texture2D.GetWritableTextureData() : const_cast<SharedTextureData*>(record);
        result.pixels = data->data.data();
        result.bytes = data->imageSize * data->imageCount;
    }
    else if (texture.Is<Texture2DArray>())
    {
        Texture2DArray& array = static_cast<Texture2DArray&>(texture);
        result.pixels = array.GetWritablePixelData();
        result.bytes = result.pixels != nullptr ? int64_t(array.GetDataSize()) : 0;
    }
    else if (texture.Is<Texture3D>())
    {
        Texture3D& volume = static_cast<Texture3D&>(texture);
        result.pixels = volume.GetWritablePixelData();
        result.bytes = result.pixels != nullptr ? int64_t(volume.GetDataSize()) : 0;
    }
    return result;
}

// The raw memcpy needs the same layout on both sides, so for mixed kinds CopyTexture runs the
// device copy alone. Equal dimensions do not settle this, as a texture of another class can share
// the dimension of a Texture2D.
bool SameCpuDataKind(const Texture& a, const Texture& b)
{
    return (IsTexture2DKind(a) && IsTexture2DKind(b)) || (a.Is<Texture2DArray>() && b.Is<Texture2DArray>()) ||
           (a.Is<Texture3D>() && b.Is<Texture3D>());
}

// Where a level sits inside its element, or false when the element is shorter than the layout
// says (then there is no CPU copy to keep in step).
struct LevelSpan
{
    int64_t offset;
    int64_t bytes;
};

// The offset is the size of all levels before mip, and the level must end within data.bytes. A
// 64x64 element at four bytes per pixel has level 2 at 16384 + 4096 = 20480 with 1024 bytes, so it
// needs at least 21504. The layout follows the data size, while the overloads compare GPU sizes.
// With null pixels span stays unset, so callers must not read it after false.
bool FindLevel(const Texture& texture, const ElementData& data, int32_t mip, LevelSpan& span)
{
    if (data.pixels == nullptr)
        return false;
    span.offset = CalculateImageMipMapSize(texture.GetDataWidth(), texture.GetDataHeight(), data.format, mip);
    span.bytes = CalculateImageMipLevelSize(texture.GetDataWidth(), texture.GetDataHeight(), data.format, mip);
    return span.offset >= 0 && span.bytes >= 0 && span.offset + span.bytes <= data.bytes;
}

// Halves once per level and stops at 1: a side of 5 gives 5, 2, 1, 1. Without the floor, the short
// side of a 256x4 texture would be 0 from mip 3 on.
int32_t LevelSize(int32_t size, int32_t mip) { return std::max(1, size >> mip); }

// Has to run before the other checks, which dereference both pointers. Callers join it to
// ValidateCopyTextureElements with ||, so that call is not made after a failure here.
bool CheckNotNull(Texture* source, Texture* destination)
{
    if (source == nullptr)
    {
        ErrorString("Graphics.CopyTexture called with null source texture");
        return false;
    }
    if (destination == nullptr)
    {
        ErrorString("Graphics.CopyTexture called with null destination texture");
        return false;
    }
    return true;
}

// The region must lie inside a level of size width x height. Script values near 2^31 would wrap
// a 32-bit sum back inside the level, so the far edges are computed in 64 bits.
bool RegionFits(int32_t x, int32_t y, int32_t regionWidth, int32_t regionHeight, int32_t width, int32_t height)
{
    // Touching the far edge is allowed: in a level 256 wide, x 252 with width 4 ends at 256 and
    // fits, while x 253 ends at 257 and does not. Negative values are not rejected here; the
    // caller must do that first.
    return x <= width && y <= height && int64_t(x) + regionWidth <= width && int64_t(y) + regionHeight <= height;
}

// The CPU half of a region copy: a format-converting blit between views of the two levels.
void CopyRegionOfCpuData(Texture& source, const ElementData& sourceData, int32_t sourceMip, int32_t sourceX, int32_t sourceY,
                         int32_t width, int32_t height, Texture& destination, int32_t destinationElement, int32_t destinationMip,
                         int32_t destinationX, int32_t destinationY)
{
    // Clipping addresses single pixels, which block-compressed data does not store, so the CPU
    // pixels are left alone. The problem is only logged, and the caller goes on to the device
    // copy.
    if (IsCompressedTextureFormat(sourceData.format))
    {
        LogFormatted(kLogScriptingWarning, __FILE__, __LINE__, source.GetInstanceID(), "Graphics.CopyTexture with a region will not copy readable texture data for compressed formats (source texture format %i)", int(sourceData.format));
        return;
    }
    // The caller has already found pixels on this side, so probe.format is set. Probing before the
    // writable lookup keeps a refused destination from being made private for nothing.
    const ElementData probe = GetElementData(destination, destinationElement, false);
    if (IsCompressedTextureFormat(probe.format))
    {
        LogFormatted(kLogScriptingWarning, __FILE__, __LINE__, destination.GetInstanceID(), "Graphics.CopyTexture with a region will not copy readable texture data for compressed formats (destination texture format %i)", int(probe.format));
        return;
    }
    const ElementData destinationData = GetElementData(destination, destinationElement, true);
    LevelSpan sourceLevel, destinationLevel;
    if (!FindLevel(source, sourceData, sourceMip, sourceLevel) || !FindLevel(destination, destinationData, destinationMip, destinationLevel))
        return;
    // The row stride comes from the level's width, not the region's, because rows of the region
    // lie one whole level row apart: 512 bytes for a 128 wide level at four bytes per pixel, even
    // if the region is 10 wide.
    const int32_t sourceWidth = LevelSize(source.GetDataWidth(), sourceMip);
    const int32_t destinationWidth = LevelSize(destination.GetDataWidth(), destinationMip);
    ImageReference sourceView(sourceWidth, LevelSize(source.GetDataHeight(), sourceMip), GetRowBytesFromWidthAndFormat(sourceWidth, sourceData.format),
                              sourceData.format, sourceData.pixels + sourceLevel.offset);
    ImageReference destinationView(destinationWidth, LevelSize(destination.GetDataHeight(), destinationMip),
                                   GetRowBytesFromWidthAndFormat(destinationWidth, destinationData.format), destinationData.format,
                                   destinationData.pixels + destinationLevel.offset);
    // The clips are views into the textures' own memory, so the blit writes straight into the
    // destination's CPU pixels and nothing has to be copied back.
    const ImageReference clippedSource = sourceView.ClipImage(sourceX, sourceY, width, height);
    ImageReference clippedDestination = destinationView.ClipImage(destinationX, destinationY, width, height);
    BlitImage(clippedDestination, clippedSource, kImageBlitCopy);
}
}

// Tests mips before elements and reports only the first problem. Both pointers must be non-null.
// Indices run from 0 to count - 1, so with 6 elements index 6 is refused. Sizes and formats are
// left to the callers.
bool ValidateCopyTextureElements(Texture* source, int32_t sourceElement, int32_t sourceMip, Texture* destination,
                                 int32_t destinationElement, int32_t destinationMip)
{
    if (sourceMip < 0 || sourceMip >= source->GetMipmapCount())
    {
        ErrorStringObjectFormat(source->GetInstanceID(), "Graphics.CopyTexture called with invalid source mip level (got %i, have %i mips)", sourceMip, source->GetMipmapCount());
        return false;
    }
    if (destinationMip < 0 || destinationMip >= destination->GetMipmapCount())
    {
        ErrorStringObjectFormat(destination->GetInstanceID(), "Graphics.CopyTexture called with invalid destination mip level (got %i, have %i mips)", destinationMip, destination->GetMipmapCount());
        return false;
    }
    if (sourceElement < 0 || sourceElement >= source->GetImageCountPerLevel())
    {
        ErrorStringObjectFormat(source->GetInstanceID(), "Graphics.CopyTexture called with invalid source element index (got %i, have %i elements/layers)", sourceElement, source->GetImageCountPerLevel());
        return false;
    }
    if (destinationElement < 0 || destinationElement >= destination->GetImageCountPerLevel())
    {
        ErrorStringObjectFormat(destination->GetInstanceID(), "Graphics.CopyTexture called with invalid destination element index (got %i, have %i elements/layers)", destinationElement, destination->GetImageCountPerLevel());
        return false;
    }
    // All three must match for a refusal, so copying mip 0 to mip 1, or slice 0 to slice 3, within
    // one texture passes this test.
    if (source->GetTextureID() == destination->GetTextureID() && sourceElement == destinationElement && sourceMip == destinationMip)
    {
        ErrorStringObjectFormat(source->GetInstanceID(), "Graphics.CopyTexture called with identical source and destination element (srcElement %i, srcMip %i, dstElement %i, dstMip %i).", sourceElement, sourceMip, destinationElement, destinationMip);
        return false;
    }
    return true;
}

// Compares level 0 at GPU size; with equal mip counts the smaller levels then match as well. The
// device command comes last, so a mismatch in CPU data sizes stops the call before either half is
// copied.
bool CopyTexture(Texture* source, Texture* destination)
{
    if (!CheckNotNull(source, destination))
        return false;
    if (source->GetDimension() != destination->GetDimension())
    {
        ErrorStringObjectFormat(source->GetInstanceID(), "Graphics.CopyTexture called with mismatching texture types (src=%i dst=%i)", source->GetDimension(), destination->GetDimension());
        return false;
    }
    if (source->GetGPUWidth() != destination->GetGPUWidth() || source->GetGPUHeight() != destination->GetGPUHeight() ||
        source->GetImageCountPerLevel() != destination->GetImageCountPerLevel())
    {
        ErrorStringObjectFormat(source->GetInstanceID(), "Graphics.CopyTexture called with mismatching texture sizes (src %ix%ix%i dst %ix%ix%i)", source->GetGPUWidth(), source->GetGPUHeight(),
                                 source->GetImageCountPerLevel(), destination->GetGPUWidth(), destination->GetGPUHeight(), destination->GetImageCountPerLevel());
        return false;
    }
    if (source->GetMipmapCount() != destination->GetMipmapCount())
    {
        ErrorStringObjectFormat(source->GetInstanceID(), "Graphics.CopyTexture called with mismatching mip counts (src %i dst %i)", source->GetMipmapCount(), destination->GetMipmapCount());
        return false;
    }
    if (source->GetTextureID() == destination->GetTextureID())
    {
        ErrorStringObject("Graphics.CopyTexture(Texture, Texture) called with identical source and destination texture.", source->GetInstanceID());
        return false;
    }
    if (SameCpuDataKind(*source, *destination))
    {
        const WholeData sourceData = GetWholeData(*source, false);
        const WholeData probe = GetWholeData(*destination, false);
        if (sourceData.pixels != nullptr && probe.pixels != nullptr)
        {
            // Only total sizes are compared, not formats: two formats with equal bytes per pixel
            // pass, and the bytes are copied unconverted. The test must precede the memcpy, which
            // uses the source's size for both sides.
            if (sourceData.bytes != probe.bytes)
            {
                ErrorStringObjectFormat(source->GetInstanceID(), "Graphics.CopyTexture called with mismatching texture data sizes, perhaps formats are incompatible? (srcsize=%i dstsize=%i)", int(sourceData.bytes), int(probe.bytes));
                return false;
            }
            const WholeData destinationData = GetWholeData(*destination, true);
            memcpy(destinationData.pixels, sourceData.pixels, size_t(sourceData.bytes));
        }
    }
    GetGfxDevice().CopyTexture(source->GetTextureID(), destination->GetTextureID());
    return true;
}

// Testing both elements at mip 0 and the mip counts up front means the index checks inside the
// loop cannot fail. The called overload compares level sizes; if they agree at mip 0 they agree at
// every later mip, since both sides are halved alike.
bool CopyTexture(Texture* source, int32_t sourceElement, Texture* destination, int32_t destinationElement)
{
    if (!CheckNotNull(source, destination) || !ValidateCopyTextureElements(source, sourceElement, 0, destination, destinationElement, 0))
        return false;
    if (source->GetMipmapCount() != destination->GetMipmapCount())
    {
        ErrorStringObjectFormat(source->GetInstanceID(), "Graphics.CopyTexture called with mismatching mip counts (src %i dst %i)", source->GetMipmapCount(), destination->GetMipmapCount());
        return false;
    }
    for (int32_t mip = 0; mip < source->GetMipmapCount(); ++mip)
    {
        if (!CopyTexture(source, sourceElement, mip, destination, destinationElement, mip))
            return false;
    }
    return true;
}

// The two mips may differ as long as the level sizes agree: mip 1 of a 256x256 texture can go to
// mip 0 of a 128x128 one.
bool CopyTexture(Texture* source, int32_t sourceElement, int32_t sourceMip, Texture* destination, int32_t destinationElement,
                 int32_t destinationMip)
{
    if (!CheckNotNull(source, destination) || !ValidateCopyTextureElements(source, sourceElement, sourceMip, destination, destinationElement, destinationMip))
        return false;
    const int32_t sourceWidth = LevelSize(source->GetGPUWidth(), sourceMip), sourceHeight = LevelSize(source->GetGPUHeight(), sourceMip);
    const int32_t destinationWidth = LevelSize(destination->GetGPUWidth(), destinationMip);
    const int32_t destinationHeight = LevelSize(destination->GetGPUHeight(), destinationMip);
    if (sourceWidth != destinationWidth || sourceHeight != destinationHeight)
    {
        ErrorStringObjectFormat(source->GetInstanceID(), "Graphics.CopyTexture called with mismatching sizes (src %ix%i dst %ix%i)", sourceWidth, sourceHeight, destinationWidth, destinationHeight);
        return false;
    }
    const ElementData sourceData = GetElementData(*source, sourceElement, false);
    const ElementData probe = GetElementData(*destination, destinationElement, false);
    LevelSpan sourceLevel, destinationLevel;
    if (FindLevel(*source, sourceData, sourceMip, sourceLevel) && FindLevel(*destination, probe, destinationMip, destinationLevel))
    {
        // Equal pixel sizes do not mean equal bytes: a 64x64 level takes 16384 bytes at four bytes
        // per pixel but 8192 at two. Copying by the source's size would then run past the smaller
        // destination level.
        if (sourceLevel.bytes != destinationLevel.bytes)
        {
            ErrorStringObjectFormat(source->GetInstanceID(), "Graphics.CopyTexture called with mismatching mip data sizes, perhaps formats are incompatible? (srcsize=%i dstsize=%i)", int(sourceLevel.bytes), int(destinationLevel.bytes));
            return false;
        }
        // destinationLevel was measured on the probe, but it holds an offset and not a pointer, so
        // it applies to the writable pixels too.
        const ElementData destinationData = GetElementData(*destination, destinationElement, true);
        memcpy(destinationData.pixels + destinationLevel.offset, sourceData.pixels + sourceLevel.offset, size_t(sourceLevel.bytes));
    }
    GetGfxDevice().CopyTextureElement(source->GetTextureID(), sourceElement, sourceMip, destination->GetTextureID(), destinationElement, destinationMip);
    return true;
}

// Negative values are refused first because RegionFits does not catch them; then the region is
// fitted to each level at GPU size. The CPU pixels go through a blit instead of a memcpy, so the
// two formats may differ there.
bool CopyTexture(Texture* source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX, int32_t sourceY, int32_t width,
                 int32_t height, Texture* destination, int32_t destinationElement, int32_t destinationMip, int32_t destinationX,
                 int32_t destinationY)
{
    if (!CheckNotNull(source, destination) || !ValidateCopyTextureElements(source, sourceElement, sourceMip, destination, destinationElement, destinationMip))
        return false;
    if (sourceX < 0 || sourceY < 0 || width < 0 || height < 0 || destinationX < 0 || destinationY < 0)
    {
        ErrorStringObjectFormat(source->GetInstanceID(), "Graphics.CopyTexture called with negative region coordinate or size (srcX %i, srcY %i, srcWidth %i, srcHeight %i, dstX %i, dstY %i)",
                                 sourceX, sourceY, width, height, destinationX, destinationY);
        return false;
    }
    const int32_t sourceLevelWidth = LevelSize(source->GetGPUWidth(), sourceMip), sourceLevelHeight = LevelSize(source->GetGPUHeight(), sourceMip);
    if (!RegionFits(sourceX, sourceY, width, height, sourceLevelWidth, sourceLevelHeight))
    {
        ErrorStringObjectFormat(source->GetInstanceID(), "Graphics.CopyTexture called with region not fitting in source element (srcX %i, srcY %i, srcWidth %i, srcHeight %i, srcMip %i)",
                                 sourceX, sourceY, width, height, sourceMip);
        return false;
    }
    if (!RegionFits(destinationX, destinationY, width, height, LevelSize(destination->GetGPUWidth(), destinationMip), LevelSize(destination->GetGPUHeight(), destinationMip)))
    {
        ErrorStringObjectFormat(destination->GetInstanceID(), "Graphics.CopyTexture called with region not fitting in destination element (dstX %i, dstY %i, srcWidth %i, srcHeight %i, dstMip %i)",
                                 destinationX, destinationY, width, height, destinationMip);
        return false;
    }
    const ElementData sourceData = GetElementData(*source, sourceElement, false);
    if (sourceData.pixels != nullptr && GetElementData(*destination, destinationElement, false).pixels != nullptr)
        CopyRegionOfCpuData(*source, sourceData, sourceMip, sourceX, sourceY, width, height, *destination, destinationElement, destinationMip, destinationX, destinationY);

    GfxDevice& device = GetGfxDevice();
    if (!source->IsDepthTexture())
    {
        TextureCopyRegion region{source->GetTextureID(), sourceElement, sourceMip, sourceX, sourceY, width, height,
                                 destination->GetTextureID(), destinationElement, destinationMip, destinationX, destinationY};
        device.CopyTextureRegion(region);
        return true;
    }
    // A depth resource can only be copied as a whole level.
    if (width == sourceLevelWidth && height == sourceLevelHeight && destinationX == 0 && destinationY == 0)
    {
        // sourceX and sourceY need no test: a region as wide and high as the source level that
        // passed RegionFits can only start at 0, 0. In a 512 wide level, sourceX 1 would already
        // end at 513.
        device.CopyTextureElement(source->GetTextureID(), sourceElement, sourceMip, destination->GetTextureID(), destinationElement, destinationMip);
        return true;
    }
    ErrorStringObject("Graphics.CopyTexture called with depth resource with region not fitting whole subresource", source->GetInstanceID());
    return false;
}
