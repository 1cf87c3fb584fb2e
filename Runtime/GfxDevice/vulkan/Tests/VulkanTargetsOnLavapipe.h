#pragma once
// The frames fixture with what render targets need: the capabilities, a release queue, buffers,
// the image manager, and small colour targets with a pass and a framebuffer made by hand (so that
// the code under test is checked against Vulkan itself, not against itself).
#include <cstdint>
#include <vector>
#include "Runtime/GfxDevice/vulkan/Tests/VulkanTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKHeaders.h"

class VKBufferAllocator;
class VKCommandBuffer;
class VKImage;
class VKImageManager;
class VKReleaseQueue;

struct VKContext;

// The capabilities filled from a lavapipe context, a release queue, a buffer allocator and the
// image manager, made and destroyed together.
class ImageManagerParts
{
protected:
    void CreateImageManager(VKContext& context, VkDevice device);
    // Images before the manager whose allocator holds their memory; then its samplers.
    void DestroyImageManager();

    bool m_CapsExisted = true;
    VKReleaseQueue* m_Queue = nullptr;
    VKBufferAllocator* m_Buffers = nullptr;
    VKImageManager* m_Images = nullptr;
};

class VulkanTargetsOnLavapipe : public VulkanFramesOnLavapipe, protected ImageManagerParts
{
protected:
    struct Target
    {
        VKImage* image = nullptr;
        VkRenderPass pass = VK_NULL_HANDLE;        // CLEAR, STORE
        VkFramebuffer framebuffer = VK_NULL_HANDLE;
    };

    void SetUp() override;
    void TearDown() override;
    // An R8G8B8A8_UNORM target in COLOR_ATTACHMENT_OPTIMAL; released at tear-down.
    Target MakeColorTarget(uint32_t width, uint32_t height, uint32_t samples);
    // The same pass with LOAD; the caller destroys it.
    VkRenderPass MakeLoadingPass(const Target& target);
    // Copies mip 0 of the target's image to the host (the image must be in COLOR_ATTACHMENT_OPTIMAL).
    std::vector<uint8_t> ReadBackColor(const Target& target, uint32_t width, uint32_t height);

    std::vector<Target> m_Targets;
};
