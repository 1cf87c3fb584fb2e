/*
 * Moves bytes from a producer to a consumer through equal-sized heap blocks that circulate between
 * the current block, the published list and the free list. Write fills the current block and
 * publishes it when full, Read copies out of published blocks, and ReleaseUpTo sends finished ones
 * back for AcquireBlock to reuse. Flush publishes the last, possibly partial block and closes
 * writing. Stream positions are absolute: m_Discarded is the position of the first published
 * block's first byte. Both sides test their condition under a lock, sleep outside it and test
 * again after waking.
 */
#include "Runtime/Jobs/ThreadedStreamBuffer.h"
#include <cstring>
#include "Runtime/Memory/MemoryMacros.h"

ThreadedStreamBuffer::ThreadedStreamBuffer(MemLabelIdentifier label)
    : m_Label(label)
    , m_Published(label)
    , m_Free(label)
{
    m_Published.reserve(4);
    m_Free.reserve(4);
}

ThreadedStreamBuffer::~ThreadedStreamBuffer()
{
    m_FreeSideClosed = m_FreeSideReleased = true;
    m_DataSideClosed = m_DataSideReleased = true;
    (void)m_BlockFreed.Signal();
    (void)m_DataAvailable.Signal();
    // The current block is in neither list, so it is freed on its own.
    if (m_CurrentBlock != nullptr)
        FreeMemory(m_CurrentBlock, m_Label);
    FreeBlocks(m_Published);
    FreeBlocks(m_Free);
}

void ThreadedStreamBuffer::FreeBlocks(dynamic_array<uint8_t*>& blocks)
{
    for (uint8_t* block : blocks)
        FreeMemory(block, m_Label);
    blocks.clear();
}

void ThreadedStreamBuffer::Wait(Semaphore& semaphore)
{
    // A failed wait is logged by the semaphore; the caller's loop checks its condition again.
    (void)semaphore.WaitForSignal();
}

uint8_t* ThreadedStreamBuffer::AcquireBlock()
{
    for (;;)
    {
        // A size that stays 0 means no new block may be made and the producer has to wait.
        uint64_t size = 0;
        {
            Mutex::AutoLock lock(m_FreeLock);
            if (!m_Free.empty())
            {
                uint8_t* block = m_Free.back();
                m_Free.pop_back();
                return block;
            }
            if (m_Unlimited || m_BlocksAllocated < m_BlockLimit)
            {
                // Counted under the lock but allocated after it, so the limit holds without
                // keeping the lock during the allocation. The count never falls, because blocks
                // are recycled until destruction.
                ++m_BlocksAllocated;
                size = m_BlockSize;
            }
            else if (m_FreeSideReleased.load())
                return nullptr;
        }
        if (size != 0)
            return static_cast<uint8_t*>(TOVAN_MALLOC_ALIGNED(m_Label, size, 16));
        Wait(m_BlockFreed);
    }
}

void ThreadedStreamBuffer::Publish(uint8_t* block, uint64_t fill)
{
    {
        // The list and the byte count change together, since Read uses both to decide whether an
        // offset is readable.
        Mutex::AutoLock lock(m_PublishedLock);
        m_Published.push_back(block);
        m_PublishedBytes += fill;
    }
    if (!m_DataSideReleased.load())
        (void)m_DataAvailable.Signal();
}

uint64_t ThreadedStreamBuffer::Write(uint64_t size, const void* source)
{
    if (size == 0 || IsWritingClosed())
        return 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(source);
    const uint64_t blockSize = GetBlockSize();
    uint64_t taken = 0;
    while (taken < size)
    {
        if (m_CurrentBlock == nullptr)
        {
            m_CurrentBlock = AcquireBlock();
            m_CurrentFill = 0;
            if (m_CurrentBlock == nullptr)
                break;
        }
        // With 32768-byte blocks, a first write of 40000 bytes publishes one full block and leaves
        // 7232 bytes in the current one, unseen by the consumer until it fills or Flush runs.
        const uint64_t room = blockSize - m_CurrentFill;
        const uint64_t n = size - taken < room ? size - taken : room;
        std::memcpy(m_CurrentBlock + m_CurrentFill, bytes + taken, n);
        m_CurrentFill += n;
        taken += n;
        if (m_CurrentFill == blockSize)
        {
            Publish(m_CurrentBlock, m_CurrentFill);
            m_CurrentBlock = nullptr;
            m_CurrentFill = 0;
        }
    }
    return taken;
}

uint64_t ThreadedStreamBuffer::Read(uint64_t position, uint64_t size, void* destination)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    const uint64_t blockSize = GetBlockSize();
    uint64_t copied = 0;
    while (copied < size)
    {
        uint8_t* block = nullptr;
        uint64_t available = 0;
        uint64_t offset = 0;
        bool closed = false;
        {
            Mutex::AutoLock lock(m_PublishedLock);
            if (position + copied < m_Discarded)
                return copied;
            // With m_Discarded at 32768 and 32768-byte blocks, position 70000 gives offset 37232:
            // block 1, byte 4464. This works because a partial block can only be the last one
            // published.
            offset = position + copied - m_Discarded;
            const uint64_t index = offset / blockSize;
            // The byte test matters for a flushed partial block: with 40000 bytes in two blocks,
            // offset 50000 has a valid index but no data.
            if (index < m_Published.size() && offset < m_PublishedBytes)
            {
                block = m_Published[index];
                available = m_PublishedBytes - offset;
            }
            // Read under the same lock as the block lookup. Flush sets it together with the last
            // bytes, so closed with no block found really means the end.
            closed = m_WritingClosed;
        }
        if (block != nullptr)
        {
            const uint64_t inBlock = offset % blockSize;
            uint64_t n = size - copied;
            if (n > available)
                n = available;
            // Blocks are not adjacent in memory, so a copy stops at the block's end and the loop
            // looks up the next one.
            if (n > blockSize - inBlock)
                n = blockSize - inBlock;
            std::memcpy(out + copied, block + inBlock, n);
            copied += n;
            continue;
        }
        // Nothing more can come once writing is closed: the short count, not a wait for ever.
        if (closed || m_DataSideReleased.load())
            return copied;
        Wait(m_DataAvailable);
    }
    return copied;
}

bool ThreadedStreamBuffer::WaitForMoreThan(uint64_t length)
{
    for (;;)
    {
        bool closed = false;
        {
            Mutex::AutoLock lock(m_PublishedLock);
            // Tested before the closed flag, so bytes published by Flush are still reported. The
            // length is counted from the start of the stream, released bytes included.
            if (m_Discarded + m_PublishedBytes > length)
                return true;
            closed = m_WritingClosed;
        }
        if (closed || m_DataSideReleased.load())
            return false;
        Wait(m_DataAvailable);
    }
}

uint64_t ThreadedStreamBuffer::Length()
{
    Mutex::AutoLock lock(m_PublishedLock);
    return m_Discarded + m_PublishedBytes;
}

void ThreadedStreamBuffer::SetBlockSize(uint64_t bytes)
{
    Mutex::AutoLock lock(m_FreeLock);
    // Ignored once a block exists: Read and ReleaseUpTo find blocks by dividing by one common
    // size.
    if (m_BlocksAllocated == 0 && bytes != 0)
        m_BlockSize = bytes;
}

void ThreadedStreamBuffer::RaiseBlockLimit(uint64_t count)
{
    Mutex::AutoLock lock(m_FreeLock);
    if (count > m_BlockLimit)
        m_BlockLimit = count;
}

void ThreadedStreamBuffer::SetUnlimited(bool unlimited)
{
    Mutex::AutoLock lock(m_FreeLock);
    // Turning the limit back on frees nothing: with ten blocks allocated and a limit of 4, all ten
    // stay in use and no new one is made.
    m_Unlimited = unlimited;
}

uint64_t ThreadedStreamBuffer::GetBlockSize()
{
    Mutex::AutoLock lock(m_FreeLock);
    return m_BlockSize;
}

uint64_t ThreadedStreamBuffer::GetBlockLimit()
{
    Mutex::AutoLock lock(m_FreeLock);
    return m_BlockLimit;
}

uint64_t ThreadedStreamBuffer::GetBlocksAllocated()
{
    Mutex::AutoLock lock(m_FreeLock);
    return m_BlocksAllocated;
}

void ThreadedStreamBuffer::Flush()
{
    {
        Mutex::AutoLock lock(m_PublishedLock);
        // Write takes a block only when it has bytes for it, so a fill of 0 means there is nothing
        // to publish. A second Flush therefore adds no block.
        if (m_CurrentFill > 0)
        {
            m_Published.push_back(m_CurrentBlock);
            m_PublishedBytes += m_CurrentFill;
            m_CurrentBlock = nullptr;
        }
        m_CurrentFill = 0;
        m_WritingClosed = true;
    }
    if (!m_DataSideReleased.load())
        (void)m_DataAvailable.Signal();
}

bool ThreadedStreamBuffer::IsWritingClosed()
{
    Mutex::AutoLock lock(m_PublishedLock);
    return m_WritingClosed;
}

void ThreadedStreamBuffer::Release(bool rearm)
{
    if (!rearm)
    {
        // Each flag is set before its signal, so the woken side finds it when it checks again
        // instead of going back to sleep.
        m_FreeSideReleased = true;
        (void)m_BlockFreed.Signal();
        m_DataSideReleased = true;
        (void)m_DataAvailable.Signal();
        return;
    }
    // A closed side stays released. Re-arming does not touch m_WritingClosed either, so a flushed
    // stream remains closed.
    if (!m_FreeSideClosed.load())
    {
        (void)m_BlockFreed.Destroy();
        (void)m_BlockFreed.Create();
        m_FreeSideReleased = false;
    }
    if (!m_DataSideClosed.load())
    {
        (void)m_DataAvailable.Destroy();
        (void)m_DataAvailable.Create();
        m_DataSideReleased = false;
    }
}

void ThreadedStreamBuffer::ReleaseUpTo(uint64_t position)
{
    const uint64_t blockSize = GetBlockSize();
    // Collects the blocks between the two locks, which are never held together.
    dynamic_array<uint8_t*> taken(kMemTempAlloc);
    {
        Mutex::AutoLock lock(m_PublishedLock);
        size_t count = 0;
        // A block still being filled is never published, so only whole blocks go.
        while (count < m_Published.size() && position >= m_Discarded + blockSize && m_PublishedBytes >= blockSize)
        {
            taken.push_back(m_Published[count]);
            ++count;
            // With 32768-byte blocks, all of them full, position 70000 releases two and moves
            // m_Discarded to 65536. A flushed partial block stays, which also keeps
            // m_PublishedBytes from going below 0.
            m_Discarded += blockSize;
            m_PublishedBytes -= blockSize;
        }
        if (count == 0)
            return;
        m_Published.erase(m_Published.begin(), m_Published.begin() + count);
    }
    {
        Mutex::AutoLock lock(m_FreeLock);
        for (uint8_t* block : taken)
            m_Free.push_back(block);
    }
    // One signal is enough for several blocks, because AcquireBlock looks in the free list before
    // it waits.
    if (!m_FreeSideReleased.load())
        (void)m_BlockFreed.Signal();
}
