/*
 * Replaces the window-system entry points of Vulkan with functions that answer from the one live
 * FakeSurface, reached through a static pointer because the entry points carry no user data. The
 * constructor swaps the functions in and fills default answers. Creating a swap chain then records
 * the request and makes real images, and acquire and present walk through those images while
 * submitting real semaphore work to the queue. One set of images is tracked at a time, whatever
 * handle is passed, so a swap chain must be destroyed before its successor is created.
 */
#include "Runtime/GfxDevice/vulkan/Tests/VulkanFakeSurface.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"

namespace
{
// Set by the constructor and cleared by the destructor. The fakes dereference it without a check,
// so a FakeSurface must be alive whenever they are called.
FakeSurface* s_Current = nullptr;
// Not null, so callers see a created surface; the fakes never look at the handle they are given.
const uintptr_t kSurfaceHandle = 0x5000;

VKAPI_ATTR VkResult VKAPI_CALL FakeCreateSurface(VkInstance, const VkXlibSurfaceCreateInfoKHR*, const VkAllocationCallbacks*, VkSurfaceKHR* surface)
{
    *surface = reinterpret_cast<VkSurfaceKHR>(kSurfaceHandle);
    return VK_SUCCESS;
}
void VKAPI_CALL FakeDestroySurface(VkInstance, VkSurfaceKHR, const VkAllocationCallbacks*) {}
// Copied at each query, so a change the test makes to the capabilities shows up in the next
// answer.
VKAPI_ATTR VkResult VKAPI_CALL FakeCapabilities(VkPhysicalDevice, VkSurfaceKHR, VkSurfaceCapabilitiesKHR* capabilities)
{
    *capabilities = s_Current->capabilities;
    return VK_SUCCESS;
}
VKAPI_ATTR VkResult VKAPI_CALL FakeSupport(VkPhysicalDevice, uint32_t, VkSurfaceKHR, VkBool32* supported)
{
    *supported = VK_TRUE;
    return VK_SUCCESS;
}
// Vulkan's two-call pattern: a null output asks for the count, a second call fetches the entries.
template <class T>
VkResult AnswerList(const std::vector<T>& list, uint32_t* count, T* out)
{
    if (out == nullptr)
    {
        *count = uint32_t(list.size());
        return VK_SUCCESS;
    }
    // Bounded by both the caller's room and the list: two formats with a count of 1 write one
    // entry, with a count of 5 write two.
    for (uint32_t i = 0; i < *count && i < list.size(); ++i)
        out[i] = list[i];
    return VK_SUCCESS;
}
VKAPI_ATTR VkResult VKAPI_CALL FakeFormats(VkPhysicalDevice, VkSurfaceKHR, uint32_t* count, VkSurfaceFormatKHR* formats)
{
    return AnswerList(s_Current->formats, count, formats);
}
VKAPI_ATTR VkResult VKAPI_CALL FakeModes(VkPhysicalDevice, VkSurfaceKHR, uint32_t* count, VkPresentModeKHR* modes)
{
    return AnswerList(s_Current->presentModes, count, modes);
}

// Picks the lowest type the mask allows without looking at its properties: bits 0b0110 give type
// 1.
uint32_t FindMemoryType(VkPhysicalDevice physicalDevice, uint32_t bits)
{
    VkPhysicalDeviceMemoryProperties properties;
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &properties);
    for (uint32_t i = 0; i < properties.memoryTypeCount; ++i)
        if ((bits & (1u << i)) != 0)
            return i;
    return 0;
}

// The GPU must have finished with the images. Clearing both lists makes a second call do nothing,
// which matters because creation and destruction of a swap chain both come here.
void DestroyImages(FakeSurface& surface)
{
    for (VkImage image : surface.images)
        vkDestroyImage(surface.device, image, nullptr);
    for (VkDeviceMemory memory : surface.memories)
        vkFreeMemory(surface.device, memory, nullptr);
    surface.images.clear();
    surface.memories.clear();
}

// Keeps the request for the test to check, then builds exactly minImageCount images, each with its
// own allocation.
VKAPI_ATTR VkResult VKAPI_CALL FakeCreateSwapChain(VkDevice device, const VkSwapchainCreateInfoKHR* info, const VkAllocationCallbacks*, VkSwapchainKHR* swapChain)
{
    FakeSurface& surface = *s_Current;
    surface.requestedImageCount = info->minImageCount;
    surface.requestedFormat = info->imageFormat;
    surface.requestedPresentMode = info->presentMode;
    surface.requestedExtent = info->imageExtent;
    ++surface.swapChainsCreated;
    // The previous swap chain's images go before the lists are filled again, so images and
    // memories stay matched by index.
    DestroyImages(surface);
    for (uint32_t i = 0; i < info->minImageCount; ++i)
    {
        VkImageCreateInfo image = {};
        image.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
        image.imageType = VK_IMAGE_TYPE_2D;
        image.format = info->imageFormat;
        image.extent = {info->imageExtent.width, info->imageExtent.height, 1};
        image.mipLevels = 1;
        image.arrayLayers = 1;
        image.samples = VK_SAMPLE_COUNT_1_BIT;
        image.tiling = VK_IMAGE_TILING_OPTIMAL;
        // The usage comes from the caller, so the validation layer judges later use of the image
        // by what the swap chain asked for.
        image.usage = info->imageUsage;
        VkImage handle = VK_NULL_HANDLE;
        vkCreateImage(device, &image, nullptr, &handle);
        VkMemoryRequirements requirements;
        vkGetImageMemoryRequirements(device, handle, &requirements);
        VkMemoryAllocateInfo allocate = {};
        allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        allocate.allocationSize = requirements.size;
        allocate.memoryTypeIndex = FindMemoryType(surface.physicalDevice, requirements.memoryTypeBits);
        VkDeviceMemory memory = VK_NULL_HANDLE;
        vkAllocateMemory(device, &allocate, nullptr, &memory);
        // Memory has to be bound before the image is used in a view or a command.
        vkBindImageMemory(device, handle, memory, 0);
        surface.images.push_back(handle);
        surface.memories.push_back(memory);
    }
    // The first acquire after a creation returns image 0. The handle made from the creation count
    // differs each time: 0x6001, then 0x6002.
    surface.nextImage = 0;
    *swapChain = reinterpret_cast<VkSwapchainKHR>(uintptr_t(0x6000 + surface.swapChainsCreated));
    return VK_SUCCESS;
}
// The swap chain's images go with it, as real ones do.
void VKAPI_CALL FakeDestroySwapChain(VkDevice, VkSwapchainKHR, const VkAllocationCallbacks*)
{
    DestroyImages(*s_Current);
}
VKAPI_ATTR VkResult VKAPI_CALL FakeImages(VkDevice, VkSwapchainKHR, uint32_t* count, VkImage* images)
{
    return AnswerList(s_Current->images, count, images);
}

// An empty submission that waits on and signals the semaphores, as the presentation engine would.
void SubmitSemaphores(FakeSurface& surface, uint32_t waitCount, const VkSemaphore* waits, VkSemaphore signal)
{
    // One stage mask is needed per wait semaphore, so waitCount can be at most 4.
    VkPipelineStageFlags stages[4] = {VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT,
        VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT};
    VkSubmitInfo submit = {};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.waitSemaphoreCount = waitCount;
    submit.pWaitSemaphores = waits;
    submit.pWaitDstStageMask = stages;
    // Present passes a null semaphore, which makes the signal count 0 and leaves the pointer below
    // unread.
    submit.signalSemaphoreCount = signal != VK_NULL_HANDLE ? 1 : 0;
    submit.pSignalSemaphores = &signal;
    vkQueueSubmit(surface.queue, 1, &submit, VK_NULL_HANDLE);
}

// Needs a swap chain with at least one image. The timeout and the fence are not used.
VKAPI_ATTR VkResult VKAPI_CALL FakeAcquire(VkDevice, VkSwapchainKHR, uint64_t, VkSemaphore semaphore, VkFence, uint32_t* index)
{
    FakeSurface& surface = *s_Current;
    // Answered before anything else changes: no image is handed out, the count stays, and the
    // semaphore is not signalled, so nothing may wait on it.
    if (surface.outOfDateAcquires > 0)
    {
        --surface.outOfDateAcquires;
        return VK_ERROR_OUT_OF_DATE_KHR;
    }
    ++surface.acquires;
    *index = surface.nextImage;
    // Images come round in order: with three of them the indices run 0, 1, 2, 0.
    surface.nextImage = (surface.nextImage + 1) % uint32_t(surface.images.size());
    SubmitSemaphores(surface, 0, nullptr, semaphore);
    return VK_SUCCESS;
}
// Waiting on the semaphores unsignals them, so they can be signalled again in a later frame.
VKAPI_ATTR VkResult VKAPI_CALL FakePresent(VkQueue, const VkPresentInfoKHR* info)
{
    FakeSurface& surface = *s_Current;
    ++surface.presents;
    SubmitSemaphores(surface, info->waitSemaphoreCount, info->pWaitSemaphores, VK_NULL_HANDLE);
    return VK_SUCCESS;
}
}

FakeSurface::FakeSurface(VkPhysicalDevice physical, VkDevice logical, VkQueue presentQueue)
    : physicalDevice(physical), device(logical), queue(presentQueue),
      m_CreateSurface(vkCreateXlibSurfaceKHR, &FakeCreateSurface), m_DestroySurface(vkDestroySurfaceKHR, &FakeDestroySurface),
      m_Capabilities(vkGetPhysicalDeviceSurfaceCapabilitiesKHR, &FakeCapabilities), m_Support(vkGetPhysicalDeviceSurfaceSupportKHR, &FakeSupport),
      m_Formats(vkGetPhysicalDeviceSurfaceFormatsKHR, &FakeFormats), m_Modes(vkGetPhysicalDeviceSurfacePresentModesKHR, &FakeModes),
      m_CreateSwapChain(vkCreateSwapchainKHR, &FakeCreateSwapChain), m_DestroySwapChain(vkDestroySwapchainKHR, &FakeDestroySwapChain),
      m_Images(vkGetSwapchainImagesKHR, &FakeImages), m_Acquire(vkAcquireNextImageKHR, &FakeAcquire), m_Present(vkQueuePresentKHR, &FakePresent)
{
    // A second FakeSurface would take over the answers, so keep one alive at a time.
    s_Current = this;
    formats = {{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}, {VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}};
    presentModes = {VK_PRESENT_MODE_FIFO_KHR};
    capabilities.minImageCount = 2;
    capabilities.maxImageCount = 8;
    capabilities.supportedTransforms = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
    capabilities.currentTransform = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
    capabilities.supportedCompositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    capabilities.supportedUsageFlags = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    capabilities.maxImageArrayLayers = 1;
    SetExtent(64, 48);
}

// The images are not freed here. The scoped function members are destroyed after this body has
// run.
FakeSurface::~FakeSurface()
{
    s_Current = nullptr;
}

// Existing images keep their size; the new extent reaches them when the swap chain is created
// again.
void FakeSurface::SetExtent(uint32_t width, uint32_t height)
{
    capabilities.currentExtent = {width, height};
    // With minimum and maximum equal to the current extent, the size leaves the caller no choice.
    capabilities.minImageExtent = capabilities.maxImageExtent = capabilities.currentExtent;
}

FakeSurface* FakeSurface::Current() { return s_Current; }
