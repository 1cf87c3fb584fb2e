/*
 * Checks which instance layers CreateVulkanInstance asks for, without needing a real loader.
 * LayersChosen sets the command line and the installed layers, swaps three loader entry points for
 * fakes and runs the creation, which the last fake always refuses. The layer names reach the test
 * through s_LayersAtCreation and the messages through the console capture. The command line and
 * both lists are global, so LayersChosen sets them up anew for each run.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/GfxDevice/vulkan/Tests/VulkanTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"

namespace
{
// A fake loader: the installed layers are the test's, every layer and the implicit list report
// one extension, and instance creation records the layers it was given and refuses.
std::vector<std::string> s_InstalledLayers;
// Holds copies of the names, as the pointers in the create info need not outlive the call.
std::vector<std::string> s_LayersAtCreation;

VKAPI_ATTR VkResult VKAPI_CALL FakeLayers(uint32_t* count, VkLayerProperties* layers)
{
    // Follows Vulkan's two-call pattern: a null array asks for the count, and a second call fills
    // the array the caller has sized from it.
    if (layers == nullptr)
    {
        *count = uint32_t(s_InstalledLayers.size());
        return VK_SUCCESS;
    }
    // Bounded by the caller's capacity as well as the list. strncpy pads short names with zeros,
    // which terminates them.
    for (uint32_t i = 0; i < *count && i < s_InstalledLayers.size(); ++i)
        strncpy(layers[i].layerName, s_InstalledLayers[i].c_str(), sizeof(layers[i].layerName) - 1);
    return VK_SUCCESS;
}

// Ignores the layer name, so the implicit list and a named layer get the same answer. That is what
// produces the duplicates the test needs.
VKAPI_ATTR VkResult VKAPI_CALL FakeExtensions(const char*, uint32_t* count, VkExtensionProperties* extensions)
{
    if (extensions != nullptr && *count >= 1)
        strncpy(extensions[0].extensionName, "VK_KHR_surface", sizeof(extensions[0].extensionName) - 1);
    *count = 1;
    return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL RecordingCreateInstance(const VkInstanceCreateInfo* info, const VkAllocationCallbacks*, VkInstance*)
{
    s_LayersAtCreation.clear();
    for (uint32_t i = 0; i < info->enabledLayerCount; ++i)
        s_LayersAtCreation.push_back(info->ppEnabledLayerNames[i]);
    // Refusing keeps the run from needing a working instance and also triggers the error report
    // checked at the end of the test.
    return VK_ERROR_INITIALIZATION_FAILED;
}

std::vector<std::string> LayersChosen(const std::vector<std::string>& installed, bool option, ConsoleCapture& console)
{
    static const char* const kWithOption[] = {"player", "-force-vulkan-layers"};
    static const char* const kWithout[] = {"player"};
    if (option)
        ParseCommandLine(2, kWithOption);
    else
        ParseCommandLine(1, kWithout);
    s_InstalledLayers = installed;
    ScopedVulkanFunction<PFN_vkEnumerateInstanceLayerProperties> layers(vkEnumerateInstanceLayerProperties, &FakeLayers);
    ScopedVulkanFunction<PFN_vkEnumerateInstanceExtensionProperties> extensions(vkEnumerateInstanceExtensionProperties, &FakeExtensions);
    ScopedVulkanFunction<PFN_vkCreateInstance> create(vkCreateInstance, &RecordingCreateInstance);
    // Keeps the output of an earlier run out of the checks that follow this one.
    console.Clear();
    EXPECT_EQ(CreateVulkanInstance(), VK_NULL_HANDLE);
    // Parses a line without the option again, so that the forced layers do not leak into later
    // tests in the process.
    ParseCommandLine(1, kWithout);
    return s_LayersAtCreation;
}
}

TEST(VulkanLayerSelection, OnlyWithTheOptionAndInTableOrder)
{
    using Layers = std::vector<std::string>;
    const Layers installed = {"VK_LAYER_KHRONOS_validation", "VK_LAYER_LUNARG_core_validation", "VK_LAYER_GOOGLE_threading"};
    ConsoleCapture console;
    EXPECT_EQ(LayersChosen(installed, false, console), Layers{});
    EXPECT_FALSE(console.Contains("layer enabled"));
    // The installed list has the core validation layer before the threading one, yet they come out
    // the other way round, so the order is the engine's own.
    EXPECT_EQ(LayersChosen(installed, true, console), (Layers{"VK_LAYER_GOOGLE_threading", "VK_LAYER_LUNARG_core_validation"}));
    EXPECT_LT(console.IndexOf("[Vulkan init] layer enabled: VK_LAYER_GOOGLE_threading\n"),
        console.IndexOf("[Vulkan init] layer enabled: VK_LAYER_LUNARG_core_validation\n"));
    // The implicit list and each enabled layer report the same extension: enabled and printed once.
    EXPECT_EQ(console.Count("[Vulkan init] extensions: name=VK_KHR_surface, enabled=1\n"), 1u) << console.All();
    // The count is taken before duplicates are dropped: one from the implicit list and one from
    // each of the two enabled layers.
    EXPECT_TRUE(console.Contains("[Vulkan init] extensions: count=3\n")) << console.All();
    // When the standard validation layer is installed it is enabled alone, and the threading layer
    // is left out although it is present too.
    EXPECT_EQ(LayersChosen({"VK_LAYER_GOOGLE_threading", "VK_LAYER_LUNARG_standard_validation"}, true, console),
        Layers{"VK_LAYER_LUNARG_standard_validation"});
    // Debian's only validation layer is none of the known ones.
    EXPECT_EQ(LayersChosen({"VK_LAYER_KHRONOS_validation"}, true, console), Layers{});
    EXPECT_TRUE(console.Contains("Vulkan error VK_ERROR_INITIALIZATION_FAILED (-3) file: "));
}
