#pragma once
// A byte stream with exactly one writer thread and one reader thread: a ring buffer whose sides
// publish their positions with plain stores between full fences and only sleep (on a semaphore
// the other side posts) after spinning for a while. The same class serves as a growable
// single-thread recording buffer and as a read-only view of a recording; ChunkedCommandStream
// adds a form whose writer never waits.
//
// The reader must reserve the same sizes, with the same alignments, in the same order as the
// writer did, so that both sides wrap at the same points.
//   writer: void* p = stream.WriteReserve(n); memcpy(p, cmd, n); stream.WriteSubmit();
//   reader: const void* p = stream.ReadReserve(n); Execute(p); stream.ReadRelease();
#include <atomic>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

class Semaphore;

class ThreadedCommandStream
{
public:
    enum Mode : int32_t
    {
        kModeThreaded = 0,   // ring buffer between two threads
        kModeIdle = 1,       // after construction; also a read-only view of an outside buffer
        kModeGrowable = 2,   // single-thread recording that grows as needed
        kModeChunked = 3,    // ChunkedCommandStream
    };
    typedef void (*WaitHook)(int sleeping);   // 1 before a side sleeps, 0 after it wakes
    typedef bool (*SpinHook)();               // true restarts the reader's spin count

    static const int32_t kSpinsBeforeSleeping = 10000;
    // Positions are compared as signed differences of unsigned totals: buffers stay below this.
    static const uint32_t kMaxBufferSize = 1u << 30;

    explicit ThreadedCommandStream(MemLabelIdentifier label);
    ThreadedCommandStream(Mode mode, uint32_t size, MemLabelIdentifier label);
    virtual ~ThreadedCommandStream();
    ThreadedCommandStream(const ThreadedCommandStream&) = delete;
    ThreadedCommandStream& operator=(const ThreadedCommandStream&) = delete;

    // Zeroes every position and (re)allocates a buffer of size bytes (none for 0).
    void Create(Mode mode, uint32_t size);
    // A read-only view of size bytes at buffer (not owned).
    void InitReadOnly(const void* buffer, uint32_t size);
    // Idle again, nothing allocated or freed.
    virtual void ResetState();
    // Starts a recording again from its beginning.
    void ResetGrowable();

    uint32_t GetWrittenSize() const { return m_Mode == kModeGrowable ? m_Writer.position : m_Writer.bufferSize; }
    const void* GetReadBuffer() const { return m_Reader.buffer; }
    // The piece size for large writes.
    uint32_t GetHalfSize() const { return m_Writer.bufferSize / 2; }
    Mode GetMode() const { return static_cast<Mode>(m_Mode); }

    // Writer side. Reserve gives n writable bytes, or null when they can never fit (an error is logged).
    void* WriteReserve(uint32_t n)
    {
        uint32_t position = m_Writer.position;
        uint32_t end = position + n;
        // A wrapped end (n near 2^32) is sent to the slow path, which refuses it.
        if ((end > m_Writer.limit || end < position) && !WriteWait(position, end))
            return nullptr;
        m_Writer.position = end;
        return m_Writer.buffer + position;
    }
    // Publishes everything reserved so far and wakes a sleeping reader.
    void WriteSubmit();

    // Reader side. Reserve gives n readable bytes, or null when they can never arrive.
    const void* ReadReserve(uint32_t n)
    {
        uint32_t position = m_Reader.position;
        uint32_t end = position + n;
        // A wrapped end (n near 2^32, e.g. from a corrupt length word) goes to the slow path,
        // which refuses it.
        if ((end > m_Reader.limit || end < position) && !ReadWait(position, end))
            return nullptr;
        m_Reader.position = end;
        return m_Reader.buffer + position;
    }
    // Hands everything read so far back to the writer and wakes it when it waits.
    void ReadRelease();

    // Framed transfers: a 32-bit length, then the payload in pieces of at most pieceSize bytes,
    // each starting at a multiple of alignment (when above 4) and published at once, so that the
    // reader can start on a large block while the rest is still being written.
    bool WriteData(const void* source, uint32_t size, uint32_t alignment, uint32_t pieceSize);
    // Reads one framed block into destination (null skips it). A length that differs from size
    // is reported; the block is still consumed whole so that the stream stays in step. A length
    // whose pieces cannot fit the buffer (a corrupt recording) fails the read before anything
    // is copied. The length word may sit at any byte position: it is copied, never loaded in place.
    bool ReadData(void* destination, uint32_t size, uint32_t alignment, uint32_t pieceSize);

    void SetReaderWaitHook(WaitHook hook) { m_ReaderWaitHook = hook; }
    void SetWriterWaitHook(WaitHook hook) { m_WriterWaitHook = hook; }
    void SetReaderSpinHook(SpinHook hook) { m_ReaderSpinHook = hook; }

protected:
    struct alignas(64) SideState
    {
        uint8_t* buffer;
        uint32_t position;
        uint32_t limit;
        uint32_t bufferSize;
        uint32_t base;                  // total of the passes (or chunks) before the current one
        std::atomic<int32_t> otherFlag; // reader: the writer is waiting; writer: the reader sleeps
    };

    virtual bool ReadWait(uint32_t& position, uint32_t& end);
    virtual bool WriteWait(uint32_t& position, uint32_t& end);
    void CreateWakeSemaphores();
    void ZeroPositions();
    uint32_t EffectivePieceSize(uint32_t pieceSize, uint32_t size, uint32_t bufferSize) const;

    int32_t m_Mode;
    uint8_t* m_Buffer;
    MemLabelIdentifier m_Label;
    Semaphore* m_WriterSemaphore;
    Semaphore* m_ReaderSemaphore;
    alignas(64) std::atomic<uint32_t> m_ReaderReleased;
    alignas(64) std::atomic<uint32_t> m_WriterCommitted;
    SideState m_Reader;
    SideState m_Writer;
    WaitHook m_ReaderWaitHook;
    WaitHook m_WriterWaitHook;
    SpinHook m_ReaderSpinHook;
};
