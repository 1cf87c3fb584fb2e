/*
 * Carries a byte stream from one writer to one reader, through a ring in threaded and chunked mode
 * or a buffer that grows in growable mode. Each side has a position within the buffer and a base
 * that advances by one buffer size per lap; WriteSubmit and ReadRelease publish base plus position
 * as a running total. WriteWait and ReadWait turn the other side's total into a limit, and in ring
 * modes they spin, then sleep on a semaphore until the other side publishes. WriteData and
 * ReadData split blocks into pieces, so both must be given the same alignment and piece size.
 */
#include "Runtime/Jobs/ThreadedCommandStream.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Jobs/SemaphoreAllocation.h"
#include "Runtime/Memory/MemoryMacros.h"
#include <cstring>

// Offsets, not addresses, are rounded in WriteData and ReadData. That aligns the address too as
// long as the alignment divides this one.
const size_t kCommandBufferAlignment = 64;

// In 64 bits: a length near 2^32 must not round up to a small number.
static uint64_t RoundUp(uint64_t value, uint32_t alignment)
{
    // Works for alignments that are not powers of two: 13 with 8 gives 20 / 8 * 8 = 16. An
    // alignment of 0 would divide by zero, so it returns the value as it is.
    return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}

// Totals are unsigned and wrap; their difference is meaningful as a signed value because a side
// is never more than one buffer away from the other.
static uint32_t ClampedDifference(uint32_t a, uint32_t b, uint32_t bufferSize)
{
    // Just after a wrap, a = 5 and b = 0xFFFFFFFB still give 10. A negative result means the other
    // side has not reached this lap yet, so nothing is available.
    int32_t difference = static_cast<int32_t>(a - b);
    if (difference < 0)
        return 0;
    return static_cast<uint32_t>(difference) > bufferSize ? bufferSize : static_cast<uint32_t>(difference);
}

// The exchange lets just one caller win a raised flag. The winner posts the semaphore, so one
// raised flag leads to one signal even when both threads try to clear it.
static bool ClearFlagIfSet(std::atomic<int32_t>& flag)
{
    int32_t expected = 1;
    return flag.compare_exchange_strong(expected, 0);
}

ThreadedCommandStream::ThreadedCommandStream(MemLabelIdentifier label)
    : m_Mode(kModeIdle)
    , m_Buffer(nullptr)
    , m_Label(label)
    , m_WriterSemaphore(nullptr)
    , m_ReaderSemaphore(nullptr)
    , m_ReaderReleased(0)
    , m_WriterCommitted(0)
    , m_ReaderWaitHook(nullptr)
    , m_WriterWaitHook(nullptr)
    , m_ReaderSpinHook(nullptr)
{
    ZeroPositions();
}

ThreadedCommandStream::ThreadedCommandStream(Mode mode, uint32_t size, MemLabelIdentifier label)
    : ThreadedCommandStream(label)
{
    Create(mode, size);
}

ThreadedCommandStream::~ThreadedCommandStream()
{
    // Only the stream's own allocation is freed. Memory given to InitReadOnly is held in
    // m_Reader.buffer and stays with the caller.
    TOVAN_FREE(m_Label, m_Buffer);
    DestroySemaphore(m_WriterSemaphore);
    DestroySemaphore(m_ReaderSemaphore);
}

// Neither side may be using the stream here: a raised flag is cleared without a signal, so a
// sleeping thread would not be woken. m_Buffer is kept for a later Create to reallocate.
void ThreadedCommandStream::ZeroPositions()
{
    m_ReaderReleased.store(0);
    m_WriterCommitted.store(0);
    for (SideState* side : {&m_Reader, &m_Writer})
    {
        side->buffer = nullptr;
        side->position = 0;
        side->limit = 0;
        side->bufferSize = 0;
        side->base = 0;
        side->otherFlag.store(0);
    }
}

void ThreadedCommandStream::CreateWakeSemaphores()
{
    if (m_WriterSemaphore == nullptr)
        m_WriterSemaphore = CreateSemaphore();
    if (m_ReaderSemaphore == nullptr)
        m_ReaderSemaphore = CreateSemaphore();
}

void ThreadedCommandStream::Create(Mode mode, uint32_t size)
{
    if (size >= kMaxBufferSize)
    {
        AssertMsg(size < kMaxBufferSize, "Command stream buffer too large");
        ErrorStringFormat("Command stream buffer of %u bytes is too large; using %u", size, kMaxBufferSize / 2);
        size = kMaxBufferSize / 2;
    }
    m_Mode = mode;
    ZeroPositions();
    // Size 0 allocates nothing. In growable mode the first wait for room then makes the buffer.
    if (size != 0)
        m_Buffer = static_cast<uint8_t*>(TOVAN_REALLOC_ALIGNED(m_Label, m_Buffer, size, kCommandBufferAlignment));
    m_Reader.buffer = m_Writer.buffer = m_Buffer;
    m_Reader.bufferSize = m_Writer.bufferSize = size;
    // The whole buffer is free to the writer, while the reader's limit stays 0 until something is
    // committed.
    m_Writer.limit = size;
    if (mode == kModeThreaded)
        CreateWakeSemaphores();
}

void ThreadedCommandStream::InitReadOnly(const void* buffer, uint32_t size)
{
    m_Mode = kModeIdle;
    ZeroPositions();
    m_Reader.buffer = static_cast<uint8_t*>(const_cast<void*>(buffer));
    m_Reader.limit = size;
    m_Reader.bufferSize = size;
    // ReadWait works out its limit from this total, so it must cover the whole buffer. In idle
    // mode, reading past it fails instead of waiting.
    m_WriterCommitted.store(size);
}

void ThreadedCommandStream::ResetState()
{
    m_Mode = kModeIdle;
    ZeroPositions();
}

// Rewinds the writer but keeps the grown buffer and its limit, so new commands overwrite the old
// ones without another allocation. The reader's position is not touched.
void ThreadedCommandStream::ResetGrowable()
{
    m_Writer.position = 0;
    m_WriterCommitted.store(0);
}

void ThreadedCommandStream::WriteSubmit()
{
    // The written bytes must be visible before the total that announces them.
    AtomicMemoryBarrier();
    m_WriterCommitted.store(m_Writer.position + m_Writer.base, std::memory_order_relaxed);
    // The total must be out before the flag is looked at. A reader going to sleep does the
    // reverse, raising the flag and then rereading the total, so at least one of the two notices
    // the other and the wake-up is not lost.
    AtomicMemoryBarrier();
    if (ClearFlagIfSet(m_Writer.otherFlag))
        m_ReaderSemaphore->Signal();
}

// Gives everything up to the reader's position back to the writer, which may overwrite it at once;
// data must be used or copied before this call. The barriers and the flag mirror WriteSubmit.
void ThreadedCommandStream::ReadRelease()
{
    AtomicMemoryBarrier();
    m_ReaderReleased.store(m_Reader.position + m_Reader.base, std::memory_order_relaxed);
    AtomicMemoryBarrier();
    if (ClearFlagIfSet(m_Reader.otherFlag))
        m_WriterSemaphore->Signal();
}

// Makes room for the bytes from position to end, and may move both to the start of the ring, so
// the caller must use the updated values. Returns false if the room can never be had.
bool ThreadedCommandStream::WriteWait(uint32_t& position, uint32_t& end)
{
    if (m_Mode == kModeGrowable)
    {
        // Doubles, with a floor of 4096 and at least the needed size: a 4096-byte buffer with
        // position 4000 and a 10000-byte reservation goes to 14000, not 8192.
        uint64_t grown = static_cast<uint64_t>(m_Writer.bufferSize) * 2;
        if (grown < 4096)
            grown = 4096;
        // end may have wrapped past 2^32: the true end is position plus the reserved size.
        const uint64_t needed = static_cast<uint64_t>(position) + (end - position);
        if (grown < needed)
            grown = needed;
        if (grown >= kMaxBufferSize)
        {
            ErrorStringFormat("Command buffer cannot grow to %llu bytes", static_cast<unsigned long long>(grown));
            return false;
        }
        uint32_t size = static_cast<uint32_t>(grown);
        // The block may move, so addresses from earlier reservations must not be used after this.
        m_Buffer = static_cast<uint8_t*>(TOVAN_REALLOC_ALIGNED(m_Label, m_Buffer, size, kCommandBufferAlignment));
        m_Reader.buffer = m_Writer.buffer = m_Buffer;
        m_Reader.bufferSize = m_Writer.bufferSize = size;
        m_Writer.limit = size;
        return true;
    }
    if (m_Mode != kModeThreaded && m_Mode != kModeChunked)
    {
        ErrorString("Cannot write to a read-only command stream");
        return false;
    }
    // The ring can never free more than its size: waiting for that would hang both threads.
    if (end - position > m_Writer.bufferSize)
    {
        AssertMsg(false, "Command stream reservation larger than the ring buffer");
        ErrorStringFormat("Command stream reservation of %u bytes exceeds the %u-byte ring buffer", end - position, m_Writer.bufferSize);
        return false;
    }
    // A reservation has to be contiguous, so the tail is skipped. With a 1024-byte ring, position
    // 1000 and end 1064 become 0 and 64, and base grows by 1024. ReadWait applies the same test
    // and skips the same tail, which keeps both sides in step.
    if (end > m_Writer.bufferSize)
    {
        end -= position;
        position = 0;
        m_Writer.position = 0;
        m_Writer.base += m_Writer.bufferSize;
    }

    int32_t spins = 0;
    uint32_t lastReleased = m_ReaderReleased.load(std::memory_order_relaxed);
    for (;;)
    {
        uint32_t released = m_ReaderReleased.load(std::memory_order_relaxed);
        // On the second lap of a 1024-byte ring (base 1024) with 300 bytes released, the limit is
        // 300 + 1024 - 1024 = 300: the writer may go as far as the reader has left.
        m_Writer.limit = ClampedDifference(released + m_Writer.bufferSize, m_Writer.base, m_Writer.bufferSize);
        if (end <= m_Writer.limit)
        {
            // The reader is done with these bytes: order our writes after its reads.
            AtomicMemoryBarrier();
            return true;
        }
        if (spins < kSpinsBeforeSleeping)
        {
            ++spins;
            lastReleased = released;
            AtomicPause();
            continue;
        }
        // The flag sits in the reader's state because ReadRelease checks it there. It is raised
        // before the total is read again; whichever thread then clears it posts the semaphore, so
        // the wait below gets its signal.
        m_Reader.otherFlag.fetch_add(1);
        AtomicMemoryBarrier();
        // The reader released more meanwhile: cancel the sleep by posting our own semaphore.
        if (m_ReaderReleased.load(std::memory_order_relaxed) != lastReleased && ClearFlagIfSet(m_Reader.otherFlag))
            m_WriterSemaphore->Signal();
        // A reader asleep on data we have already published must be woken before we sleep.
        if (ClearFlagIfSet(m_Writer.otherFlag))
            m_ReaderSemaphore->Signal();
        if (m_WriterWaitHook != nullptr)
            m_WriterWaitHook(1);
        // A failed wait is logged by the semaphore; the loop polls again either way.
        (void)m_WriterSemaphore->WaitForSignal();
        if (m_WriterWaitHook != nullptr)
            m_WriterWaitHook(0);
        // The spin count is not reset, so a wake-up that freed too little leads straight back to
        // sleep after one more poll.
        lastReleased = m_ReaderReleased.load(std::memory_order_relaxed);
    }
}

bool ThreadedCommandStream::ReadWait(uint32_t& position, uint32_t& end)
{
    if (end - position > m_Reader.bufferSize)
    {
        ErrorStringFormat("Command stream read of %u bytes exceeds the %u-byte buffer", end - position, m_Reader.bufferSize);
        return false;
    }
    // Mirrors the writer's wrap, so the reader must reserve in the same sizes and order as the
    // writer did, or the two would skip different tails.
    if (end > m_Reader.bufferSize)
    {
        end -= position;
        position = 0;
        m_Reader.position = 0;
        m_Reader.base += m_Reader.bufferSize;
    }

    int32_t spins = 0;
    uint32_t lastCommitted = m_WriterCommitted.load(std::memory_order_relaxed);
    for (;;)
    {
        uint32_t committed = m_WriterCommitted.load(std::memory_order_relaxed);
        // With a 1024-byte ring and base 1024, a total of 1000 gives 0 because the writer has not
        // wrapped yet, and 1500 gives 476.
        m_Reader.limit = ClampedDifference(committed, m_Reader.base, m_Reader.bufferSize);
        if (end <= m_Reader.limit)
        {
            // Order our reads after the writer's writes of these bytes.
            AtomicMemoryBarrier();
            return true;
        }
        // A single-thread buffer has nothing more coming.
        if (m_Mode != kModeThreaded && m_Mode != kModeChunked)
        {
            ErrorString("Read past the end of a command buffer");
            return false;
        }
        if (spins < kSpinsBeforeSleeping)
        {
            // A hook that returns true restarts the count, so the reader sleeps only after a full
            // run of polls in which the hook returned false.
            if (m_ReaderSpinHook != nullptr && m_ReaderSpinHook())
                spins = 0;
            else
            {
                ++spins;
                AtomicPause();
            }
            lastCommitted = committed;
            continue;
        }
        // Same handshake as in WriteWait with the roles swapped: WriteSubmit clears this flag, or
        // the reader does so itself if the total has moved.
        m_Writer.otherFlag.fetch_add(1);
        AtomicMemoryBarrier();
        if (m_WriterCommitted.load(std::memory_order_relaxed) != lastCommitted && ClearFlagIfSet(m_Writer.otherFlag))
            m_ReaderSemaphore->Signal();
        if (ClearFlagIfSet(m_Reader.otherFlag))
            m_WriterSemaphore->Signal();
        if (m_ReaderWaitHook != nullptr)
            m_ReaderWaitHook(1);
        (void)m_ReaderSemaphore->WaitForSignal();
        if (m_ReaderWaitHook != nullptr)
            m_ReaderWaitHook(0);
        lastCommitted = m_WriterCommitted.load(std::memory_order_relaxed);
    }
}

uint32_t ThreadedCommandStream::EffectivePieceSize(uint32_t pieceSize, uint32_t size, uint32_t bufferSize) const
{
    // Piece size 0 means one piece. In a 1024-byte threaded ring a 3000-byte block is then cut to
    // 512: five pieces of 512 and one of 440. The result is at least 1 for a nonempty block, as a
    // zero piece would keep the copy loops from ending.
    if (pieceSize == 0)
        pieceSize = size;
    // A ring piece must fit with its length word and alignment: half the ring always does.
    if (m_Mode == kModeThreaded && pieceSize > bufferSize / 2)
        pieceSize = bufferSize / 2 > 0 ? bufferSize / 2 : 1;
    return pieceSize;
}

// Writes a length word, then the bytes in padded pieces. A false return can leave earlier pieces
// already published.
bool ThreadedCommandStream::WriteData(const void* source, uint32_t size, uint32_t alignment, uint32_t pieceSize)
{
    // After a reservation of odd size the length word is not 4-byte aligned: copy it.
    void* length = WriteReserve(sizeof(uint32_t));
    if (length == nullptr)
        return false;
    memcpy(length, &size, sizeof(size));
    pieceSize = EffectivePieceSize(pieceSize, size, m_Writer.bufferSize);
    uint32_t pieceAlignment = alignment > 4 ? alignment : 4;
    const uint8_t* bytes = static_cast<const uint8_t*>(source);
    uint32_t remaining = size;
    while (remaining > 0)
    {
        uint32_t piece = remaining < pieceSize ? remaining : pieceSize;
        // Moves the position past the padding before reserving: with alignment 16, position 68
        // becomes 80 and a 20-byte piece takes 32. ReadData repeats the same steps to find the
        // piece.
        if (alignment > 4)
            m_Writer.position = static_cast<uint32_t>(RoundUp(m_Writer.position, alignment));
        void* target = WriteReserve(static_cast<uint32_t>(RoundUp(piece, pieceAlignment)));
        if (target == nullptr)
            return false;
        memcpy(target, bytes, piece);
        bytes += piece;
        remaining -= piece;
        // Submitting piece by piece lets the reader free space meanwhile, which is how a block
        // larger than the ring gets through.
        WriteSubmit();
    }
    // For size 0 the loop does not run, and this is what publishes the length word.
    WriteSubmit();
    return true;
}

bool ThreadedCommandStream::ReadData(void* destination, uint32_t size, uint32_t alignment, uint32_t pieceSize)
{
    const void* lengthWord = ReadReserve(sizeof(uint32_t));
    if (lengthWord == nullptr)
        return false;
    uint32_t length;
    memcpy(&length, lengthWord, sizeof(length));
    // A mismatch does not stop the read: the whole block is still consumed so that the next
    // command starts at the right place, and false is returned at the end.
    bool matches = length == size;
    if (!matches)
        ErrorStringFormat("Command stream block of %u bytes read as %u bytes", length, size);
    // Uses the length from the stream, not the caller's size, because the writer cut its pieces
    // from that length.
    pieceSize = EffectivePieceSize(pieceSize, length, m_Reader.bufferSize);
    uint32_t pieceAlignment = alignment > 4 ? alignment : 4;
    uint8_t* bytes = static_cast<uint8_t*>(destination);
    uint32_t remaining = length;
    // Limits the copy to the caller's buffer: a 100-byte block read as 60 copies 60 and drops 40.
    // A null destination skips the data.
    uint32_t room = destination != nullptr ? size : 0;
    while (remaining > 0)
    {
        uint32_t piece = remaining < pieceSize ? remaining : pieceSize;
        uint64_t reserved = RoundUp(piece, pieceAlignment);
        // The length word comes from the stream: a piece larger than the whole buffer can never
        // arrive, and its rounded size may not even fit 32 bits.
        if (reserved > m_Reader.bufferSize)
        {
            ErrorStringFormat("Command stream block of %u bytes does not fit the %u-byte buffer", length, m_Reader.bufferSize);
            return false;
        }
        if (alignment > 4)
            m_Reader.position = static_cast<uint32_t>(RoundUp(m_Reader.position, alignment));
        const void* data = ReadReserve(static_cast<uint32_t>(reserved));
        if (data == nullptr)
            return false;
        uint32_t copy = piece < room ? piece : room;
        if (copy > 0)
        {
            memcpy(bytes, data, copy);
            bytes += copy;
            room -= copy;
        }
        remaining -= piece;
        // Comes after the copy, since the writer may be waiting for this space to send the next
        // piece.
        ReadRelease();
    }
    return matches;
}
