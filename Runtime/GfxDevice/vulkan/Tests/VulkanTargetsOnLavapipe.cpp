/*
 * Builds the resource managers that image tests share, and colour targets on top of them. The
 * managers are created once a context exists and taken down in reverse dependency order before the
 * device goes. Each target gets its image from the image manager, but its render pass and
 * framebuffer straight from Vulkan, and is remembered so that tear-down can release it. Drawing
 * and reading back both rely on the image staying in the colour attachment layout between steps.
 */
#include "Runtime/GfxDevice/vulkan/Tests/VulkanTargetsOnLavapipe.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKGraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKImageManager.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// One subpass with one colour attachment; sample count and load operation are the caller's.
VkRenderPass MakeSingleColorPass(VkDevice device, VkFormat format, VkSampleCountFlagBits samples, VkAttachmentLoadOp load)
{
    VkAttachmentDescription attachment = {};
    attachment.format = format;
    attachment.samples = samples;
    attachment.loadOp = load;
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // The same layout on both sides means the pass does no transition, so the image must already
    // be in it when the pass begins.
    attachment.initialLayout = attachment.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    VkAttachmentReference reference = {0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass = {};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &reference;
    VkRenderPassCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount = 1;
    info.pAttachments = &attachment;
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    VkRenderPass pass = VK_NULL_HANDLE;
    vkCreateRenderPass(device, &info, nullptr, &pass);
    return pass;
}
}

void ImageManagerParts::CreateImageManager(VKContext& context, VkDevice device)
{
    // Noted before the instance is created, so that tear-down leaves alone capabilities that
    // someone else had made.
    m_CapsExisted = GetGraphicsCapsPtr() != nullptr;
    CreateGraphicsCapsInstance();
    FillVulkanGraphicsCaps(GetGraphicsCaps(), context);
    // The queue comes first because the allocator and the image manager are both given it, and the
    // manager also needs the allocator.
    m_Queue = new VKReleaseQueue(device);
    m_Buffers = new VKBufferAllocator(context.physicalDevice, device, m_Queue);
    m_Images = new VKImageManager(context.physicalDevice, device, *m_Buffers, m_Queue);
}

// The GPU must be done with everything by now; the fixtures wait for it before calling.
void ImageManagerParts::DestroyImageManager()
{
    // Resources still queued are released while the manager and allocator they came from exist.
    m_Queue->ReleaseAll();
    delete m_Images;
    // Deleting the manager can queue more, which has to go before the allocator and the queue
    // itself.
    m_Queue->ReleaseAll();
    delete m_Buffers;
    delete m_Queue;
    m_Images = nullptr;
    m_Buffers = nullptr;
    m_Queue = nullptr;
    if (!m_CapsExisted)
        DestroyGraphicsCapsInstance();
}

void VulkanTargetsOnLavapipe::SetUp()
{
    VulkanFramesOnLavapipe::SetUp();
    // The context is null when the base skipped or failed, and then there is nothing to build on.
    if (m_Context != nullptr)
        CreateImageManager(*m_Context, m_Device);
}

void VulkanTargetsOnLavapipe::TearDown()
{
    if (m_Context != nullptr)
    {
        // Framebuffers and passes may not be destroyed while submitted work still uses them.
        vkQueueWaitIdle(m_Context->graphicsQueue);
        for (Target& target : m_Targets)
        {
            vkDestroyFramebuffer(m_Device, target.framebuffer, nullptr);
            vkDestroyRenderPass(m_Device, target.pass, nullptr);
            ReleaseWhenUnused(target.image);
        }
        m_Targets.clear();
        // Must come before the base tear-down, which destroys the device these objects belong to.
        DestroyImageManager();
    }
    VulkanFramesOnLavapipe::TearDown();
}

VulkanTargetsOnLavapipe::Target VulkanTargetsOnLavapipe::MakeColorTarget(uint32_t width, uint32_t height, uint32_t samples)
{
    Target target;
    // Vulkan's sample count bits equal the counts, so 4 is VK_SAMPLE_COUNT_4_BIT.
    const VkSampleCountFlagBits sampleBits = VkSampleCountFlagBits(samples);
    target.image = m_Images->CreateImage(2, 1, Extent3D{width, height, 1}, VK_FORMAT_R8G8B8A8_UNORM, 1,
        VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT, sampleBits,
        VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_UNDEFINED);
    // A target without an image is returned but not remembered, so tear-down has no empty entry to
    // handle.
    if (target.image == nullptr)
        return target;
    target.image->CreateViews(VkComponentMapping{}, VK_FORMAT_UNDEFINED);
    // A new image is not yet in the layout the pass expects, so a frame of its own moves it there.
    VKCommandBuffer* cmd = MakeCommandBuffer();
    cmd->TransitionImage(*target.image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
        VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
    SubmitFrame(*cmd);
    delete cmd;
    target.pass = MakeSingleColorPass(m_Device, VK_FORMAT_R8G8B8A8_UNORM, sampleBits, VK_ATTACHMENT_LOAD_OP_CLEAR);
    VkImageView view = target.image->GetMainView();
    VkFramebufferCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    info.renderPass = target.pass;
    info.attachmentCount = 1;
    info.pAttachments = &view;
    info.width = width;
    info.height = height;
    info.layers = 1;
    vkCreateFramebuffer(m_Device, &info, nullptr, &target.framebuffer);
    // The copy shares its handles with the one returned, so the test must not destroy them.
    m_Targets.push_back(target);
    return target;
}

// Load operations do not affect render pass compatibility, so the target's framebuffer also works
// with this pass.
VkRenderPass VulkanTargetsOnLavapipe::MakeLoadingPass(const Target& target)
{
    return MakeSingleColorPass(m_Device, target.image->GetViewFormat(), target.image->GetSampleCount(), VK_ATTACHMENT_LOAD_OP_LOAD);
}

std::vector<uint8_t> VulkanTargetsOnLavapipe::ReadBackColor(const Target& target, uint32_t width, uint32_t height)
{
    VKCommandBuffer* cmd = MakeCommandBuffer();
    VKBufferResource* buffer = cmd->ReadbackImage(*target.image, *m_Buffers, VkOffset3D{0, 0, 0}, Extent3D{width, height, 1});
    // Waits for the GPU, so the copy has finished before the mapped memory is read.
    SubmitFrame(*cmd);
    delete cmd;
    if (buffer == nullptr)
        return {};
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer->GetMemory().mapped);
    // Copied out before the buffer is handed back for release.
    std::vector<uint8_t> pixels(bytes, bytes + buffer->GetSize());
    ReleaseWhenUnused(buffer);
    return pixels;
}
