/*
 * Runs the upload ring on a lavapipe device and checks what it hands out, when it makes or reuses
 * chunks and what it reports for flushing. The fixture swaps the device limits in the capabilities
 * record for its own, so flush ranges round to a known atom size. Each test builds the allocator,
 * release queue and flush list first and its rings after them, so the rings are destroyed before
 * the parts they refer to. Tests that need non-coherent memory, a record of flushes or a failing
 * allocation save the driver's entry point, then install a replacement that forwards to it.
 */
#include <gtest/gtest.h>
#include <thread>
#include <vector>
#include "Runtime/GfxDevice/vulkan/Tests/VulkanTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKFence.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRing.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
PFN_vkFlushMappedMemoryRanges s_RealFlush = nullptr;
// One inner vector per flush call, so a test can tell the number of calls from the number of
// ranges in a call.
std::vector<std::vector<VkMappedMemoryRange>> s_FlushCalls;
VKAPI_ATTR VkResult VKAPI_CALL RecordingFlush(VkDevice device, uint32_t count, const VkMappedMemoryRange* ranges)
{
    // The ranges are copied, since the caller's array need not outlive the call.
    s_FlushCalls.emplace_back(ranges, ranges + count);
    return s_RealFlush(device, count, ranges);
}

PFN_vkAllocateMemory s_RealAllocate = nullptr;
// Smallest allocation size, in bytes, that is refused. At its initial value only a request of
// exactly UINT64_MAX would fail.
uint64_t s_FailAllocationsFrom = UINT64_MAX;
VKAPI_ATTR VkResult VKAPI_CALL FailingLargeAllocate(VkDevice device, const VkMemoryAllocateInfo* info, const VkAllocationCallbacks* callbacks, VkDeviceMemory* memory)
{
    // The output handle is left unwritten here, so the caller has only the result code to go by.
    if (info->allocationSize >= s_FailAllocationsFrom)
        return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    return s_RealAllocate(device, info, callbacks, memory);
}

// What a ring needs: buffers whose resources die through a queue (released before the allocator),
// and a flush list.
struct RingParts
{
    RingParts(VKContext* context, bool locking)
        : allocator(context->physicalDevice, context->device, nullptr), queue(context->device), flushList(locking, context->device)
    {
        // Set in the body because the queue is constructed after the allocator.
        allocator.SetReleaseQueue(&queue);
    }
    // The member order matters: destruction runs from last to first, so the queue goes while the
    // allocator is still alive.
    VKBufferAllocator allocator;
    VKReleaseQueue queue;
    VKMappedRangeFlushList flushList;
};

// Gives each test a fence pool and a capabilities record whose limits point at a member of the
// fixture. TearDown undoes this in an order that keeps the device alive until the fence pool is
// gone.
class RingsOnLavapipe : public VulkanContextOnLavapipe
{
protected:
    void SetUp() override
    {
        VulkanContextOnLavapipe::SetUp();
        // Leaving m_Device null tells TearDown that there is nothing to undo.
        if (m_Context == nullptr)
            return;
        m_Device = m_Context->device;
        VKFencePool::Initialize(m_Device, 3);
        // Remembered so that TearDown destroys the record only if this fixture brought it into
        // being.
        m_CapsExisted = GetGraphicsCapsPtr() != nullptr;
        CreateGraphicsCapsInstance();
        m_SavedLimits = GetGraphicsCaps().vk.vkLimits;
        // A fixed atom size makes the expected flush offsets and sizes the same on every driver.
        m_Limits.nonCoherentAtomSize = 64;
        GetGraphicsCaps().vk.vkLimits = &m_Limits;
    }
    void TearDown() override
    {
        if (m_Device != VK_NULL_HANDLE)
        {
            // The record may outlive the fixture, so it must not keep a pointer to m_Limits.
            GetGraphicsCaps().vk.vkLimits = m_SavedLimits;
            if (!m_CapsExisted)
                DestroyGraphicsCapsInstance();
            // Needs a live device, so it comes before the base class's TearDown.
            VKFencePool::DestroyAll(m_Device);
        }
        VulkanContextOnLavapipe::TearDown();
    }
    VkDevice m_Device = VK_NULL_HANDLE;
    VkPhysicalDeviceLimits m_Limits = {};
    const void* m_SavedLimits = nullptr;
    bool m_CapsExisted = false;
};
}

TEST_F(RingsOnLavapipe, NonCoherentRingsFlushWholeAtomsBeforeTheSubmit)
{
    s_DriverMemoryProperties = vkGetPhysicalDeviceMemoryProperties;
    // Saved before the hook is installed; read afterwards, the pointer would be RecordingFlush
    // itself and the forwarding would never end.
    s_RealFlush = vkFlushMappedMemoryRanges;
    s_FlushCalls.clear();
    // Installed before the parts are built, so the allocator and the ring see only memory types
    // without host coherence.
    ScopedVulkanFunction<PFN_vkGetPhysicalDeviceMemoryProperties> properties(vkGetPhysicalDeviceMemoryProperties, &MemoryPropertiesWithoutHostCoherence);
    ScopedVulkanFunction<PFN_vkFlushMappedMemoryRanges> flush(vkFlushMappedMemoryRanges, &RecordingFlush);
    RingParts parts(m_Context, true);
    VKMappedRangeFlushList& flushList = parts.flushList;
    {
        VKUploadRing ring(parts.allocator, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, 4096, false, 4, 0, &flushList);
        ASSERT_TRUE(ring.IsNonCoherent());
        ASSERT_TRUE(flushList.HasRings());
        ASSERT_NE(ring.AllocateSized(100, nullptr, 0).pointer, nullptr);
        EXPECT_EQ(ring.FlushLocked(), 100u);
        // Listed through the frame it was reported in and the next one.
        flushList.StartFrame();
        // The second new frame drops the 100 bytes reported above, so the flush below covers the
        // next allocation alone.
        flushList.StartFrame();
        ASSERT_NE(ring.AllocateSized(200, nullptr, 0).pointer, nullptr);

        // Picks up the 200 bytes although the test has not flushed the ring itself since
        // allocating them.
        flushList.FlushAll();
        ASSERT_EQ(s_FlushCalls.size(), 1u);
        ASSERT_EQ(s_FlushCalls[0].size(), 1u);
        // Flush offsets count from the start of the VkDeviceMemory, so the buffer's own place in
        // it is subtracted.
        uint64_t base = ring.GetCurrentChunk()->hostBuffer->GetMemory().offset;
        // The allocation covers bytes 100 to 300. Rounded outwards to atoms of 64 that is 64 to
        // 320, hence offset 64 and size 256.
        EXPECT_EQ(s_FlushCalls[0][0].offset - base, 64u);
        EXPECT_EQ(s_FlushCalls[0][0].size, 256u);
        EXPECT_EQ(s_FlushCalls[0][0].memory, ring.GetCurrentChunk()->hostBuffer->GetMemory().memory);
    }
}

// Reported ranges stay listed through the frame they were reported in and the next; a chunk
// dropped for being too small takes its ranges out of the list before its buffer goes.
TEST_F(RingsOnLavapipe, ListedRangesLastIntoTheNextFrameAndLeaveWithADroppedChunk)
{
    s_DriverMemoryProperties = vkGetPhysicalDeviceMemoryProperties;
    ScopedVulkanFunction<PFN_vkGetPhysicalDeviceMemoryProperties> properties(vkGetPhysicalDeviceMemoryProperties, &MemoryPropertiesWithoutHostCoherence);
    RingParts parts(m_Context, true);
    VKMappedRangeFlushList& flushList = parts.flushList;
    VKUploadRing ring(parts.allocator, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, 4096, false, 4, 0, &flushList);
    ASSERT_TRUE(ring.IsNonCoherent());
    ASSERT_NE(ring.AllocateSized(100, nullptr, 0).pointer, nullptr);
    EXPECT_EQ(ring.FlushLocked(), 100u);
    EXPECT_EQ(flushList.GetPendingCount(), 1u);
    flushList.StartFrame();
    EXPECT_EQ(flushList.GetPendingCount(), 1u);
    flushList.StartFrame();
    EXPECT_EQ(flushList.GetPendingCount(), 0u);

    // Leaving the first chunk reports its tail; the request is too large for it, so it is dropped.
    ASSERT_NE(ring.AllocateSized(4000, nullptr, 0).pointer, nullptr);
    // The first chunk has 3996 bytes left after the 100, too few for 4000, so a second one is
    // made. Its tail report must not stay listed, or a later flush would name memory that has been
    // given back.
    EXPECT_EQ(ring.GetChunksCreated(), 2u);
    EXPECT_EQ(flushList.GetPendingCount(), 0u);
}

TEST_F(RingsOnLavapipe, CoherentRingsRegisterNothing)
{
    RingParts parts(m_Context, false);
    VKMappedRangeFlushList& flushList = parts.flushList;
    VKUploadRing ring(parts.allocator, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, 4096, false, 16, 0, &flushList);
    EXPECT_FALSE(ring.IsNonCoherent());
    EXPECT_FALSE(flushList.HasRings());
    ring.AllocateSized(100, nullptr, 0);
    // The 100 bytes count as 112 because the ring aligns to 16. Flush still returns the amount,
    // but nothing is listed for coherent memory.
    EXPECT_EQ(ring.Flush(), 112u);
    EXPECT_EQ(flushList.GetPendingCount(), 0u);
}

TEST_F(RingsOnLavapipe, ALargeRequestMovesToAChunkOfFourTimesItsSize)
{
    RingParts parts(m_Context, false);
    VKMappedRangeFlushList& flushList = parts.flushList;
    VKUploadRing ring(parts.allocator, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, 1024, false, 16, 0, &flushList);
    VKRingAllocation first = ring.AllocateSized(512, nullptr, 5);
    EXPECT_EQ(first.offset, 0u);
    EXPECT_EQ(first.size, 512u);
    // 600 is raised to 608, and 512 + 608 = 1120 does not fit in 1024. The new chunk is 4 * 608 =
    // 2432 bytes and the allocation starts at its beginning.
    VKRingAllocation large = ring.AllocateSized(600, nullptr, 5);
    ASSERT_NE(large.pointer, nullptr);
    EXPECT_EQ(large.offset, 0u);
    EXPECT_EQ(ring.GetCurrentChunkSize(), 4u * 608);   // the request raised to the alignment first
    EXPECT_EQ(ring.GetChunksCreated(), 2u);
}

TEST_F(RingsOnLavapipe, ARetiredChunkIsNotReusedWhileItsFrameRuns)
{
    RingParts parts(m_Context, false);
    VKMappedRangeFlushList& flushList = parts.flushList;
    VKUploadRing ring(parts.allocator, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, 1024, false, 16, 0, &flushList);
    // Fills the first chunk exactly, so even the smallest further request has to leave it.
    ring.AllocateSized(1024, nullptr, 2);
    // Frame 2 has not finished (nothing completed yet): the full chunk waits in the deque.
    const VKUploadChunk* full = ring.GetCurrentChunk();
    EXPECT_EQ(ring.AllocateSized(16, nullptr, 2).offset, 0u);
    EXPECT_NE(ring.GetCurrentChunk(), full);
    EXPECT_EQ(ring.GetChunksCreated(), 2u);
    EXPECT_EQ(ring.GetRetiredCount(), 1u);
    // With the 16 bytes already taken this fills the second chunk (16 + 1008 = 1024), and the next
    // request needs a third because both earlier ones belong to frame 2.
    ring.AllocateSized(1008, nullptr, 2);
    ring.AllocateSized(16, nullptr, 2);
    EXPECT_EQ(ring.GetChunksCreated(), 3u);
    EXPECT_EQ(ring.GetRetiredCount(), 2u);

    // Once its frame counts as finished the oldest is taken again.
    VKFencePool::DestroyAll(m_Device);   // raises the completed count past 2
    // Fills the third chunk in the same way. The 16 bytes after it would need a fourth, so an
    // unchanged count of 3 shows that a retired chunk was reused.
    ring.AllocateSized(1008, nullptr, 0);
    ring.AllocateSized(16, nullptr, 0);
    EXPECT_EQ(ring.GetChunksCreated(), 3u);
}

// Two requests of 608 aligned bytes cannot share a chunk of 1024, so one thread gets the first
// chunk and the other needs a new one. A count above 2 would mean that both threads made one. The
// round is repeated because a single run may not make the threads collide.
TEST_F(RingsOnLavapipe, RacingThreadsMakeOneNewChunk)
{
    RingParts parts(m_Context, false);
    VKMappedRangeFlushList& flushList = parts.flushList;
    for (int round = 0; round < 20; ++round)
    {
        VKUploadRing ring(parts.allocator, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, 1024, false, 16, 0, &flushList);
        VKRingAllocation results[2];
        std::thread a([&] { results[0] = ring.AllocateSized(600, nullptr, 1); });
        std::thread b([&] { results[1] = ring.AllocateSized(600, nullptr, 1); });
        a.join();
        b.join();
        EXPECT_EQ(ring.GetChunksCreated(), 2u) << round;
        EXPECT_NE(results[0].pointer, nullptr);
        EXPECT_NE(results[1].pointer, nullptr);
        EXPECT_NE(results[0].buffer, results[1].buffer);
    }
}

TEST_F(RingsOnLavapipe, AChunkThatCannotBeMadeAnswersNull)
{
    RingParts parts(m_Context, false);
    VKMappedRangeFlushList& flushList = parts.flushList;
    VKUploadRing ring(parts.allocator, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, 300 * 1024, false, 16, 0, &flushList);
    // The hook goes in after the ring is built, so it affects only what is allocated from here on.
    s_RealAllocate = vkAllocateMemory;
    s_FailAllocationsFrom = 1024 * 1024;
    ScopedVulkanFunction<PFN_vkAllocateMemory> allocate(vkAllocateMemory, &FailingLargeAllocate);
    // Four times 400 KiB is 1600 KiB, above the 1 MiB from which allocations fail, so the new
    // chunk gets no memory. The ring must then answer with a null pointer and size 0.
    VKRingAllocation failed = ring.AllocateSized(400 * 1024, nullptr, 1);
    EXPECT_EQ(failed.pointer, nullptr);
    EXPECT_EQ(failed.size, 0u);
    // Later requests that fit the (empty) chunk fail the same way instead of giving garbage.
    EXPECT_EQ(ring.AllocateSized(64, nullptr, 1).pointer, nullptr);
}
