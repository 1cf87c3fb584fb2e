/*
 * Keeps one process-wide set of fences that cycle between a free list and an in-flight queue.
 * Acquire moves a fence to the end of the queue; RetireCompleted moves finished ones from its
 * front back to the free list and adds their number to the completed count. That count matches
 * fence values only while the queue stays in submission order. Initialize must run before the
 * first Acquire.
 */
#include "Runtime/GfxDevice/vulkan/VKFence.h"
#include <atomic>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKErrors.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"

namespace
{
struct FencePoolState
{
    dynamic_array<VkFence> inFlight{kMemDynamicArray};   // oldest first
    dynamic_array<VkFence> free{kMemDynamicArray};
    uint64_t capacity = 0;
    // Written by the frame-cycle thread only; atomic so that readers on other threads are sound.
    std::atomic<uint64_t> completed{0};
};

FencePoolState& Pool()
{
    static FencePoolState state;
    return state;
}
}

VkFence VKFencePool::CreateFence(VkDevice device, bool signalled)
{
    VkFenceCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    info.flags = signalled ? VK_FENCE_CREATE_SIGNALED_BIT : 0;
    VkFence fence = VK_NULL_HANDLE;
    vkCreateFence(device, &info, nullptr, &fence);
    return fence;
}

uint64_t VKFencePool::Initialize(VkDevice device, uint32_t count)
{
    FencePoolState& pool = Pool();
    pool.capacity = count;
    pool.completed.store(0, std::memory_order_release);
    pool.inFlight.reserve(count);
    pool.free.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        pool.free.push_back(CreateFence(device, false));
    return pool.completed.load(std::memory_order_relaxed) + 1;
}

VkFence VKFencePool::Acquire(VkDevice device, uint64_t* fenceValue)
{
    FencePoolState& pool = Pool();
    if (pool.free.empty())
        return VK_NULL_HANDLE;
    VkFence fence = pool.free[0];
    // The last free fence fills the gap, since the free list has no order to keep; the in-flight
    // queue does.
    pool.free.erase_swap_back(pool.free.begin());
    vkResetFences(device, 1, &fence);
    pool.inFlight.push_back(fence);
    ++*fenceValue;
    return fence;
}

void VKFencePool::RetireCompleted(VkDevice device)
{
    FencePoolState& pool = Pool();
    size_t finished = 0;
    // With capacity 3 and 3 in flight this blocks until the oldest is done, so a fence is free
    // afterwards. The empty test keeps inFlight[0] valid when the capacity is 0.
    if (!pool.inFlight.empty() && pool.inFlight.size() >= pool.capacity)
    {
        VK_REPORT_FAILURE(vkWaitForFences(device, 1, &pool.inFlight[0], VK_TRUE, UINT64_MAX));
        finished = 1;
    }
    // Stops at the first timeout even if a later fence has signalled. If the first two of three
    // are done, the count goes from, say, 5 to 7.
    while (finished < pool.inFlight.size() && vkWaitForFences(device, 1, &pool.inFlight[finished], VK_TRUE, 0) != VK_TIMEOUT)
        ++finished;
    if (finished == 0)
        return;
    // The handles are copied before the erase below, which would otherwise lose them.
    for (size_t i = 0; i < finished; ++i)
        pool.free.push_back(pool.inFlight[i]);
    pool.inFlight.erase(pool.inFlight.begin(), pool.inFlight.begin() + finished);
    pool.completed.fetch_add(finished, std::memory_order_release);
}

uint64_t VKFencePool::GetCompletedCount()
{
    return Pool().completed.load(std::memory_order_acquire);
}

void VKFencePool::DestroyAll(VkDevice device)
{
    FencePoolState& pool = Pool();
    // Vulkan does not accept a wait on zero fences, hence the test.
    if (!pool.inFlight.empty())
        vkWaitForFences(device, uint32_t(pool.inFlight.size()), pool.inFlight.data(), VK_TRUE, UINT64_MAX);
    pool.completed.fetch_add(pool.capacity, std::memory_order_release);
    for (VkFence fence : pool.inFlight)
        vkDestroyFence(device, fence, nullptr);
    for (VkFence fence : pool.free)
        vkDestroyFence(device, fence, nullptr);
    pool.inFlight.clear_dealloc();
    pool.free.clear_dealloc();
    pool.capacity = 0;
}

uint32_t VKFencePool::GetInFlightCount() { return uint32_t(Pool().inFlight.size()); }
uint32_t VKFencePool::GetFreeCount() { return uint32_t(Pool().free.size()); }
uint64_t VKFencePool::GetCapacity() { return Pool().capacity; }
