/*
 * Checks loading the Vulkan library, naming and reporting errors, and the debug report callback.
 * The loader failures need a process in which no Vulkan library has been opened, so each
 * VulkanLoader stub test starts a VulkanStubLoaderChild test in a fresh process and judges it by
 * its exit code. Run directly, the child tests skip themselves. The remaining tests work in the
 * current process and swap entries of the function table where they need a known answer.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include "Runtime/GfxDevice/vulkan/Tests/VulkanTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKErrors.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"
#include "Runtime/Testing/ChildProcess.h"

namespace
{
ChildResult RunStubChild(const char* kind, const char* test)
{
    // The dynamic linker reads LD_LIBRARY_PATH when a process starts, so setting it in the running
    // process would not redirect the load. The kind is the name of the stub's directory.
    return RunTestInFreshProcess(std::string("VulkanStubLoaderChild.") + test, {std::string("LD_LIBRARY_PATH=") + TOVAN_VULKAN_STUB_DIR + "/" + kind});
}

int s_InstanceProcAddrCalls = 0;
PFN_vkVoidFunction VKAPI_CALL CountingInstanceProcAddr(VkInstance, const char*)
{
    ++s_InstanceProcAddrCalls;
    return nullptr;
}

// Serves as a recognisable address to put in the table; the test compares the pointer and does not
// call it.
VKAPI_ATTR VkResult VKAPI_CALL MarkerCreateDevice(VkPhysicalDevice, const VkDeviceCreateInfo*, const VkAllocationCallbacks*, VkDevice*)
{
    return VK_ERROR_INITIALIZATION_FAILED;
}
}

TEST(VulkanStubLoaderChild, MissingBootstrapCommand)
{
    // In the ordinary test process the stub directory is not on the library path, so the
    // expectations below would not apply.
    if (!IsFreshProcessChild())
        GTEST_SKIP() << "runs in the child of VulkanLoader.StubWithoutEnumeratePhysicalDevices";
    ConsoleCapture console;
    EXPECT_FALSE(LoadVulkanLibrary());
    ASSERT_EQ(console.Writes().size(), 1u) << console.All();
    EXPECT_EQ(console.Writes()[0], "Failed to load bootstrap Vulkan functions.");
    // A failed load has to undo itself: the entries found before the missing one are cleared, the
    // library counts as not loaded, and no exit handler stays behind.
    EXPECT_EQ(CountLoadedVulkanFunctions(), 0);
    EXPECT_FALSE(IsVulkanLibraryLoaded());
    EXPECT_FALSE(IsVulkanExitHandlerRegistered());
}

TEST(VulkanStubLoaderChild, UnloadableLibrary)
{
    if (!IsFreshProcessChild())
        GTEST_SKIP() << "runs in the child of VulkanLoader.UnloadableStubIsSilent";
    ConsoleCapture console;
    EXPECT_FALSE(LoadVulkanLibrary());
    // A library that cannot be opened is not reported, unlike one that opens but lacks a needed
    // command.
    EXPECT_TRUE(console.Writes().empty()) << console.All();
    EXPECT_FALSE(IsVulkanExitHandlerRegistered());
    EXPECT_EQ(CountLoadedVulkanFunctions(), 0);
    // A later attempt starts again and fails the same way.
    EXPECT_FALSE(LoadVulkanLibrary());
    EXPECT_FALSE(IsVulkanLibraryLoaded());
}

TEST(VulkanLoader, StubWithoutEnumeratePhysicalDevices)
{
    ChildResult result = RunStubChild("missing", "MissingBootstrapCommand");
    // The child's output is attached, since its failed expectations would otherwise not be visible
    // here.
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(VulkanLoader, UnloadableStubIsSilent)
{
    ChildResult result = RunStubChild("unloadable", "UnloadableLibrary");
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(VulkanLoader, SecondLoadKeepsTheTable)
{
    if (!LoadVulkanLibrary())
        GTEST_SKIP() << "no Vulkan loader on this machine";
    // A lower bound and not an exact count, because earlier tests in the same process may have
    // filled further entries.
    EXPECT_GE(CountLoadedVulkanFunctions(), kVulkanBootstrapFunctionCount);
    EXPECT_TRUE(IsVulkanExitHandlerRegistered());
    // An instance-level slot filled meanwhile survives: the second load neither opens the library
    // again nor clears the table.
    ScopedVulkanFunction<PFN_vkCreateDevice> marker(vkCreateDevice, &MarkerCreateDevice);
    EXPECT_TRUE(LoadVulkanLibrary());
    EXPECT_EQ(vkCreateDevice, &MarkerCreateDevice);
}

TEST(VulkanErrors, ResultNames)
{
    // Values are written as plain numbers, so the table checks the names independently of the enum
    // in the headers. The sign matters: VK_SUBOPTIMAL_KHR is positive because it is a success
    // status. The last row takes values next to known ones, such as 6 after 5 and -12 after -11,
    // to show that the lookup does not match by range.
    const struct { int32_t value; const char* name; } cases[] = {
        {0, "VK_SUCCESS"}, {1, "VK_NOT_READY"}, {2, "VK_TIMEOUT"}, {3, "VK_EVENT_SET"}, {4, "VK_EVENT_RESET"},
        {5, "VK_INCOMPLETE"}, {-1, "VK_ERROR_OUT_OF_HOST_MEMORY"}, {-2, "VK_ERROR_OUT_OF_DEVICE_MEMORY"},
        {-3, "VK_ERROR_INITIALIZATION_FAILED"}, {-4, "VK_ERROR_DEVICE_LOST"}, {-5, "VK_ERROR_MEMORY_MAP_FAILED"},
        {-6, "VK_ERROR_LAYER_NOT_PRESENT"}, {-7, "VK_ERROR_EXTENSION_NOT_PRESENT"}, {-8, "VK_ERROR_FEATURE_NOT_PRESENT"},
        {-9, "VK_ERROR_INCOMPATIBLE_DRIVER"}, {-10, "VK_ERROR_TOO_MANY_OBJECTS"}, {-11, "VK_ERROR_FORMAT_NOT_SUPPORTED"},
        {-1000000000, "VK_ERROR_SURFACE_LOST_KHR"}, {-1000000001, "VK_ERROR_NATIVE_WINDOW_IN_USE_KHR"},
        {1000001003, "VK_SUBOPTIMAL_KHR"}, {-1000001004, "VK_ERROR_OUT_OF_DATE_KHR"},
        {-1000003001, "VK_ERROR_INCOMPATIBLE_DISPLAY_KHR"}, {-1000011001, "VK_ERROR_VALIDATION_FAILED_EXT"},
        {-1000012000, "VK_ERROR_INVALID_SHADER_NV"},
        {6, "Unknown error"}, {-12, "Unknown error"}, {1000001002, "Unknown error"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(VkResultName(VkResult(c.value)), c.name) << c.value;
}

TEST(VulkanErrors, ReportNamesResultFileAndLine)
{
    ConsoleCapture console;
    ReportVulkanError(VK_ERROR_DEVICE_LOST, "Device.cpp", 42);
    ASSERT_EQ(console.Writes().size(), 1u);
    EXPECT_EQ(console.Writes()[0], "Vulkan error VK_ERROR_DEVICE_LOST (-4) file: Device.cpp, line: 42\n");
}

TEST(VulkanErrors, DebugMessageFilter)
{
    const uint32_t error = VK_DEBUG_REPORT_ERROR_BIT_EXT, warning = VK_DEBUG_REPORT_WARNING_BIT_EXT;
    // A null text means nothing may be written. Code 53 is dropped as a warning but written as an
    // error, so the flags matter, whereas 2341 and 2 are dropped even as errors. With error and
    // warning both set, the label is ERROR alone, and with no flag the label is left out.
    const struct { uint32_t flags; int32_t code; const char* written; } cases[] = {
        {warning, 53, nullptr},
        {warning, 51, nullptr},
        {error, 53, "VULKAN DEBUG: ERROR:  [layer, 53]: text\n"},
        {error | warning, 7, "VULKAN DEBUG: ERROR:  [layer, 7]: text\n"},
        {VK_DEBUG_REPORT_PERFORMANCE_WARNING_BIT_EXT, 7, "VULKAN DEBUG: PERFORMANCE WARNING:  [layer, 7]: text\n"},
        {VK_DEBUG_REPORT_INFORMATION_BIT_EXT, 7, "VULKAN DEBUG: INFO:  [layer, 7]: text\n"},
        {VK_DEBUG_REPORT_DEBUG_BIT_EXT, 7, "VULKAN DEBUG: DEBUG:  [layer, 7]: text\n"},
        {0, 7, "VULKAN DEBUG:  [layer, 7]: text\n"},
        {error, 2341, nullptr},
        {error, 2, nullptr},
    };
    for (const auto& c : cases)
    {
        // A new capture for each case, so that one message cannot satisfy or spoil the check of
        // the next.
        ConsoleCapture console;
        // The answer must be VK_FALSE whether or not the message is written, as VK_TRUE would ask
        // the layer to abort the Vulkan call that caused it.
        EXPECT_EQ(DebugReportMessage(c.flags, VK_DEBUG_REPORT_OBJECT_TYPE_UNKNOWN_EXT, 0, 0, c.code, "layer", "text", nullptr), VK_FALSE);
        if (c.written == nullptr)
            EXPECT_TRUE(console.Writes().empty()) << c.code << ": " << console.All();
        else
            EXPECT_EQ(console.All(), c.written) << c.code;
    }
}

TEST(VulkanErrors, DebugCallbackCreationAndNullDestruction)
{
    ScopedVulkanFunction<PFN_vkGetInstanceProcAddr> counting(vkGetInstanceProcAddr, &CountingInstanceProcAddr);
    s_InstanceProcAddrCalls = 0;
    DestroyDebugReportCallback(VK_NULL_HANDLE, VK_NULL_HANDLE);
    // Destroying a null callback must return before it even looks up the destroy function, which
    // is why the lookups are counted.
    EXPECT_EQ(s_InstanceProcAddrCalls, 0);
    ConsoleCapture console;
    // The fake lookup answers null, as for an instance without the debug report extension.
    // Creation then has to print its message and return a null handle instead of calling through
    // the null pointer.
    EXPECT_EQ(CreateDebugReportCallback(VK_NULL_HANDLE), VK_NULL_HANDLE);
    EXPECT_EQ(console.All(), "vkCreateDebugReportCallbackEXT not available!");
}
