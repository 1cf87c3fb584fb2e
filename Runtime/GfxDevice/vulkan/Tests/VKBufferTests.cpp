/*
 * Runs buffers on a real Vulkan device and watches them by swapping global Vulkan function
 * pointers for the length of a scope. The replacements record handles or present different memory
 * types, then call the driver function saved beforehand. Buffers get their resources from an
 * allocator, and a replaced resource waits in a release queue until the frame that used it is
 * done. The tests therefore submit frames between writes and declare allocator and queue ahead of
 * the buffers, so that the buffers are destroyed first.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <set>
#include <vector>
#include "Runtime/GfxDevice/vulkan/Tests/VulkanTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKFence.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// Has to be saved before the replacement is installed. Read afterwards, the global would already
// point at the recorder, which would then call itself without end.
PFN_vkDestroyBuffer s_RealDestroyBuffer = nullptr;
std::vector<VkBuffer> s_DestroyedBuffers;
void VKAPI_CALL RecordingDestroyBuffer(VkDevice device, VkBuffer buffer, const VkAllocationCallbacks* callbacks)
{
    s_DestroyedBuffers.push_back(buffer);
    s_RealDestroyBuffer(device, buffer, callbacks);
}

PFN_vkCreateBuffer s_RealCreateBuffer = nullptr;
// Counts distinct handles, so a handle value the driver gives out again after a destroy is counted
// once.
std::set<VkBuffer> s_CreatedBuffers;
VKAPI_ATTR VkResult VKAPI_CALL RecordingCreateBuffer(VkDevice device, const VkBufferCreateInfo* info, const VkAllocationCallbacks* callbacks, VkBuffer* buffer)
{
    // The driver goes first because it fills in the handle that is recorded next.
    VkResult result = s_RealCreateBuffer(device, info, callbacks, buffer);
    s_CreatedBuffers.insert(*buffer);
    return result;
}

// A device-local type 0 without host access and a host-visible type 1, both backed by the one
// real type of the driver: what an adapter with separate device memory offers.
PFN_vkGetPhysicalDeviceMemoryProperties s_RealMemoryProperties = nullptr;
void VKAPI_CALL SplitMemoryProperties(VkPhysicalDevice adapter, VkPhysicalDeviceMemoryProperties* properties)
{
    s_RealMemoryProperties(adapter, properties);
    properties->memoryTypeCount = 2;
    // Type 1 has to be copied before the next line strips type 0 of its host access, or neither
    // type could be mapped.
    properties->memoryTypes[1] = properties->memoryTypes[0];
    properties->memoryTypes[0].propertyFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
}
PFN_vkGetBufferMemoryRequirements s_RealRequirements = nullptr;
void VKAPI_CALL SplitRequirements(VkDevice device, VkBuffer buffer, VkMemoryRequirements* requirements)
{
    s_RealRequirements(device, buffer, requirements);
    // Bit 1 of the mask admits memory type 1. The driver knows nothing of that type and would not
    // offer it for the buffer.
    requirements->memoryTypeBits |= 2;
}
PFN_vkAllocateMemory s_RealAllocate = nullptr;
VKAPI_ATTR VkResult VKAPI_CALL SplitAllocate(VkDevice device, const VkMemoryAllocateInfo* info, const VkAllocationCallbacks* callbacks, VkDeviceMemory* memory)
{
    // The caller's structure is const, so a copy carries the changed index. Both presented types
    // lead to index 0, the one the driver really has.
    VkMemoryAllocateInfo real = *info;
    real.memoryTypeIndex = 0;
    return s_RealAllocate(device, &real, callbacks, memory);
}

// Empties the recorded handles before a test starts, since they are file-wide and would otherwise
// carry over from the test before. Tests that read data back also install FinishBySubmitting in
// the allocator, with the fixture as its context.
class BuffersOnLavapipe : public VulkanFramesOnLavapipe
{
protected:
    void SetUp() override
    {
        VulkanFramesOnLavapipe::SetUp();
        s_DestroyedBuffers.clear();
        s_CreatedBuffers.clear();
    }
    // Static, with the fixture passed as a void pointer, because the allocator stores a plain
    // function pointer. It dereferences m_Finishing unchecked, so a test has to set that before
    // anything can trigger the callback.
    static void FinishBySubmitting(void* context)
    {
        BuffersOnLavapipe* self = static_cast<BuffersOnLavapipe*>(context);
        self->SubmitFrame(*self->m_Finishing);
    }

    // Not owned: the test that sets it also deletes the command buffer.
    VKCommandBuffer* m_Finishing = nullptr;
};

VKGpuBufferDesc Desc(uint64_t size, uint32_t targetFlags, int32_t updateMode)
{
    VKGpuBufferDesc desc;
    desc.size = size;
    desc.targetFlags = targetFlags;
    desc.updateMode = updateMode;
    return desc;
}
}

// Once a draw that reads the buffer is recorded, a second write in the same frame may not touch
// those bytes. The buffer therefore moves to another resource and the first one goes to the
// release queue.
TEST_F(BuffersOnLavapipe, StaticBufferWrittenTwiceInAFrameSwitchesResources)
{
    s_RealDestroyBuffer = vkDestroyBuffer;
    ScopedVulkanFunction<PFN_vkDestroyBuffer> destroy(vkDestroyBuffer, &RecordingDestroyBuffer);
    VKBufferAllocator queued(m_Context->physicalDevice, m_Device, nullptr);
    VKReleaseQueue queue(m_Device);
    queued.SetReleaseQueue(&queue);
    VKCommandBuffer* cmd = MakeCommandBuffer();
    {
        // The inner scope destroys the buffer while the queue and allocator it depends on still
        // exist.
        VKGpuBuffer buffer(queued, Desc(64, kGpuBufferTargetVertex, 0), nullptr, cmd);
        uint8_t data[64] = {1};
        ASSERT_TRUE(buffer.SetData(data, cmd, 0, 0));
        VkBuffer first = buffer.UseForDraw(cmd);
        ASSERT_TRUE(buffer.SetData(data, cmd, 0, 0));
        VkBuffer second = buffer.UseForDraw(cmd);
        EXPECT_NE(first, second);
        EXPECT_TRUE(s_DestroyedBuffers.empty());
        // The first resource waits here undestroyed, because the command buffer that draws from it
        // has not been submitted yet.
        EXPECT_EQ(queue.GetQueuedCount(), 1u);

        SubmitFrame(*cmd);
        // With the frame submitted and done, the queue may destroy the first resource, and the
        // second must stay in use.
        queue.ReleaseCompleted();
        EXPECT_EQ(s_DestroyedBuffers, std::vector<VkBuffer>{first});
        EXPECT_EQ(buffer.GetVkBuffer(), second);

        // Writes past the end are refused and change nothing.
        EXPECT_FALSE(buffer.SetData(data, cmd, 16, 56));
        // The write above reaches 16 + 56 = 72 and this one 1 + 65 = 66, both beyond the 64 bytes
        // of the buffer.
        EXPECT_FALSE(buffer.SetData(data, cmd, 1, 65));
        EXPECT_EQ(buffer.GetVkBuffer(), second);
    }
    SubmitFrame(*cmd);
    delete cmd;
}

// Rewrites a buffer of update mode 1 over 20 frames. The resources of finished frames have to come
// back into use, so the number of created handles stays small instead of growing with the frames.
TEST_F(BuffersOnLavapipe, BufferRewrittenEveryFrameReusesAFewResources)
{
    s_RealCreateBuffer = vkCreateBuffer;
    ScopedVulkanFunction<PFN_vkCreateBuffer> create(vkCreateBuffer, &RecordingCreateBuffer);
    std::vector<VKCommandBuffer*> frames;
    VKBufferAllocator allocator(m_Context->physicalDevice, m_Device, nullptr);
    VKReleaseQueue queue(m_Device);
    allocator.SetReleaseQueue(&queue);
    {
        VKGpuBuffer buffer(allocator, Desc(1024, kGpuBufferTargetVertex, 1), nullptr, nullptr);
        std::vector<uint8_t> data(1024, 7);
        for (int frame = 0; frame < 20; ++frame)
        {
            // One command buffer object per frame in flight, as the device keeps them.
            VKCommandBuffer* cmd = MakeCommandBuffer();
            // Kept until the queue is idle, since the GPU may still be executing the command
            // buffer when the loop moves on.
            frames.push_back(cmd);
            ASSERT_TRUE(buffer.SetData(data.data(), cmd, 0, 0));
            buffer.UseForDraw(cmd);
            SubmitWithNextFence(cmd->End());
            queue.ReleaseCompleted();
        }
        EXPECT_LE(s_CreatedBuffers.size(), 4u);
        // The lower bound shows that the recorder was really called; without it an empty set would
        // pass the check above.
        EXPECT_GE(s_CreatedBuffers.size(), 1u);
    }
    // Vulkan forbids freeing a command buffer that is still pending, so the wait has to come
    // before the deletes.
    vkQueueWaitIdle(m_Context->graphicsQueue);
    for (VKCommandBuffer* cmd : frames)
        delete cmd;
}

TEST_F(BuffersOnLavapipe, TexelUsageGivesThreeViews)
{
    VKBufferAllocator allocator(m_Context->physicalDevice, m_Device, nullptr);
    VKReleaseQueue queue(m_Device);
    allocator.SetReleaseQueue(&queue);
    VKBufferResource* texel = allocator.CreateBuffer(256, VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    VKBufferResource* plain = allocator.CreateBuffer(256, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    ASSERT_NE(texel, nullptr);
    ASSERT_NE(plain, nullptr);
    std::set<VkBufferView> views;
    for (int32_t kind = 1; kind <= 3; ++kind)
        views.insert(texel->GetTexelView(kind));
    // A view that could not be made is null. Taking null out of the set makes such a failure lower
    // the count below 3.
    views.erase(VK_NULL_HANDLE);
    EXPECT_EQ(views.size(), 3u);
    // Kinds outside 1 to 3 give null, and so does a valid kind on a buffer created without texel
    // usage.
    EXPECT_EQ(texel->GetTexelView(0), VkBufferView(VK_NULL_HANDLE));
    EXPECT_EQ(texel->GetTexelView(4), VkBufferView(VK_NULL_HANDLE));
    EXPECT_EQ(plain->GetTexelView(1), VkBufferView(VK_NULL_HANDLE));
    // No memory type here offers protected memory, so the allocator has to return null rather than
    // a buffer without memory.
    EXPECT_EQ(allocator.CreateBuffer(256, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, VK_MEMORY_PROPERTY_PROTECTED_BIT), nullptr);
    // These two came straight from the allocator and have no VKGpuBuffer to give them up, so the
    // test does it.
    ReleaseWhenUnused(texel);
    ReleaseWhenUnused(plain);
}

// Runs the same write and read twice, first on the driver's own memory types and then on the split
// ones, where the CPU cannot map the buffer's memory and the data has to be copied on the GPU.
TEST_F(BuffersOnLavapipe, ReadBackGivesTheWrittenBytesOnEitherMemoryPath)
{
    for (bool deviceLocal : {false, true})
    {
        s_RealMemoryProperties = vkGetPhysicalDeviceMemoryProperties;
        s_RealRequirements = vkGetBufferMemoryRequirements;
        s_RealAllocate = vkAllocateMemory;
        // In the first round the three pointers are replaced by themselves, which changes nothing.
        // The second round installs the split versions, which belong together: types, mask and
        // allocation have to agree.
        ScopedVulkanFunction<PFN_vkGetPhysicalDeviceMemoryProperties> properties(vkGetPhysicalDeviceMemoryProperties,
            deviceLocal ? &SplitMemoryProperties : vkGetPhysicalDeviceMemoryProperties);
        ScopedVulkanFunction<PFN_vkGetBufferMemoryRequirements> requirements(vkGetBufferMemoryRequirements,
            deviceLocal ? &SplitRequirements : vkGetBufferMemoryRequirements);
        ScopedVulkanFunction<PFN_vkAllocateMemory> allocate(vkAllocateMemory, deviceLocal ? &SplitAllocate : vkAllocateMemory);
        bool capsExisted = GetGraphicsCapsPtr() != nullptr;
        CreateGraphicsCapsInstance();
        GraphicsCaps& caps = GetGraphicsCaps();
        bool savedSeparate = caps.vk.hasNonDeviceLocalHeap;
        // Has to match the memory types presented above, and is put back at the end of the round
        // because the caps are global.
        caps.vk.hasNonDeviceLocalHeap = deviceLocal;

        VKCommandBuffer* cmd = MakeCommandBuffer();
        {
            VKBufferAllocator allocator(m_Context->physicalDevice, m_Device, nullptr);
            VKReleaseQueue queue(m_Device);
            allocator.SetReleaseQueue(&queue);
            allocator.finishDevice = &BuffersOnLavapipe::FinishBySubmitting;
            allocator.finishContext = this;
            m_Finishing = cmd;
            // A compute buffer: device-local when the adapter has separate device memory.
            VKGpuBuffer buffer(allocator, Desc(64, 1u << 2, 0), nullptr, cmd);
            uint8_t data[64];
            // The largest value is 63 * 3 = 189, so nothing wraps and the 64 bytes all differ. A
            // read from a wrong offset cannot match by accident.
            for (int i = 0; i < 64; ++i)
                data[i] = uint8_t(i * 3);
            ASSERT_TRUE(buffer.SetData(data, cmd, 0, 0));
            // Proves that the round really took the memory path it is meant to test.
            EXPECT_EQ(buffer.GetResource()->IsHostVisible(), !deviceLocal);
            SubmitFrame(*cmd);
            uint8_t read[32] = {};
            ASSERT_TRUE(buffer.GetData(read, 32, 16, cmd)) << deviceLocal;
            EXPECT_EQ(memcmp(read, data + 16, 32), 0) << deviceLocal;
            // 32 bytes from offset 40 would end at 72, past the 64 of the buffer.
            EXPECT_FALSE(buffer.GetData(read, 32, 40, cmd));

            // A buffer written by the CPU directly moves to host-visible memory.
            uint8_t* write = static_cast<uint8_t*>(buffer.BeginWrite(8));
            ASSERT_NE(write, nullptr) << deviceLocal;
            EXPECT_TRUE(buffer.GetResource()->IsHostVisible());
            write[0] = 99;
            buffer.EndWrite();
            SubmitFrame(*cmd);
        }
        delete cmd;
        caps.vk.hasNonDeviceLocalHeap = savedSeparate;
        // Destroys the caps only if this round created them; an instance that was there before
        // belongs to someone else.
        if (!capsExisted)
            DestroyGraphicsCapsInstance();
    }
}

// Target bit 4 gives a buffer a counter and bit 2 does not. The counter's value is set and copied
// by GPU commands, then read back through the target buffer.
TEST_F(BuffersOnLavapipe, CounterValuesAreCopiedIntoAnotherBuffer)
{
    VKBufferAllocator allocator(m_Context->physicalDevice, m_Device, nullptr);
    VKReleaseQueue queue(m_Device);
    allocator.SetReleaseQueue(&queue);
    allocator.finishDevice = &BuffersOnLavapipe::FinishBySubmitting;
    allocator.finishContext = this;
    VKCommandBuffer* cmd = MakeCommandBuffer();
    m_Finishing = cmd;
    {
        VKGpuBuffer append(allocator, Desc(64, 1u << 4, 0), nullptr, cmd);
        VKGpuBuffer target(allocator, Desc(16, 1u << 2, 0), nullptr, cmd);
        ASSERT_NE(append.GetCounter(), nullptr);
        EXPECT_EQ(target.GetCounter(), nullptr);
        EXPECT_EQ(append.GetResource()->GetTexelView(1), VkBufferView(VK_NULL_HANDLE));   // counters take the place of views
        append.SetCounterValue(1234, cmd);
        // The count takes 4 bytes, so this copy fills bytes 8 to 11 of the 16. The next one would
        // end at 13 + 4 = 17 and must leave the target alone.
        append.CopyCount(target, 8, cmd);
        append.CopyCount(target, 13, cmd);   // past the end: nothing
        SubmitFrame(*cmd);
        uint32_t count = 0;
        ASSERT_TRUE(target.GetData(&count, 4, 8, cmd));
        EXPECT_EQ(count, 1234u);
    }
    SubmitFrame(*cmd);
    delete cmd;
}
