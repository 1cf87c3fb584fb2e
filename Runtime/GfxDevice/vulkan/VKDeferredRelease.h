#pragma once
// Nothing a submitted command buffer may still use is destroyed at once. Every such object records
// the fence value of its last use; releasing it destroys it when that fence has completed and
// otherwise queues it on its release queue until it has. Fence values are the lifetime currency of
// every Vulkan object of the device.
#include <cstdint>
#include "Runtime/GfxDevice/vulkan/VKHeaders.h"
#include "Runtime/Threads/Mutex.h"

// The last-use fence of a resource, as a plain 64-bit field that may be touched from several
// recording threads at once.
namespace VKResourceUse
{
// Raises the last use to fenceValue; a smaller value (a job recorded earlier finishing its
// recording later) never shortens the object's life.
void SetLastUse(uint64_t& lastUse, uint64_t fenceValue);
uint64_t GetLastUse(const uint64_t& lastUse);
// True while the last use is greater than the completed fence value.
bool IsInFlight(const uint64_t& lastUse);
void Clear(uint64_t& lastUse);
}

class VKReleaseQueue;

class VKDeferredRelease
{
public:
    VKDeferredRelease();
    explicit VKDeferredRelease(VKReleaseQueue* queue);
    // Subclasses destroy their Vulkan object here.
    virtual ~VKDeferredRelease() = default;
    virtual uint64_t* GetLastUseFence() { return &m_LastUse; }
    virtual const uint64_t* GetLastUseFence() const { return &m_LastUse; }

    VkDevice GetDevice() const;
    VKReleaseQueue* GetReleaseQueue() const { return m_Queue; }

private:
    VKReleaseQueue* m_Queue;
    uint64_t m_LastUse = 0;
};

// Objects released through this unit are made with TOVAN_NEW under kMemGfxDevice.
// Destroys the object when defer is false and its last use has completed; else queues it.
void ReleaseWhenUnused(VKDeferredRelease* object, bool defer = false);
void DestroyDeferredReleaseNow(VKDeferredRelease* object);

class VKReleaseQueue
{
public:
    explicit VKReleaseQueue(VkDevice device);
    ~VKReleaseQueue();
    VKReleaseQueue(const VKReleaseQueue&) = delete;
    VKReleaseQueue& operator=(const VKReleaseQueue&) = delete;

    void Push(VKDeferredRelease* object);
    // Destroys objects from the front while their last use has completed; stops at the first
    // still in use, so objects behind it wait even when their own fence has completed.
    void ReleaseCompleted();
    // After vkDeviceWaitIdle, destroys everything queued whatever its fence.
    void ReleaseAll();

    VkDevice GetDevice() const { return m_Device; }
    size_t GetQueuedCount();

private:
    static const uint32_t kBlockSize = 64;
    struct Block
    {
        VKDeferredRelease* objects[kBlockSize];
        Block* next;
    };
    VKDeferredRelease* PopFront();
    // Takes up to a block of objects from the front, stopping at the first still in use when
    // completedOnly; the caller destroys them outside the mutex.
    uint32_t TakeFront(VKDeferredRelease** taken, bool completedOnly);

    VkDevice m_Device;
    Block* m_Head = nullptr;
    Block* m_Tail = nullptr;
    uint32_t m_HeadIndex = 0;   // first queued object in the head block
    uint32_t m_TailIndex = 0;   // next free slot of the tail block
    size_t m_Count = 0;
    Mutex m_Mutex;
};

// The main device's queue, which objects made without one belong to; null before the device exists.
VKReleaseQueue* GetMainReleaseQueue();
void SetMainReleaseQueue(VKReleaseQueue* queue);
