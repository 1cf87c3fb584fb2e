#pragma once
// A window surface without a window: the surface and swap-chain entry points are replaced while
// alive, answering what the test set (formats, present modes, image counts, extent) and handing
// out real images made on lavapipe as the swap chain's images. Acquire and present really signal
// and wait on their semaphores (through empty submissions), so everything else the device does
// with them stays valid for the validation layer.
#include <cstdint>
#include <vector>
#include "Runtime/GfxDevice/vulkan/Tests/VulkanTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKHeaders.h"

class FakeSurface
{
public:
    // Images of the extent are made on the device, with the first format of the list.
    FakeSurface(VkPhysicalDevice physicalDevice, VkDevice device, VkQueue queue);
    // Destroy the swap chain first (its images go with it).
    ~FakeSurface();
    FakeSurface(const FakeSurface&) = delete;
    FakeSurface& operator=(const FakeSurface&) = delete;

    std::vector<VkSurfaceFormatKHR> formats;
    std::vector<VkPresentModeKHR> presentModes;
    VkSurfaceCapabilitiesKHR capabilities = {};
    // The next acquires that answer out of date.
    int outOfDateAcquires = 0;

    // What the swap chain asked for and did.
    uint32_t requestedImageCount = 0;
    VkFormat requestedFormat = VK_FORMAT_UNDEFINED;
    VkPresentModeKHR requestedPresentMode = VK_PRESENT_MODE_MAX_ENUM_KHR;
    VkExtent2D requestedExtent = {};
    int swapChainsCreated = 0;
    int acquires = 0;
    int presents = 0;

    void SetExtent(uint32_t width, uint32_t height);
    static FakeSurface* Current();

    VkPhysicalDevice physicalDevice;
    VkDevice device;
    VkQueue queue;
    std::vector<VkImage> images;
    std::vector<VkDeviceMemory> memories;
    uint32_t nextImage = 0;

private:
    ScopedVulkanFunction<PFN_vkCreateXlibSurfaceKHR> m_CreateSurface;
    ScopedVulkanFunction<PFN_vkDestroySurfaceKHR> m_DestroySurface;
    ScopedVulkanFunction<PFN_vkGetPhysicalDeviceSurfaceCapabilitiesKHR> m_Capabilities;
    ScopedVulkanFunction<PFN_vkGetPhysicalDeviceSurfaceSupportKHR> m_Support;
    ScopedVulkanFunction<PFN_vkGetPhysicalDeviceSurfaceFormatsKHR> m_Formats;
    ScopedVulkanFunction<PFN_vkGetPhysicalDeviceSurfacePresentModesKHR> m_Modes;
    ScopedVulkanFunction<PFN_vkCreateSwapchainKHR> m_CreateSwapChain;
    ScopedVulkanFunction<PFN_vkDestroySwapchainKHR> m_DestroySwapChain;
    ScopedVulkanFunction<PFN_vkGetSwapchainImagesKHR> m_Images;
    ScopedVulkanFunction<PFN_vkAcquireNextImageKHR> m_Acquire;
    ScopedVulkanFunction<PFN_vkQueuePresentKHR> m_Present;
};
