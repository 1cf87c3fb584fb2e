#pragma once
// A command stream whose writer never waits: instead of wrapping it appends a new chunk from the
// owner's allocator, and the reader follows the chunks in the order they were appended. Made with
// a mode, it behaves as that mode of ThreadedCommandStream until Reset turns it chunked, so that
// a stream type derived from it can serve as either.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Jobs/ThreadedCommandStream.h"

class ChunkedCommandStream : public ThreadedCommandStream
{
public:
    typedef void* (*AllocateChunkFunction)(uint64_t size);
    typedef void (*FreeChunkFunction)(void* chunk, uint64_t size);

    ChunkedCommandStream();
    explicit ChunkedCommandStream(MemLabelIdentifier label);
    ChunkedCommandStream(Mode mode, uint32_t size, MemLabelIdentifier label);
    ~ChunkedCommandStream() override;

    // Frees every chunk and starts empty; chunks are at least minimumChunkSize bytes.
    void Reset(uint32_t minimumChunkSize, AllocateChunkFunction allocate, FreeChunkFunction free);
    // The same, keeping the parameters.
    void ClearChunks();
    size_t GetChunkCount() const { return m_Chunks.size(); }

protected:
    bool ReadWait(uint32_t& position, uint32_t& end) override;
    bool WriteWait(uint32_t& position, uint32_t& end) override;

private:
    struct Chunk
    {
        void* memory;
        uint64_t size;
    };
    // Guards the chunk table between the writer appending and the reader taking.
    void LockTable();
    void UnlockTable();
    void FreeChunks();

    Semaphore m_ChunkAvailable;
    std::atomic<int32_t> m_TableLockCount{0};
    Semaphore m_TableLockSemaphore;
    dynamic_array<Chunk> m_Chunks;
    int32_t m_NextReadChunk = 0;
    uint32_t m_MinimumChunkSize = 0;
    AllocateChunkFunction m_AllocateChunk = nullptr;
    FreeChunkFunction m_FreeChunk = nullptr;
};
