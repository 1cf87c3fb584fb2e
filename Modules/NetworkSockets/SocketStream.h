#pragma once
// Byte streams over a connected TCP descriptor, in three strengths: a plain stream that sends and
// receives directly; a buffered stream that queues both directions in chains of rings and moves
// them when polled; and a threaded stream whose reader and writer threads ("ZeravIzerivOzeror",
// "VodozEzozarIzared") move them. Nothing in the player creates one; they are general facilities
// of the socket layer.
//
// Threads: in a threaded stream each chain has one producer and one consumer (the caller sends
// and receives, the writer thread drains the send chain, the reader thread fills the receive
// chain). Ring write counts move only in the producer, read counts only in the consumer.
#include <atomic>
#include <cstdint>
#include "Modules/NetworkSockets/Socket.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"

// A chain of power-of-two rings, appended at the tail and consumed at the head; every new ring
// doubles the total capacity. At most `maximum` bytes are queued.
class ByteRingChain
{
public:
    static constexpr uint32_t kFirstRingSize = 1024;

    ByteRingChain(uint32_t maximum, MemLabelIdentifier label);
    ~ByteRingChain();
    ByteRingChain(const ByteRingChain&) = delete;
    ByteRingChain& operator=(const ByteRingChain&) = delete;

    // Producer: the free bytes of the tail ring up to its end (bounded by what the maximum still
    // allows), then Commit of what was written there.
    uint8_t* WritePointer(uint32_t& room);
    void CommitWrite(uint32_t count);
    // Consumer: the used bytes of the head ring up to its end, then Consume of what was taken.
    const uint8_t* ReadPointer(uint32_t& available);
    void Consume(uint32_t count);
    // Producer/consumer conveniences over the above: the bytes moved (possibly fewer than asked).
    uint32_t Write(const void* data, uint32_t length);
    uint32_t Read(void* buffer, uint32_t length);

    uint32_t Queued() const { return m_Queued.load(); }
    uint32_t Maximum() const { return m_Maximum; }
    uint32_t FreeSpace() const { return m_Maximum - Queued(); }
    uint32_t TotalCapacity() const { return m_TotalCapacity.load(); }
    uint32_t RingCount() const;

    // For tests that interleave the producer with the consumer: called on the consumer's thread
    // between its two looks at the head ring (its successor and its emptiness) before dropping it.
    typedef void (*HeadCheckHook)(void* context);
    void SetHeadCheckHookForTests(HeadCheckHook hook, void* context)
    {
        m_HeadCheckHook = hook;
        m_HeadCheckContext = context;
    }

private:
    struct Ring
    {
        uint8_t* data = nullptr;
        uint32_t capacity = 0;
        std::atomic<uint32_t> readCount{0};
        std::atomic<uint32_t> writeCount{0};
        std::atomic<Ring*> next{nullptr};
    };
    Ring* NewRing(uint32_t capacity);
    void DropFinishedHead();
    void FreeRing(Ring* ring);

    Ring* m_Head;  // the consumer's
    Ring* m_Tail;  // the producer's
    std::atomic<uint32_t> m_TotalCapacity{0};
    std::atomic<uint32_t> m_Queued{0};
    uint32_t m_Maximum;
    MemLabelIdentifier m_Label;
    HeadCheckHook m_HeadCheckHook = nullptr;
    void* m_HeadCheckContext = nullptr;
};

// A semaphore that producers post only while a consumer waits on it. A waiting consumer drains
// stale posts first (never re-creating the semaphore, which a producer may be posting to).
class StreamGate
{
public:
    StreamGate();
    // Called by a producer after it made progress.
    void Signal();
    // Waits until the condition holds or the gate is opened by Open.
    template<class Condition>
    void Wait(Condition condition)
    {
        m_Semaphore.TakeAllSignals();
        m_Open.store(false);
        if (!condition() && !m_Open.load())
            (void)m_Semaphore.WaitForSignal();
        m_Open.store(true);
        PostOrLog();
    }
    // Releases any waiter for good: producers stop posting and waits return at once.
    void Open();

private:
    void PostOrLog();

    Semaphore m_Semaphore;
    std::atomic<bool> m_Open{true};
};

class SocketStream : public Socket
{
public:
    // Takes the connected descriptor (closed by the destructor) and sets its blocking mode.
    SocketStream(int descriptor, bool blocking);
    ~SocketStream() override;

    virtual int Send(const void* data, uint32_t length);
    virtual int Recv(void* buffer, uint32_t length);
    virtual bool IsBlocking() const { return m_IsBlocking; }
    virtual bool IsConnected() const { return m_IsConnected.load(); }
    virtual bool IsClosing() const { return false; }
    virtual bool WouldBlockError() const;
    virtual bool WasInterrupted() const;
    virtual bool Shutdown();
    virtual bool CanSendNonblocking(uint32_t length) { return true; }
    virtual bool Poll(uint32_t milliseconds) { return IsConnected(); }
    virtual void OnSocketError() { (void)SocketStream::Shutdown(); }
    // Whether the time-out (milliseconds) has run out, for a wait that started at startNanoseconds.
    virtual bool WaitTimedOut(bool forReading, uint64_t startNanoseconds, uint32_t timeoutMilliseconds);

protected:
    bool ShutdownDescriptor();

    bool m_IsBlocking;
    std::atomic<bool> m_IsConnected;
};

class BufferedSocketStream : public SocketStream
{
public:
    BufferedSocketStream(int descriptor, uint32_t sendMaximum, uint32_t receiveMaximum);
    BufferedSocketStream(int descriptor, uint32_t sendMaximum, uint32_t receiveMaximum, bool blocking);
    ~BufferedSocketStream() override;

    int Send(const void* data, uint32_t length) override;
    int Recv(void* buffer, uint32_t length) override;
    bool IsBlocking() const override { return false; }
    bool IsConnected() const override;
    bool IsClosing() const override { return m_PendingClose.load(); }
    bool WouldBlockError() const override { return IsConnected(); }
    bool Shutdown() override;
    bool CanSendNonblocking(uint32_t length) override { return m_SendChain.FreeSpace() >= length; }
    bool Poll(uint32_t milliseconds) override;
    void OnSocketError() override;
    bool WaitTimedOut(bool forReading, uint64_t startNanoseconds, uint32_t timeoutMilliseconds) override;

    const ByteRingChain& GetSendChain() const { return m_SendChain; }
    const ByteRingChain& GetReceiveChain() const { return m_ReceiveChain; }

protected:
    // One step each way; 1 when bytes moved.
    int PumpReceive();
    int PumpSend();

    std::atomic<bool> m_PendingClose{false};
    ByteRingChain m_SendChain;
    StreamGate m_SendDataGate;
    StreamGate m_SendSpaceGate;
    ByteRingChain m_ReceiveChain;
    StreamGate m_ReceiveDataGate;
    StreamGate m_ReceiveSpaceGate;
    Mutex m_PollMutex;
};

class ThreadedSocketStream : public BufferedSocketStream
{
public:
    ThreadedSocketStream(int descriptor, uint32_t sendMaximum, uint32_t receiveMaximum);
    // Shuts down, which releases both threads from any gate, and joins them.
    ~ThreadedSocketStream() override;

    bool Poll(uint32_t milliseconds) override { return IsConnected(); }
    bool ThreadsRunning() const { return m_Reader.IsRunning() || m_Writer.IsRunning(); }

private:
    static void* ReaderLoop(void* stream);
    static void* WriterLoop(void* stream);

    Thread m_Reader;
    Thread m_Writer;
};

// Sends (receives) every byte, polling the stream while it would block; false when the stream
// closes or the time-out (milliseconds, 0 for none) runs out first.
bool SendAll(SocketStream& stream, const void* data, uint32_t length, uint32_t timeoutMilliseconds);
bool ReceiveAll(SocketStream& stream, void* buffer, uint32_t length, uint32_t timeoutMilliseconds);
