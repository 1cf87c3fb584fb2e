// A stand-in "libvulkan.so.1" that passes every call to the system's Vulkan loader except device
// creation, which the driver refuses as a driver that cannot make a device does: the probe finds
// the adapter, and the device's creation fails. Put first on LD_LIBRARY_PATH of a player run.
#include <dlfcn.h>
#include <cstring>
#include <vulkan/vulkan.h>

namespace
{
// Opens the system's loader on the first call and keeps the handle for the life of the process. A
// failed open is remembered as null and not tried again.
void* SystemLoader()
{
    // The path must lead to the system's own file, since the bare name could find this library
    // again. RTLD_LOCAL keeps that file's symbols, which share names with the exports below, out
    // of the global lookup.
    static void* const library = dlopen(TOVAN_SYSTEM_VULKAN_LOADER, RTLD_NOW | RTLD_LOCAL);
    return library;
}

// Searches the system loader's handle, so it finds the real function and not the export of the
// same name below. Null when the library or the symbol is missing.
template <typename Function>
Function SystemFunction(const char* name)
{
    void* library = SystemLoader();
    return library != nullptr ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
}

// Must keep the exact signature of vkCreateDevice, because callers reach it through a function
// pointer cast back to that type.
VKAPI_ATTR VkResult VKAPI_CALL RefuseDevice(VkPhysicalDevice, const VkDeviceCreateInfo*, const VkAllocationCallbacks*, VkDevice* device)
{
    *device = VK_NULL_HANDLE;
    return VK_ERROR_INITIALIZATION_FAILED;
}
} // namespace

extern "C" {
VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL vkGetInstanceProcAddr(VkInstance instance, const char* name)
{
    // Device creation is caught here, by name. Other names get the system loader's own pointers,
    // which do not pass through the exports below.
    if (strcmp(name, "vkCreateDevice") == 0)
        return reinterpret_cast<PFN_vkVoidFunction>(&RefuseDevice);
    auto next = SystemFunction<PFN_vkGetInstanceProcAddr>("vkGetInstanceProcAddr");
    return next != nullptr ? next(instance, name) : nullptr;
}

VKAPI_ATTR VkResult VKAPI_CALL vkCreateInstance(const VkInstanceCreateInfo* info, const VkAllocationCallbacks* allocator, VkInstance* instance)
{
    auto next = SystemFunction<PFN_vkCreateInstance>("vkCreateInstance");
    return next != nullptr ? next(info, allocator, instance) : VK_ERROR_INITIALIZATION_FAILED;
}

VKAPI_ATTR void VKAPI_CALL vkDestroyInstance(VkInstance instance, const VkAllocationCallbacks* allocator)
{
    if (auto next = SystemFunction<PFN_vkDestroyInstance>("vkDestroyInstance"))
        next(instance, allocator);
}

// When the system function cannot be found, the error is returned and count stays unwritten.
VKAPI_ATTR VkResult VKAPI_CALL vkEnumerateInstanceExtensionProperties(const char* layer, uint32_t* count, VkExtensionProperties* properties)
{
    auto next = SystemFunction<PFN_vkEnumerateInstanceExtensionProperties>("vkEnumerateInstanceExtensionProperties");
    return next != nullptr ? next(layer, count, properties) : VK_ERROR_INITIALIZATION_FAILED;
}

VKAPI_ATTR VkResult VKAPI_CALL vkEnumerateInstanceLayerProperties(uint32_t* count, VkLayerProperties* properties)
{
    auto next = SystemFunction<PFN_vkEnumerateInstanceLayerProperties>("vkEnumerateInstanceLayerProperties");
    return next != nullptr ? next(count, properties) : VK_ERROR_INITIALIZATION_FAILED;
}

VKAPI_ATTR VkResult VKAPI_CALL vkEnumeratePhysicalDevices(VkInstance instance, uint32_t* count, VkPhysicalDevice* devices)
{
    auto next = SystemFunction<PFN_vkEnumeratePhysicalDevices>("vkEnumeratePhysicalDevices");
    return next != nullptr ? next(instance, count, devices) : VK_ERROR_INITIALIZATION_FAILED;
}

// Without the system function, properties keeps whatever the caller had in it.
VKAPI_ATTR void VKAPI_CALL vkGetPhysicalDeviceProperties(VkPhysicalDevice device, VkPhysicalDeviceProperties* properties)
{
    if (auto next = SystemFunction<PFN_vkGetPhysicalDeviceProperties>("vkGetPhysicalDeviceProperties"))
        next(device, properties);
}
}
