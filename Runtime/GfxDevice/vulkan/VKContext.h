#pragma once
// The Vulkan back end's one connection to the driver: the instance, the chosen adapter, the
// logical device with its queue, and what was enabled on them. Built once, on the thread creating
// the graphics device, before the device object exists; read-only afterwards.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/GfxDevice/vulkan/VKHeaders.h"

struct VKContext
{
    VkInstance instance = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue graphicsQueue = VK_NULL_HANDLE;   // queue 0 of queueFamilyIndex; submission
    VkQueue presentQueue = VK_NULL_HANDLE;    // the same queue; the swap chain presents on it
    int32_t queueFamilyIndex = 0;             // first family with graphics; -1 when there is none
    dynamic_array<const char*> enabledLayers{kMemGfxDevice};
    // Point into the requested-extension lists, which therefore outlive the context.
    dynamic_array<const char*> enabledInstanceExtensions{kMemGfxDevice};
    dynamic_array<const char*> enabledDeviceExtensions{kMemGfxDevice};
    VkPhysicalDeviceFeatures enabledFeatures = {};
};

VKContext& GetVKContext();

// The renderer probe: 2 when a Vulkan instance with at least one adapter can be made, else 0.
// Logs "Vulkan detection: %d"; leaves the library loaded and the context untouched.
int32_t DetectVulkan();
// Creates instance and device into the context. Null when the loader cannot be loaded, when
// instance or device creation fails or when no queue family can draw: whatever was made is
// destroyed again, so device selection can move on to the next renderer.
VKContext* InitializeVulkanContext();
// Destroys device and instance; the name lists and the library stay.
void DestroyVulkanContext();

VkInstance CreateVulkanInstance();
// Chooses the first adapter (no VR runtime of this player prefers one) and its first graphics
// queue family, then creates the device and fetches its queue. False when it made no device.
bool CreateVulkanDevice(VkInstance instance);

// Extra extensions other modules (the VR module) need; each name is stored once. They must be
// added before the instance or the device is created.
void AddRequestedInstanceExtension(const char* name);
void AddRequestedDeviceExtension(const char* name);
bool IsDeviceExtensionEnabled(const char* name);
bool IsInstanceExtensionEnabled(const char* name);
bool IsLayerEnabled(const char* name);

// Helpers of the creation steps, visible for tests.
// Appends the instance extensions of a layer (null: of the implicit layers) to available.
void AppendInstanceExtensionProperties(const char* layerName, dynamic_array<VkExtensionProperties>& available);
// Writes "[Vulkan init] extensions: ..." lines and fills enabled, in the order of available, each
// name once, with pointers into requested; requested names not available are dropped silently.
void SelectSupportedExtensions(const dynamic_array<VkExtensionProperties>& available,
    const dynamic_array<core::string>& requested, dynamic_array<const char*>& enabled);
bool StringListContains(const dynamic_array<const char*>& list, const char* string);
dynamic_array<core::string>& GetRequestedInstanceExtensions();
dynamic_array<core::string>& GetRequestedDeviceExtensions();

