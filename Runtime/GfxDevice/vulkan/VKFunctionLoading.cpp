/*
 * Expands one list of command names under different macro definitions to define, clear, fill and
 * count the global Vulkan pointers, so a command added to the list reaches all of these steps.
 * Loading takes two steps: symbols read straight from the opened library, then commands asked for
 * through vkGetInstanceProcAddr, which must be filled by then. The library handle doubles as the
 * loaded flag, and no lock guards it or the table.
 */
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"
#include <dlfcn.h>
#include <cstdlib>
#include "Runtime/Core/Logging/LogAssert.h"

#define VK_BOOTSTRAP_FUNCTION(name) PFN_##name name = nullptr;
#define VK_INSTANCE_FUNCTION(name) PFN_##name name = nullptr;
#include "Runtime/GfxDevice/vulkan/VKFunctionList.inc"
#undef VK_BOOTSTRAP_FUNCTION
#undef VK_INSTANCE_FUNCTION

namespace
{
void* s_VulkanLibrary = nullptr;
bool s_ExitHandlerRegistered = false;

void ClearVulkanFunctions()
{
#define VK_BOOTSTRAP_FUNCTION(name) name = nullptr;
#define VK_INSTANCE_FUNCTION(name) name = nullptr;
#include "Runtime/GfxDevice/vulkan/VKFunctionList.inc"
#undef VK_BOOTSTRAP_FUNCTION
#undef VK_INSTANCE_FUNCTION
}

// Stores each symbol before testing it and stops at the first one missing.
bool LoadBootstrapFunctions(void* library)
{
#define VK_BOOTSTRAP_FUNCTION(name)                                 \
    name = reinterpret_cast<PFN_##name>(dlsym(library, #name));     \
    if (name == nullptr)                                            \
        return false;
#define VK_INSTANCE_FUNCTION(name)
#include "Runtime/GfxDevice/vulkan/VKFunctionList.inc"
#undef VK_BOOTSTRAP_FUNCTION
#undef VK_INSTANCE_FUNCTION
    return true;
}

void UnloadAtExit() { UnloadVulkanLibrary(); }
}

bool LoadVulkanLibrary()
{
    if (s_VulkanLibrary != nullptr)
        return true;
    // Clearing first means a failed open leaves no pointer from earlier behind.
    ClearVulkanFunctions();
    s_VulkanLibrary = dlopen("libvulkan.so.1", RTLD_NOW);
    if (s_VulkanLibrary == nullptr)
        return false;
    if (!LoadBootstrapFunctions(s_VulkanLibrary))
    {
        PrintConsole("Failed to load bootstrap Vulkan functions.");
        // Slots filled before the missing one are cleared and the handle reset, so a later call
        // tries again instead of taking the library as loaded.
        UnloadVulkanLibrary();
        return false;
    }
    if (!s_ExitHandlerRegistered)
    {
        // Registered once, even when the library is closed and opened again.
        atexit(&UnloadAtExit);
        s_ExitHandlerRegistered = true;
    }
    return true;
}

void LoadVulkanInstanceFunctions(VkInstance instance)
{
#define VK_BOOTSTRAP_FUNCTION(name)
#define VK_INSTANCE_FUNCTION(name) name = reinterpret_cast<PFN_##name>(vkGetInstanceProcAddr(instance, #name));
#include "Runtime/GfxDevice/vulkan/VKFunctionList.inc"
#undef VK_BOOTSTRAP_FUNCTION
#undef VK_INSTANCE_FUNCTION
}

void UnloadVulkanLibrary()
{
    // The pointers lead into the library's code, which dlclose may unmap, so they go first.
    ClearVulkanFunctions();
    if (s_VulkanLibrary != nullptr)
    {
        dlclose(s_VulkanLibrary);
        s_VulkanLibrary = nullptr;
    }
}

bool IsVulkanLibraryLoaded() { return s_VulkanLibrary != nullptr; }
bool IsVulkanExitHandlerRegistered() { return s_ExitHandlerRegistered; }

int32_t CountLoadedVulkanFunctions()
{
    int32_t count = 0;
#define VK_BOOTSTRAP_FUNCTION(name) count += name != nullptr ? 1 : 0;
#define VK_INSTANCE_FUNCTION(name) count += name != nullptr ? 1 : 0;
#include "Runtime/GfxDevice/vulkan/VKFunctionList.inc"
#undef VK_BOOTSTRAP_FUNCTION
#undef VK_INSTANCE_FUNCTION
    return count;
}
