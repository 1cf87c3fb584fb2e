// Bringing a Texture2D's image record onto the device: as it is when the device takes its size,
// otherwise scaled into a main texture and padded into a second, unscaled one.
#include <algorithm>
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureImageExtraction.h"
#include "Runtime/Graphics/Texture/TextureSizes.h"
#include "Runtime/Image/MipMapGeneration.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// Block formats the scaled copy cannot hold are scaled in RGBA32.
TextureFormat ScaledFormatFor(TextureFormat format)
{
    // The test depends on the numeric values of TextureFormat, so a renumbered or added block
    // format must be matched here. Both ends of each range count: 12 is replaced by RGBA32, while
    // 13 keeps its own format.
    const int32_t code = int32_t(format);
    const bool block = (code >= 10 && code <= 12) || (code >= 24 && code <= 36) || (code >= 41 && code <= 59);
    return block ? TextureFormat::RGBA32 : format;
}

// The size passed on covers one image with all its mips; the number of images goes in separately.
// The result can be null, and callers test it before copying.
SharedTextureData* NewConversionRecord(int width, int height, TextureFormat format, int imageCount, int mipCount)
{
    const int64_t imageSize = CalculateImageMipMapSize(width, height, format, mipCount);
    return CreateSharedTextureData(kMemTexture, width, height, format, imageSize, imageCount, mipCount, true, true);
}

// OpenGL treats a mipmapped texture as incomplete unless its levels run down to 1 x 1 or a maximum
// level is set. Where that setting isn't available, the upload has to aim for the full chain.
bool RendererNeedsFullMipChains(const GfxDevice& device)
{
    const int32_t renderer = device.GetRenderer();
    const bool gl = renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore;
    return gl && !GetGraphicsCaps().hasTextureMaxLevel;
}
}

// Fills a destination of the given size with blocks from the best-fitting stored level, without
// decoding them. The destination must be large enough for width x height in the record's own
// format, and image must be a valid index, as neither is checked here.
void Texture2D::ExtractCompressedImage(void* destination, int width, int height, int image) const
{
    if (m_TexData == nullptr || m_TexData->data.empty())
    {
        ErrorStringObject("Texture data can not be accessed", GetInstanceID());
        return;
    }
    const SharedTextureData& data = *m_TexData;
    const int level = ChooseMipLevelForSize(data.width, data.height, width, height, data.mipCount);
    const int levelWidth = std::max(1, data.width >> level);
    const int levelHeight = std::max(1, data.height >> level);
    // The combined size of the levels before this one is its offset within the image.
    const uint8_t* source = data.GetImagePixels(image) + CalculateImageMipMapSize(data.width, data.height, data.format, level);
    PadCompressedImageData(data.format, source, levelWidth, levelHeight, destination, width, height, true);
}

// Lets the caller ask for any size and format through the destination view. With chooseMip set,
// the source level is picked to suit the destination, which is how Compress collects each level of
// its chain.
bool Texture2D::ExtractImage(ImageReference& destination, ImageBlitMode mode, bool chooseMip, int image) const
{
    if (m_TexData == nullptr)
    {
        ErrorStringObject("Texture is not accessible.", GetInstanceID());
        return false;
    }
    return ExtractImageFromTextureData(*m_TexData, destination, mode, chooseMip, image);
}

// Fills every level of every image in a conversion record from m_TexData, which must be non-null
// and have at least as many images. Padding a block format moves whole blocks; the other cases go
// through a pixel blit, bilinear when scaling and a plain copy otherwise.
void Texture2D::CopyIntoRecord(SharedTextureData& destination, bool scale, bool pad) const
{
    for (int image = 0; image < destination.imageCount; ++image)
    {
        for (int mip = 0; mip < destination.mipCount; ++mip)
        {
            const int width = std::max(1, destination.width >> mip);
            const int height = std::max(1, destination.height >> mip);
            // Two steps lead to the level: first to the image, then past its larger levels. The
            // sizes come from the destination record, since its dimensions and format can differ
            // from the source.
            uint8_t* pixels = destination.GetImagePixels(image) + CalculateImageMipMapSize(destination.width, destination.height, destination.format, mip);
            if (pad && IsCompressedTextureFormat(destination.format))
            {
                ExtractCompressedImage(pixels, width, height, image);
                continue;
            }
            // The source level is chosen by size for each mip, so small levels are drawn from
            // small stored levels where the record has them.
            ImageReference view(width, height, GetRowBytesFromWidthAndFormat(width, destination.format), destination.format, pixels);
            if (!ExtractImageFromTextureData(*m_TexData, view, scale ? kImageBlitBilinear : kImageBlitCopy, true, image))
                continue;
        }
    }
}

// Hands back two records, and the caller owns one reference to each, even when both are the same
// record or the texture's own. A failed allocation shows up as a null pointer, which the caller
// has to test. m_TexData must be non-null.
void Texture2D::PrepareUploadData(SharedTextureData*& main, SharedTextureData*& unscaled)
{
    const TextureFormat format = m_TexData->format;
    const int block = std::max(1, GetTextureFormatBlockSize(format));
    // With a block size of 4, a 6 x 8 texture isn't aligned, because 6 % 4 is 2, and it has to be
    // converted even if the device accepts sizes that aren't powers of two.
    const bool blockAligned = m_DataWidth % block == 0 && m_DataHeight % block == 0;
    if (blockAligned && (m_IsPowerOfTwo || IsNonPowerOfTwoAllowed()))
    {
        // The device takes the record as it is: no copy.
        RetainSharedTextureData(m_TexData);
        // The second reference pays for the second pointer: main and unscaled are released
        // separately, and a single reference would be given back twice.
        RetainSharedTextureData(m_TexData);
        main = unscaled = m_TexData;
        m_TexelSize = Vector2f(1.0f / float(m_DataWidth), 1.0f / float(m_DataHeight));
        return;
    }
    const bool mips = HasMipMap();
    const int gpuWidth = GetGPUSize(m_DataWidth, mips, format);
    const int gpuHeight = GetGPUSize(m_DataHeight, mips, format);
    // The converted records get the full chain for the GPU size, whatever number of levels the
    // source holds; an 8 x 8 GPU size means 4 levels.
    const int mipCount = mips ? FullMipChainCount(gpuWidth, gpuHeight) : 1;
    SharedTextureData* padded = NewConversionRecord(gpuWidth, gpuHeight, format, m_TexData->imageCount, mipCount);
    if (padded != nullptr)
        CopyIntoRecord(*padded, false, true);
    // An always padded texture has no scaled version, so the padded record becomes the main one.
    // The original fills the second slot, retained so that the caller can release both slots the
    // same way.
    if (m_UsageMode == kTexUsageAlwaysPadded)
    {
        main = padded;
        RetainSharedTextureData(m_TexData);
        unscaled = m_TexData;
        return;
    }
    // Blending needs single pixels, so block formats are scaled in another format. The padded
    // record above can keep its blocks, as they are only moved.
    SharedTextureData* scaled = NewConversionRecord(gpuWidth, gpuHeight, ScaledFormatFor(format), m_TexData->imageCount, mipCount);
    if (scaled != nullptr)
        CopyIntoRecord(*scaled, true, false);
    main = scaled;
    unscaled = padded;
}

// Describes one record to the device and, once the upload is accepted, registers the texture id
// and applies the sampler settings. mipCount may be lower than the record's own count, but must
// not exceed it.
void Texture2D::UploadRecord(TextureID id, const SharedTextureData& record, int mipCount, uint32_t uploadFlags)
{
    GfxDevice* device = GetThreadOrMainGfxDevice();
    TextureUploadInstruction instruction;
    instruction.textureId = id;
    instruction.data = record.data.data();
    instruction.dataSize = uint64_t(record.imageSize);
    instruction.width = record.width;
    instruction.height = record.height;
    instruction.mipCount = mipCount;
    instruction.format = record.format;
    instruction.uploadFlags = uploadFlags;
    instruction.usageMode = m_UsageMode;
    instruction.colorSpace = GetActiveTextureColorSpace();
    instruction.mipsToSkip = GetMasterTextureLimit();
    instruction.device = device;
    // A refused upload leaves the id unregistered and its settings untouched.
    if (!UploadTexture2DData(instruction))
        return;
    AddTextureToIdMap(id, this);
    // The last argument is true when either side of the uploaded record isn't a power of two. It
    // looks at the record, not the texture, because a converted record has its own size.
    ApplySettingsTo(id, HasMipMap(), !IsPowerOfTwoSize(record.width) || !IsPowerOfTwoSize(record.height));
}

// Settles the GPU size, obtains the two records, uploads the main one and then, if the sizes
// differ, the unscaled one. Each record's reference is given up exactly once on every path.
void Texture2D::UploadTexture()
{
    if (m_TexData == nullptr || m_TexData->data.empty())
    {
        ErrorStringObject("No texture data available to upload", GetInstanceID());
        return;
    }
    if (m_DataWidth == 0 || m_DataHeight == 0)
        return;
    GfxDevice* device = GetThreadOrMainGfxDevice();
    if (device == nullptr)
        return;
    // Must run before the records are prepared and before m_GPUWidth and m_GPUHeight are compared
    // with the record below.
    SettleProvisionalGPUSize();

    // The device hands the records back through this hook, on whichever thread it releases them.
    InstallSharedTextureDataReleaseHook();
    SharedTextureData* main = nullptr;
    SharedTextureData* unscaled = nullptr;
    PrepareUploadData(main, unscaled);
    if (main == nullptr || unscaled == nullptr)
    {
        // One conversion may have worked while the other failed, so both slots are given back
        // before the error is logged.
        ReleaseSharedTextureData(main);
        ReleaseSharedTextureData(unscaled);
        ErrorStringObject("Texture conversion for upload failed", GetInstanceID());
        return;
    }
    // Texel size follows the padded size here, since the content fills only part of the texture.
    // Padding to 128 x 64 gives 1/128 and 1/64.
    if (m_UsageMode == kTexUsageAlwaysPadded)
    {
        m_GPUWidth = main->width;
        m_GPUHeight = main->height;
        m_TexelSize = Vector2f(1.0f / float(m_GPUWidth), 1.0f / float(m_GPUHeight));
    }

    int mipCount = main->mipCount;
    if (RendererNeedsFullMipChains(*device))
        mipCount = HasMipMap() ? FullMipChainCount(m_GPUWidth, m_GPUHeight) : 1;
    // The full chain can be longer than what the record stores. With 3 stored levels and a full
    // count of 4, just 3 are announced, so the upload never reads past the data.
    mipCount = std::min(mipCount, main->mipCount);

    // Only a readable texture asks for its CPU copy to be kept, because the copy of any other
    // texture is dropped at the end of this method.
    UploadRecord(m_TexID, *main, mipCount, m_IsReadable ? kTextureUploadPixelsStayValid | kTextureUploadKeepCpuCopy : kTextureUploadPixelsStayValid);
    m_TextureUploaded = true;
    // Released through the device rather than directly, as the device may still be reading the
    // pixels on another thread.
    device->ReleaseSharedTextureData(main);

    // No second texture is needed when the original already has the GPU size or the texture is
    // always padded. The device never received this reference, so it is released directly.
    if ((m_TexData->width == m_GPUWidth && m_TexData->height == m_GPUHeight) || m_UsageMode == kTexUsageAlwaysPadded)
        ReleaseSharedTextureData(unscaled);
    else
    {
        m_HasUnscaledTexture = true;
        UploadRecord(m_UnscaledTexID, *unscaled, std::min(mipCount, unscaled->mipCount), kTextureUploadPixelsStayValid);
        device->ReleaseSharedTextureData(unscaled);
    }

    device->SetTextureName(m_TexID, GetName());
    // Has to come last: the size comparison above still reads m_TexData.
    if (!m_IsReadable)
        ReleaseTextureData();
}

// Sends the CPU pixels to the device, with or without rebuilding the smaller levels first.
void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    // The flag is cleared before the upload on purpose: UploadTexture reads it to choose the
    // upload flags and to decide whether to drop the CPU data. Cleared afterwards, the data would
    // stay in memory.
    if (makeNoLongerReadable)
    {
        m_IsReadable = false;
        m_DataDiscarded = true;
    }
    // Compressed textures skip the rebuild even when it was asked for, which avoids the error
    // RebuildMipMap would log.
    if (IsCompressedTextureFormat(GetTextureFormat()) || !updateMipmaps)
        UpdateImageDataDontTouchMipmap();
    else
        UpdateImageData();
}

// The rebuild goes first so that the upload carries levels that match the new level 0.
void Texture2D::UpdateImageData()
{
    RebuildMipMap();
    UploadTexture();
}

void Texture2D::UpdateImageDataDontTouchMipmap() { UploadTexture(); }

// Regenerates the smaller levels of each image from its level 0, in the CPU record only. Textures
// without mips or without a record are skipped silently.
void Texture2D::RebuildMipMap()
{
    if ((m_CreationFlags & kTextureCreateMipMaps) == 0 && !HasMipMap())
        return;
    if (m_TexData == nullptr)
        return;
    if (IsCompressedTextureFormat(m_TexData->format))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    // Requested only after the compressed test, so a call that is going to be refused doesn't
    // first make a private copy. An 8 x 8 record with 2 of its 4 levels is then left as it is.
    SharedTextureData* data = GetWritableTextureData();
    // The generator writes the whole chain: only records that hold one are rebuilt.
    if (data->mipCount < FullMipChainCount(data->width, data->height) ||
        data->imageSize < CalculateImageFullMipMapSize(data->width, data->height, data->format))
        return;
    for (int image = 0; image < data->imageCount; ++image)
        GenerateMipMaps(data->GetImagePixels(image), data->width, data->height, 1, data->format);
}

// Describes an upload whose pixels come from the texture's stream data, so it records offsets and
// sizes instead of preparing records. It trims the top levels, fills in the payload's layout,
// decides on a conversion and finally describes the images that the conversion will make.
void Texture2D::FillAsyncUploadRequest(AsyncTextureUploadRequest& request, int mipsToSkip)
{
    SettleProvisionalGPUSize();
    int mipCount = m_MipCount;
    uint64_t offset = m_StreamData.offset;
    int width = m_DataWidth;
    int height = m_DataHeight;
    const TextureFormat format = GetTextureFormat();
    if (mipsToSkip != 0 && m_TextureDimension != kTexDimCUBE)
    {
        // At least one level always remains, however many the caller wants to skip.
        int skip = std::min(mipsToSkip, mipCount - 1);
        // Backs off until both sides are at least 8. For 64 x 16 and a skip of 2, the result would
        // be 16 x 4, so the skip becomes 1 and gives 32 x 8.
        while (skip > 0 && ((width >> skip) < 8 || (height >> skip) < 8))
            --skip;
        const int maxSize = GetGraphicsCaps().maxTextureSize;
        // Drops the chosen levels, then goes on while a side exceeds the device limit and more
        // than one level is left. With a limit of 2048 and no skip left, a 4096 x 4096 chain loses
        // one level.
        for (int i = 0; i < skip || ((width > maxSize || height > maxSize) && mipCount > 1); ++i)
        {
            // The size of the current level is added before the sides are halved, as the stream
            // stores the largest level first. Dropping a 64 x 16 RGBA32 level moves the offset by
            // 4096 bytes.
            offset += uint64_t(CalculateImageSize(width, height, format));
            width = std::max(1, width >> 1);
            height = std::max(1, height >> 1);
            --mipCount;
        }
    }
    request.format = format;
    request.width = width;
    request.height = height;
    request.streamOffset = offset;
    request.mipsToSkip = mipsToSkip;
    // The size of crunched data depends on its content and can't be worked out from the
    // dimensions, so the stored stream size is used.
    request.dataSize = IsCrunchedTextureFormat(format) ? m_StreamData.size
                       : uint64_t(mipCount > 1 ? CalculateImageMipMapSize(width, height, format, mipCount) : CalculateImageSize(width, height, format));
    request.imageCount = m_ImageCount;
    request.hasMipMaps = HasMipMap();
    request.packedMipsAndDimension = PackRequestMipsAndDimension(mipCount, m_TextureDimension);

    const int block = std::max(1, GetTextureFormatBlockSize(format));
    const bool pot = IsPowerOfTwoSize(width) && IsPowerOfTwoSize(height);
    // The same rule as in PrepareUploadData, but applied to the size left after trimming, because
    // that is the level the device will receive first.
    if (width % block != 0 || height % block != 0 || (!pot && !IsNonPowerOfTwoAllowed()))
    {
        request.needsConversion = true;
        request.convertedFormat = ScaledFormatFor(format);
        request.gpuWidth = GetGPUSize(width, HasMipMap(), format);
        request.gpuHeight = GetGPUSize(height, HasMipMap(), format);
        // The padded size becomes the texture's GPU size, which the texel size further down is
        // then taken from.
        if (m_UsageMode == kTexUsageAlwaysPadded)
        {
            m_GPUWidth = request.gpuWidth;
            m_GPUHeight = request.gpuHeight;
        }
    }
    else
        m_TexelSize = Vector2f(1.0f / float(std::max(m_DataWidth, 1)), 1.0f / float(std::max(m_DataHeight, 1)));

    // A GPU size that differs from the data size calls for a second, unscaled texture, unless the
    // texture is always padded; then just the texel size has to follow the GPU size.
    if (m_GPUWidth != m_DataWidth || m_GPUHeight != m_DataHeight)
    {
        if (m_UsageMode != kTexUsageAlwaysPadded)
        {
            m_HasUnscaledTexture = true;
            request.hasUnscaledTexture = true;
            request.unscaledTextureId = m_UnscaledTexID;
        }
        else
            m_TexelSize = Vector2f(1.0f / float(std::max(m_GPUWidth, 1)), 1.0f / float(std::max(m_GPUHeight, 1)));
    }
    // Runs after the block above because it reads hasUnscaledTexture, as well as the GPU size and
    // converted format set earlier.
    if (request.needsConversion)
        DescribeDerivedImages(request, mipCount);
    m_TextureUploaded = true;
}

// The images the conversion makes at the GPU size: the scaled one for the main texture unless the
// texture is always padded, the padded one for an always padded texture or the unscaled texture.
void Texture2D::DescribeDerivedImages(AsyncTextureUploadRequest& request, int mipCount) const
{
    const bool alwaysPadded = m_UsageMode == kTexUsageAlwaysPadded;
    // Both images share the GPU size and the trimmed mip count and differ only in format.
    // imageSize covers one image with its mips, and the image count is raised to at least 1.
    const auto describe = [&](DerivedUploadImage& image, TextureFormat format) {
        image.width = request.gpuWidth;
        image.height = request.gpuHeight;
        image.imageCount = std::max(request.imageCount, 1);
        image.format = format;
        image.mipCount = mipCount;
        image.imageSize = uint64_t(CalculateImageMipMapSize(image.width, image.height, format, mipCount));
    };
    // derivedA is the scaled image. It stays undescribed for an always padded texture, which has
    // no use for it.
    if (!alwaysPadded)
        describe(request.derivedA, request.convertedFormat);
    // A crunched payload is decrunched before it is padded: its blocks are plain DXT blocks.
    TextureFormat padded = request.format;
    if (padded == TextureFormat::DXT1Crunched)
        padded = TextureFormat::DXT1;
    else if (padded == TextureFormat::DXT5Crunched)
        padded = TextureFormat::DXT5;
    // derivedB is the padded image. It keeps the block format, unlike the scaled one, and is
    // described only when a texture will receive it.
    if (alwaysPadded || request.hasUnscaledTexture)
        describe(request.derivedB, padded);
}
