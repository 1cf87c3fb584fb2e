/*
 * In chunked mode, turns the end of a buffer into a step to the next chunk on both sides.
 * WriteWait allocates a chunk, lists it and signals; ReadWait takes listed chunks in order when a
 * reservation no longer fits. The sides stay in step only if the reader reserves the same sizes in
 * the same order as the writer. Reset must supply the allocator before the first write, and
 * neither side may be active while chunks are cleared.
 */
#include "Runtime/Jobs/ChunkedCommandStream.h"
#include "Runtime/Core/Logging/LogAssert.h"

ChunkedCommandStream::ChunkedCommandStream()
    : ThreadedCommandStream(kMemUtility)
    , m_Chunks(kMemTempJobAlloc)
{
    m_Mode = kModeChunked;
}

ChunkedCommandStream::ChunkedCommandStream(MemLabelIdentifier label)
    : ThreadedCommandStream(label)
    , m_Chunks(kMemTempJobAlloc)
{
}

ChunkedCommandStream::ChunkedCommandStream(Mode mode, uint32_t size, MemLabelIdentifier label)
    : ThreadedCommandStream(mode, size, label)
    , m_Chunks(kMemTempJobAlloc)
{
}

ChunkedCommandStream::~ChunkedCommandStream()
{
    FreeChunks();
}

void ChunkedCommandStream::LockTable()
{
    // The first holder needs only the counter. If the reader arrives while the writer holds the
    // table, the count goes from 1 to 2 and it waits; the writer's unlock then sees 2 and signals.
    // The lock is not recursive.
    if (m_TableLockCount.fetch_add(1) > 0)
        (void)m_TableLockSemaphore.WaitForSignal();
}

void ChunkedCommandStream::UnlockTable()
{
    if (m_TableLockCount.fetch_sub(1) > 1)
        m_TableLockSemaphore.Signal();
}

void ChunkedCommandStream::FreeChunks()
{
    LockTable();
    for (const Chunk& chunk : m_Chunks)
    {
        if (m_FreeChunk != nullptr)
            m_FreeChunk(chunk.memory, chunk.size);
    }
    m_Chunks.clear_dealloc();
    UnlockTable();
}

void ChunkedCommandStream::ClearChunks()
{
    FreeChunks();
    ZeroPositions();
    m_NextReadChunk = 0;
    // Posts for chunks the reader never took must not announce chunks of the next use.
    m_ChunkAvailable.Destroy();
    m_ChunkAvailable.Create();
}

void ChunkedCommandStream::Reset(uint32_t minimumChunkSize, AllocateChunkFunction allocate, FreeChunkFunction free)
{
    m_Mode = kModeChunked;
    CreateWakeSemaphores();
    // Comes before the new functions are stored, so existing chunks go back through the free
    // function they were set up with.
    ClearChunks();
    m_MinimumChunkSize = minimumChunkSize;
    m_AllocateChunk = allocate;
    m_FreeChunk = free;
}

bool ChunkedCommandStream::WriteWait(uint32_t& position, uint32_t& end)
{
    if (m_Mode != kModeChunked)
        return ThreadedCommandStream::WriteWait(position, end);
    uint64_t size = end - position;
    if (size < m_MinimumChunkSize)
        size = m_MinimumChunkSize;
    FAIL_RETURN_VALUE_IF(size >= kMaxBufferSize, false, "Command stream chunk of %llu bytes is too large", static_cast<unsigned long long>(size));
    FAIL_RETURN_VALUE_IF(m_AllocateChunk == nullptr, false, "Chunked command stream used before Reset");
    void* memory = m_AllocateChunk(size);
    FAIL_RETURN_VALUE_IF(memory == nullptr, false, "Could not allocate a command stream chunk of %llu bytes", static_cast<unsigned long long>(size));

    LockTable();
    m_Chunks.push_back(Chunk{memory, size});
    UnlockTable();
    // Signalled only after the entry is listed, so the reader it wakes finds the chunk.
    m_ChunkAvailable.Signal();

    // With 1000 of 1024 bytes used, 100 wanted and a 4096-byte minimum, the new chunk has 4096
    // bytes and the reservation 1000..1100 becomes 0..100. The base grows by the full 1024, unused
    // tail included, exactly as in ReadWait.
    m_Writer.base += m_Writer.bufferSize;
    m_Writer.buffer = static_cast<uint8_t*>(memory);
    m_Writer.position = 0;
    m_Writer.limit = static_cast<uint32_t>(size);
    m_Writer.bufferSize = static_cast<uint32_t>(size);
    end -= position;
    position = 0;
    return true;
}

bool ChunkedCommandStream::ReadWait(uint32_t& position, uint32_t& end)
{
    if (m_Mode != kModeChunked)
        return ThreadedCommandStream::ReadWait(position, end);
    if (end > m_Reader.bufferSize)
    {
        // The writer moved to a new chunk at this very reservation; follow it once it exists.
        if (!m_ChunkAvailable.WaitForSignal())
            return false;
        LockTable();
        bool available = m_NextReadChunk < static_cast<int32_t>(m_Chunks.size());
        // Copied under the lock, since an append may move the array.
        Chunk chunk = available ? m_Chunks[m_NextReadChunk] : Chunk{nullptr, 0};
        if (available)
            m_NextReadChunk += 1;
        UnlockTable();
        FAIL_RETURN_VALUE_IF(!available, false, "Command stream chunk announced but missing");

        m_Reader.base += m_Reader.bufferSize;
        m_Reader.buffer = static_cast<uint8_t*>(chunk.memory);
        m_Reader.position = 0;
        // Nothing in the new chunk counts as readable yet; the base class call below deals with
        // waiting for the data.
        m_Reader.limit = 0;
        m_Reader.bufferSize = static_cast<uint32_t>(chunk.size);
        end -= position;
        position = 0;
    }
    return ThreadedCommandStream::ReadWait(position, end);
}
