/*
 * Checks how a program's constant buffers are placed in a ring of upload memory. Prepare takes one
 * allocation for them, Write changes bytes in it, and BindAll hands the buffers to a draw. From
 * then on the draw may still read those bytes, so a later change has to go to new ring space. The
 * tests follow this through the data pointers and the ring's count of used bytes.
 */
#include <gtest/gtest.h>
#include "Runtime/GfxDevice/Interface/GpuProgramParameters.h"
#include "Runtime/GfxDevice/vulkan/Tests/FakeDescriptorDriver.h"
#include "Runtime/GfxDevice/vulkan/Tests/VulkanTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKConstantBufferSet.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorState.h"
#include "Runtime/GfxDevice/vulkan/VKFence.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRing.h"

namespace
{
// Takes the place of vkAllocateMemory to act as a device that has run out of memory.
VKAPI_ATTR VkResult VKAPI_CALL RefusedAllocate(VkDevice, const VkMemoryAllocateInfo*, const VkAllocationCallbacks*, VkDeviceMemory*)
{
    return VK_ERROR_OUT_OF_DEVICE_MEMORY;
}

// A uniform ring of 4 KB on lavapipe and a program with constant buffers of 64 and 16 bytes.
class ConstantBuffersOnLavapipe : public VulkanContextOnLavapipe
{
protected:
    void SetUp() override
    {
        VulkanContextOnLavapipe::SetUp();
        // The base leaves the context null when it has no device to offer. The members then stay
        // empty, and TearDown makes the same check.
        if (m_Context == nullptr)
            return;
        VKFencePool::Initialize(m_Context->device, 3);
        m_Allocator = std::make_unique<VKBufferAllocator>(m_Context->physicalDevice, m_Context->device, nullptr);
        m_Queue = std::make_unique<VKReleaseQueue>(m_Context->device);
        m_Allocator->SetReleaseQueue(m_Queue.get());
        m_FlushList = std::make_unique<VKMappedRangeFlushList>(false, m_Context->device);
        m_Ring = std::make_unique<VKUploadRing>(*m_Allocator, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, 4096, false, 256, 0, m_FlushList.get());
        m_Params.AddConstantBuffer("PerDraw", 64, int32_t(0x08000000u | 0u << 16 | 0u), kConstantBufferOrdinary);
        m_Params.AddConstantBuffer("PerMaterial", 16, int32_t(0x08000000u | 0u << 16 | 1u), kConstantBufferOrdinary);
    }
    void TearDown() override
    {
        if (m_Context != nullptr)
        {
            // The ring goes first because it was built on the flush list and the allocator. The
            // fences follow last, while the device that the base class tears down still exists.
            m_Ring.reset();
            m_FlushList.reset();
            m_Queue.reset();
            m_Allocator.reset();
            VKFencePool::DestroyAll(m_Context->device);
        }
        VulkanContextOnLavapipe::TearDown();
    }
    // Looks at the current chunk only, so two readings can be compared just as long as the ring
    // has not moved to another chunk. The small 512-byte sets leave room for that in 4096 bytes.
    uint64_t RingUsed() const { return m_Ring->GetCurrentChunk()->used.load(); }

    std::unique_ptr<VKBufferAllocator> m_Allocator;
    std::unique_ptr<VKReleaseQueue> m_Queue;
    std::unique_ptr<VKMappedRangeFlushList> m_FlushList;
    std::unique_ptr<VKUploadRing> m_Ring;
    GpuProgramParameters m_Params;
    VKDescriptorState m_State{VK_PIPELINE_BIND_POINT_GRAPHICS};
};
}

TEST_F(ConstantBuffersOnLavapipe, BuffersSitAtAlignedPlacesOfOneAllocation)
{
    VKConstantBufferSet set(*m_Ring, 256);
    const uint64_t before = RingUsed();
    set.Prepare(1, m_Params, 512);
    // The buffers need 64 and 16 bytes, but each starts at a multiple of 256, which gives 2 * 256
    // = 512.
    EXPECT_EQ(RingUsed() - before, 512u);
    ASSERT_EQ(set.GetCount(), 2u);
    EXPECT_EQ(set.GetBuffer(1).offset - set.GetBuffer(0).offset, 256u);
    EXPECT_EQ(set.GetBuffer(1).data - set.GetBuffer(0).data, 256);
    EXPECT_EQ(set.GetBuffer(0).buffer, set.GetBuffer(1).buffer);
    EXPECT_EQ(set.GetBuffer(0).size, 64u);
    // The bits of the key above the low 16 hold the buffer's size, 16 here.
    EXPECT_EQ(set.GetBuffer(1).key >> 16, 16);
}

// Follows one 64-byte buffer through two draws. Before a draw, writes change it in place; after
// one, a write moves it to new space if the bytes differ or the last argument forces it.
TEST_F(ConstantBuffersOnLavapipe, AfterADrawOnlyChangedOrForcedWritesMoveTheBuffer)
{
    VKConstantBufferSet set(*m_Ring, 256);
    set.Prepare(1, m_Params, 512);
    const float first[4] = {1, 2, 3, 4};
    const float second[4] = {5, 6, 7, 8};
    set.Write(1, 0, first, sizeof(first), 16, false);
    const uint8_t* fresh = set.GetBuffer(0).data;
    set.Write(1, 0, second, sizeof(second), 32, false);   // still fresh: same space
    EXPECT_EQ(set.GetBuffer(0).data, fresh);
    ASSERT_TRUE(set.BindAll(m_State));

    const uint64_t used = RingUsed();
    // Bytes 16 to 31 already hold these values, so the draw and this write can share the space and
    // the ring does not grow.
    set.Write(1, 0, first, sizeof(first), 16, false);   // equal bytes after the draw
    EXPECT_EQ(RingUsed(), used);
    EXPECT_EQ(set.GetBuffer(0).data, fresh);

    // Now bytes 16 to 31 differ. The 64 bytes are copied to new space and changed there, so bytes
    // 32 to 47 from the earlier write must turn up in the copy too.
    set.Write(1, 0, second, sizeof(second), 16, false);
    EXPECT_NE(set.GetBuffer(0).data, fresh);
    EXPECT_GT(RingUsed(), used);
    // The whole old contents came along; the recorded draw keeps its bytes.
    EXPECT_EQ(std::memcmp(set.GetBuffer(0).data + 32, second, sizeof(second)), 0);
    EXPECT_EQ(std::memcmp(set.GetBuffer(0).data + 16, second, sizeof(second)), 0);
    EXPECT_EQ(std::memcmp(fresh + 16, first, sizeof(first)), 0);

    // Binding again puts the new space in use. Without it the buffer would still be fresh, and
    // even a forced write could stay in place.
    ASSERT_TRUE(set.BindAll(m_State));
    const uint8_t* beforeForce = set.GetBuffer(0).data;
    set.Write(1, 0, second, sizeof(second), 16, true);
    EXPECT_NE(set.GetBuffer(0).data, beforeForce);
}

TEST_F(ConstantBuffersOnLavapipe, NoRingSpaceDropsTheDraw)
{
    VKConstantBufferSet set(*m_Ring, 256);
    set.Prepare(1, m_Params, 512);
    ASSERT_TRUE(set.BindAll(m_State));
    // Installed after the first set has been prepared and bound, so that a failure below comes
    // from the large buffer alone.
    ScopedVulkanFunction<PFN_vkAllocateMemory> refuse(vkAllocateMemory, &RefusedAllocate);
    // Larger than any chunk the ring has: it needs memory it cannot get.
    GpuProgramParameters large;
    large.AddConstantBuffer("Huge", 65536, int32_t(0x08000000u), kConstantBufferOrdinary);
    // 65536 bytes do not fit a 4096-byte chunk, so the ring has to ask for memory and is refused.
    set.Prepare(1, large, 65536);
    EXPECT_EQ(set.GetBuffer(0).data, nullptr);
    const float value[4] = {1, 2, 3, 4};
    // The buffer has no memory now, so this write has to be ignored. BindAll then returns false,
    // which tells the caller to leave the draw out.
    set.Write(1, 0, value, sizeof(value), 0, false);
    EXPECT_FALSE(set.BindAll(m_State));
}
