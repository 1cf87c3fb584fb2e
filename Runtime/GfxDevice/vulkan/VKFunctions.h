#pragma once
// The process-wide table of Vulkan entry points. The device is not linked against the loader: it
// opens "libvulkan.so.1" at run time and calls every command straight through these globals, with
// no wrapper and no per-call check. A command the loader does not supply (an extension that was
// not enabled) leaves its slot null; callers only use commands of what they enabled.
//
// Written while the device is selected and created, before any Vulkan object exists, on the thread
// creating the device; only read afterwards, from any thread, until the exit handler clears it.
// Tests swap single slots for fakes or recorders (ScopedVulkanFunction in the tests).
#include <cstdint>
#include "Runtime/GfxDevice/vulkan/VKHeaders.h"

#define VK_BOOTSTRAP_FUNCTION(name) extern PFN_##name name;
#define VK_INSTANCE_FUNCTION(name) extern PFN_##name name;
#include "Runtime/GfxDevice/vulkan/VKFunctionList.inc"
#undef VK_BOOTSTRAP_FUNCTION
#undef VK_INSTANCE_FUNCTION

const int32_t kVulkanBootstrapFunctionCount = 7;
const int32_t kVulkanInstanceFunctionCount = 150;
const int32_t kVulkanFunctionCount = kVulkanBootstrapFunctionCount + kVulkanInstanceFunctionCount;

// Opens the loader and takes the bootstrap group from it; true once the library is open and the
// group complete. With the library already open it returns true at once and changes nothing. A
// loader that cannot be opened gives false silently; one lacking a bootstrap command logs
// "Failed to load bootstrap Vulkan functions.", is closed again and leaves every slot null. The
// first success registers UnloadVulkanLibrary to run at process exit.
[[nodiscard]] bool LoadVulkanLibrary();
// Fills the instance-level group for the instance, null answers included; checks nothing.
void LoadVulkanInstanceFunctions(VkInstance instance);
// Clears every slot, then closes the library when it is open.
void UnloadVulkanLibrary();

// For tests: whether the library is open, how many slots hold a pointer, and whether the exit
// handler was registered.
bool IsVulkanLibraryLoaded();
int32_t CountLoadedVulkanFunctions();
bool IsVulkanExitHandlerRegistered();
