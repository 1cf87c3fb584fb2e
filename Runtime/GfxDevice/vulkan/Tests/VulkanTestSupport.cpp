/*
 * Holds what the Vulkan tests stand on: console capture, altered driver answers, runs in a child
 * process, and the layered fixtures. Each fixture's SetUp calls its base first and stops if the
 * base gave no context, and each TearDown undoes its own part before the base's. Validation errors
 * gather in one static list during a test and become test failures at the end of it. Command
 * buffers are submitted with numbered fences, and SubmitFrame waits for the queue, so a test can
 * read results right after it.
 */
#include "Runtime/GfxDevice/vulkan/Tests/VulkanTestSupport.h"
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>
#include "Runtime/Core/Logging/LogOutput.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKFence.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/Testing/ChildProcess.h"

namespace
{
// Shared by all captures because the log hook is a plain function; keep one ConsoleCapture alive
// at a time.
std::vector<std::string> s_ConsoleWrites;

// Returns false for the console writes it has taken and true for output it leaves alone.
bool CaptureConsoleWrite(int32_t outputType, const char* format, va_list args)
{
    if (outputType != kLogOutputConsole)
        return true;
    // Longer writes are cut to 4095 characters.
    char text[4096];
    vsnprintf(text, sizeof(text), format, args);
    s_ConsoleWrites.push_back(text);
    return false;
}

PFN_vkGetPhysicalDeviceFormatProperties s_RealFormatProperties = nullptr;
// Asks the driver first, then zeroes the two BC3 formats: no feature bits in any tiling means not
// supported.
void VKAPI_CALL FormatPropertiesWithoutBC3(VkPhysicalDevice adapter, VkFormat format, VkFormatProperties* properties)
{
    s_RealFormatProperties(adapter, format, properties);
    if (format == VK_FORMAT_BC3_UNORM_BLOCK || format == VK_FORMAT_BC3_SRGB_BLOCK)
        *properties = VkFormatProperties{};
}

// The messenger also delivers warnings, but only errors are kept. Returning VK_FALSE lets the
// Vulkan call that raised the message go on.
VKAPI_ATTR VkBool32 VKAPI_CALL RecordValidationMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
    VkDebugUtilsMessageTypeFlagsEXT, const VkDebugUtilsMessengerCallbackDataEXT* data, void*)
{
    if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT)
        VulkanOnLavapipe::ValidationErrors().push_back(data != nullptr && data->pMessage != nullptr ? data->pMessage : "(no text)");
    return VK_FALSE;
}
}

// Writes left by an earlier capture are dropped before the hook starts adding new ones.
ConsoleCapture::ConsoleCapture()
{
    s_ConsoleWrites.clear();
    SetLogOutputHook(&CaptureConsoleWrite);
}

ConsoleCapture::~ConsoleCapture() { SetLogOutputHook(nullptr); }
const std::vector<std::string>& ConsoleCapture::Writes() const { return s_ConsoleWrites; }
void ConsoleCapture::Clear() { s_ConsoleWrites.clear(); }

// Writes are joined without separators, so this also shows text that was logged in pieces, which
// the per-write searches below miss.
std::string ConsoleCapture::All() const
{
    std::string all;
    for (const std::string& write : s_ConsoleWrites)
        all += write;
    return all;
}

bool ConsoleCapture::Contains(const char* text) const { return IndexOf(text) >= 0; }

// Counts writes, not occurrences: a write that holds the text twice adds 1.
size_t ConsoleCapture::Count(const char* text) const
{
    size_t count = 0;
    for (const std::string& write : s_ConsoleWrites)
        count += write.find(text) != std::string::npos ? 1 : 0;
    return count;
}

// The index of the first write with the text, or -1; comparing two indices tells which message
// came first.
int ConsoleCapture::IndexOf(const char* text) const
{
    for (size_t i = 0; i < s_ConsoleWrites.size(); ++i)
        if (s_ConsoleWrites[i].find(text) != std::string::npos)
            return int(i);
    return -1;
}

namespace
{
// vulkaninfo's profile output, written into a temporary folder, read back with Python's JSON reader.
const char* const kDefaultDepthFormatScript = R"(
import glob, json, os, subprocess, sys, tempfile
with tempfile.TemporaryDirectory() as folder:
    subprocess.run(["vulkaninfo", "--json"], cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    files = glob.glob(os.path.join(folder, "*.json"))
    if not files:
        sys.exit(3)
    formats = json.load(open(files[0]))["capabilities"]["device"]["formats"]
for name, value in (("VK_FORMAT_D24_UNORM_S8_UINT", 129), ("VK_FORMAT_D32_SFLOAT_S8_UINT", 130)):
    props = formats.get(name, {}).get("VkFormatProperties", {})
    if "VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT" in props.get("linearTilingFeatures", []) + props.get("optimalTilingFeatures", []):
        print(value)
        sys.exit(0)
print(0)
)";
}

// Gives an independent answer to compare with: 129 or 130 for the first depth-stencil format the
// driver supports, 0 for neither, -1 when the script failed, as it does with exit code 3 when
// vulkaninfo writes no file.
int VulkanOnLavapipe::VulkanInfoDefaultDepthFormat()
{
    ChildResult result = RunProgram("/usr/bin/python3", {"-c", kDefaultDepthFormatScript}, {std::string("VK_ICD_FILENAMES=") + kLavapipeIcdFile});
    EXPECT_EQ(result.exitCode, 0) << "vulkaninfo gave no answer: " << result.output;
    return result.exitCode == 0 ? atoi(result.output.c_str()) : -1;
}

ScopedFormatsWithoutBC3::ScopedFormatsWithoutBC3(VkPhysicalDevice adapter) : m_Adapter(adapter)
{
    // Saved before the replacement goes in, since the replacement calls it.
    s_RealFormatProperties = vkGetPhysicalDeviceFormatProperties;
    // The replacement ends with this constructor; the query below has to run before that.
    ScopedVulkanFunction<PFN_vkGetPhysicalDeviceFormatProperties> formats(vkGetPhysicalDeviceFormatProperties, &FormatPropertiesWithoutBC3);
    ResetVkFormatPropertiesForTests();
    QueryVkFormatProperties(m_Adapter);
}

// Queries again with the driver's own function back in place, so later tests see BC3 as the driver
// reports it.
ScopedFormatsWithoutBC3::~ScopedFormatsWithoutBC3()
{
    ResetVkFormatPropertiesForTests();
    QueryVkFormatProperties(m_Adapter);
}

// Runs this same executable for one test, for state that a process can set up only once. The
// caller still has to check the exit code: a skipped test also exits with 0, which is why the
// output is searched as well.
ChildResult RunTestInFreshProcess(const std::string& test, std::vector<std::string> environment)
{
    // readlink writes no terminator; the zeroed array and the byte held back supply it.
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    EXPECT_GT(length, 0);
    // The mark by which IsFreshProcessChild knows it is in the child.
    environment.push_back("TOVAN_VULKAN_CHILD=1");
    ChildResult result = RunProgram(self, {"--gtest_filter=" + test, "--gtest_brief=1"}, environment);
    // The child's own verdict, and proof that it did not skip.
    EXPECT_EQ(result.output.find("SKIPPED"), std::string::npos) << result.output;
    return result;
}

bool IsFreshProcessChild()
{
    const char* child = getenv("TOVAN_VULKAN_CHILD");
    return child != nullptr && strcmp(child, "1") == 0;
}

// A function-local static, so the list exists from its first use, and the callback and every
// fixture share it.
std::vector<std::string>& VulkanOnLavapipe::ValidationErrors()
{
    static std::vector<std::string> errors;
    return errors;
}

void VulkanOnLavapipe::SetUp()
{
    if (access(kLavapipeIcdFile, R_OK) != 0)
    {
        // Printed for CTest, which then counts the executable as skipped.
        printf("lavapipe's ICD file is missing: %s\n", kLavapipeIcdFile);
        // This returns from this SetUp only; derived fixtures have to check for the skip
        // themselves.
        GTEST_SKIP() << "lavapipe's ICD file is missing";
    }
    // The loader unloads the driver with the last instance; kept mapped, the driver's own
    // allocations are named in leak reports (and suppressed there) instead of coming from an
    // unknown module.
    static void* s_DriverKeptMapped = dlopen(kLavapipeLibrary, RTLD_NOW | RTLD_NODELETE);
    (void)s_DriverKeptMapped;
    // The loader reads these when it is first used for an instance, so they must be set before a
    // context is created.
    setenv("VK_ICD_FILENAMES", kLavapipeIcdFile, 1);
    setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);
    // Errors of an earlier test must not fail this one.
    ValidationErrors().clear();
    // The messenger's extension joins the instance the context creates.
    AddRequestedInstanceExtension("VK_EXT_debug_utils");
}

// The messenger needs the instance, so it is attached afterwards and does not hear messages from
// the creation itself. A null context is passed on for the caller to check.
VKContext* VulkanOnLavapipe::CreateContext()
{
    VKContext* context = InitializeVulkanContext();
    if (context != nullptr)
        AttachMessenger();
    return context;
}

void VulkanOnLavapipe::AttachMessenger()
{
    VKContext& context = GetVKContext();
    // Extension functions have to be looked up through the instance.
    auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(vkGetInstanceProcAddr(context.instance, "vkCreateDebugUtilsMessengerEXT"));
    EXPECT_NE(create, nullptr) << "the validation layer's messenger is not available";
    // The expectation above does not stop the function, so the null pointer must be caught here.
    if (create == nullptr)
        return;
    VkDebugUtilsMessengerCreateInfoEXT info = {};
    info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
    info.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT;
    info.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT;
    info.pfnUserCallback = &RecordValidationMessage;
    create(context.instance, &info, nullptr, &m_Messenger);
}

// Must run while the instance still exists, because the messenger belongs to it.
void VulkanOnLavapipe::DetachMessenger()
{
    VKContext& context = GetVKContext();
    if (m_Messenger != VK_NULL_HANDLE && context.instance != VK_NULL_HANDLE)
    {
        auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(vkGetInstanceProcAddr(context.instance, "vkDestroyDebugUtilsMessengerEXT"));
        if (destroy != nullptr)
            destroy(context.instance, m_Messenger, nullptr);
    }
    m_Messenger = VK_NULL_HANDLE;
}

// GoogleTest calls this after a skipped SetUp too. Each error becomes its own failure, reported
// once the context is gone.
void VulkanOnLavapipe::TearDown()
{
    DetachMessenger();
    DestroyVulkanContext();
    for (const std::string& error : ValidationErrors())
        ADD_FAILURE() << "validation error: " << error;
}

void VulkanContextOnLavapipe::SetUp()
{
    VulkanOnLavapipe::SetUp();
    // The base's skip does not end this function; without the check a context would be created
    // with no driver present.
    if (IsSkipped())
        return;
    m_Context = CreateContext();
    ASSERT_NE(m_Context, nullptr);
}

void VulkanFramesOnLavapipe::SetUp()
{
    VulkanContextOnLavapipe::SetUp();
    // Covers both a skip and a failed creation; m_Device then stays unset, and TearDown tests for
    // that.
    if (m_Context == nullptr)
        return;
    m_Device = m_Context->device;
    m_FenceValue = VKFencePool::Initialize(m_Device, 3);
}

void VulkanFramesOnLavapipe::TearDown()
{
    if (m_Device != VK_NULL_HANDLE)
    {
        // The fences can be retired and destroyed only when no submitted work will still signal
        // them, and before the base destroys the device.
        vkQueueWaitIdle(m_Context->graphicsQueue);
        VKFencePool::RetireCompleted(m_Device);
        VKFencePool::DestroyAll(m_Device);
    }
    VulkanContextOnLavapipe::TearDown();
}

// Comes back already recording; the caller owns it and deletes it.
VKCommandBuffer* VulkanFramesOnLavapipe::MakeCommandBuffer()
{
    VKCommandBuffer* cmd = new VKCommandBuffer(m_Device, uint32_t(m_Context->queueFamilyIndex));
    cmd->Reset(m_FenceValue);
    cmd->Begin(kVKModePrimary, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
    return cmd;
}

void VulkanFramesOnLavapipe::SubmitWithNextFence(VkCommandBuffer handle)
{
    // Fences that have completed go back first, so Acquire can hand them out again.
    VKFencePool::RetireCompleted(m_Device);
    // Also moves m_FenceValue on; the next Reset of a command buffer is given the new value.
    VkFence fence = VKFencePool::Acquire(m_Device, &m_FenceValue);
    VkSubmitInfo submit = {};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &handle;
    vkQueueSubmit(m_Context->graphicsQueue, 1, &submit, fence);
}

// Ends and submits the recording, waits, then begins the same command buffer again, so a test can
// record its next frame straight away.
void VulkanFramesOnLavapipe::SubmitFrame(VKCommandBuffer& cmd)
{
    SubmitWithNextFence(cmd.End());
    vkQueueWaitIdle(m_Context->graphicsQueue);
    // The queue is idle, so the fence just submitted has completed and can be retired.
    VKFencePool::RetireCompleted(m_Device);
    cmd.Reset(m_FenceValue);
    cmd.Begin(kVKModePrimary, VK_NULL_HANDLE, VK_NULL_HANDLE, 0);
}

// s_DriverMemoryProperties must hold the driver's function before this one is put in its place.
void VKAPI_CALL MemoryPropertiesWithoutHostCoherence(VkPhysicalDevice adapter, VkPhysicalDeviceMemoryProperties* properties)
{
    s_DriverMemoryProperties(adapter, properties);
    // Clears one bit and keeps the rest: host visible plus coherent, 0x6, becomes 0x2, so code
    // that maps such memory has to flush and invalidate it.
    for (uint32_t i = 0; i < properties->memoryTypeCount; ++i)
        properties->memoryTypes[i].propertyFlags &= ~VkMemoryPropertyFlags(VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
}
