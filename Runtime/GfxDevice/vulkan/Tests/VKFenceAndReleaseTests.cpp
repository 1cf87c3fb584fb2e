/*
 * Drives the fence pool, the deferred release queue and the last-use helper, most of it on a live
 * Vulkan device. Submissions carry a fence and no command buffers, so the pool's completed count
 * moves only as fences are retired or destroyed, and queued objects are compared with that count.
 * Hooked wait functions let a test choose which fences look finished or record that the device
 * went idle. The pool is static state, so the fixture tests initialise it themselves and TearDown
 * destroys it.
 */
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>
#include "Runtime/GfxDevice/vulkan/Tests/VulkanTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKDeferredRelease.h"
#include "Runtime/GfxDevice/vulkan/VKFence.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// Fences the hooked wait reports as finished; every other fence times out unless waited on
// without a time limit.
std::set<VkFence> s_SignalledFences;
// Counts only the waits made without a time limit; a test zeroes it just before the pass it
// measures.
int32_t s_BlockingWaits = 0;
VKAPI_ATTR VkResult VKAPI_CALL SelectiveWaitForFences(VkDevice, uint32_t count, const VkFence* fences, VkBool32, uint64_t timeout)
{
    // Succeeds without looking at the set, so a fence not listed as signalled can still be retired
    // through an unlimited wait.
    if (timeout == UINT64_MAX)
    {
        ++s_BlockingWaits;
        return VK_SUCCESS;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        if (s_SignalledFences.count(fences[i]) == 0)
            return VK_TIMEOUT;
    }
    return VK_SUCCESS;
}

bool s_DeviceWaitedIdle = false;
// While the hook is installed vkDeviceWaitIdle names the hook itself, so the real function is kept
// here for forwarding; calling the global would recurse.
PFN_vkDeviceWaitIdle s_RealDeviceWaitIdle = nullptr;
VKAPI_ATTR VkResult VKAPI_CALL RecordingDeviceWaitIdle(VkDevice device)
{
    s_DeviceWaitedIdle = true;
    return s_RealDeviceWaitIdle(device);
}

// Adds to a counter owned by the test when destroyed, so that counter has to outlive the object.
struct CountingObject : VKDeferredRelease
{
    CountingObject(VKReleaseQueue* queue, int32_t* destroyed, uint64_t lastUse) : VKDeferredRelease(queue), m_Destroyed(destroyed)
    {
        VKResourceUse::SetLastUse(*GetLastUseFence(), lastUse);
    }
    ~CountingObject() override
    {
        ++*m_Destroyed;
        // Static, because it is read after the object is gone. Each destruction overwrites it, so
        // it describes the last object destroyed.
        destroyedAfterIdle = s_DeviceWaitedIdle;
    }
    int32_t* m_Destroyed;
    static inline bool destroyedAfterIdle = false;
};

class FencesOnLavapipe : public VulkanContextOnLavapipe
{
protected:
    void SetUp() override
    {
        VulkanContextOnLavapipe::SetUp();
        if (m_Context != nullptr)
            m_Device = m_Context->device;
    }
    void TearDown() override
    {
        if (m_Device != VK_NULL_HANDLE)
            VKFencePool::DestroyAll(m_Device);
        VulkanOnLavapipe::TearDown();
    }
    // Acquire updates m_FenceValue to the number the next submission will carry: from 1, three
    // calls leave 4.
    VkFence AcquireAndSubmit()
    {
        VkFence fence = VKFencePool::Acquire(m_Device, &m_FenceValue);
        vkQueueSubmit(m_Context->graphicsQueue, 0, nullptr, fence);
        return fence;
    }
    // Runs frames until the completed count reaches value.
    void CompleteUpTo(uint64_t value)
    {
        // Submits at most one fence per turn and none numbered above value, so the count does not
        // overshoot: from a fresh pool, value 7 submits fences 1 to 7 and stops with m_FenceValue
        // at 8. m_FenceValue must hold what Initialize returned.
        while (VKFencePool::GetCompletedCount() < value)
        {
            VKFencePool::RetireCompleted(m_Device);
            if (m_FenceValue <= value)
                AcquireAndSubmit();
            vkQueueWaitIdle(m_Context->graphicsQueue);
            VKFencePool::RetireCompleted(m_Device);
        }
    }
    VkDevice m_Device = VK_NULL_HANDLE;
    uint64_t m_FenceValue = 0;
};

// No test deletes the result; ownership passes to ReleaseWhenUnused or to the queue it is pushed
// on.
CountingObject* MakeObject(VKReleaseQueue* queue, int32_t* destroyed, uint64_t lastUse)
{
    return TOVAN_NEW(CountingObject, kMemGfxDevice)(queue, destroyed, lastUse);
}
}

TEST_F(FencesOnLavapipe, ThreeFramesAreCountedOnceRetired)
{
    m_FenceValue = VKFencePool::Initialize(m_Device, 3);
    // Numbering starts at 1, which leaves 0 to mean an object was never used.
    EXPECT_EQ(m_FenceValue, 1u);
    EXPECT_EQ(VKFencePool::GetFreeCount(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(AcquireAndSubmit(), VkFence(VK_NULL_HANDLE));
    EXPECT_EQ(m_FenceValue, 4u);
    EXPECT_EQ(VKFencePool::GetInFlightCount(), 3u);
    vkQueueWaitIdle(m_Context->graphicsQueue);
    VKFencePool::RetireCompleted(m_Device);
    EXPECT_EQ(VKFencePool::GetCompletedCount(), 3u);
    EXPECT_EQ(VKFencePool::GetInFlightCount(), 0u);
    EXPECT_EQ(VKFencePool::GetFreeCount(), 3u);

    // Left in flight on purpose: DestroyAll adds the whole capacity of 3, not the one fence in
    // flight, so number 4 also counts as complete afterwards.
    AcquireAndSubmit();
    VKFencePool::DestroyAll(m_Device);
    EXPECT_EQ(VKFencePool::GetCompletedCount(), 6u);   // 3 retired + the capacity
    EXPECT_EQ(VKFencePool::GetInFlightCount(), 0u);
    EXPECT_EQ(VKFencePool::GetFreeCount(), 0u);
    EXPECT_EQ(VKFencePool::GetCapacity(), 0u);
}

TEST_F(FencesOnLavapipe, OnlyTheFinishedPrefixRetires)
{
    VKFencePool::Initialize(m_Device, 3);
    VkFence first = AcquireAndSubmit();
    VkFence second = AcquireAndSubmit();
    vkQueueWaitIdle(m_Context->graphicsQueue);
    {
        ScopedVulkanFunction<PFN_vkWaitForFences> wait(vkWaitForFences, &SelectiveWaitForFences);
        // Only the younger fence looks finished. The completed count is a single number, so
        // retiring the second would also claim the first; neither may retire.
        s_SignalledFences = {second};
        VKFencePool::RetireCompleted(m_Device);
        EXPECT_EQ(VKFencePool::GetCompletedCount(), 0u);
        EXPECT_EQ(VKFencePool::GetInFlightCount(), 2u);

        // With every fence in flight, the oldest is waited for without a limit, then the rest polled.
        VkFence third = AcquireAndSubmit();
        vkQueueWaitIdle(m_Context->graphicsQueue);
        s_BlockingWaits = 0;
        // The first fence retires through the unlimited wait, then the poll of the second times
        // out. The third is listed as signalled but sits behind it, so the count stops at 1.
        s_SignalledFences = {third};
        VKFencePool::RetireCompleted(m_Device);
        EXPECT_EQ(s_BlockingWaits, 1);
        EXPECT_EQ(VKFencePool::GetCompletedCount(), 1u);

        s_SignalledFences = {first, second, third};
        VKFencePool::RetireCompleted(m_Device);
        EXPECT_EQ(VKFencePool::GetCompletedCount(), 3u);
        EXPECT_EQ(VKFencePool::GetFreeCount(), 3u);
    }
}

TEST_F(FencesOnLavapipe, QueuedObjectsWaitForTheFrontOfTheQueue)
{
    m_FenceValue = VKFencePool::Initialize(m_Device, 3);
    VKReleaseQueue queue(m_Device);
    int32_t destroyed[5] = {};
    ReleaseWhenUnused(MakeObject(&queue, &destroyed[3], 0));   // never used: at once
    EXPECT_EQ(destroyed[3], 1);
    EXPECT_EQ(queue.GetQueuedCount(), 0u);

    ReleaseWhenUnused(MakeObject(&queue, &destroyed[0], 5));
    ReleaseWhenUnused(MakeObject(&queue, &destroyed[1], 9));
    ReleaseWhenUnused(MakeObject(&queue, &destroyed[2], 7));
    EXPECT_EQ(queue.GetQueuedCount(), 3u);

    // The objects used at 5 and 7 are now complete, the one used at 9 is not.
    CompleteUpTo(7);
    ASSERT_EQ(VKFencePool::GetCompletedCount(), 7u);
    ReleaseWhenUnused(MakeObject(&queue, &destroyed[4], 7), true);   // deferred even though complete
    queue.ReleaseCompleted();
    EXPECT_EQ(destroyed[0], 1);
    // The object at the front still waits for 9, and it holds back both objects behind it although
    // their 7 has been reached.
    EXPECT_EQ(destroyed[1], 0);
    EXPECT_EQ(destroyed[2], 0);
    EXPECT_EQ(destroyed[4], 0);
    queue.ReleaseCompleted();
    EXPECT_EQ(destroyed[0], 1);

    CompleteUpTo(9);
    queue.ReleaseCompleted();
    EXPECT_EQ(destroyed[0], 1);
    EXPECT_EQ(destroyed[1], 1);
    EXPECT_EQ(destroyed[2], 1);
    EXPECT_EQ(destroyed[4], 1);
    EXPECT_EQ(queue.GetQueuedCount(), 0u);
}

// Completed objects are taken from the queue a block at a time and destroyed after its lock is
// released; the pass still goes on past a block and stops at the first object in use.
TEST_F(FencesOnLavapipe, ReleaseCompletedGoesOnPastABlockAndStopsAtTheFirstInUse)
{
    m_FenceValue = VKFencePool::Initialize(m_Device, 3);
    VKReleaseQueue queue(m_Device);
    // Completed objects before the one in use: within a block, exactly one, just over, two.
    for (const int completed : {63, 64, 65, 130})
    {
        int32_t destroyed = 0;
        int32_t waiting = 0;
        // Pushed directly, since ReleaseWhenUnused would destroy an object with last use 0 at once
        // instead of queueing it.
        for (int i = 0; i < completed; ++i)
            queue.Push(MakeObject(&queue, &destroyed, 0));
        // Nothing is submitted in this test, so 1000 is never reached and this object, with the
        // completed one behind it, stays queued until ReleaseAll.
        queue.Push(MakeObject(&queue, &waiting, 1000));
        queue.Push(MakeObject(&queue, &destroyed, 0));
        queue.ReleaseCompleted();
        EXPECT_EQ(destroyed, completed) << completed;
        EXPECT_EQ(queue.GetQueuedCount(), 2u) << completed;
        queue.ReleaseAll();
        EXPECT_EQ(destroyed, completed + 1) << completed;
        EXPECT_EQ(waiting, 1) << completed;
    }
}

TEST_F(FencesOnLavapipe, ReleaseAllDestroysEverythingOnceTheDeviceIsIdle)
{
    VKFencePool::Initialize(m_Device, 3);
    s_RealDeviceWaitIdle = vkDeviceWaitIdle;
    ScopedVulkanFunction<PFN_vkDeviceWaitIdle> idle(vkDeviceWaitIdle, &RecordingDeviceWaitIdle);
    // Declared outside the block because the queue's destructor still adds to it.
    int32_t destroyed = 0;
    {
        VKReleaseQueue queue(m_Device);
        // More than one block of the queue's storage.
        for (int i = 0; i < 130; ++i)
            queue.Push(MakeObject(&queue, &destroyed, 1000 + i));
        // Both flags are static and may be left set by earlier use, so they are cleared right
        // before the call under test.
        s_DeviceWaitedIdle = false;
        CountingObject::destroyedAfterIdle = false;
        queue.ReleaseAll();
        EXPECT_EQ(destroyed, 130);
        EXPECT_TRUE(CountingObject::destroyedAfterIdle);
        queue.Push(MakeObject(&queue, &destroyed, 2000));
    }
    EXPECT_EQ(destroyed, 131);   // the destructor releases what is still queued
}

TEST(VKResourceUse, LastUseOnlyGrows)
{
    // The larger value must survive whichever thread writes last; a plain store would leave 5 when
    // the earlier use came second. Many rounds give the two threads a chance to interleave
    // differently.
    for (int round = 0; round < 2000; ++round)
    {
        uint64_t lastUse = 0;
        std::thread later([&] { VKResourceUse::SetLastUse(lastUse, 9); });
        std::thread earlier([&] { VKResourceUse::SetLastUse(lastUse, 5); });
        later.join();
        earlier.join();
        ASSERT_EQ(lastUse, 9u) << round;
    }
    uint64_t lastUse = 4;
    VKResourceUse::Clear(lastUse);
    EXPECT_EQ(lastUse, 0u);
}
