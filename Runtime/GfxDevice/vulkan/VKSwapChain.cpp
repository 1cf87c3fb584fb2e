/*
 * Turns a window description into an X11 surface and a Vulkan swap chain, wraps the chain's
 * images, and carries a frame through acquire, scaling and present. Create queries the surface,
 * settles the render extent, makes the swap chain and then wraps its images; Destroy takes these
 * apart in reverse order and leaves the object ready for another Create. One image index ties a
 * frame together, from AcquireNextImage through GetRenderImage and PrepareImageForPresent to
 * Present. An acquire may rebuild the swap chain, so image pointers taken before it may be stale
 * afterwards. Acquire and present hold m_Mutex; Create and Destroy take no lock themselves.
 */
#include "Runtime/GfxDevice/vulkan/VKSwapChain.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKErrors.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKImageManager.h"
#include "Runtime/Shaders/GraphicsHooks.h"

namespace
{
// Formats outside this list, such as 10-bit and float ones, count as not sRGB, so they can be
// picked for a project that is not in linear colour space.
bool IsSRGBSurfaceFormat(VkFormat format)
{
    switch (format)
    {
        case VK_FORMAT_R8_SRGB:
        case VK_FORMAT_R8G8_SRGB:
        case VK_FORMAT_R8G8B8_SRGB:
        case VK_FORMAT_B8G8R8_SRGB:
        case VK_FORMAT_R8G8B8A8_SRGB:
        case VK_FORMAT_B8G8R8A8_SRGB:
        case VK_FORMAT_A8B8G8R8_SRGB_PACK32: return true;
        default: return false;
    }
}

bool OffersPresentMode(const VkPresentModeKHR* modes, uint32_t count, VkPresentModeKHR mode)
{
    for (uint32_t i = 0; i < count; ++i)
        if (modes[i] == mode)
            return true;
    return false;
}

const VkImageUsageFlags kSwapChainImageUsage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
    VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_INPUT_ATTACHMENT_BIT;
// One second. AcquireWithoutTimeLimit checks the device after a wait of this length.
const uint64_t kAcquireStepNanoseconds = 1000000000ull;
}

// Linear colour space wants an sRGB format, gamma wants any other, and the first match in the
// surface's own order wins. With UNORM, SRGB offered, linear takes the second and gamma the first.
// Format and colour space are returned as the pair the surface listed, because Vulkan accepts them
// only in combination.
VkSurfaceFormatKHR ChooseSwapChainSurfaceFormat(const VkSurfaceFormatKHR* formats, uint32_t count, bool linearColorSpace)
{
    for (uint32_t i = 0; i < count; ++i)
        if (IsSRGBSurfaceFormat(formats[i].format) == linearColorSpace)
            return formats[i];
    // No format fits the colour space: the first one offered still presents.
    return count > 0 ? formats[0] : VkSurfaceFormatKHR{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
}

// Walks a preference list and takes the first mode the surface offers. With FIFO and MAILBOX
// offered, both settings end at MAILBOX: vsync tries it first, and without vsync IMMEDIATE and
// FIFO_RELAXED are missed before it.
VkPresentModeKHR ChooseSwapChainPresentMode(const VkPresentModeKHR* modes, uint32_t count, bool vSync)
{
    static const VkPresentModeKHR kWithVSync[] = {VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_FIFO_KHR};
    static const VkPresentModeKHR kWithoutVSync[] = {VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_FIFO_RELAXED_KHR,
        VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_FIFO_KHR};
    const VkPresentModeKHR* tried = vSync ? kWithVSync : kWithoutVSync;
    // These must match the lengths of the two lists above.
    const uint32_t triedCount = vSync ? 2 : 4;
    for (uint32_t i = 0; i < triedCount; ++i)
        if (OffersPresentMode(modes, count, tried[i]))
            return tried[i];
    // Vulkan requires FIFO of every surface, so it is valid even when the query returned no modes.
    return VK_PRESENT_MODE_FIFO_KHR;
}

// Minimum 2 and maximum 8 give 3, minimum 4 and maximum 8 give 4, and minimum 2 with a maximum of
// 0 gives 2.
uint32_t ChooseSwapChainImageCount(const VkSurfaceCapabilitiesKHR& capabilities)
{
    uint32_t count = capabilities.maxImageCount < 3 ? capabilities.maxImageCount : 3;
    return count < capabilities.minImageCount ? capabilities.minImageCount : count;
}

// Both arguments are kept as references. The context must outlive this object, since the
// destructor destroys handles with its device and instance.
VKSwapChain::VKSwapChain(const VKContext& context, VKImageManager& images) : m_Context(context), m_ImageFactory(images) {}

VKSwapChain::~VKSwapChain()
{
    Destroy();
}

// Expects an object that holds nothing, since it overwrites m_Surface and appends to the image
// arrays; Recreate and AcquireNextImage call Destroy first.
bool VKSwapChain::Create(VKCommandBuffer* cmd)
{
    if (m_Description.windowWidth <= 0 || m_Description.windowHeight <= 0)
        return false;
    VkXlibSurfaceCreateInfoKHR surfaceInfo = {};
    surfaceInfo.sType = VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR;
    surfaceInfo.dpy = m_Description.display;
    surfaceInfo.window = m_Description.window;
    // The entry point is a loaded function pointer and is tested before the call, so a missing
    // extension ends in the same error path as a failed creation.
    if (vkCreateXlibSurfaceKHR == nullptr || m_Description.display == nullptr ||
        VK_REPORT_FAILURE(vkCreateXlibSurfaceKHR(m_Context.instance, &surfaceInfo, nullptr, &m_Surface)) != VK_SUCCESS)
    {
        // Without a surface there is nothing to present on: the caller gives the renderer up.
        ErrorString("Vulkan: could not create a presentation surface for the window");
        // A failed call leaves the handle undefined; null keeps Destroy from passing it to Vulkan.
        m_Surface = VK_NULL_HANDLE;
        return false;
    }
    VkSurfaceCapabilitiesKHR capabilities = {};
    VK_REPORT_FAILURE(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(m_Context.physicalDevice, m_Surface, &capabilities));
    VkBool32 supported = VK_FALSE;
    vkGetPhysicalDeviceSurfaceSupportKHR(m_Context.physicalDevice, uint32_t(m_Context.queueFamilyIndex), m_Surface, &supported);

    const VkExtent2D current = capabilities.currentExtent;
    // Has to come before WrapImages, which reads the intermediate flag and the render extent.
    ChooseRenderExtent(current);

    // The first call answers the count, the second fills the array sized from it.
    uint32_t formatCount = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(m_Context.physicalDevice, m_Surface, &formatCount, nullptr);
    dynamic_array<VkSurfaceFormatKHR> formats(formatCount, kMemTempAlloc);
    vkGetPhysicalDeviceSurfaceFormatsKHR(m_Context.physicalDevice, m_Surface, &formatCount, formats.data());
    const VkSurfaceFormatKHR format = ChooseSwapChainSurfaceFormat(formats.data(), formatCount, GetActiveColorSpace() == 1);

    if (!CreateSwapChain(capabilities, format))
    {
        // The surface exists by now and must go too, or the next Create would overwrite its
        // handle.
        Destroy();
        return false;
    }

    WrapImages(current);
    // Without a command buffer no clear or layout change is recorded, and the new images keep
    // their initial layout.
    if (cmd != nullptr)
    {
        const uint32_t black[4] = {0, 0, 0, 0};
        for (VKImage* image : m_Images)
        {
            // The clear needs a layout that permits transfers. A new image has no earlier work to
            // wait for, hence the top-of-pipe source stage.
            cmd->TransitionImage(*image, VK_IMAGE_LAYOUT_GENERAL, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
            image->ClearColor(*cmd, black);
            cmd->TransitionImage(*image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT,
                VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
        }
    }
    return true;
}

// A described size of 1280 x 720 on a 1920 x 1080 surface gives intermediate images and a 1280 x
// 720 render extent. An equal size, or one with a zero or negative side, renders straight at 1920
// x 1080.
void VKSwapChain::ChooseRenderExtent(const VkExtent2D& current)
{
    const bool described = m_Description.width > 0 && m_Description.height > 0;
    m_Intermediate = described && (uint32_t(m_Description.width) != current.width || uint32_t(m_Description.height) != current.height);
    m_RenderWidth = m_Intermediate ? uint32_t(m_Description.width) : current.width;
    m_RenderHeight = m_Intermediate ? uint32_t(m_Description.height) : current.height;
}

// Needs m_SwapChain, m_Format and the render extent set. The count is asked of Vulkan because a
// swap chain may hold more images than were requested.
void VKSwapChain::WrapImages(const VkExtent2D& current)
{
    uint32_t imageCount = 0;
    vkGetSwapchainImagesKHR(m_Context.device, m_SwapChain, &imageCount, nullptr);
    dynamic_array<VkImage> handles(imageCount, kMemTempAlloc);
    vkGetSwapchainImagesKHR(m_Context.device, m_SwapChain, &imageCount, handles.data());
    const Extent3D extent = {current.width, current.height, 1};
    const Extent3D renderExtent = {m_RenderWidth, m_RenderHeight, 1};
    for (uint32_t i = 0; i < imageCount; ++i)
    {
        m_Images.push_back(m_ImageFactory.WrapExternalImage(handles[i], m_Format, extent, kSwapChainImageUsage));
        // A null result is stored as well, so that both arrays stay parallel and one index names
        // the same frame in each.
        if (m_Intermediate)
            m_IntermediateImages.push_back(m_ImageFactory.CreateImage(kVKDimension2D, 1, renderExtent, m_Format, 1,
                VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
                VK_SAMPLE_COUNT_1_BIT, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_UNDEFINED));
        if (m_Intermediate && m_IntermediateImages.back() != nullptr)
            m_IntermediateImages.back()->CreateViews(VkComponentMapping{}, VK_FORMAT_UNDEFINED);
    }
}

// The arguments are checked before Destroy, so a refused call leaves what the object already held.
// No surface is set here, so a later Destroy has just the swap chain to destroy.
bool VKSwapChain::WrapExistingImages(VkSwapchainKHR swapChain, VkFormat format, const VkExtent2D& extent)
{
    if (swapChain == VK_NULL_HANDLE || format == VK_FORMAT_UNDEFINED || extent.width == 0 || extent.height == 0)
    {
        ErrorString("Vulkan: a swap chain to wrap needs a handle, a format and an extent");
        return false;
    }
    Destroy();
    m_SwapChain = swapChain;
    m_Format = format;
    ChooseRenderExtent(extent);
    WrapImages(extent);
    return true;
}

// Also sets m_Format, which WrapImages needs, and records the chosen present mode and image count.
bool VKSwapChain::CreateSwapChain(const VkSurfaceCapabilitiesKHR& capabilities, VkSurfaceFormatKHR format)
{
    uint32_t modeCount = 0;
    vkGetPhysicalDeviceSurfacePresentModesKHR(m_Context.physicalDevice, m_Surface, &modeCount, nullptr);
    dynamic_array<VkPresentModeKHR> modes(modeCount, kMemTempAlloc);
    vkGetPhysicalDeviceSurfacePresentModesKHR(m_Context.physicalDevice, m_Surface, &modeCount, modes.data());
    m_PresentMode = ChooseSwapChainPresentMode(modes.data(), modeCount, m_Description.vSyncCount > 0);
    m_RequestedImageCount = ChooseSwapChainImageCount(capabilities);
    m_Format = format.format;

    VkSwapchainCreateInfoKHR info = {};
    info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    info.surface = m_Surface;
    info.minImageCount = m_RequestedImageCount;
    info.imageFormat = format.format;
    info.imageColorSpace = format.colorSpace;
    info.imageExtent = capabilities.currentExtent;
    info.imageArrayLayers = 1;
    info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_INPUT_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    // Reading back from the images is optional for a surface, and asking for unsupported usage
    // would make the creation invalid.
    if ((capabilities.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) != 0)
        info.imageUsage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    // Identity leaves any rotation to the presentation engine; when it is not offered, the
    // surface's current transform is one Vulkan accepts.
    info.preTransform = (capabilities.supportedTransforms & VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR) != 0
        ? VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR : capabilities.currentTransform;
    info.compositeAlpha = (capabilities.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR) != 0
        ? VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR : VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR;
    info.presentMode = m_PresentMode;
    // Pixels hidden behind other windows need not be rendered, so their contents cannot be relied
    // on.
    info.clipped = VK_TRUE;
    if (VK_REPORT_FAILURE(vkCreateSwapchainKHR(m_Context.device, &info, nullptr, &m_SwapChain)) != VK_SUCCESS)
    {
        m_SwapChain = VK_NULL_HANDLE;
        return false;
    }
    return true;
}

// When Create fails the object is empty but keeps the new description, which a later Create uses.
bool VKSwapChain::Recreate(const VKSwapChainDescription& description, VKCommandBuffer* cmd)
{
    Destroy();
    m_Description = description;
    return Create(cmd);
}

// Can be called repeatedly, since handles are nulled and arrays emptied. The GPU must be done with
// the swap chain; AcquireNextImage waits for the device to go idle first.
void VKSwapChain::Destroy()
{
    for (VKImage* image : m_Images)
    {
        // The VkImage belongs to the swap chain and dies with it, so the wrapper lets go of the
        // handle before it is destroyed.
        image->DetachHandle();
        DestroyDeferredReleaseNow(image);
    }
    // These images are the renderer's own and may still be in use by submitted work, so their
    // release is deferred.
    for (VKImage* image : m_IntermediateImages)
        if (image != nullptr)
            ReleaseWhenUnused(image);
    m_Images.clear_dealloc();
    m_IntermediateImages.clear_dealloc();
    // Vulkan requires a surface to outlive the swap chains made on it.
    if (m_SwapChain != VK_NULL_HANDLE)
        vkDestroySwapchainKHR(m_Context.device, m_SwapChain, nullptr);
    if (m_Surface != VK_NULL_HANDLE)
        vkDestroySurfaceKHR(m_Context.instance, m_Surface, nullptr);
    m_SwapChain = VK_NULL_HANDLE;
    m_Surface = VK_NULL_HANDLE;
}

VkResult VKSwapChain::AcquireWithoutTimeLimit(VkSemaphore semaphore, uint32_t* index)
{
    // A wait without limit would never notice a lost device: wait a second at a time instead.
    for (;;)
    {
        const VkResult result = vkAcquireNextImageKHR(m_Context.device, m_SwapChain, kAcquireStepNanoseconds, semaphore, VK_NULL_HANDLE, index);
        if (result != VK_TIMEOUT && result != VK_NOT_READY)
            return result;
        // Serves as the probe for a lost device; with any other result the acquire is tried again.
        if (vkDeviceWaitIdle(m_Context.device) == VK_ERROR_DEVICE_LOST)
            return VK_ERROR_DEVICE_LOST;
    }
}

// On false, imageIndex is not written. A rebuild records its clears into cmd when one is given.
bool VKSwapChain::AcquireNextImage(VkSemaphore semaphore, int32_t* imageIndex, VKCommandBuffer* cmd)
{
    m_Mutex.Lock();
    bool acquired = false;
    if (m_SwapChain != VK_NULL_HANDLE)
    {
        uint32_t index = 0;
        VkResult result = AcquireWithoutTimeLimit(semaphore, &index);
        if (result == VK_ERROR_OUT_OF_DATE_KHR)
        {
            // Submitted frames may still use the old images, which Destroy is about to free.
            vkDeviceWaitIdle(m_Context.device);
            Destroy();
            // If Create fails, result stays out of date and the acquire fails below.
            if (Create(cmd))
                result = VK_REPORT_FAILURE(AcquireWithoutTimeLimit(semaphore, &index));
        }
        else if (result < 0)
            ReportVulkanError(result, __FILE__, __LINE__);
        // A suboptimal swap chain reports a positive code and counts as acquired.
        acquired = m_SwapChain != VK_NULL_HANDLE && result >= 0;
        if (acquired)
            *imageIndex = int32_t(index);
    }
    m_Mutex.Unlock();
    return acquired;
}

void VKSwapChain::Present(VkSemaphore wait, uint32_t imageIndex)
{
    VkPresentInfoKHR info = {};
    info.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    info.waitSemaphoreCount = wait != VK_NULL_HANDLE ? 1 : 0;
    info.pWaitSemaphores = &wait;
    info.swapchainCount = 1;
    // The handle is read through this pointer at the present call, under the lock, so a swap chain
    // replaced meanwhile is picked up.
    info.pSwapchains = &m_SwapChain;
    info.pImageIndices = &imageIndex;
    m_Mutex.Lock();
    // An out-of-date swap chain is recreated by the next acquire.
    if (m_SwapChain != VK_NULL_HANDLE)
    {
        const VkResult result = vkQueuePresentKHR(m_Context.presentQueue, &info);
        if (result != VK_SUCCESS && result != VK_SUBOPTIMAL_KHR && result != VK_ERROR_OUT_OF_DATE_KHR)
            ReportVulkanError(result, __FILE__, __LINE__);
    }
    m_Mutex.Unlock();
}

VKImage* VKSwapChain::GetImage(int32_t index) const
{
    return index >= 0 && uint32_t(index) < m_Images.size() ? m_Images[index] : nullptr;
}

// May also be null for a valid index when the intermediate image could not be created.
VKImage* VKSwapChain::GetRenderImage(int32_t index) const
{
    if (m_Intermediate)
        return index >= 0 && uint32_t(index) < m_IntermediateImages.size() ? m_IntermediateImages[index] : nullptr;
    return GetImage(index);
}

// With no intermediate image the swap-chain image is returned untouched. No transition to the
// present layout is recorded here.
VKImage* VKSwapChain::PrepareImageForPresent(VKCommandBuffer& cmd, int32_t imageIndex)
{
    VKImage* image = GetImage(imageIndex);
    VKImage* intermediate = m_Intermediate ? GetRenderImage(imageIndex) : nullptr;
    if (image == nullptr || intermediate == nullptr)
        return image;
    const Extent3D& from = intermediate->GetExtent();
    const Extent3D& to = image->GetExtent();
    // A blit region is given by two opposite corners, the second exclusive, so differing extents
    // scale: 1280 x 720 fills 1920 x 1080.
    const VkOffset3D source[2] = {{0, 0, 0}, {int32_t(from.width), int32_t(from.height), 1}};
    const VkOffset3D destination[2] = {{0, 0, 0}, {int32_t(to.width), int32_t(to.height), 1}};
    // The colour-output stage is the one the acquire semaphore holds back: the blit waits for it.
    cmd.TransitionImage(*image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
    cmd.BlitImageRegion(*intermediate, 0, 0, source, *image, 0, 0, destination);
    return image;
}
