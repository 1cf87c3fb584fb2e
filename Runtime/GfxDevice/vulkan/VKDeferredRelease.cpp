/*
 * Keeps GPU objects alive until the fence value of their last use has completed, then destroys
 * them. Users record that value through VKResourceUse, and ReleaseWhenUnused either destroys the
 * object at once or pushes it on its queue. The queue is a linked list of fixed-size blocks,
 * filled at the tail and emptied at the head under a mutex. ReleaseCompleted takes what the GPU
 * has finished with, while ReleaseAll waits for the device and empties everything.
 */
#include "Runtime/GfxDevice/vulkan/VKDeferredRelease.h"
#include <atomic>
#include "Runtime/GfxDevice/vulkan/VKFence.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// The release store and acquire load below make sure a thread that sees the pointer also sees the
// constructed queue.
std::atomic<VKReleaseQueue*> s_MainReleaseQueue{nullptr};
}

// An atomic maximum, so the value never goes backwards: from 7, a call with 5 changes nothing and
// a call with 9 stores 9. A failed exchange reloads current, and the loop ends once another thread
// has stored an equal or higher value.
void VKResourceUse::SetLastUse(uint64_t& lastUse, uint64_t fenceValue)
{
    std::atomic_ref<uint64_t> field(lastUse);
    uint64_t current = field.load(std::memory_order_relaxed);
    while (current < fenceValue && !field.compare_exchange_weak(current, fenceValue, std::memory_order_acq_rel))
    {
    }
}

uint64_t VKResourceUse::GetLastUse(const uint64_t& lastUse)
{
    return std::atomic_ref<uint64_t>(const_cast<uint64_t&>(lastUse)).load(std::memory_order_acquire);
}

bool VKResourceUse::IsInFlight(const uint64_t& lastUse)
{
    // With 12 completed, a last use of 13 is in flight and 12 is not. A value of 0, as left by
    // Clear, never is.
    return GetLastUse(lastUse) > VKFencePool::GetCompletedCount();
}

void VKResourceUse::Clear(uint64_t& lastUse)
{
    std::atomic_ref<uint64_t>(lastUse).store(0, std::memory_order_release);
}

VKDeferredRelease::VKDeferredRelease() : m_Queue(GetMainReleaseQueue()) {}
VKDeferredRelease::VKDeferredRelease(VKReleaseQueue* queue) : m_Queue(queue) {}

VkDevice VKDeferredRelease::GetDevice() const
{
    return m_Queue != nullptr ? m_Queue->GetDevice() : VK_NULL_HANDLE;
}

void DestroyDeferredReleaseNow(VKDeferredRelease* object)
{
    if (object != nullptr)
        TOVAN_DELETE(object, kMemGfxDevice);
}

void ReleaseWhenUnused(VKDeferredRelease* object, bool defer)
{
    if (object == nullptr)
        return;
    VKReleaseQueue* queue = object->GetReleaseQueue();
    // Without a queue there is nowhere to wait, so the object is destroyed here whatever its last
    // use.
    if ((!defer && !VKResourceUse::IsInFlight(*object->GetLastUseFence())) || queue == nullptr)
        DestroyDeferredReleaseNow(object);
    else
        queue->Push(object);
}

VKReleaseQueue::VKReleaseQueue(VkDevice device) : m_Device(device) {}

VKReleaseQueue::~VKReleaseQueue()
{
    ReleaseAll();
    while (m_Head != nullptr)
    {
        Block* next = m_Head->next;
        TOVAN_FREE(kMemGfxDevice, m_Head);
        m_Head = next;
    }
}

void VKReleaseQueue::Push(VKDeferredRelease* object)
{
    Mutex::AutoLock lock(m_Mutex);
    if (m_Tail == nullptr || m_TailIndex == kBlockSize)
    {
        // The memory is raw and its slots are not initialised; only those between the head and
        // tail indices hold objects.
        Block* block = static_cast<Block*>(TOVAN_MALLOC(kMemGfxDevice, sizeof(Block)));
        block->next = nullptr;
        if (m_Tail != nullptr)
            m_Tail->next = block;
        else
            m_Head = block;
        m_Tail = block;
        m_TailIndex = 0;
    }
    m_Tail->objects[m_TailIndex++] = object;
    ++m_Count;
}

// Under the mutex, with at least one object queued. An emptied block is freed, except the last,
// which is kept for the next push.
VKDeferredRelease* VKReleaseQueue::PopFront()
{
    VKDeferredRelease* object = m_Head->objects[m_HeadIndex++];
    --m_Count;
    // Rewinding both indices lets the single remaining block be filled again from slot 0.
    if (m_Head == m_Tail && m_HeadIndex == m_TailIndex)
    {
        m_HeadIndex = m_TailIndex = 0;
    }
    else if (m_HeadIndex == kBlockSize)
    {
        Block* next = m_Head->next;
        TOVAN_FREE(kMemGfxDevice, m_Head);
        m_Head = next;
        m_HeadIndex = 0;
    }
    return object;
}

// Destructors run after the mutex is released: a destroyed image tells the descriptor-set caches,
// which take their own locks, and those caches queue their retired tables here while holding them.
// Destroying under this mutex would take the two locks in both orders.
uint32_t VKReleaseQueue::TakeFront(VKDeferredRelease** taken, bool completedOnly)
{
    Mutex::AutoLock lock(m_Mutex);
    uint32_t count = 0;
    while (count < kBlockSize && m_Count > 0)
    {
        // Stops at the first object still in flight, so a finished one queued behind it waits as
        // well.
        if (completedOnly && VKResourceUse::IsInFlight(*m_Head->objects[m_HeadIndex]->GetLastUseFence()))
            break;
        taken[count++] = PopFront();
    }
    return count;
}

void VKReleaseQueue::ReleaseCompleted()
{
    VKDeferredRelease* taken[kBlockSize];
    uint32_t count;
    do
    {
        // A full batch means more may be ready; a smaller one means the queue is empty or its
        // front is still in use.
        count = TakeFront(taken, true);
        for (uint32_t i = 0; i < count; ++i)
            DestroyDeferredReleaseNow(taken[i]);
    } while (count == kBlockSize);
}

void VKReleaseQueue::ReleaseAll()
{
    // Once the device is idle, the loop below can take objects without checking their fences.
    if (m_Device != VK_NULL_HANDLE && vkDeviceWaitIdle != nullptr)
        vkDeviceWaitIdle(m_Device);
    // Until nothing is left: what the destroyed objects queue on their way out goes too.
    VKDeferredRelease* taken[kBlockSize];
    uint32_t count;
    while ((count = TakeFront(taken, false)) > 0)
        for (uint32_t i = 0; i < count; ++i)
            DestroyDeferredReleaseNow(taken[i]);
}

size_t VKReleaseQueue::GetQueuedCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Count;
}

VKReleaseQueue* GetMainReleaseQueue() { return s_MainReleaseQueue.load(std::memory_order_acquire); }
void SetMainReleaseQueue(VKReleaseQueue* queue) { s_MainReleaseQueue.store(queue, std::memory_order_release); }
