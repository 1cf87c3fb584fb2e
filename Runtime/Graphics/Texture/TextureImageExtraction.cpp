/*
 * Turns stored texture data, crunched or block-compressed included, into plain pixels or into the
 * derived images of an upload. Extraction unpacks crunched data first, picks a mip level, decodes
 * its blocks if needed and blits the result into the caller's image. The conversion job wraps the
 * request's bytes in a temporary record and fills each derived image from it, by extraction or by
 * copying blocks. Records made by DecrunchImageData have a pixel buffer of their own and need
 * ReleaseDecrunchedImageData.
 */
#include "Runtime/Graphics/Texture/TextureImageExtraction.h"
#include <algorithm>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureSettings.h"
#include "Runtime/Image/BlockDecompression.h"
#include "Runtime/Image/CrunchDecompression.h"
#include "Runtime/Image/ImageBlitting.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// The exponent of the smallest power of two not below x.
int CeilLog2(int x)
{
    // The shift is done in 64 bits because x above 2^30 needs exponent 31, which does not fit a
    // signed 32-bit value. 5 gives 3, 8 gives 3, and 1 or less gives 0.
    int exponent = 0;
    while ((int64_t(1) << exponent) < int64_t(x))
        ++exponent;
    return exponent;
}
}

// Takes the larger reduction of the two axes, in powers of two: 256x256 to 60x60 gives 8 - 6 = 2,
// the 64x64 level. The level can be smaller than the destination: 100 to 60 gives 7 - 6 = 1, which
// is 50. Enlarging gives 0, and the result is held to the last mip, or to 0 when mipCount is 0.
int ChooseMipLevelForSize(int sourceWidth, int sourceHeight, int destinationWidth, int destinationHeight, int mipCount)
{
    int level = std::max({0, CeilLog2(sourceWidth) - CeilLog2(destinationWidth), CeilLog2(sourceHeight) - CeilLog2(destinationHeight)});
    return std::min(level, std::max(mipCount - 1, 0));
}

// size and format go in describing the crunched data and come back describing the decoded data.
// They reach the request only on success; after a failure decompressedPixels is null and the old
// format and size remain. The new buffer comes from kMemTempJobAlloc and stays with the request.
void DoDeCruncherJob(AsyncTextureUploadRequest* request)
{
    const bool cube = GetRequestDimension(*request) == kTexDimCUBE;
    const int imageCount = GetRequestDimension(*request) == kTexDim2D ? 1 : 6;
    size_t size = size_t(request->dataSize);
    TextureFormat format = request->format;
    request->decompressedPixels = DecompressCrunchedData(request->sourcePixels, size, format, GetRequestMipCount(*request),
                                                         request->width, request->height, imageCount, kMemTempJobAlloc);
    if (request->decompressedPixels == nullptr)
    {
        ErrorString("DoDeCruncherJob failed.");
        return;
    }
    request->format = format;
    request->dataSize = size;
    if (cube)
        request->imageSize = size / 6;
}

namespace
{
void ConvertIntoDerivedImage(const SharedTextureData& source, const DerivedUploadImage& target, bool scale, int image, int mip)
{
    const int width = std::max(1, target.width >> mip);
    const int height = std::max(1, target.height >> mip);
    uint8_t* pixels = target.pixels + int64_t(image) * int64_t(target.imageSize) + CalculateImageMipMapSize(target.width, target.height, target.format, mip);
    if (!scale && IsCompressedTextureFormat(source.format))
    {
        // Blocks are copied as they are into the larger block grid.
        const int level = ChooseMipLevelForSize(source.width, source.height, width, height, source.mipCount);
        // The level follows from the target's size: for a 100x100 source padded to 128x128, target
        // mip 1 is 64x64 and takes level 1, whose 50x50 pixels are then padded.
        const int levelWidth = std::max(1, source.width >> level);
        const int levelHeight = std::max(1, source.height >> level);
        const uint8_t* levelPixels = source.GetImagePixels(image) + CalculateImageMipMapSize(source.width, source.height, source.format, level);
        PadCompressedImageData(source.format, levelPixels, levelWidth, levelHeight, pixels, width, height, true);
        return;
    }
    ImageReference view(width, height, GetRowBytesFromWidthAndFormat(width, target.format), target.format, pixels);
    (void)ExtractImageFromTextureData(source, view, scale ? kImageBlitBilinear : kImageBlitCopy, true, image);
}
}

void DoConvertBeforeUploadJob(AsyncTextureUploadRequest* request)
{
    const int images = std::max(request->imageCount, 1);
    const int mipCount = GetRequestMipCount(*request);
    SharedTextureData* payload = CreateSharedTextureDataExternal(kMemTempJobAlloc, request->width, request->height, request->format,
                                                                 int64_t(request->dataSize), images, mipCount, const_cast<uint8_t*>(request->sourcePixels));
    if (payload == nullptr)
        return;
    SharedTextureData* decoded = payload;
    // Unpacked once here, because ExtractImageFromTextureData would otherwise unpack the whole
    // payload again for each image and mip.
    if (IsCrunchedTextureFormat(request->format))
        decoded = DecrunchImageData(*payload);
    // Unfilled images would upload whatever the ring held before: the upload fails instead.
    if (decoded == nullptr)
        request->readFailed = true;
    else
    {
        const bool alwaysPadded = GetRequestUsageMode(*request) == kTexUsageAlwaysPadded;
        for (int image = 0; image < images; ++image)
            for (int mip = 0; mip < mipCount; ++mip)
            {
                const DerivedUploadImage& a = request->derivedA;
                const DerivedUploadImage& b = request->derivedB;
                if (!alwaysPadded && a.IsUsed() && image < a.imageCount && mip < a.mipCount)
                    ConvertIntoDerivedImage(*decoded, a, true, image, mip);
                if (b.IsUsed() && image < b.imageCount && mip < b.mipCount)
                    ConvertIntoDerivedImage(*decoded, b, false, image, mip);
            }
        // decoded may be payload itself, which is released below and whose pixels belong to the
        // request.
        if (decoded != payload)
            ReleaseDecrunchedImageData(decoded);
    }
    ReleaseSharedTextureData(payload);
}

SharedTextureData* DecrunchImageData(const SharedTextureData& source)
{
    size_t size = source.data.size();
    TextureFormat format = source.format;
    void* pixels = DecompressCrunchedData(source.data.data(), size, format, source.mipCount, source.width, source.height,
                                          source.imageCount, kMemTempAlloc);
    if (pixels == nullptr)
    {
        ErrorString("Decrunching failed.");
        return nullptr;
    }
    // size now holds the decoded total, so dividing by imageCount, which must not be 0, gives the
    // bytes per image: 131064 bytes in 6 images make 21844 each.
    return CreateSharedTextureDataExternal(kMemTempAlloc, source.width, source.height, format,
                                           int64_t(size / size_t(source.imageCount)), source.imageCount, source.mipCount,
                                           static_cast<uint8_t*>(pixels));
}

void ReleaseDecrunchedImageData(SharedTextureData* record)
{
    // The pointer is read first because the record is gone after its release, which leaves the
    // external pixels to be freed here.
    uint8_t* pixels = record->data.data();
    ReleaseSharedTextureData(record);
    TOVAN_FREE(kMemTempAlloc, pixels);
}

bool ExtractImageFromTextureData(const SharedTextureData& source, ImageReference& destination, ImageBlitMode mode, bool chooseMip, int image)
{
    if (source.data.empty() || image < 0 || image >= source.imageCount)
        return false;
    if (IsCrunchedTextureFormat(source.format))
    {
        SharedTextureData* decoded = DecrunchImageData(source);
        if (decoded == nullptr)
            return false;
        const bool result = ExtractImageFromTextureData(*decoded, destination, mode, chooseMip, image);
        ReleaseDecrunchedImageData(decoded);
        return result;
    }

    const int level = chooseMip ? ChooseMipLevelForSize(source.width, source.height, destination.GetWidth(), destination.GetHeight(), source.mipCount) : 0;
    const int width = std::max(1, source.width >> level);
    const int height = std::max(1, source.height >> level);
    const int64_t offset = int64_t(image) * source.imageSize + CalculateImageMipMapSize(source.width, source.height, source.format, level);
    const int64_t levelBytes = CalculateImageSize(width, height, source.format);
    // The negative test stands alone because adding levelBytes could bring the sum back into
    // range: -16 + 64 is 48.
    if (offset < 0 || uint64_t(offset + levelBytes) > source.data.size())
        return false;
    const uint8_t* levelPixels = source.data.data() + offset;

    // Declared outside the branch because view points into its pixels until the blit is done.
    Image decoded;
    ImageReference view;
    if (IsCompressedTextureFormat(source.format))
    {
        // Blocks cover 4x4 pixels, so the decode buffer is rounded up: 50 becomes 52 and 1 becomes
        // 4. The clip below drops the extra pixels so they cannot bleed into a bilinear blit.
        const int paddedWidth = (width + 3) & ~3;
        const int paddedHeight = (height + 3) & ~3;
        const TextureFormat decodedFormat = source.format == TextureFormat::BC6H && GetGraphicsCaps().decodeBC6HToHalf
                                                ? TextureFormat::RGBAHalf : TextureFormat::RGBA32;
        decoded.ReformatImage(paddedWidth, paddedHeight, decodedFormat);
        if (decoded.GetImageData() == nullptr ||
            !DecompressTextureBlocksForMip(source.format, decodedFormat, width, height, level, levelPixels, paddedWidth, paddedHeight, decoded.GetImageData()))
            return false;
        view = decoded.ClipImage(0, 0, width, height);
    }
    else
    {
        view = ImageReference(width, height, GetRowBytesFromWidthAndFormat(width, source.format), source.format, const_cast<uint8_t*>(levelPixels));
    }

    BlitImage(destination, view, mode);
    // A plain copy does not stretch, so a 50x50 level in a 64x64 destination leaves a margin that
    // is filled from the edges.
    if (mode == kImageBlitCopy)
        destination.ExtendEdges(width, height);
    return true;
}
