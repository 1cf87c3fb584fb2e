#pragma once
// The process-wide pool of the fences that track frames in flight. Each submitted frame takes one
// fence and raises the device's fence value by one; finished fences are retired in submission
// order, and the number retired is the completed fence value that every deferred destruction and
// last-use check compares against: a value v has finished once v <= GetCompletedCount().
//
// Only the thread running the main device's frame cycle acquires, retires and destroys; any
// thread may read the completed count.
#include <cstdint>
#include "Runtime/GfxDevice/vulkan/VKHeaders.h"

class VKFencePool
{
public:
    // Creates count unsignalled fences; answers the first fence value to use (always 1).
    static uint64_t Initialize(VkDevice device, uint32_t count);
    // Takes a free fence, resets it, puts it in flight and raises *fenceValue by one. The caller
    // retires first, so a free fence exists.
    static VkFence Acquire(VkDevice device, uint64_t* fenceValue);
    // With every fence in flight, waits for the oldest; then polls the others in order and retires
    // the finished prefix. A failing poll counts as finished, so a lost device does not stall.
    static void RetireCompleted(VkDevice device);
    static uint64_t GetCompletedCount();
    // Waits for the fences in flight, raises the completed count by the capacity (so every value
    // handed out counts as finished) and destroys every fence.
    static void DestroyAll(VkDevice device);
    static VkFence CreateFence(VkDevice device, bool signalled);

    // For tests.
    static uint32_t GetInFlightCount();
    static uint32_t GetFreeCount();
    static uint64_t GetCapacity();
};
