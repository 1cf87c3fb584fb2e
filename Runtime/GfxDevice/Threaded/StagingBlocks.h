#pragma once
// Blocks of buffer bytes that a device client hands to its render worker by address instead of
// copying them into the ring: the memory of mapped buffer writes, and the copies of large buffer
// updates. A buffer rewritten every frame asks for the same size again, so given-back blocks are
// kept and handed out anew: steady-state writes allocate nothing and land in memory still in
// cache. Any thread may take and give back blocks.
//
// A client counts the bytes it has handed over and not yet had back (StagingBudget), so that it
// runs no further ahead of its worker than a ring of bytes would have let it.
#include <atomic>
#include <cstdint>
#include "Runtime/Jobs/ThreadedCommandStream.h"
#include "Runtime/Threads/Semaphore.h"

// Blocks of at least this size travel by address when the stream is the live ring; smaller ones
// are cheaper copied into it. Recordings and job streams always carry the bytes themselves: a
// display list may run many times. Writer and reader apply the same rule to the same size.
const uint64_t kStagingHandOverMinSize = 64 * 1024;
inline bool TravelsAsStagingBlock(const ThreadedCommandStream& stream, uint64_t size)
{
    return stream.GetMode() == ThreadedCommandStream::kModeThreaded && size >= kStagingHandOverMinSize;
}

// At least size bytes, 32-byte aligned; null when the memory could not be had (logged).
void* AllocateStagingBlock(uint64_t size);
// Copies size bytes that the worker reads on another core (into a block before handing it over,
// or into the ring), with stores that go around this core's cache; any alignment. The bytes are
// visible to the worker once published.
void CopyForWorker(void* destination, const void* source, uint64_t size);
// Gives a block back for reuse (null is ignored). The block must not be handed over.
void FreeStagingBlock(void* block);
// Frees the kept blocks (device shutdown); blocks in use stay valid.
void TrimStagingBlocks();
// Blocks kept for reuse (for tests).
int32_t GetKeptStagingBlockCount();

class StagingBudget
{
public:
    // Client: the block belongs to the worker from now on; call before the command that carries it
    // is published. Answers the bytes it counts for.
    uint64_t HandOver(void* block);
    // Client, after publishing: waits while the worker holds more than limit bytes besides the
    // given count (the block just handed over, which is never held back itself).
    void WaitForRoom(uint64_t limit, uint64_t besides);
    // Bytes handed over and not yet given back.
    uint64_t GetHandedBytes() const { return m_Handed.load(std::memory_order_acquire); }

private:
    friend void ReturnHandedOverStagingBlock(void* block);
    std::atomic<uint64_t> m_Handed{0};
    std::atomic<int32_t> m_ClientWaits{0};
    Semaphore m_Returned;
};

// Worker: the command that carried a handed-over block has run: the block goes back to the pool
// and its bytes leave its client's budget.
void ReturnHandedOverStagingBlock(void* block);
