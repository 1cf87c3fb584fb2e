/*
 * Turns an image into a descriptor for shader use, first bringing it into the layout that use
 * needs. Both entry points check whether the command buffer records inside a render pass before
 * they try a transition, and fill the output only on success. TransitionImage updates the image's
 * tracked layout, so the next use of the same image starts from the result.
 */
#include "Runtime/GfxDevice/vulkan/VKImageUse.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKSampler.h"
#include "Runtime/GfxDevice/vulkan/VKTexture.h"

namespace
{
const VkImageUsageFlags kImageUseAttachmentUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;

bool RecordsInsideRenderPass(const VKCommandBuffer& cmd) { return cmd.GetMode() == kVKModeSecondaryInRenderPass; }
}

bool ImageNeedsSamplingTransition(const VKImage& image)
{
    // An image without attachment usage never counts as needing a transition, whatever its layout;
    // UseImageForSampling then refuses it if the layout is wrong.
    return (image.GetUsage() & kImageUseAttachmentUsage) != 0 && image.GetLayout() != VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
}

bool UseImageForSampling(VkDescriptorImageInfo& out, const VKTexture& texture, VKCommandBuffer& cmd, VkPipelineStageFlags stages, VKSampler& sampler)
{
    VKImage* image = texture.GetImage(cmd);
    if (image == nullptr)
        return false;
    if (ImageNeedsSamplingTransition(*image))
    {
        if (RecordsInsideRenderPass(cmd))
            return false;
        // What rendered into it (any graphics stage) finishes before the stages read it.
        cmd.TransitionImage(*image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
            stages);
    }
    // Reached in another layout by images that are never attachments, such as a storage image left
    // in the general layout.
    if (image->GetLayout() != VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL)
        return false;
    VKResourceUse::SetLastUse(*sampler.GetLastUseFence(), cmd.GetFenceValue());
    // A combined depth and stencil view cannot be sampled, so the depth-only view is taken where
    // one exists.
    const bool depth = (image->GetAspectMask() & VK_IMAGE_ASPECT_DEPTH_BIT) != 0 && image->GetDepthView() != VK_NULL_HANDLE;
    out = VkDescriptorImageInfo{sampler.GetHandle(), depth ? image->GetDepthView() : image->GetMainView(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    return true;
}

bool UseImageForStorage(VkDescriptorImageInfo& out, VKImage& image, VKCommandBuffer& cmd, VkPipelineStageFlags stages)
{
    if (image.GetStorageView() == VK_NULL_HANDLE)
        return false;
    if (RecordsInsideRenderPass(cmd))
    {
        if (image.GetLayout() != VK_IMAGE_LAYOUT_GENERAL)
            return false;
    }
    else
        cmd.TransitionImage(image, VK_IMAGE_LAYOUT_GENERAL, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, stages);
    image.Stamp(cmd.GetFenceValue());
    out = VkDescriptorImageInfo{VK_NULL_HANDLE, image.GetStorageView(), VK_IMAGE_LAYOUT_GENERAL};
    return true;
}
