/*
 * Runs Vulkan detection, context creation and capability filling against Lavapipe, the software
 * driver, and swaps single Vulkan entry points for fakes where a test needs a failure or an
 * adapter the real driver can't offer. The fakes are plain functions without a context argument,
 * so a test passes them their data through the statics of the anonymous namespace. The order in a
 * hooked test matters: load the library or create the context, save the real pointer, install the
 * scoped hook, fill the statics, then call the code under test. Results are read from the returned
 * context, the filled caps and the captured console text.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/GfxDevice/vulkan/Tests/VulkanTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKGraphicsCaps.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// Holds the loader's own entry point while the hook is in place. It has to be saved before the
// hook is installed; saved afterwards it would be the fake itself, and forwarding an unfaked name
// would recurse without end.
PFN_vkGetInstanceProcAddr s_RealInstanceProcAddr = nullptr;

// Fails without writing the output handle, as a driver that refuses the device would, so the
// caller has only the result code to go by.
VKAPI_ATTR VkResult VKAPI_CALL FailingCreateDevice(VkPhysicalDevice, const VkDeviceCreateInfo*, const VkAllocationCallbacks*, VkDevice*)
{
    return VK_ERROR_INITIALIZATION_FAILED;
}

// Follows Vulkan's two-call pattern: a call with a null array learns the count, a second call gets
// the data. The count is written in both cases, and the array is touched only if the caller
// declared room for at least one entry.
void VKAPI_CALL ComputeOnlyQueueFamilies(VkPhysicalDevice, uint32_t* count, VkQueueFamilyProperties* families)
{
    if (families != nullptr && *count >= 1)
    {
        families[0] = VkQueueFamilyProperties{};
        // The graphics bit is left out on purpose: compute and transfer are present, so a search
        // for a graphics family has one family to look at and must reject it.
        families[0].queueFlags = VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT;
        families[0].queueCount = 1;
    }
    *count = 1;
}

// The context fetches its instance-level commands through this slot, so the fake placed here for
// one name is what the context calls.
const char* s_FakedCommand = nullptr;
// Type-erased, so the compiler can't check it: the function stored here must have the exact
// signature of the command named in s_FakedCommand, because the caller casts it back before
// calling.
PFN_vkVoidFunction s_FakeCommand = nullptr;
PFN_vkVoidFunction VKAPI_CALL InstanceProcAddrWithFake(VkInstance instance, const char* name)
{
    // s_FakedCommand must be set before the first lookup, since strcmp on its initial null is
    // undefined behaviour. Names that don't match go to the real loader, which leaves the rest of
    // the context's commands genuine.
    if (strcmp(name, s_FakedCommand) == 0)
        return s_FakeCommand;
    return s_RealInstanceProcAddr(instance, name);
}

// Just the vendor ID and API version are read from this; values put in other fields have no
// effect.
VkPhysicalDeviceProperties s_FakeProperties;
PFN_vkGetPhysicalDeviceProperties s_RealProperties = nullptr;
// Lets the real driver fill the structure first and then overwrites two fields. The limits, device
// name and driver version stay those of the actual adapter, so the caps code still works with
// consistent data.
void VKAPI_CALL FakeProperties(VkPhysicalDevice adapter, VkPhysicalDeviceProperties* properties)
{
    s_RealProperties(adapter, properties);
    properties->vendorID = s_FakeProperties.vendorID;
    properties->apiVersion = s_FakeProperties.apiVersion;
}

// Handed out whole by FakeMemory, unlike the properties above, so a test has to describe the heaps
// completely.
VkPhysicalDeviceMemoryProperties s_FakeMemory;
void VKAPI_CALL FakeMemory(VkPhysicalDevice, VkPhysicalDeviceMemoryProperties* memory) { *memory = s_FakeMemory; }

VkExtensionProperties Extension(const char* name)
{
    VkExtensionProperties extension = {};
    // The copy stops one byte short of the array, and the zeroed structure supplies the
    // terminator, so an overlong name is cut instead of left unterminated.
    strncpy(extension.extensionName, name, sizeof(extension.extensionName) - 1);
    return extension;
}
}

TEST_F(VulkanOnLavapipe, ProbeFindsTheAdapter)
{
    ConsoleCapture console;
    EXPECT_EQ(DetectVulkan(), 2);
    EXPECT_TRUE(console.Contains("Vulkan detection: 2\n")) << console.All();
    EXPECT_TRUE(IsVulkanLibraryLoaded());
}

TEST_F(VulkanOnLavapipe, ProbeWithoutDriverAnswersZero)
{
    // Points the Vulkan loader at a manifest that doesn't exist, so it finds no driver even though
    // the loader library itself is present.
    setenv("VK_ICD_FILENAMES", "/nonexistent/icd.json", 1);
    ConsoleCapture console;
    EXPECT_EQ(DetectVulkan(), 0);
    EXPECT_TRUE(console.Contains("Vulkan detection: 0\n")) << console.All();
    // The environment belongs to the whole process, so without this later tests would find no
    // driver either. The checks above are EXPECTs, which carry on after a failure and therefore
    // always reach this line.
    setenv("VK_ICD_FILENAMES", kLavapipeIcdFile, 1);
}

TEST_F(VulkanOnLavapipe, ContextEnablesTheRequestedExtensions)
{
    ConsoleCapture console;
    VKContext* context = CreateContext();
    ASSERT_NE(context, nullptr) << console.All();
    EXPECT_NE(context->device, VK_NULL_HANDLE);
    EXPECT_NE(context->graphicsQueue, VK_NULL_HANDLE);
    // One queue serves both rendering and presenting here, so the two handles must be equal and
    // not merely both valid.
    EXPECT_EQ(context->presentQueue, context->graphicsQueue);
    EXPECT_GE(context->queueFamilyIndex, 0);
    EXPECT_TRUE(console.Contains("[Vulkan init] extensions: count=")) << console.All();
    // Matches the whole line, including the newline, and demands exactly one: an extension that is
    // reported more than once must not be logged twice.
    EXPECT_EQ(console.Count("[Vulkan init] extensions: name=VK_KHR_xlib_surface, enabled=1\n"), 1u) << console.All();
    EXPECT_FALSE(console.Contains("layer enabled")) << console.All();
    EXPECT_TRUE(IsInstanceExtensionEnabled("VK_KHR_surface"));
    EXPECT_TRUE(IsDeviceExtensionEnabled("VK_KHR_swapchain"));
    EXPECT_TRUE(context->enabledLayers.empty());
    // Demands more than a hundred functions beyond the bootstrap set, so a context that stopped
    // after loading the bootstrap commands fails here.
    EXPECT_EQ(CountLoadedVulkanFunctions() > kVulkanBootstrapFunctionCount + 100, true);
}

TEST_F(VulkanOnLavapipe, FailedDeviceCreationLeavesNoContext)
{
    ASSERT_TRUE(LoadVulkanLibrary());
    // Taken after the library is loaded, which makes the pointer usable, and before the hook on
    // the next line replaces it.
    s_RealInstanceProcAddr = vkGetInstanceProcAddr;
    ScopedVulkanFunction<PFN_vkGetInstanceProcAddr> hook(vkGetInstanceProcAddr, &InstanceProcAddrWithFake);
    s_FakedCommand = "vkCreateDevice";
    s_FakeCommand = reinterpret_cast<PFN_vkVoidFunction>(&FailingCreateDevice);
    ConsoleCapture console;
    EXPECT_EQ(InitializeVulkanContext(), nullptr);
    EXPECT_TRUE(console.Contains("Vulkan error VK_ERROR_INITIALIZATION_FAILED (-3) file: ")) << console.All();
    // By the time device creation fails an instance already exists, so this checks that the
    // failure path also resets what earlier steps had stored in the global context.
    EXPECT_EQ(GetVKContext().instance, VK_NULL_HANDLE);
    EXPECT_EQ(GetVKContext().device, VK_NULL_HANDLE);
}

TEST_F(VulkanOnLavapipe, AdapterWithoutGraphicsQueueLeavesNoContext)
{
    ASSERT_TRUE(LoadVulkanLibrary());
    s_RealInstanceProcAddr = vkGetInstanceProcAddr;
    ScopedVulkanFunction<PFN_vkGetInstanceProcAddr> hook(vkGetInstanceProcAddr, &InstanceProcAddrWithFake);
    s_FakedCommand = "vkGetPhysicalDeviceQueueFamilyProperties";
    s_FakeCommand = reinterpret_cast<PFN_vkVoidFunction>(&ComputeOnlyQueueFamilies);
    ConsoleCapture console;
    EXPECT_EQ(InitializeVulkanContext(), nullptr);
    // -1 marks that no family was found. Zero can't serve for that, because 0 is a valid family
    // index.
    EXPECT_EQ(GetVKContext().queueFamilyIndex, -1);
    EXPECT_EQ(GetVKContext().instance, VK_NULL_HANDLE);
    EXPECT_EQ(GetVKContext().device, VK_NULL_HANDLE);
}

TEST_F(VulkanOnLavapipe, TheFirstAdapterIsChosen)
{
    VKContext* context = CreateContext();
    ASSERT_NE(context, nullptr);
    // Caps the enumeration at one handle. With several adapters Vulkan would return VK_INCOMPLETE
    // and still write the first, which is the one wanted here.
    uint32_t count = 1;
    VkPhysicalDevice first = VK_NULL_HANDLE;
    vkEnumeratePhysicalDevices(context->instance, &count, &first);
    EXPECT_EQ(context->physicalDevice, first);
}

TEST(VulkanExtensionSelection, RepeatedExtensionIsEnabledOnce)
{
    dynamic_array<VkExtensionProperties> available;
    available.push_back(Extension("VK_KHR_surface"));
    available.push_back(Extension("VK_EXT_debug_report"));
    available.push_back(Extension("VK_KHR_surface"));   // a layer's copy
    dynamic_array<core::string> requested;
    requested.push_back(core::string("VK_KHR_surface"));
    requested.push_back(core::string("VK_KHR_missing"));
    dynamic_array<const char*> enabled;
    ConsoleCapture console;
    // Three entries are available and two names requested. The surface extension is in both lists
    // and is enabled once despite its second copy; the missing one is dropped, and the debug one
    // is available but not requested.
    SelectSupportedExtensions(available, requested, enabled);
    ASSERT_EQ(enabled.size(), 1u);
    EXPECT_STREQ(enabled[0], "VK_KHR_surface");
    // Compares addresses, not text: the enabled list points into the requested strings. Those
    // strings must therefore stay alive and unmodified for as long as the enabled list is in use.
    EXPECT_EQ(enabled[0], requested[0].c_str());
    // The count is that of the raw list, 3 with the repeated entry, while the names below it
    // appear once each. The two lines after a count of 3 are therefore correct.
    EXPECT_EQ(console.All(), "[Vulkan init] extensions: count=3\n"
                             "[Vulkan init] extensions: name=VK_KHR_surface, enabled=1\n"
                             "[Vulkan init] extensions: name=VK_EXT_debug_report, enabled=0\n");
    AddRequestedDeviceExtension("VK_TEST_once");
    AddRequestedDeviceExtension("VK_TEST_once");
    size_t copies = 0;
    for (const core::string& name : GetRequestedDeviceExtensions())
        copies += name == "VK_TEST_once" ? 1 : 0;
    EXPECT_EQ(copies, 1u);
}

TEST_F(VulkanOnLavapipe, CapabilitiesOfTheAdapter)
{
    const int expectedDepth = VulkanInfoDefaultDepthFormat();
    VKContext* context = CreateContext();
    ASSERT_NE(context, nullptr);
    GraphicsCaps caps;
    ConsoleCapture console;
    FillVulkanGraphicsCaps(caps, *context);
    const char* const order[] = {"Vulkan API version ", "Vulkan vendor=[Unknown (ID=10005)] id=[10005]\n", "Vulkan renderer=[",
        "Vulkan device type ", "Vulkan driverversion=[", "Vulkan: default RenderTexture HDR format: "};
    // Starting at -1 lets the first line match at index 0. Each match then raises the bar for the
    // next, so a line printed out of order fails.
    int previous = -1;
    for (const char* line : order)
    {
        const int index = console.IndexOf(line);
        EXPECT_GT(index, previous) << line << "\n" << console.All();
        previous = index;
    }
    EXPECT_EQ(console.Count("Vulkan: default RenderTexture HDR format: "), 1u);
    EXPECT_EQ(caps.maxRenderTargets, 8);
    EXPECT_NE(caps.shaderCaps & 0x200000u, 0u);
    EXPECT_TRUE(caps.usesReversedZBuffer);
    EXPECT_LE(caps.maxTexturesPerStage, 32);
    EXPECT_EQ(caps.vk.defaultDepthFormat, expectedDepth);
    // The same ID as in the log line above, where it is printed in hexadecimal without a prefix.
    EXPECT_EQ(caps.vendorId, 0x10005u);
    EXPECT_TRUE(caps.hasMirrorOnceWrap);
    EXPECT_TRUE(caps.vk.usesDeferredSubmission);
    EXPECT_EQ(caps.renderTextureFormatSupport[7], caps.renderTextureFormatSupport[0]);
    EXPECT_TRUE(caps.hasDepthTextures);
    // Render textures of the screen's size (the G-buffer's, 320 x 240) are made, with mipmaps.
    EXPECT_EQ(caps.renderTextureNpotSupport, 2);
    // Scripts and programs may use the device's eight random-write slots.
    EXPECT_EQ(caps.randomWriteTargetCount, 8);
}

TEST_F(VulkanOnLavapipe, VendorRulesFromAdapterProperties)
{
    VKContext* context = CreateContext();
    ASSERT_NE(context, nullptr);
    // The context already exists at this point, so it was created with the adapter's real
    // properties; the fake affects only the caps filled below.
    s_RealProperties = vkGetPhysicalDeviceProperties;
    ScopedVulkanFunction<PFN_vkGetPhysicalDeviceProperties> properties(vkGetPhysicalDeviceProperties, &FakeProperties);
    // The two rows for 0x5143 sit on either side of a version limit: pools are recreated at 1.0.30
    // and no longer at 1.0.31. The 0xABCD row covers an ID without a known name, which is put into
    // the string as lower-case hex. The last column differs by vendor alone.
    const struct { uint32_t vendor; uint32_t api; const char* name; bool recreatePools; int32_t pushConstants; } cases[] = {
        {0xABCD, VK_MAKE_VERSION(1, 0, 0), "Unknown (ID=abcd)", false, 0},
        {0x5143, VK_MAKE_VERSION(1, 0, 30), "Qualcomm", true, 0},
        {0x5143, VK_MAKE_VERSION(1, 0, 31), "Qualcomm", false, 0},
        {0x10DE, VK_MAKE_VERSION(1, 0, 0), "NVIDIA", false, 2},
        {0x13B5, VK_MAKE_VERSION(1, 0, 0), "ARM", false, 1},
    };
    for (const auto& c : cases)
    {
        s_FakeProperties.vendorID = c.vendor;
        s_FakeProperties.apiVersion = c.api;
        // A fresh object for each row, so a flag set for one vendor can't carry over and make the
        // next row pass.
        GraphicsCaps caps;
        ConsoleCapture console;
        FillVulkanGraphicsCaps(caps, *context);
        EXPECT_EQ(caps.vendorString, c.name) << std::hex << c.vendor;
        EXPECT_EQ(caps.vk.recreateCommandPoolsOnReset, c.recreatePools) << std::hex << c.vendor;
        EXPECT_EQ(caps.vk.pushConstantMode, c.pushConstants) << std::hex << c.vendor;
    }
}

TEST_F(VulkanOnLavapipe, HeapsDecideTheNonLocalHeapFlag)
{
    VKContext* context = CreateContext();
    ASSERT_NE(context, nullptr);
    ScopedVulkanFunction<PFN_vkGetPhysicalDeviceMemoryProperties> memory(vkGetPhysicalDeviceMemoryProperties, &FakeMemory);
    // The static keeps its contents between uses, so it is cleared before the heaps are described.
    s_FakeMemory = VkPhysicalDeviceMemoryProperties{};
    s_FakeMemory.memoryHeapCount = 1;
    // 256u << 20 is 256 MiB in bytes. This single heap lacks the device-local bit, yet the flag is
    // expected to be false: a heap without the bit isn't enough when it is the only one.
    s_FakeMemory.memoryHeaps[0] = VkMemoryHeap{256u << 20, 0};
    GraphicsCaps oneHeap;
    {
        ConsoleCapture console;
        FillVulkanGraphicsCaps(oneHeap, *context);
    }
    EXPECT_FALSE(oneHeap.vk.hasNonDeviceLocalHeap);
    s_FakeMemory.memoryHeapCount = 2;
    s_FakeMemory.memoryHeaps[0] = VkMemoryHeap{512u << 20, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
    s_FakeMemory.memoryHeaps[1] = VkMemoryHeap{256u << 20, 0};
    GraphicsCaps twoHeaps;
    {
        ConsoleCapture console;
        FillVulkanGraphicsCaps(twoHeaps, *context);
    }
    EXPECT_TRUE(twoHeaps.vk.hasNonDeviceLocalHeap);
    // Only the device-local heap counts as video memory: 512 MiB, where adding both heaps would
    // give 768.
    EXPECT_FLOAT_EQ(twoHeaps.videoMemoryMB, 512.0f);
}
