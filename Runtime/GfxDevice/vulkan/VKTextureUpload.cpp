// Texture pixels reach the device through one host-visible staging buffer and one copy command
// per texture, converted on the CPU where the adapter cannot sample the texture's own format.
#include <algorithm>
#include <cstring>
#include <numeric>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"
#include "Runtime/GfxDevice/vulkan/VKImageManager.h"
#include "Runtime/GfxDevice/vulkan/VKImageTransfers.h"
#include "Runtime/GfxDevice/vulkan/VKMappedRange.h"
#include "Runtime/Image/BlockDecompression.h"
#include "Runtime/Image/ImageBlitting.h"
#include "Runtime/Image/ImageReference.h"

namespace
{
// CreateTextureImage picks one kind per upload: none when the chosen format is the texture's own,
// decode when the source is block compressed, blit for any other change of format.
enum ConversionKind
{
    kConvertNone,
    kConvertDecode,
    kConvertBlit,
};

// Rounds by division rather than with a bit mask, because the alignment need not be a power of
// two: 20 aligned to 12 is (20 + 11) / 12 * 12 = 24. The alignment must not be 0.
uint64_t AlignUp(uint64_t value, uint64_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

// Copy offsets must be multiples of 4 and of the texel block.
uint64_t StagingAlignment(VkFormat format)
{
    // A block size of 0 counts as 1, which keeps the least common multiple above 0. Blocks of 1
    // byte give 4, of 3 bytes give 12, of 16 bytes give 16.
    const uint64_t block = std::max<uint64_t>(GetVkFormatBlockBytes(format), 1);
    return std::lcm(block, uint64_t(4));
}

// Bytes of one depth slice of a mip in the source format. Depth is left out, so callers multiply
// by the number of slices themselves.
uint64_t SourceMipSize(const Extent3D& extent, int32_t format, uint32_t mip)
{
    return uint64_t(CalculateImageMipLevelSize(int(extent.width), int(extent.height), TextureFormat(format), int(mip)));
}

// The decoder writes whole 4 x 4 blocks; a mip that is not a multiple of 4 decodes into a padded
// scratch image whose visible rows are then copied, so nothing past the mip is written. A source
// the decoder cannot read leaves zeros.
void DecodeMip(int32_t sourceFormat, int32_t chosenFormat, uint32_t width, uint32_t height, const uint8_t* source, uint8_t* destination, uint64_t destinationSize)
{
    // Each side is rounded up to a multiple of 4: 6 becomes 8, 8 stays 8 and 1 becomes 4.
    const uint32_t paddedWidth = (width + 3) & ~3u, paddedHeight = (height + 3) & ~3u;
    if (paddedWidth == width && paddedHeight == height)
    {
        if (!DecompressTextureBlocks(TextureFormat(sourceFormat), TextureFormat(chosenFormat), int(width), int(height), source, int(width), int(height), destination))
            std::memset(destination, 0, destinationSize);
        return;
    }
    // The texel size is worked back from the destination size, which relies on tightly packed
    // rows: 6 x 6 texels in 144 bytes give rows of 24 bytes and texels of 4. The padded scratch
    // rows are then 32 bytes long, and the loop below copies the first 24 of each.
    const uint64_t rowBytes = destinationSize / std::max<uint32_t>(height, 1);
    const uint64_t texelBytes = rowBytes / std::max<uint32_t>(width, 1);
    dynamic_array<uint8_t> scratch(kMemTempAlloc);
    scratch.resize_uninitialized(size_t(texelBytes * paddedWidth * paddedHeight));
    if (!DecompressTextureBlocks(TextureFormat(sourceFormat), TextureFormat(chosenFormat), int(width), int(height), source, int(paddedWidth), int(paddedHeight), scratch.data()))
    {
        std::memset(destination, 0, destinationSize);
        return;
    }
    for (uint32_t row = 0; row < height; ++row)
        std::memcpy(destination + row * rowBytes, scratch.data() + uint64_t(row) * texelBytes * paddedWidth, size_t(rowBytes));
}

// Both references describe the same width and height, so only the format changes. The const_cast
// is needed because ImageReference takes a writable pointer; the source is the blit's input.
void BlitMip(int32_t sourceFormat, int32_t chosenFormat, uint32_t width, uint32_t height, const uint8_t* source, uint8_t* destination)
{
    ImageReference from(int(width), int(height), GetRowBytesFromWidthAndFormat(int(width), TextureFormat(sourceFormat)), TextureFormat(sourceFormat), const_cast<uint8_t*>(source));
    ImageReference to(int(width), int(height), GetRowBytesFromWidthAndFormat(int(width), TextureFormat(chosenFormat)), TextureFormat(chosenFormat), destination);
    BlitImage(to, from, kImageBlitCopy);
}
}

// Both ends of each range are included, so 12 is compressed and 13 is not. A compressed format
// missing from these ranges would be sent to BlitMip instead of DecodeMip, and UpdateTextureRegion
// would no longer refuse it.
bool IsBlockCompressedTextureFormat(int32_t format)
{
    return (format >= 10 && format <= 12) || (format >= 24 && format <= 36) || (format >= 41 && format <= 59);
}

// Returns the format the pixels are uploaded in, or 0 when none can be sampled. colorSpace goes in
// and out: it comes back as 0 for a format without an sRGB form. The search is the one
// CreateTextureImage makes for an image that is not an attachment, so a later region update
// arrives at the format the image was created with; change both together.
int32_t ChooseUploadedTextureFormat(int32_t textureFormat, int32_t& colorSpace, VkFormat& vkFormat)
{
    if (TextureFormatHasNoSRGBForm(textureFormat))
        colorSpace = 0;
    const int32_t chosen = FindSupportedTextureFormat(textureFormat, colorSpace, 0, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT, true);
    vkFormat = chosen != 0 ? GetTextureFormatVkInfo(chosen, colorSpace).format : VK_FORMAT_UNDEFINED;
    // A format that was found but has no Vulkan counterpart counts as not found.
    return vkFormat != VK_FORMAT_UNDEFINED ? chosen : 0;
}

// Lays all layers and mips out in one staging buffer and records their copy into cmd. The source
// is packed by layer, then mip, then depth slice, with no padding between them. Null is returned
// when no format fits, the data is too short, or the image or staging buffer cannot be made.
VKImage* VKImageManager::CreateTextureImage(VKCommandBuffer& cmd, int32_t dimension, const VKTextureData& data, const Extent3D& extent,
    int32_t textureFormat, int32_t colorSpace, uint32_t mips, VkImageUsageFlags usage)
{
    if (TextureFormatHasNoSRGBForm(textureFormat))
        colorSpace = 0;
    // Vulkan lets a transient attachment carry no usage besides the attachment ones, so transfer
    // and sampling are added to other images only.
    if ((usage & VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT) == 0)
        usage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    // Vulkan requires the identity swizzle on a view used as a framebuffer attachment, so formats
    // that depend on a swizzle are ruled out for those.
    const bool swizzleAllowed = (usage & (VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT)) == 0;
    const int32_t chosen = FindSupportedTextureFormat(textureFormat, colorSpace, 0, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT, swizzleAllowed);
    const TextureFormatVkInfo vk = chosen != 0 ? GetTextureFormatVkInfo(chosen, colorSpace) : TextureFormatVkInfo{};
    if (chosen == 0 || vk.format == VK_FORMAT_UNDEFINED)
    {
        PrintConsole("Warning: Unsupported format %d %d, will likely crash!\n", textureFormat, colorSpace);
        return nullptr;
    }

    // The count means layers here, while UpdateImageRegion reads it as rows. Zero counts as one
    // layer.
    const uint32_t layers = std::max<uint32_t>(data.count, 1);
    const ConversionKind kind = chosen == textureFormat ? kConvertNone : IsBlockCompressedTextureFormat(textureFormat) ? kConvertDecode : kConvertBlit;
    const uint64_t alignment = StagingAlignment(vk.format);
    uint64_t stagingSize = 0, sourceSize = 0;
    if (data.bytes != nullptr)
    {
        // This sizing pass must use the same order and rounding as the filling loop below, or the
        // last mips would run past the staging buffer. With an alignment of 16, mips of 64, 16 and
        // 4 bytes end at 64, 80 and 84.
        for (uint32_t layer = 0; layer < layers; ++layer)
        {
            for (uint32_t mip = 0; mip < mips; ++mip)
            {
                const Extent3D mipExtent = Extent3D::MipExtent(extent, vk.format, mip);
                stagingSize = AlignUp(stagingSize, alignment) + uint64_t(CalculateImageSize(int(mipExtent.width), int(mipExtent.height), TextureFormat(chosen))) * mipExtent.depth;
                sourceSize += SourceMipSize(extent, textureFormat, mip) * std::max<uint32_t>(extent.depth >> mip, 1);
            }
        }
        // Checked before the image exists, so nothing has to be freed. Surplus data is accepted. A
        // 4 x 4 texture with 4 bytes a texel and three mips needs 64 + 16 + 4 = 84 bytes a layer.
        if (sourceSize > data.size)
        {
            ErrorStringFormat("Texture data of %llu bytes is shorter than its %u layers of %u mips (%llu bytes)",
                (unsigned long long)data.size, layers, mips, (unsigned long long)sourceSize);
            return nullptr;
        }
    }

    VKImage* image = CreateImage(dimension, layers, extent, vk.format, mips, usage, VK_SAMPLE_COUNT_1_BIT, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_UNDEFINED);
    if (image == nullptr)
        return nullptr;
    image->CreateViews(vk.swizzle, VK_FORMAT_UNDEFINED);
    // Without pixels nothing is recorded or stamped, and the contents are undefined until
    // something writes them.
    if (data.bytes == nullptr)
        return image;

    VKBufferResource* staging = m_Buffers.CreateBuffer(stagingSize, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    if (staging == nullptr || staging->GetMemory().mapped == nullptr)
    {
        ErrorStringFormat("Could not get a staging buffer of %llu bytes for a texture upload", (unsigned long long)stagingSize);
        ReleaseWhenUnused(staging);
        // No command refers to the image yet, so it need not wait for a fence.
        DestroyDeferredReleaseNow(image);
        return nullptr;
    }

    dynamic_array<VkBufferImageCopy> regions(kMemTempAlloc);
    regions.reserve(layers * mips);
    const uint8_t* source = static_cast<const uint8_t*>(data.bytes);
    uint8_t* mapped = static_cast<uint8_t*>(staging->GetMemory().mapped);
    uint64_t stagingOffset = 0;
    for (uint32_t layer = 0; layer < layers; ++layer)
    {
        for (uint32_t mip = 0; mip < mips; ++mip)
        {
            // Each mip starts on an aligned offset, but the slices inside it follow one another
            // without a gap. The region leaves its row length and image height at 0, which tells
            // Vulkan that the buffer is tightly packed.
            stagingOffset = AlignUp(stagingOffset, alignment);
            const Extent3D mipExtent = Extent3D::MipExtent(extent, vk.format, mip);
            VkBufferImageCopy region = {};
            region.bufferOffset = stagingOffset;
            region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, mip, layer, 1};
            // The copy extent is the mip's size in texels, whereas mipExtent also depends on the
            // format and serves to size the staging bytes.
            const Extent3D texels = Extent3D::MipTexels(extent, mip);
            region.imageExtent = {texels.width, texels.height, texels.depth};
            regions.push_back(region);

            const uint32_t slices = mipExtent.depth;
            const uint32_t width = std::max<uint32_t>(extent.width >> mip, 1), height = std::max<uint32_t>(extent.height >> mip, 1);
            const uint64_t sourceSlice = SourceMipSize(extent, textureFormat, mip);
            const uint64_t destinationSlice = uint64_t(CalculateImageSize(int(mipExtent.width), int(mipExtent.height), TextureFormat(chosen)));
            for (uint32_t slice = 0; slice < slices; ++slice)
            {
                const uint8_t* from = source + sourceSlice * slice;
                uint8_t* to = mapped + stagingOffset + destinationSlice * slice;
                // The smaller size bounds the copy, so neither slice is overrun where the two
                // sizes differ.
                if (kind == kConvertNone)
                    std::memcpy(to, from, size_t(std::min(sourceSlice, destinationSlice)));
                else if (kind == kConvertDecode)
                    DecodeMip(textureFormat, chosen, width, height, from, to, destinationSlice);
                else
                    BlitMip(textureFormat, chosen, width, height, from, to);
            }
            // The two cursors advance by different amounts when the format changes: a 4 x 4 mip
            // going from 3 to 4 bytes a texel moves the source by 48 and the staging offset by 64.
            source += sourceSlice * slices;
            stagingOffset += destinationSlice * slices;
        }
    }
    // Host writes to non-coherent memory reach the device only after a flush, which has to precede
    // the submission of cmd.
    if (!staging->IsHostCoherent())
        FlushMappedRange(m_Device, staging->GetMemory(), 0, stagingSize);

    cmd.TransitionImage(*image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
    cmd.CopyBufferToImage(staging->GetBuffer(), image->GetHandle(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, uint32_t(regions.size()), regions.data());
    cmd.TransitionImage(*image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT);
    // The stamp comes before the release, so that the staging buffer outlives the copy recorded in
    // cmd.
    staging->Stamp(cmd.GetFenceValue());
    image->Stamp(cmd.GetFenceValue());
    ReleaseWhenUnused(staging);
    return image;
}

// Copies all mips and layers into a new image of the same size and usage but another format. A
// Vulkan image copy moves raw bits without converting them, so the two formats must be size
// compatible, as the linear and sRGB forms of one format are. On success the old image is not
// released here; that is left to the caller.
VKImage* VKImageManager::ConvertImageFormat(VKCommandBuffer& cmd, VKImage& image, int32_t dimension, int32_t textureFormat, int32_t colorSpace)
{
    const TextureFormatVkInfo vk = GetTextureFormatVkInfo(textureFormat, colorSpace);
    if (vk.format == VK_FORMAT_UNDEFINED)
        return nullptr;
    VKImage* converted = CreateImage(dimension, image.GetLayerCount(), image.GetExtent(), vk.format, image.GetMipCount(), image.GetUsage(),
        VK_SAMPLE_COUNT_1_BIT, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_UNDEFINED);
    if (converted == nullptr)
        return nullptr;
    converted->CreateViews(vk.swizzle, VK_FORMAT_UNDEFINED);
    {
        ScopedImageLayout scope(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        cmd.TransitionImage(*converted, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
        const uint32_t mips = image.GetMipCount();
        dynamic_array<VkImageCopy> regions(kMemTempAlloc);
        // The array starts uninitialized, so the loop has to set every field. One region covers
        // all layers of a mip, hence one region per mip.
        regions.resize_uninitialized(mips);
        for (uint32_t mip = 0; mip < mips; ++mip)
        {
            // The old image's mip extent, at least one texel block of the new format.
            const Extent3D old = Extent3D::MipExtent(image.GetExtent(), image.GetViewFormat(), mip);
            uint32_t blockWidth = 1, blockHeight = 1;
            GetVkFormatBlockExtent(vk.format, blockWidth, blockHeight);
            VkImageCopy& region = regions[mip];
            region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, mip, 0, image.GetLayerCount()};
            region.srcOffset = {0, 0, 0};
            region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, mip, 0, image.GetLayerCount()};
            region.dstOffset = {0, 0, 0};
            // With 4 x 4 blocks in the new format, an old extent of 2 x 2 is raised to 4 x 4; with
            // 1 x 1 blocks it stays 2 x 2.
            region.extent = {std::max(old.width, blockWidth), std::max(old.height, blockHeight), std::max<uint32_t>(old.depth, 1)};
        }
        cmd.CopyImage(image.GetHandle(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, converted->GetHandle(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, mips, regions.data());
        cmd.TransitionImage(*converted, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT);
    }
    // The copy reads the old image, so it needs the stamp as much as the new one, even if the
    // caller releases it straight away.
    image.Stamp(cmd.GetFenceValue());
    converted->Stamp(cmd.GetFenceValue());
    return converted;
}

// Writes rows that are already in the image's format into one mip of layer 0. The count is the
// number of rows and rowPitch the bytes in each. The copy region gives no row length, so rowPitch
// must be exactly extent.width texels, without padding.
bool VKImageManager::UpdateImageRegion(VKCommandBuffer& cmd, VKImage& image, const VKTextureData& data, uint32_t mip,
    int32_t x, int32_t y, const Extent3D& extent)
{
    // Widened before multiplying, since 65536 rows of 65536 bytes would wrap to 0 in 32 bits and
    // hide the real size.
    const uint64_t size = uint64_t(data.count) * data.rowPitch;
    if (data.bytes == nullptr || size == 0 || size > data.size)
    {
        ErrorStringFormat("Texture region update of %u rows of %u bytes does not fit its %llu bytes of data",
            data.count, data.rowPitch, (unsigned long long)data.size);
        return false;
    }
    VKBufferResource* staging = m_Buffers.CreateBuffer(size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    if (staging == nullptr || !staging->Upload(data.bytes, size, 0, &cmd, m_Buffers))
    {
        ErrorStringFormat("Could not get a staging buffer of %llu bytes for a texture upload", (unsigned long long)size);
        ReleaseWhenUnused(staging);
        return false;
    }
    {
        ScopedImageLayout scope(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        VkBufferImageCopy region = {};
        region.imageSubresource = {image.GetAspectMask(), mip, 0, 1};
        region.imageOffset = {x, y, 0};
        region.imageExtent = {extent.width, extent.height, extent.depth};
        cmd.CopyBufferToImage(staging->GetBuffer(), image.GetHandle(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    }
    staging->Stamp(cmd.GetFenceValue());
    image.Stamp(cmd.GetFenceValue());
    ReleaseWhenUnused(staging);
    return true;
}

// Each row, the last included, must have its full pitch: 4 rows of 16 bytes need 64, and 63 are
// refused with an error. Surplus data passes.
bool TextureRegionFitsItsData(int32_t textureFormat, uint32_t width, uint32_t height, uint64_t size)
{
    const uint32_t sourcePitch = uint32_t(GetRowBytesFromWidthAndFormat(int(width), TextureFormat(textureFormat)));
    if (uint64_t(sourcePitch) * height <= size)
        return true;
    ErrorStringFormat("Texture region update of %u rows of %u bytes does not fit its %llu bytes of data", height, sourcePitch, (unsigned long long)size);
    return false;
}

// Converts the rectangle if needed, then hands it to UpdateImageRegion as tightly packed rows. The
// chosen format is not compared with the image's own here, so the caller has to settle that first,
// as VKTexture::CanUpdate is documented to do.
bool VKImageManager::UpdateTextureRegion(VKCommandBuffer& cmd, VKImage& image, int32_t textureFormat, int32_t colorSpace, const void* bytes, uint64_t size,
    uint32_t mip, int32_t x, int32_t y, uint32_t width, uint32_t height)
{
    if (bytes == nullptr || width == 0 || height == 0 || IsBlockCompressedTextureFormat(textureFormat))
        return false;
    VkFormat vkFormat = VK_FORMAT_UNDEFINED;
    const int32_t chosen = ChooseUploadedTextureFormat(textureFormat, colorSpace, vkFormat);
    if (chosen == 0)
        return false;
    // This has to come before BlitMip, which is given no source length.
    if (!TextureRegionFitsItsData(textureFormat, width, height, size))
        return false;
    const uint32_t sourcePitch = uint32_t(GetRowBytesFromWidthAndFormat(int(width), TextureFormat(textureFormat)));
    VKTextureData data;
    data.count = height;
    // Declared outside the branch because data.bytes may point into it until UpdateImageRegion has
    // taken the bytes.
    dynamic_array<uint8_t> converted(kMemTempAlloc);
    if (chosen == textureFormat)
    {
        data.bytes = bytes;
        data.size = size;
        data.rowPitch = sourcePitch;
    }
    else
    {
        // The image holds the format the whole upload chose (RGB to RGBA and the like).
        data.rowPitch = uint32_t(GetRowBytesFromWidthAndFormat(int(width), TextureFormat(chosen)));
        converted.resize_uninitialized(size_t(data.rowPitch) * height);
        BlitMip(textureFormat, chosen, width, height, static_cast<const uint8_t*>(bytes), converted.data());
        data.bytes = converted.data();
        data.size = converted.size();
    }
    return UpdateImageRegion(cmd, image, data, mip, x, y, Extent3D{width, height, 1});
}
