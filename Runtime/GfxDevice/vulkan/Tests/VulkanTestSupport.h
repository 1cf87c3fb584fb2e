#pragma once
// What the Vulkan tests share: console text captured while a scope lives, a scoped swap of one
// entry point of the function table, and the fixture that runs on lavapipe (Mesa's software
// Vulkan device) with the validation layer, failing on any error message and skipped when the
// driver is not installed.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"

// Every console write (PrintConsole) while alive, one entry per write.
class ConsoleCapture
{
public:
    ConsoleCapture();
    ~ConsoleCapture();
    const std::vector<std::string>& Writes() const;
    void Clear();
    std::string All() const;
    bool Contains(const char* text) const;
    size_t Count(const char* text) const;
    // Index of the first write containing text, -1 when none.
    int IndexOf(const char* text) const;
};

struct ChildResult;
// Runs one test of this executable in a fresh process with extra environment entries; the test
// names itself by checking TOVAN_VULKAN_CHILD, which the child gets set to 1.
ChildResult RunTestInFreshProcess(const std::string& test, std::vector<std::string> environment);
bool IsFreshProcessChild();

template <class Function>
class ScopedVulkanFunction
{
public:
    ScopedVulkanFunction(Function& slot, Function replacement) : m_Slot(slot), m_Saved(slot) { m_Slot = replacement; }
    ~ScopedVulkanFunction() { m_Slot = m_Saved; }
    ScopedVulkanFunction(const ScopedVulkanFunction&) = delete;
    ScopedVulkanFunction& operator=(const ScopedVulkanFunction&) = delete;
    Function Saved() const { return m_Saved; }

private:
    Function& m_Slot;
    Function m_Saved;
};

// Stands in for vkGetPhysicalDeviceMemoryProperties: the driver's memory types, none of them
// host-coherent (as on adapters whose host-visible memory needs flushing). The driver's own entry
// goes into s_DriverMemoryProperties before it is swapped.
inline PFN_vkGetPhysicalDeviceMemoryProperties s_DriverMemoryProperties = nullptr;
void VKAPI_CALL MemoryPropertiesWithoutHostCoherence(VkPhysicalDevice adapter, VkPhysicalDeviceMemoryProperties* properties);

// While alive, counts the vkCmdBlitImage calls recorded (each still recorded).
class ScopedBlitCounter
{
public:
    ScopedBlitCounter() : m_Function(vkCmdBlitImage, &Record)
    {
        s_Real = m_Function.Saved();
        s_Count = 0;
    }
    int Count() const { return s_Count; }
    void Reset() { s_Count = 0; }

private:
    static void VKAPI_CALL Record(VkCommandBuffer cmd, VkImage source, VkImageLayout sourceLayout, VkImage destination, VkImageLayout destinationLayout,
        uint32_t count, const VkImageBlit* regions, VkFilter filter)
    {
        ++s_Count;
        s_Real(cmd, source, sourceLayout, destination, destinationLayout, count, regions, filter);
    }
    ScopedVulkanFunction<PFN_vkCmdBlitImage> m_Function;
    static inline PFN_vkCmdBlitImage s_Real = nullptr;
    static inline int s_Count = 0;
};

// While alive, the format tables hold the adapter's own answers but for BC3, which it reports it
// cannot sample (as adapters without the BC formats do); the adapter's answers come back after.
class ScopedFormatsWithoutBC3
{
public:
    explicit ScopedFormatsWithoutBC3(VkPhysicalDevice adapter);
    ~ScopedFormatsWithoutBC3();
    ScopedFormatsWithoutBC3(const ScopedFormatsWithoutBC3&) = delete;
    ScopedFormatsWithoutBC3& operator=(const ScopedFormatsWithoutBC3&) = delete;

private:
    VkPhysicalDevice m_Adapter;
};

const char* const kLavapipeIcdFile = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";
const char* const kLavapipeLibrary = "/usr/lib/x86_64-linux-gnu/libvulkan_lvp.so";

// Points the loader at lavapipe with the validation layer before any instance exists; tests
// skip when the driver is missing. A debug messenger on the context's instance counts the
// validation errors, which fail the test at its end.
class VulkanOnLavapipe : public ::testing::Test
{
public:
    static std::vector<std::string>& ValidationErrors();

protected:
    void SetUp() override;
    void TearDown() override;
    // InitializeVulkanContext with the messenger attached; null when it failed.
    struct VKContext* CreateContext();
    // The messenger on the context's instance (made by other code), and its removal before the
    // instance goes.
    void AttachMessenger();
    void DetachMessenger();
    // vulkaninfo's answer for the default depth format: the first of D24_UNORM_S8_UINT (129) and
    // D32_SFLOAT_S8_UINT (130) that can be a depth-stencil attachment, 0 for neither.
    static int VulkanInfoDefaultDepthFormat();

private:
    VkDebugUtilsMessengerEXT m_Messenger = VK_NULL_HANDLE;
};

// The same, with the context made in SetUp.
class VulkanContextOnLavapipe : public VulkanOnLavapipe
{
protected:
    void SetUp() override;
    struct VKContext* m_Context = nullptr;
};

class VKCommandBuffer;

// With the frame fences of the device: command buffers recorded as frames, submitted with the
// next fence value and waited for.
class VulkanFramesOnLavapipe : public VulkanContextOnLavapipe
{
protected:
    void SetUp() override;
    void TearDown() override;
    // A primary opened for the current frame; the caller deletes it.
    VKCommandBuffer* MakeCommandBuffer();
    // Submits one closed command buffer with the next frame fence.
    void SubmitWithNextFence(VkCommandBuffer handle);
    // Ends and submits the frame recorded on cmd, waits for it and opens the next frame on cmd.
    void SubmitFrame(VKCommandBuffer& cmd);

    VkDevice m_Device = VK_NULL_HANDLE;
    uint64_t m_FenceValue = 0;
};
