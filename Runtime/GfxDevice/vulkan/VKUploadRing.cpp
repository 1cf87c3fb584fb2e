/*
 * Hands out pieces of mapped memory for data the GPU reads and passes the written bytes on to it.
 * TryAllocate advances an atomic cursor in the current chunk; when the chunk is full, AllocateSlow
 * submits and retires it under the mutex, then installs an idle retired chunk or a new one. Submit
 * lists written bytes for flushing and, in a staging ring, records their copy to a device-local
 * buffer. Rings on non-coherent memory register with a flush list, whose FlushAll makes the Vulkan
 * call. Fence stamps on the host buffers decide when a retired chunk can be reused.
 */
#include "Runtime/GfxDevice/vulkan/VKUploadRing.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"
#include "Runtime/GfxDevice/vulkan/VKMappedRange.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"

VKMappedRangeFlushList::VKMappedRangeFlushList(bool locking, VkDevice device) : m_Locking(locking), m_Device(device) {}

// A counter in front of a semaphore: whoever raises it from 0 enters at once, and the others wait
// for a signal from Unlock. It is not recursive, so a thread locking twice would wait for itself.
void VKMappedRangeFlushList::Lock()
{
    if (m_LockCount.fetch_add(1, std::memory_order_acquire) > 0)
        (void)m_Semaphore.WaitForSignal();   // a failed wait is logged by the semaphore; go on
}

void VKMappedRangeFlushList::Unlock()
{
    if (m_LockCount.fetch_sub(1, std::memory_order_release) > 1)
        m_Semaphore.Signal();
}

void VKMappedRangeFlushList::RegisterRing(VKUploadRing* ring)
{
    if (ring != nullptr)
        m_Rings.push_back(ring);
}

void VKMappedRangeFlushList::AddRange(const VkMappedMemoryRange& range)
{
    // Only rings on non-coherent memory register, so without one there is nothing to flush.
    if (m_Rings.empty())
        return;
    if (!m_Locking)
    {
        m_Pending.push_back(range);
        return;
    }
    Lock();
    m_Pending.push_back(range);
    Unlock();
}

void VKMappedRangeFlushList::FlushAll()
{
    if (m_Rings.empty())
        return;
    if (!m_Locking)
    {
        if (!m_Pending.empty())
            vkFlushMappedMemoryRanges(m_Device, uint32_t(m_Pending.size()), m_Pending.data());
        m_Pending.clear();
        m_ListedBeforeFrame = 0;
        return;
    }
    // The list lock must not be held here: FlushLocked takes the ring's mutex and can reach
    // AddRange, which takes the list lock itself.
    for (VKUploadRing* ring : m_Rings)
        ring->FlushLocked();
    Lock();
    // Vulkan is given a copy, so other threads can add ranges during the call. The pending ranges
    // stay listed in this mode and are flushed again by later calls until they are dropped.
    m_Snapshot.assign(m_Pending.begin(), m_Pending.end());
    Unlock();
    if (!m_Snapshot.empty())
        vkFlushMappedMemoryRanges(m_Device, uint32_t(m_Snapshot.size()), m_Snapshot.data());
}

void VKMappedRangeFlushList::StartFrame()
{
    if (m_Rings.empty())
        return;
    if (m_Locking)
        Lock();
    // With locking, a range survives one StartFrame and goes at the next: if 3 were counted last
    // time and 2 were added since, the 3 are erased and the new count is 2.
    m_Pending.erase(m_Pending.begin(), m_Pending.begin() + m_ListedBeforeFrame);
    m_ListedBeforeFrame = m_Pending.size();
    if (m_Locking)
        Unlock();
}

// Call this before the memory is given up, since flushing a range of freed memory is invalid. A
// range matches by its start alone, from offset up to but not including offset + size.
void VKMappedRangeFlushList::ForgetRanges(VkDeviceMemory memory, uint64_t offset, uint64_t size)
{
    if (m_Rings.empty())
        return;
    if (m_Locking)
        Lock();
    size_t kept = 0;
    size_t keptBeforeFrame = 0;
    for (size_t i = 0; i < m_Pending.size(); ++i)
    {
        const VkMappedMemoryRange range = m_Pending[i];
        if (range.memory == memory && range.offset >= offset && range.offset < offset + size)
            continue;
        // The index is the position before compaction, which is what the old count refers to.
        // Counting removed ranges too would make StartFrame erase newer ones.
        if (i < m_ListedBeforeFrame)
            ++keptBeforeFrame;
        m_Pending[kept++] = range;
    }
    m_Pending.erase(m_Pending.begin() + kept, m_Pending.end());
    m_ListedBeforeFrame = keptBeforeFrame;
    if (m_Locking)
        Unlock();
}

VKUploadRing::VKUploadRing(VKBufferAllocator& allocator, VkBufferUsageFlags usage, uint32_t size, bool staging, uint32_t alignment,
    int32_t memoryMode, VKMappedRangeFlushList* flushList)
    : m_MemoryMode(memoryMode), m_Staging(staging), m_Allocator(allocator), m_Usage(usage), m_Alignment(alignment == 0 ? 1 : alignment), m_FlushList(flushList)
{
    // A mask only works for powers of two: 256 gives 255, while 12 gives 0.
    m_AlignmentMask = (m_Alignment & (m_Alignment - 1)) == 0 ? m_Alignment - 1 : 0;
    VKUploadChunk* first = CreateChunk(size);
    m_Current.store(first, std::memory_order_release);
    // Decided once, from the first chunk, and applied to the later ones as well.
    m_NonCoherent = first->hostBuffer != nullptr && !first->hostBuffer->IsHostCoherent();
    if (m_NonCoherent && m_FlushList != nullptr)
        m_FlushList->RegisterRing(this);
}

VKUploadRing::~VKUploadRing()
{
    ReleaseChunk(m_Current.load(std::memory_order_acquire));
    for (VKUploadChunk* chunk : m_Retired)
        ReleaseChunk(chunk);
    m_Retired.clear_dealloc();
    for (VKUploadChunk* chunk : m_Discarded)
        TOVAN_DELETE(chunk, kMemGfxDevice);
    m_Discarded.clear_dealloc();
}

// Returns a chunk even when its buffers could not be made; mapped is then null, and TryAllocate
// answers with an empty allocation.
VKUploadChunk* VKUploadRing::CreateChunk(uint32_t size)
{
    VKUploadChunk* chunk = TOVAN_NEW(VKUploadChunk, kMemGfxDevice)();
    chunk->size = size;
    VkMemoryPropertyFlags memory = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    const GraphicsCaps* caps = GetGraphicsCapsIfCreated();
    if (m_MemoryMode == 1 && caps != nullptr && caps->vk.hasHostCachedMemory)
        memory |= VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
    chunk->hostBuffer = m_Allocator.CreateBuffer(size, m_Usage | (m_Staging ? VK_BUFFER_USAGE_TRANSFER_SRC_BIT : 0), memory);
    if (chunk->hostBuffer != nullptr)
        chunk->mapped = static_cast<uint8_t*>(chunk->hostBuffer->GetMemory().mapped);
    if (m_Staging)
        chunk->deviceBuffer = m_Allocator.CreateBuffer(size, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    VKBufferResource* bound = m_Staging ? chunk->deviceBuffer : chunk->hostBuffer;
    chunk->boundBuffer = bound != nullptr ? bound->GetBuffer() : VK_NULL_HANDLE;
    m_ChunksCreated.fetch_add(1, std::memory_order_relaxed);
    return chunk;
}

void VKUploadRing::ReleaseChunk(VKUploadChunk* chunk)
{
    if (chunk == nullptr)
        return;
    ReleaseWhenUnused(chunk->hostBuffer);
    ReleaseWhenUnused(chunk->deviceBuffer);
    TOVAN_DELETE(chunk, kMemGfxDevice);
}

// Each caller's atomic add reserves a range of its own. A failed request leaves the cursor past
// the end: with 1000 of 1024 bytes used, asking for 100 moves it to 1100, and even 8 bytes then
// fail until the chunk is reset. True means answered, not that memory was obtained.
bool VKUploadRing::TryAllocate(VKUploadChunk& chunk, uint64_t size, VKRingAllocation& result)
{
    uint64_t old = chunk.used.fetch_add(size, std::memory_order_acq_rel);
    if (old + size > chunk.size)
        return false;
    // A chunk whose buffer could not be made has no mapping: the request fails rather than
    // answering an address inside nothing.
    if (chunk.mapped == nullptr)
    {
        result = VKRingAllocation();
        return true;
    }
    result.pointer = chunk.mapped + old;
    result.buffer = chunk.boundBuffer;
    result.offset = old;
    return true;
}

VKUploadChunk* VKUploadRing::TakeChunk(uint64_t size)
{
    if (!m_Retired.empty())
    {
        VKUploadChunk* oldest = m_Retired[0];
        if (oldest->size < size)
        {
            // One chunk that is too small discards the whole list, whatever the sizes of the
            // others. The records are kept until the destructor.
            for (VKUploadChunk* chunk : m_Retired)
            {
                if (m_NonCoherent && m_FlushList != nullptr && chunk->hostBuffer != nullptr)
                    m_FlushList->ForgetRanges(chunk->hostBuffer->GetMemory().memory, chunk->hostBuffer->GetMemory().offset, chunk->size);
                ReleaseWhenUnused(chunk->hostBuffer);
                ReleaseWhenUnused(chunk->deviceBuffer);
                chunk->hostBuffer = chunk->deviceBuffer = nullptr;
                // Its cursor is past its size, so a late reader never takes the stale mapping.
                m_Discarded.push_back(chunk);
            }
            m_Retired.clear();
        }
        else if (oldest->hostBuffer == nullptr || !oldest->hostBuffer->IsInFlight())
        {
            m_Retired.erase(m_Retired.begin());
            // All three cursors restart together; a stale copied or flushed mark would make Submit
            // or Flush skip new bytes below it.
            oldest->used.store(0, std::memory_order_release);
            oldest->copied = 0;
            oldest->flushed = 0;
            return oldest;
        }
    }
    return CreateChunk(uint32_t(size));
}

VKRingAllocation VKUploadRing::AllocateSlow(uint64_t size, VKCommandBuffer* cmd, uint64_t fenceValue)
{
    VKRingAllocation result;
    Mutex::AutoLock lock(m_Mutex);
    VKUploadChunk* current = m_Current.load(std::memory_order_acquire);
    // Another thread may have installed a new chunk while this one waited for the mutex.
    if (TryAllocate(*current, size, result))
        return result;
    // This chunk may be the only retired one, and without the stamp TakeChunk could hand it
    // straight back while the GPU still needs it.
    if (current->hostBuffer != nullptr)
        current->hostBuffer->Stamp(fenceValue);
    // Submit works on m_Current, so it has to run before the next chunk is installed.
    Submit(cmd);
    m_Retired.push_back(current);

    // A 1024 byte chunk asked for 600 is followed by one of 2400; asked for 400, it is followed by
    // another of 1024.
    uint64_t nextSize = current->size < 2 * size ? 4 * size : current->size;
    VKUploadChunk* next = TakeChunk(nextSize);
    m_Current.store(next, std::memory_order_release);
    if (!TryAllocate(*next, size, result))
        return VKRingAllocation();
    return result;
}

VKRingAllocation VKUploadRing::AllocateSized(uint64_t size, VKCommandBuffer* cmd, uint64_t fenceValue)
{
    VKRingAllocation result = Allocate(size, cmd, fenceValue);
    if (result.pointer != nullptr)
        result.size = size;
    return result;
}

VKRingAllocation VKUploadRing::AllocateNoCommandBuffer(uint64_t size, uint64_t fenceValue)
{
    return AllocateSized(size, nullptr, fenceValue);
}

uint32_t VKUploadRing::Flush()
{
    VKUploadChunk* chunk = m_Current.load(std::memory_order_acquire);
    uint64_t used = chunk->used.load(std::memory_order_acquire);
    // The cursor may have run past the chunk, so it is clamped.
    uint32_t end = uint32_t(used < chunk->size ? used : chunk->size);
    if (!m_NonCoherent || chunk->flushed >= end || chunk->hostBuffer == nullptr)
        return end;
    uint64_t atom = GetNonCoherentAtomSize();
    // Vulkan wants flush offsets in multiples of the atom. With an atom of 64, bytes 100 to 300
    // become start 64 and length 256.
    uint64_t start = chunk->flushed / atom * atom;
    uint64_t length = (end - start + atom - 1) / atom * atom;
    if (m_FlushList != nullptr)
        m_FlushList->AddRange(MakeMappedRange(chunk->hostBuffer->GetMemory(), start, length));
    chunk->flushed = end;
    return end;
}

uint32_t VKUploadRing::FlushLocked()
{
    if (!m_NonCoherent)
        return 0;
    Mutex::AutoLock lock(m_Mutex);
    return Flush();
}

void VKUploadRing::Submit(VKCommandBuffer* cmd)
{
    uint32_t end = Flush();
    if (!m_Staging || cmd == nullptr)
        return;
    VKUploadChunk* chunk = m_Current.load(std::memory_order_acquire);
    if (chunk->copied >= end || chunk->hostBuffer == nullptr || chunk->deviceBuffer == nullptr)
        return;
    // Source and destination offsets are equal, so an offset handed out for the host buffer also
    // holds in the device buffer.
    VkBufferCopy region = {chunk->copied, chunk->copied, end - chunk->copied};
    cmd->CopyBuffer(chunk->hostBuffer->GetBuffer(), chunk->deviceBuffer->GetBuffer(), 1, &region);
    chunk->copied = end;
    chunk->hostBuffer->Stamp(cmd->GetFenceValue());
    chunk->deviceBuffer->Stamp(cmd->GetFenceValue());
}

void VKUploadRing::SubmitLocked(VKCommandBuffer* cmd)
{
    Mutex::AutoLock lock(m_Mutex);
    Submit(cmd);
}
