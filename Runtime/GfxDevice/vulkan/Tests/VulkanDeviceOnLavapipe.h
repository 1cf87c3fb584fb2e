/*
 * Builds a Vulkan device for a test and takes it down again in a fixed order. SetUp prepares the
 * capabilities record, the texture id map and the hooks, which have to be in place before a test
 * calls MakeDevice or MakeDeviceWithWindow. TearDown destroys the device first and only then
 * removes what it may still use. The hooks are plain functions, so they share their state with the
 * fixture through the inline globals. ReadSwapChainImageTexel bypasses the device's own read-back
 * and talks to the driver through the context's handles.
 */
#pragma once
// A Vulkan device made on lavapipe for tests, with hooks for graphics jobs and device events,
// optionally presenting to a made-up window.
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/Interface/TextureIdMap.h"
#include "Runtime/GfxDevice/vulkan/Tests/VulkanFakeSurface.h"
#include "Runtime/GfxDevice/vulkan/Tests/VulkanTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKGfxDevice.h"
#include "Runtime/GfxDevice/vulkan/VKRenderPassState.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"

// Read by the hook at the time of the call, so it must be set before the device is created.
inline bool s_GraphicsJobs = false;
inline bool GraphicsJobsForTest() { return s_GraphicsJobs; }

struct DeviceEvent
{
    int32_t event;
    int32_t renderer;
};
// Events in the order they were dispatched. The list outlives a test, so SetUp empties it.
inline std::vector<DeviceEvent> s_Events;
inline void RecordDeviceEvent(int32_t event, int32_t renderer) { s_Events.push_back(DeviceEvent{event, renderer}); }

// Owns the device and the made-up surface; tests get plain pointers that end with DestroyDevice or
// TearDown.
class DeviceOnLavapipe : public VulkanOnLavapipe
{
protected:
    void SetUp() override
    {
        VulkanOnLavapipe::SetUp();
        // TearDown makes the same check, so a skipped test neither installs nor removes anything.
        if (IsSkipped())
            return;
        m_CapsExisted = GetGraphicsCapsPtr() != nullptr;
        CreateGraphicsCapsInstance();
        TextureIdMap::Initialize();
        s_Events.clear();
        InstallHook(GetGfxDeviceHooks().graphicsJobsEnabled, &GraphicsJobsForTest);
        InstallHook(GetGfxDeviceHooks().dispatchDeviceEvent, &RecordDeviceEvent);
    }
    void TearDown() override
    {
        if (!IsSkipped())
        {
            // Comes before the hooks are cleared, so an event dispatched while the device goes
            // away is still recorded.
            DestroyDevice();
            ClearHook(GetGfxDeviceHooks().graphicsJobsEnabled);
            ClearHook(GetGfxDeviceHooks().dispatchDeviceEvent);
            TextureIdMap::Cleanup();
            if (!m_CapsExisted)
                DestroyGraphicsCapsInstance();
        }
        VulkanOnLavapipe::TearDown();
    }
    // Returns null if no device could be made. It overwrites m_Device, so a test that wants a
    // second device calls DestroyDevice first.
    VKGfxDevice* MakeDevice(bool graphicsJobs)
    {
        s_GraphicsJobs = graphicsJobs;
        m_Device = static_cast<VKGfxDevice*>(CreateVKGfxDevice());
        if (m_Device != nullptr)
            AttachMessenger();
        return m_Device;
    }
    // Both pointers are null afterwards, so the call from TearDown does nothing more if a test has
    // already made it.
    void DestroyDevice()
    {
        if (m_Device != nullptr)
        {
            // The swap chain goes with the device, while the surface's stand-ins still answer.
            DetachMessenger();
            TOVAN_DELETE(m_Device, kMemGfxDevice);
            m_Device = nullptr;
        }
        delete m_Surface;
        m_Surface = nullptr;
    }
    // A device presenting to a made-up window of the size.
    VKGfxDevice* MakeDeviceWithWindow(bool graphicsJobs, int32_t width, int32_t height)
    {
        if (MakeDevice(graphicsJobs) == nullptr)
            return nullptr;
        // Fetched only now, because the surface needs the handles and present queue of the device
        // just made.
        VKContext& context = GetVKContext();
        m_Surface = new FakeSurface(context.physicalDevice, context.device, context.presentQueue);
        // Set before the swap chain is made, so that the surface and the description below agree
        // on the size.
        m_Surface->SetExtent(uint32_t(width), uint32_t(height));
        VKSwapChainDescription description;
        // Non-null placeholders for a display and window that do not exist; nothing may
        // dereference them.
        description.display = reinterpret_cast<Display*>(uintptr_t(1));
        description.window = 1;
        description.width = description.windowWidth = width;
        description.height = description.windowHeight = height;
        // A failure is recorded but does not stop the test, and the device is returned all the
        // same.
        EXPECT_TRUE(InitializeOrResetSwapChain(description));
        return m_Device;
    }
    void ClearTo(const float color[4])
    {
        // The viewport is set to the whole back buffer first, so that no smaller one left by the
        // test is in force for the clear.
        m_Device->SetViewport(RectInt{0, 0, int32_t(m_Device->GetBackBufferColor().width), int32_t(m_Device->GetBackBufferColor().height)});
        m_Device->Clear(kVKClearColor | kVKClearDepth | kVKClearStencil, color, 1.0f, 0);
    }

    // One texel of a presented swap-chain image, copied to the host with raw Vulkan calls.
    std::vector<uint8_t> ReadSwapChainImageTexel(VkImage image, int32_t x, int32_t y)
    {
        // The image must be in the present layout and have four bytes per texel. The bytes come
        // back in the order of the image's format, so red is not first in a BGRA image.
        VKContext& context = GetVKContext();
        VkBufferCreateInfo bufferInfo = {};
        bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
        bufferInfo.size = 4;
        bufferInfo.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
        VkBuffer buffer = VK_NULL_HANDLE;
        vkCreateBuffer(context.device, &bufferInfo, nullptr, &buffer);
        VkMemoryRequirements requirements;
        vkGetBufferMemoryRequirements(context.device, buffer, &requirements);
        VkPhysicalDeviceMemoryProperties properties;
        vkGetPhysicalDeviceMemoryProperties(context.physicalDevice, &properties);
        uint32_t type = 0;
        const VkMemoryPropertyFlags host = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        // Takes the first type that the buffer allows and that has both host flags. With
        // memoryTypeBits 0b110, type 0 is passed over whatever its flags, and type 1 is taken only
        // if it is both visible and coherent.
        while (type < properties.memoryTypeCount && ((requirements.memoryTypeBits & (1u << type)) == 0 || (properties.memoryTypes[type].propertyFlags & host) != host))
            ++type;
        VkMemoryAllocateInfo allocate = {};
        allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        // The driver may ask for more than the buffer's four bytes, so its figure is used.
        allocate.allocationSize = requirements.size;
        allocate.memoryTypeIndex = type;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        vkAllocateMemory(context.device, &allocate, nullptr, &memory);
        vkBindBufferMemory(context.device, buffer, memory, 0);
        VkCommandPoolCreateInfo poolInfo = {};
        poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        // The pool's family has to match the queue that the command buffer is submitted to.
        poolInfo.queueFamilyIndex = uint32_t(context.queueFamilyIndex);
        VkCommandPool pool = VK_NULL_HANDLE;
        vkCreateCommandPool(context.device, &poolInfo, nullptr, &pool);
        VkCommandBufferAllocateInfo allocateInfo = {};
        allocateInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        allocateInfo.commandPool = pool;
        allocateInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocateInfo.commandBufferCount = 1;
        VkCommandBuffer cmd = VK_NULL_HANDLE;
        vkAllocateCommandBuffers(context.device, &allocateInfo, &cmd);
        VkCommandBufferBeginInfo begin = {};
        begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        vkBeginCommandBuffer(cmd, &begin);
        VkImageMemoryBarrier barrier = {};
        barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        barrier.srcAccessMask = VK_ACCESS_MEMORY_READ_BIT;
        barrier.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
        // Naming the real layout keeps the contents; a transition from VK_IMAGE_LAYOUT_UNDEFINED
        // would allow the driver to discard them.
        barrier.oldLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
        barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = image;
        barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        // Waits for all earlier commands on the queue, so the copy does not overtake the
        // rendering.
        vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 1, &barrier);
        // Row length and image height stay zero, which means tightly packed, so the texel lands at
        // byte 0 of the buffer.
        VkBufferImageCopy region = {};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageOffset = {x, y, 0};
        region.imageExtent = {1, 1, 1};
        vkCmdCopyImageToBuffer(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer, 1, &region);
        // Puts the image back into the present layout, so that its next use finds it as it was
        // before the read.
        barrier.srcAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
        barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT;
        barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        barrier.newLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
        vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0, nullptr, 0, nullptr, 1, &barrier);
        vkEndCommandBuffer(cmd);
        VkSubmitInfo submit = {};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &cmd;
        vkQueueSubmit(context.graphicsQueue, 1, &submit, VK_NULL_HANDLE);
        // There is no fence, so this wait is what ensures that the copy has finished before the
        // bytes are read and the objects destroyed.
        vkQueueWaitIdle(context.graphicsQueue);
        void* mapped = nullptr;
        vkMapMemory(context.device, memory, 0, 4, 0, &mapped);
        const uint8_t* bytes = static_cast<const uint8_t*>(mapped);
        // Copied out while the memory is still mapped, as the pointer is invalid after the unmap.
        std::vector<uint8_t> texel(bytes, bytes + 4);
        vkUnmapMemory(context.device, memory);
        // Destroying the pool also frees the command buffer allocated from it.
        vkDestroyCommandPool(context.device, pool, nullptr);
        vkDestroyBuffer(context.device, buffer, nullptr);
        vkFreeMemory(context.device, memory, nullptr);
        return texel;
    }

    // Starts as true so that the record is not destroyed unless SetUp found that there was none.
    bool m_CapsExisted = true;
    VKGfxDevice* m_Device = nullptr;
    FakeSurface* m_Surface = nullptr;
};
