/*
 * Creates images through the image manager on the Lavapipe fixture, then checks their views,
 * layouts, lifetime and pixels. To see which Vulkan commands result, a test saves the current
 * function pointer in an s_Real variable and puts a Recording function in its place with
 * ScopedVulkanFunction. The recorder notes the call in s_Recorded and forwards it, so the real
 * driver still does the work and pixels can be read back. s_Recorded is shared by the tests: SetUp
 * empties it, and a test resets it again when it wants to count from a later point.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/vulkan/Tests/VulkanImagesOnLavapipe.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKFence.h"
#include "Runtime/GfxDevice/vulkan/VKGraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKImageManager.h"
#include "Runtime/Image/BlockDecompression.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Texture format numbers in the int32_t form that CreateTextureImage is given here. The
// decompressor takes the enum instead, so the DXT5 test casts them to TextureFormat.
const int32_t kTexFormatAlpha8 = 1;
const int32_t kTexFormatRGBA32 = 4;
const int32_t kTexFormatDXT5 = 12;

// What the command buffer recorded: barriers, blits and buffer-to-image regions.
struct Recorded
{
    std::vector<VkImageMemoryBarrier> barriers;
    uint32_t blits = 0;
    uint32_t copies = 0;
    std::vector<VkBufferImageCopy> uploadRegions;
    std::vector<VkImage> destroyedImages;
};
// Static because the recorders are plain function pointers with Vulkan's signature and have no
// parameter through which a test object could reach them.
Recorded s_Recorded;

// Must be filled from the table before the recorder is installed. Saved afterwards, it would point
// at the recorder itself and the forwarding call would recurse without end; left null, it would
// crash. The same holds for the other s_Real pointers.
PFN_vkCmdPipelineBarrier s_RealBarrier = nullptr;
void VKAPI_CALL RecordingBarrier(VkCommandBuffer cmd, VkPipelineStageFlags source, VkPipelineStageFlags destination, VkDependencyFlags flags,
    uint32_t memoryCount, const VkMemoryBarrier* memory, uint32_t bufferCount, const VkBufferMemoryBarrier* buffers, uint32_t imageCount, const VkImageMemoryBarrier* images)
{
    // Copies the structures, since the caller's array need only live as long as the call. With
    // imageCount 0 the range is empty, so a null images pointer adds nothing.
    s_Recorded.barriers.insert(s_Recorded.barriers.end(), images, images + imageCount);
    s_RealBarrier(cmd, source, destination, flags, memoryCount, memory, bufferCount, buffers, imageCount, images);
}
PFN_vkCmdBlitImage s_RealBlit = nullptr;
void VKAPI_CALL RecordingBlit(VkCommandBuffer cmd, VkImage source, VkImageLayout sourceLayout, VkImage destination, VkImageLayout destinationLayout,
    uint32_t count, const VkImageBlit* regions, VkFilter filter)
{
    ++s_Recorded.blits;
    s_RealBlit(cmd, source, sourceLayout, destination, destinationLayout, count, regions, filter);
}
PFN_vkCmdCopyImage s_RealCopy = nullptr;
void VKAPI_CALL RecordingCopy(VkCommandBuffer cmd, VkImage source, VkImageLayout sourceLayout, VkImage destination, VkImageLayout destinationLayout,
    uint32_t count, const VkImageCopy* regions)
{
    ++s_Recorded.copies;
    s_RealCopy(cmd, source, sourceLayout, destination, destinationLayout, count, regions);
}
PFN_vkCmdCopyBufferToImage s_RealUpload = nullptr;
void VKAPI_CALL RecordingUpload(VkCommandBuffer cmd, VkBuffer buffer, VkImage image, VkImageLayout layout, uint32_t count, const VkBufferImageCopy* regions)
{
    // Appends each region, not each call, so the test can check the layout of an upload however
    // the regions are split over calls.
    s_Recorded.uploadRegions.insert(s_Recorded.uploadRegions.end(), regions, regions + count);
    s_RealUpload(cmd, buffer, image, layout, count, regions);
}
PFN_vkDestroyImage s_RealDestroyImage = nullptr;
void VKAPI_CALL RecordingDestroyImage(VkDevice device, VkImage image, const VkAllocationCallbacks* callbacks)
{
    s_Recorded.destroyedImages.push_back(image);
    s_RealDestroyImage(device, image, callbacks);
}
// Stands in for vkCreateImage on a device that is out of memory. It does not forward and leaves
// the output handle unwritten, so the caller has to go by the result code.
VKAPI_ATTR VkResult VKAPI_CALL FailingCreateImage(VkDevice, const VkImageCreateInfo*, const VkAllocationCallbacks*, VkImage*)
{
    return VK_ERROR_OUT_OF_DEVICE_MEMORY;
}

class ImagesOnLavapipe : public ImageManagerOnLavapipe
{
protected:
    void SetUp() override
    {
        ImageManagerOnLavapipe::SetUp();
        // The statics outlive a fixture object, so without this reset a test would see what an
        // earlier one recorded. It comes after the base set-up, which drops whatever that may have
        // recorded as well.
        s_Recorded = Recorded();
    }
};

std::vector<uint8_t> Pattern(size_t size) { return TexelPattern(size); }
}

TEST_F(ImagesOnLavapipe, CubeRenderTargetHasAViewForEverySubresource)
{
    VKImage* cube = m_Images->CreateColorRenderImage(kVKDimensionCube, 6, Extent3D{16, 16, 1}, 0, 0, 4, VK_IMAGE_USAGE_SAMPLED_BIT, VK_SAMPLE_COUNT_1_BIT);
    ASSERT_NE(cube, nullptr);
    // The main view, one cube view per mip, then one 2D view per face and mip.
    EXPECT_NE(cube->GetMainView(), VK_NULL_HANDLE);
    // Four mips give 4 whole-cube views, and 6 faces times 4 mips give 24 more, 28 in all. The
    // main view is held apart from this list.
    ASSERT_EQ(cube->GetAttachmentViews().size(), 4u + 24u);
    EXPECT_EQ(cube->GetStorageView(), VK_NULL_HANDLE);
    EXPECT_EQ(cube->GetDepthView(), VK_NULL_HANDLE);
    // The arguments after the view kind are face, slice and mip, with -1 meaning no particular
    // one. Single-face views follow the 4 whole-cube ones face by face, so face 3, mip 2 is at 4 +
    // 3 * 4 + 2 = 18.
    EXPECT_EQ(cube->GetView(kVKViewAttachment, 3, -1, 2), cube->GetAttachmentViews()[18]);
    // Without a face the lookup lands in the leading whole-cube views, where the mip is the index.
    EXPECT_EQ(cube->GetView(kVKViewAttachment, -1, -1, 1), cube->GetAttachmentViews()[1]);
    // A colour image has no depth view, so asking for one falls back to the main view instead of a
    // null handle.
    EXPECT_EQ(cube->GetView(kVKViewDepth, 0, 0, 0), cube->GetMainView());

    VKImage* array = m_Images->CreateColorRenderImage(kVKDimension2DArray, 3, Extent3D{8, 8, 1}, 0, 0, 1, 0, VK_SAMPLE_COUNT_1_BIT);
    ASSERT_NE(array, nullptr);
    // With one mip there is no separate whole-array view: the 3 entries are the slices, and slice
    // 2 is at index 2. A request without a slice gets the main view, which already covers that
    // single mip.
    EXPECT_EQ(array->GetAttachmentViews().size(), 3u);
    EXPECT_EQ(array->GetView(kVKViewAttachment, -1, -1, 0), array->GetMainView());
    EXPECT_EQ(array->GetView(kVKViewAttachment, -1, 2, 0), array->GetAttachmentViews()[2]);
    ReleaseWhenUnused(cube);
    ReleaseWhenUnused(array);
}

TEST_F(ImagesOnLavapipe, OnlyCombinedDepthStencilFormatsGetADepthView)
{
    VKImage* depthStencil = m_Images->CreateDepthRenderImage(kVKDimension2D, 1, Extent3D{8, 8, 1}, 2, 1, VK_IMAGE_USAGE_SAMPLED_BIT, VK_SAMPLE_COUNT_1_BIT);
    ASSERT_NE(depthStencil, nullptr);
    EXPECT_TRUE(VkFormatHasStencil(depthStencil->GetViewFormat()));
    // A combined format needs a second view because a descriptor that samples the image may name
    // just one of the depth and stencil aspects, while the attachment view covers both.
    EXPECT_NE(depthStencil->GetDepthView(), VK_NULL_HANDLE);
    EXPECT_EQ(depthStencil->GetAspectMask(), VkImageAspectFlags(VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT));

    VKImage* depthOnly = m_Images->CreateImageWithVkFormat(VK_FORMAT_D32_SFLOAT, kVKDimension2D, 1, Extent3D{8, 8, 1},
        VK_IMAGE_TILING_OPTIMAL, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, VK_SAMPLE_COUNT_1_BIT);
    ASSERT_NE(depthOnly, nullptr);
    // This image comes from the creation call that takes a raw VkFormat, and the test asks for its
    // views itself, with the identity swizzle that a zeroed VkComponentMapping stands for.
    depthOnly->CreateViews(VkComponentMapping{}, VK_FORMAT_UNDEFINED);
    EXPECT_EQ(depthOnly->GetDepthView(), VK_NULL_HANDLE);
    EXPECT_EQ(depthOnly->GetView(kVKViewDepth, 0, 0, 0), depthOnly->GetMainView());
    ReleaseWhenUnused(depthStencil);
    ReleaseWhenUnused(depthOnly);
}

TEST_F(ImagesOnLavapipe, AnImageDiesOnlyAfterItsLastFencePasses)
{
    // Saved before the swap on the next line. The recorder stays installed until the test ends, so
    // it also sees a destruction that happens inside Finish.
    s_RealDestroyImage = vkDestroyImage;
    ScopedVulkanFunction<PFN_vkDestroyImage> destroy(vkDestroyImage, &RecordingDestroyImage);
    VKImage* image = m_Images->CreateImageWithVkFormat(VK_FORMAT_R8G8B8A8_UNORM, kVKDimension2D, 1, Extent3D{4, 4, 1},
        VK_IMAGE_TILING_OPTIMAL, VK_IMAGE_USAGE_TRANSFER_DST_BIT, VK_SAMPLE_COUNT_1_BIT);
    ASSERT_NE(image, nullptr);
    const VkImage handle = image->GetHandle();
    const uint32_t black[4] = {0, 0, 0, 0};
    image->ClearColor(*m_Cmd, black);
    // Marks the image as used by the command buffer now being recorded, which holds the clear. The
    // stamp has to precede the release, as it is the fence value that tells the queue how long to
    // keep the image.
    image->Stamp(m_Cmd->GetFenceValue());
    ReleaseWhenUnused(image);
    EXPECT_EQ(m_Queue->GetQueuedCount(), 1u);
    EXPECT_TRUE(s_Recorded.destroyedImages.empty());
    Finish();
    EXPECT_EQ(m_Queue->GetQueuedCount(), 0u);
    // Comparing the whole list shows that the handle was destroyed exactly once and that no other
    // image went with it.
    EXPECT_EQ(s_Recorded.destroyedImages, std::vector<VkImage>{handle});
}

TEST_F(ImagesOnLavapipe, RefusedImageAnswersNullAndIsReportedOnce)
{
    ConsoleCapture console;
    {
        // The inner scope puts the real vkCreateImage back as soon as the refused call returns,
        // while the console capture goes on until the count is checked.
        ScopedVulkanFunction<PFN_vkCreateImage> create(vkCreateImage, &FailingCreateImage);
        EXPECT_EQ(m_Images->CreateColorRenderImage(kVKDimension2D, 1, Extent3D{8, 8, 1}, 0, 0, 1, 0, VK_SAMPLE_COUNT_1_BIT), nullptr);
    }
    EXPECT_EQ(console.Count("Vulkan error"), 1u) << console.All();
}

TEST_F(ImagesOnLavapipe, TransientTargetGetsMemoryWithoutALazilyAllocatedType)
{
    VKImage* image = m_Images->CreateColorRenderImage(kVKDimension2D, 1, Extent3D{16, 16, 1}, 0, 0, 1,
        VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT, VK_SAMPLE_COUNT_4_BIT);
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(image->GetMemory().IsNull());
    // Vulkan lets transient usage be combined with attachment usages but not with transfer ones,
    // so the manager must not add its transfer bits to such an image.
    EXPECT_EQ(image->GetUsage() & (VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT), 0u);
    ReleaseWhenUnused(image);
}

TEST_F(ImagesOnLavapipe, TransitionsAndRefusedTransfersRecordWhatTheySay)
{
    s_RealBarrier = vkCmdPipelineBarrier;
    s_RealBlit = vkCmdBlitImage;
    s_RealCopy = vkCmdCopyImage;
    ScopedVulkanFunction<PFN_vkCmdPipelineBarrier> barrier(vkCmdPipelineBarrier, &RecordingBarrier);
    ScopedVulkanFunction<PFN_vkCmdBlitImage> blit(vkCmdBlitImage, &RecordingBlit);
    ScopedVulkanFunction<PFN_vkCmdCopyImage> copy(vkCmdCopyImage, &RecordingCopy);

    VKImage* colour = m_Images->CreateImageWithVkFormat(VK_FORMAT_R8G8B8A8_UNORM, kVKDimension2D, 1, Extent3D{4, 4, 1},
        VK_IMAGE_TILING_OPTIMAL, VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, VK_SAMPLE_COUNT_1_BIT);
    ASSERT_NE(colour, nullptr);
    m_Cmd->TransitionImage(*colour, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
    // The same layout is asked for twice on purpose. The second call must still record a barrier,
    // and its source access must be the first one's destination access, which shows that the image
    // remembers its last access and not just its layout.
    m_Cmd->TransitionImage(*colour, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
    ASSERT_EQ(s_Recorded.barriers.size(), 2u);
    EXPECT_EQ(s_Recorded.barriers[1].srcAccessMask, s_Recorded.barriers[0].dstAccessMask);
    EXPECT_EQ(s_Recorded.barriers[1].dstAccessMask, VkAccessFlags(VK_ACCESS_SHADER_READ_BIT));
    EXPECT_EQ(s_Recorded.barriers[0].subresourceRange.layerCount, 1u);

    s_Recorded = Recorded();
    // The image has a single mip, so there is nothing to generate, and not even a layout barrier
    // may be recorded.
    m_Cmd->GenerateMipmaps(*colour, -1);
    EXPECT_TRUE(s_Recorded.barriers.empty());
    EXPECT_EQ(s_Recorded.blits, 0u);

    const VkImageUsageFlags depthUsage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    VKImage* d32 = m_Images->CreateImageWithVkFormat(VK_FORMAT_D32_SFLOAT, kVKDimension2D, 1, Extent3D{4, 4, 1}, VK_IMAGE_TILING_OPTIMAL, depthUsage, VK_SAMPLE_COUNT_1_BIT);
    VKImage* d16 = m_Images->CreateImageWithVkFormat(VK_FORMAT_D16_UNORM, kVKDimension2D, 1, Extent3D{4, 4, 1}, VK_IMAGE_TILING_OPTIMAL, depthUsage, VK_SAMPLE_COUNT_1_BIT);
    ASSERT_NE(d32, nullptr);
    ASSERT_NE(d16, nullptr);
    // Vulkan can neither copy nor blit between different depth formats, nor between colour and
    // depth. Both calls must answer 0 before recording a barrier, so that a refusal leaves the
    // command buffer as it was.
    EXPECT_EQ(m_Cmd->CopyOrBlitImageRegion(*d32, 0, 0, VkOffset3D{0, 0, 0}, Extent3D{4, 4, 1}, *d16, 0, 0, VkOffset3D{0, 0, 0}), 0);
    EXPECT_EQ(m_Cmd->CopyOrBlitImageRegion(*colour, 0, 0, VkOffset3D{0, 0, 0}, Extent3D{4, 4, 1}, *d16, 0, 0, VkOffset3D{0, 0, 0}), 0);
    EXPECT_TRUE(s_Recorded.barriers.empty());
    EXPECT_EQ(s_Recorded.blits + s_Recorded.copies, 0u);
    // A copy moves both images there and back: four barriers, tracked layouts unchanged.
    VKImage* other = m_Images->CreateImageWithVkFormat(VK_FORMAT_R8G8B8A8_UNORM, kVKDimension2D, 1, Extent3D{4, 4, 1},
        VK_IMAGE_TILING_OPTIMAL, VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT, VK_SAMPLE_COUNT_1_BIT);
    ASSERT_NE(other, nullptr);
    m_Cmd->TransitionImage(*other, VK_IMAGE_LAYOUT_GENERAL, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
    // Drops the barrier from the transition just above, so the count of four belongs to the copy
    // alone.
    s_Recorded = Recorded();
    EXPECT_EQ(m_Cmd->CopyOrBlitImageRegion(*colour, 0, 0, VkOffset3D{0, 0, 0}, Extent3D{4, 4, 1}, *other, 0, 0, VkOffset3D{0, 0, 0}), 1);
    EXPECT_EQ(s_Recorded.barriers.size(), 4u);
    // Both images have the same format and the region keeps its size, so a plain copy is chosen
    // over a blit.
    EXPECT_EQ(s_Recorded.copies, 1u);
    EXPECT_EQ(colour->GetLayout(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_EQ(other->GetLayout(), VK_IMAGE_LAYOUT_GENERAL);
    ReleaseWhenUnused(other);
    ReleaseWhenUnused(colour);
    ReleaseWhenUnused(d32);
    ReleaseWhenUnused(d16);
}

TEST_F(ImagesOnLavapipe, ClearedImageReadsBackItsColour)
{
    VKImage* image = m_Images->CreateImageWithVkFormat(VK_FORMAT_R8G8B8A8_UNORM, kVKDimension2D, 1, Extent3D{4, 4, 1},
        VK_IMAGE_TILING_OPTIMAL, VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT, VK_SAMPLE_COUNT_1_BIT);
    ASSERT_NE(image, nullptr);
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    uint32_t bits[4];
    // ClearColor takes raw 32-bit words, so the floats are passed by bit pattern. Converting them
    // by value would turn 0.25 into 0.
    std::memcpy(bits, colour, sizeof(bits));
    image->ClearColor(*m_Cmd, bits);
    const std::vector<uint8_t> pixels = ReadBack(*image, 4, 4);
    ASSERT_EQ(pixels.size(), 64u);
    // A UNORM byte is the value times 255: 0.25 gives 63.75, so 64, and 0.75 gives 191.25, so 191.
    // 0.5 falls on 127.5 and may round either way, hence the tolerance of 1.
    const int expected[4] = {64, 128, 191, 255};
    for (size_t i = 0; i < pixels.size(); ++i)
        EXPECT_NEAR(pixels[i], expected[i % 4], 1) << "byte " << i;
    ReleaseWhenUnused(image);
}

TEST_F(ImagesOnLavapipe, UploadedMipChainReadsBackItsSourceBytes)
{
    // 64 x 64 with 7 mips, tightly packed mip after mip.
    size_t total = 0;
    // The sum is (4096 + 1024 + 256 + 64 + 16 + 4 + 1) * 4 = 21844 bytes.
    for (uint32_t mip = 0; mip < 7; ++mip)
        total += size_t(64 >> mip) * size_t(64 >> mip) * 4;
    const std::vector<uint8_t> source = Pattern(total);
    VKTextureData data;
    data.bytes = source.data();
    data.size = source.size();
    VKImage* image = m_Images->CreateTextureImage(*m_Cmd, kVKDimension2D, data, Extent3D{64, 64, 1}, kTexFormatRGBA32, 0, 7, 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetLayout(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    const std::vector<uint8_t> pixels = ReadBack(*image, 64, 64);
    ASSERT_EQ(pixels.size(), 64u * 64u * 4u);
    // Only mip 0 is read back, so this compares the first 16384 bytes of the source. The smaller
    // mips are uploaded but their contents are not checked.
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), source.begin()));
    ReleaseWhenUnused(image);
}

TEST_F(ImagesOnLavapipe, CompressedTextureTheAdapterCannotSampleIsDecodedOnTheCpu)
{
    // 8 x 8 with 4 mips: 4, 1, 1 and 1 blocks of 16 bytes; the last two mips are smaller than a block.
    const std::vector<uint8_t> source = Pattern(16 * (4 + 1 + 1 + 1));
    VKTextureData data;
    data.bytes = source.data();
    data.size = source.size();
    VKImage* image = nullptr;
    {
        // Hides BC3 support just while the texture is created, because that is when the format to
        // upload is chosen. The read-back afterwards runs with the real format properties.
        ScopedFormatsWithoutBC3 withoutBC3(m_Context->physicalDevice);
        image = m_Images->CreateTextureImage(*m_Cmd, kVKDimension2D, data, Extent3D{8, 8, 1}, kTexFormatDXT5, 0, 4, 0);
    }
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetViewFormat(), VK_FORMAT_R8G8B8A8_UNORM);
    std::vector<uint8_t> expected(8 * 8 * 4);
    // The expected pixels come from calling the engine's decoder directly on the first 4 blocks,
    // which are mip 0. The test therefore checks that the upload path decodes and places the data,
    // not that the decoder itself is right.
    ASSERT_TRUE(DecompressTextureBlocks(TextureFormat(kTexFormatDXT5), TextureFormat(kTexFormatRGBA32), 8, 8, source.data(), 8, 8, expected.data()));
    EXPECT_EQ(ReadBack(*image, 8, 8), expected);
    ReleaseWhenUnused(image);
}

TEST_F(ImagesOnLavapipe, UploadFormatsRegionsAndRefusals)
{
    // "Alpha 8" asked in sRGB is linear, read through the alpha swizzle.
    VKTextureData none;
    VKImage* alpha = m_Images->CreateTextureImage(*m_Cmd, kVKDimension2D, none, Extent3D{4, 4, 1}, kTexFormatAlpha8, 1, 1, 0);
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->GetViewFormat(), VK_FORMAT_R8_UNORM);
    // No bytes were supplied, so nothing is uploaded and the image stays in the layout it was
    // created in.
    EXPECT_EQ(alpha->GetLayout(), VK_IMAGE_LAYOUT_UNDEFINED);
    ReleaseWhenUnused(alpha);

    // A cube of 3 mips: 18 regions, face-major, each offset a multiple of 4.
    s_RealUpload = vkCmdCopyBufferToImage;
    {
        ScopedVulkanFunction<PFN_vkCmdCopyBufferToImage> upload(vkCmdCopyBufferToImage, &RecordingUpload);
        // Each face takes (16 + 4 + 1) * 4 = 84 bytes, so the six faces take 504.
        const std::vector<uint8_t> faces = Pattern(6 * (16 + 4 + 1) * 4);
        VKTextureData data;
        data.bytes = faces.data();
        data.size = faces.size();
        data.count = 6;
        VKImage* cube = m_Images->CreateTextureImage(*m_Cmd, kVKDimensionCube, data, Extent3D{4, 4, 1}, kTexFormatRGBA32, 0, 3, 0);
        ASSERT_NE(cube, nullptr);
        ReleaseWhenUnused(cube);
    }
    // An assertion that stops the test, because the loop below indexes 18 entries. Region 7, for
    // example, has to be face 7 / 3 = 2 and mip 7 % 3 = 1.
    ASSERT_EQ(s_Recorded.uploadRegions.size(), 18u);
    for (size_t i = 0; i < 18; ++i)
    {
        EXPECT_EQ(s_Recorded.uploadRegions[i].bufferOffset % 4, 0u);
        EXPECT_EQ(s_Recorded.uploadRegions[i].imageSubresource.baseArrayLayer, i / 3);
        EXPECT_EQ(s_Recorded.uploadRegions[i].imageSubresource.mipLevel, i % 3);
    }

    ConsoleCapture console;
    EXPECT_EQ(m_Images->CreateTextureImage(*m_Cmd, kVKDimension2D, none, Extent3D{4, 4, 1}, 0, 0, 1, 0), nullptr);
    EXPECT_TRUE(console.Contains("Warning: Unsupported format 0 0")) << console.All();

    // Started after the unsupported-format case, so the single error counted below comes from the
    // short source.
    LogCapture log;
    // Holds mip 0 only, 1024 bytes, while five mips of 16 x 16 need (256 + 64 + 16 + 4 + 1) * 4 =
    // 1364. The call must refuse the data instead of reading past its end.
    const std::vector<uint8_t> shortSource = Pattern(16 * 16 * 4);
    VKTextureData truncated;
    truncated.bytes = shortSource.data();
    truncated.size = shortSource.size();
    EXPECT_EQ(m_Images->CreateTextureImage(*m_Cmd, kVKDimension2D, truncated, Extent3D{16, 16, 1}, kTexFormatRGBA32, 0, 5, 0), nullptr);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
    EXPECT_TRUE(log.Contains("is shorter than")) << log.All();
}
