#pragma once
// The presentation side of the device for the player window: the X11 surface, the Vulkan swap
// chain, one image wrapper per swap-chain image and, when the size the engine renders at differs
// from the window's, one intermediate image per swap-chain image that is rendered into and scaled
// onto the swap-chain image before presenting. It picks the surface format from the project's
// colour space and the present mode from the vsync count, recreates itself when Vulkan reports it
// out of date, and serialises acquire and present with its own mutex.
//
// Threads: acquire and present may come from the recording thread and the submission thread;
// Create, Destroy and Recreate must not overlap with them.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKHeaders.h"
#include "Runtime/Threads/Mutex.h"

class VKCommandBuffer;
class VKImage;
class VKImageManager;
struct VKContext;

// What the window asks of the swap chain. A window of 0 x 0 gets none.
struct VKSwapChainDescription
{
    Display* display = nullptr;
    Window window = 0;
    int32_t width = 0;          // the size rendered at
    int32_t height = 0;
    int32_t windowWidth = 0;
    int32_t windowHeight = 0;
    int32_t refreshRate = 0;
    bool fullScreen = false;
    bool unused = false;
    int32_t vSyncCount = 0;     // 0: vsync off
    int32_t samples = 1;
};

// The choices, from what the surface reports.
VkSurfaceFormatKHR ChooseSwapChainSurfaceFormat(const VkSurfaceFormatKHR* formats, uint32_t count, bool linearColorSpace);
VkPresentModeKHR ChooseSwapChainPresentMode(const VkPresentModeKHR* modes, uint32_t count, bool vSync);
// The smaller of 3 and the maximum (0: no maximum), raised to the minimum.
uint32_t ChooseSwapChainImageCount(const VkSurfaceCapabilitiesKHR& capabilities);

class VKSwapChain
{
public:
    VKSwapChain(const VKContext& context, VKImageManager& images);
    ~VKSwapChain();
    VKSwapChain(const VKSwapChain&) = delete;
    VKSwapChain& operator=(const VKSwapChain&) = delete;

    // Surface, swap chain, wrappers and intermediate images; with a command buffer the swap-chain
    // images are cleared to black. False (reported, nothing kept) when the surface or the swap
    // chain could not be made, or the window is 0 x 0.
    bool Create(VKCommandBuffer* cmd);
    bool Recreate(const VKSwapChainDescription& description, VKCommandBuffer* cmd);
    // Takes a swap chain made elsewhere (its images of the format and extent) and wraps its images
    // as Create does, with intermediate images when the described size differs from the extent
    // (no size described: the extent). The swap chain is then this object's, destroyed with it.
    // False, nothing kept, for a null handle or format or an empty extent.
    bool WrapExistingImages(VkSwapchainKHR swapChain, VkFormat format, const VkExtent2D& extent);
    void Destroy();

    // Waits without a time limit, in steps of one second that notice a lost device. An out-of-date
    // swap chain is recreated once and asked again. False when no image was acquired.
    bool AcquireNextImage(VkSemaphore semaphore, int32_t* imageIndex, VKCommandBuffer* cmd);
    void Present(VkSemaphore wait, uint32_t imageIndex);
    // The swap-chain image to present, after scaling the intermediate image onto it when there is one.
    VKImage* PrepareImageForPresent(VKCommandBuffer& cmd, int32_t imageIndex);

    bool IsCreated() const { return m_SwapChain != VK_NULL_HANDLE; }
    const VKSwapChainDescription& GetDescription() const { return m_Description; }
    VkFormat GetFormat() const { return m_Format; }
    uint32_t GetWidth() const { return m_RenderWidth; }
    uint32_t GetHeight() const { return m_RenderHeight; }
    bool UsesIntermediateImages() const { return m_Intermediate; }
    uint32_t GetImageCount() const { return uint32_t(m_Images.size()); }
    // The swap-chain image, null past the end.
    VKImage* GetImage(int32_t index) const;
    // What rendering targets: the intermediate image when there is one, else the swap-chain image.
    VKImage* GetRenderImage(int32_t index) const;
    VkSwapchainKHR GetHandle() const { return m_SwapChain; }
    uint32_t GetRequestedImageCount() const { return m_RequestedImageCount; }
    VkPresentModeKHR GetPresentMode() const { return m_PresentMode; }
    // Tests present through a made-up handle (the present call is faked too).
    void SetHandleForTests(VkSwapchainKHR handle) { m_SwapChain = handle; }

private:
    bool CreateSwapChain(const VkSurfaceCapabilitiesKHR& capabilities, VkSurfaceFormatKHR format);
    // The render extent and intermediate flag for the surface's extent, from the described size.
    void ChooseRenderExtent(const VkExtent2D& current);
    void WrapImages(const VkExtent2D& current);
    VkResult AcquireWithoutTimeLimit(VkSemaphore semaphore, uint32_t* index);

    uint32_t m_RenderWidth = 0;
    uint32_t m_RenderHeight = 0;
    Mutex m_Mutex;
    VkSwapchainKHR m_SwapChain = VK_NULL_HANDLE;
    VkSurfaceKHR m_Surface = VK_NULL_HANDLE;
    dynamic_array<VKImage*> m_Images{kMemGfxDevice};
    dynamic_array<VKImage*> m_IntermediateImages{kMemGfxDevice};
    VkFormat m_Format = VK_FORMAT_UNDEFINED;
    const VKContext& m_Context;
    VKImageManager& m_ImageFactory;
    VKSwapChainDescription m_Description;
    bool m_Intermediate = false;
    uint32_t m_RequestedImageCount = 0;
    VkPresentModeKHR m_PresentMode = VK_PRESENT_MODE_FIFO_KHR;
};
