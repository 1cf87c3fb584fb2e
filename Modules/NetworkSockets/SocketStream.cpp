#include "Modules/NetworkSockets/SocketStream.h"
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sys/socket.h>
#include "Modules/NetworkSockets/SocketErrors.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
uint32_t NextPowerOfTwo(uint32_t value)
{
    uint32_t power = 1;
    while (power < value && power < 0x80000000u)
        power <<= 1;
    return power;
}

uint64_t NowNanoseconds()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}
} // namespace

// ---- ByteRingChain ----

ByteRingChain::ByteRingChain(uint32_t maximum, MemLabelIdentifier label) : m_Maximum(maximum), m_Label(label)
{
    m_Head = m_Tail = NewRing(NextPowerOfTwo(kFirstRingSize));
}

ByteRingChain::~ByteRingChain()
{
    for (Ring* ring = m_Head; ring != nullptr;)
    {
        Ring* next = ring->next.load();
        FreeRing(ring);
        ring = next;
    }
}

ByteRingChain::Ring* ByteRingChain::NewRing(uint32_t capacity)
{
    Ring* ring = TOVAN_NEW(Ring, m_Label)();
    ring->data = static_cast<uint8_t*>(TOVAN_MALLOC_ALIGNED(m_Label, capacity, 16));
    ring->capacity = capacity;
    m_TotalCapacity.fetch_add(capacity);
    return ring;
}

void ByteRingChain::FreeRing(Ring* ring)
{
    TOVAN_FREE(m_Label, ring->data);
    TOVAN_DELETE(ring, m_Label);
}

uint32_t ByteRingChain::RingCount() const
{
    uint32_t count = 0;
    for (const Ring* ring = m_Head; ring != nullptr; ring = ring->next.load())
        ++count;
    return count;
}

uint8_t* ByteRingChain::WritePointer(uint32_t& room)
{
    Ring& tail = *m_Tail;
    const uint32_t write = tail.writeCount.load(std::memory_order_relaxed);
    const uint32_t used = write - tail.readCount.load(std::memory_order_acquire);
    const uint32_t position = write & (tail.capacity - 1);
    room = tail.capacity - used;
    if (room > tail.capacity - position)
        room = tail.capacity - position;
    const uint32_t allowed = m_Maximum - Queued();
    if (room > allowed)
        room = allowed;
    return tail.data + position;
}

void ByteRingChain::CommitWrite(uint32_t count)
{
    Ring& tail = *m_Tail;
    tail.writeCount.fetch_add(count, std::memory_order_release);
    const uint32_t queued = m_Queued.fetch_add(count) + count;
    const uint32_t used = tail.writeCount.load(std::memory_order_relaxed) - tail.readCount.load(std::memory_order_acquire);
    if (used == tail.capacity && queued < m_Maximum)
    {
        Ring* grown = NewRing(NextPowerOfTwo(m_TotalCapacity.load()));
        tail.next.store(grown, std::memory_order_release);
        m_Tail = grown;
    }
}

void ByteRingChain::DropFinishedHead()
{
    // An emptied head with a successor is finished: the producer links the successor only after
    // its last write to this ring. The successor must be read first: a head seen empty before
    // that could be filled whole by one write and linked at once, and would be freed unread.
    Ring* head = m_Head;
    Ring* next = head->next.load(std::memory_order_acquire);
    if (m_HeadCheckHook != nullptr)
        m_HeadCheckHook(m_HeadCheckContext);
    if (next == nullptr)
        return;
    if (head->readCount.load(std::memory_order_relaxed) != head->writeCount.load(std::memory_order_acquire))
        return;
    m_Head = next;
    m_TotalCapacity.fetch_sub(head->capacity);
    FreeRing(head);
}

const uint8_t* ByteRingChain::ReadPointer(uint32_t& available)
{
    DropFinishedHead();
    Ring* head = m_Head;
    const uint32_t read = head->readCount.load(std::memory_order_relaxed);
    const uint32_t used = head->writeCount.load(std::memory_order_acquire) - read;
    const uint32_t position = read & (head->capacity - 1);
    available = used < head->capacity - position ? used : head->capacity - position;
    return head->data + position;
}

void ByteRingChain::Consume(uint32_t count)
{
    Ring* head = m_Head;
    head->readCount.fetch_add(count, std::memory_order_release);
    m_Queued.fetch_sub(count);
    DropFinishedHead();
}

uint32_t ByteRingChain::Write(const void* data, uint32_t length)
{
    uint32_t room = 0;
    uint8_t* at = WritePointer(room);
    const uint32_t take = length < room ? length : room;
    if (take == 0)
        return 0;
    memcpy(at, data, take);
    CommitWrite(take);
    return take;
}

uint32_t ByteRingChain::Read(void* buffer, uint32_t length)
{
    uint32_t available = 0;
    const uint8_t* at = ReadPointer(available);
    const uint32_t take = length < available ? length : available;
    if (take == 0)
        return 0;
    memcpy(buffer, at, take);
    Consume(take);
    return take;
}

// ---- StreamGate ----

StreamGate::StreamGate() = default;

void StreamGate::Signal()
{
    if (!m_Open.load())
        PostOrLog();
}

void StreamGate::Open()
{
    m_Open.store(true);
    PostOrLog();
}

void StreamGate::PostOrLog()
{
    // The semaphore logs a failed post itself.
    (void)m_Semaphore.Signal();
}

// ---- SocketStream ----

SocketStream::SocketStream(int descriptor, bool blocking) : Socket(descriptor), m_IsBlocking(blocking), m_IsConnected(true)
{
    if (SetDescriptorBlocking(m_Descriptor, blocking))
        return;
    ErrorString("Unable to set blocking mode for socket stream, shutting down socket!");
    (void)ShutdownDescriptor();
}

SocketStream::~SocketStream() = default;

bool SocketStream::ShutdownDescriptor()
{
    const int result = shutdown(m_Descriptor, SHUT_RDWR);
    m_IsConnected.store(false);
    return !CheckSocketError(result, GetLastSocketError(), "failed to shutdown stream", ENOTCONN);
}

bool SocketStream::Shutdown()
{
    return ShutdownDescriptor();
}

int SocketStream::Send(const void* data, uint32_t length)
{
    if (length == 0)
        return 0;
    const int result = SocketSend(data, int(length));
    if (result < 0 && !SocketWouldBlock(GetLastSocketError()))
        OnSocketError();
    return result;
}

int SocketStream::Recv(void* buffer, uint32_t length)
{
    if (length == 0)
        return 0;
    const int result = SocketReceive(buffer, int(length));
    if (result == 0 || (result < 0 && !SocketWouldBlock(GetLastSocketError())))
        OnSocketError();
    return result;
}

bool SocketStream::WouldBlockError() const
{
    return SocketWouldBlock(GetLastSocketError());
}

bool SocketStream::WasInterrupted() const
{
    return SocketWasInterrupted(GetLastSocketError());
}

bool SocketStream::WaitTimedOut(bool forReading, uint64_t startNanoseconds, uint32_t timeoutMilliseconds)
{
    return forReading ? !WaitSocketReadable(int(timeoutMilliseconds)) : !WaitSocketWritable(int(timeoutMilliseconds));
}

// ---- BufferedSocketStream ----

BufferedSocketStream::BufferedSocketStream(int descriptor, uint32_t sendMaximum, uint32_t receiveMaximum)
    : BufferedSocketStream(descriptor, sendMaximum, receiveMaximum, false)
{
}

BufferedSocketStream::BufferedSocketStream(int descriptor, uint32_t sendMaximum, uint32_t receiveMaximum, bool blocking)
    : SocketStream(descriptor, blocking), m_SendChain(sendMaximum, kMemNetwork), m_ReceiveChain(receiveMaximum, kMemNetwork)
{
}

BufferedSocketStream::~BufferedSocketStream() = default;

bool BufferedSocketStream::IsConnected() const
{
    if (m_PendingClose.load() && m_ReceiveChain.Queued() > 0)
        return true;
    return m_IsConnected.load();
}

int BufferedSocketStream::Send(const void* data, uint32_t length)
{
    if (!m_IsConnected.load())
        return -1;
    const uint32_t taken = m_SendChain.Write(data, length);
    m_SendDataGate.Signal();
    return int(taken);
}

int BufferedSocketStream::Recv(void* buffer, uint32_t length)
{
    if (!m_IsConnected.load() && !m_PendingClose.load())
        return 0;
    const uint32_t taken = m_ReceiveChain.Read(buffer, length);
    m_ReceiveSpaceGate.Signal();
    if (taken > 0)
        return int(taken);
    if (!m_PendingClose.load())
        return -1;
    (void)Shutdown();
    return 0;
}

int BufferedSocketStream::PumpReceive()
{
    if (m_ReceiveChain.FreeSpace() == 0)
    {
        if (!m_IsBlocking)
            return 0;
        m_ReceiveSpaceGate.Wait([this] { return m_ReceiveChain.FreeSpace() > 0 || !m_IsConnected.load(); });
    }
    uint32_t room = 0;
    uint8_t* at = m_ReceiveChain.WritePointer(room);
    if (room == 0)
        return 0;
    const int result = SocketReceive(at, int(room));
    if (result == 0 || (result < 0 && !SocketWouldBlock(GetLastSocketError())))
        OnSocketError();
    if (result <= 0)
        return 0;
    m_ReceiveChain.CommitWrite(uint32_t(result));
    m_ReceiveDataGate.Signal();
    return 1;
}

int BufferedSocketStream::PumpSend()
{
    if (m_SendChain.Queued() == 0)
    {
        if (!m_IsBlocking)
            return 0;
        m_SendDataGate.Wait([this] { return m_SendChain.Queued() > 0 || !m_IsConnected.load(); });
    }
    uint32_t available = 0;
    const uint8_t* at = m_SendChain.ReadPointer(available);
    if (available == 0)
        return 0;
    const int result = SocketSend(at, int(available));
    if (result < 0)
    {
        if (!SocketWouldBlock(GetLastSocketError()))
            OnSocketError();
        return 0;
    }
    m_SendChain.Consume(uint32_t(result));
    m_SendSpaceGate.Signal();
    return 1;
}

void BufferedSocketStream::OnSocketError()
{
    if (m_ReceiveChain.Queued() > 0)
        m_PendingClose.store(true);
    if (m_IsConnected.load())
        (void)ShutdownDescriptor();
}

bool BufferedSocketStream::Shutdown()
{
    bool succeeded = true;
    if (m_IsConnected.load())
        succeeded = ShutdownDescriptor();
    m_PendingClose.store(false);
    m_SendSpaceGate.Open();
    m_SendDataGate.Open();
    m_ReceiveSpaceGate.Open();
    m_ReceiveDataGate.Open();
    return succeeded;
}

bool BufferedSocketStream::Poll(uint32_t milliseconds)
{
    if (!m_IsConnected.load())
        return false;
    Mutex::AutoLock lock(m_PollMutex);
    const uint64_t start = NowNanoseconds();
    const uint64_t limit = uint64_t(milliseconds) * 1000000u;
    for (;;)
    {
        const int moved = PumpSend() + PumpReceive();
        if (moved == 0 || !m_IsConnected.load() || NowNanoseconds() - start > limit)
            break;
    }
    return m_IsConnected.load();
}

bool BufferedSocketStream::WaitTimedOut(bool forReading, uint64_t startNanoseconds, uint32_t timeoutMilliseconds)
{
    return NowNanoseconds() - startNanoseconds > uint64_t(timeoutMilliseconds) * 1000000u;
}

// ---- ThreadedSocketStream ----

ThreadedSocketStream::ThreadedSocketStream(int descriptor, uint32_t sendMaximum, uint32_t receiveMaximum)
    : BufferedSocketStream(descriptor, sendMaximum, receiveMaximum)
{
    m_Reader.SetName("ZeravIzerivOzeror");
    m_Writer.SetName("VodozEzozarIzared");
    if (!m_Reader.Run(&ReaderLoop, this) || !m_Writer.Run(&WriterLoop, this))
        (void)BufferedSocketStream::Shutdown();
}

ThreadedSocketStream::~ThreadedSocketStream()
{
    (void)BufferedSocketStream::Shutdown();
    m_Reader.WaitForExit(true);
    m_Writer.WaitForExit(true);
}

void* ThreadedSocketStream::ReaderLoop(void* argument)
{
    ThreadedSocketStream& stream = *static_cast<ThreadedSocketStream*>(argument);
    while (stream.m_IsConnected.load())
    {
        (void)stream.WaitSocketReadable(10);
        (void)stream.PumpReceive();
    }
    return nullptr;
}

void* ThreadedSocketStream::WriterLoop(void* argument)
{
    ThreadedSocketStream& stream = *static_cast<ThreadedSocketStream*>(argument);
    while (stream.m_IsConnected.load())
    {
        if (stream.m_SendChain.Queued() == 0)
            stream.m_SendDataGate.Wait([&stream] { return stream.m_SendChain.Queued() > 0 || !stream.m_IsConnected.load(); });
        (void)stream.WaitSocketWritable(10);
        (void)stream.PumpSend();
    }
    return nullptr;
}

// ---- SendAll / ReceiveAll ----

bool SendAll(SocketStream& stream, const void* data, uint32_t length, uint32_t timeoutMilliseconds)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    const uint64_t start = timeoutMilliseconds > 0 ? NowNanoseconds() : 0;
    while (length > 0 && stream.IsConnected() && !stream.IsClosing())
    {
        if (timeoutMilliseconds > 0 && stream.WaitTimedOut(false, start, timeoutMilliseconds))
            return false;
        const int sent = stream.Send(bytes, length);
        if (sent < 1)
        {
            if (stream.WouldBlockError())
            {
                if (stream.Poll(1) && !stream.IsClosing())
                    continue;
                return false;
            }
            if (sent < 0)
                return false;
            continue;
        }
        bytes += sent;
        length -= uint32_t(sent);
    }
    return length == 0;
}

bool ReceiveAll(SocketStream& stream, void* buffer, uint32_t length, uint32_t timeoutMilliseconds)
{
    if (length == 0)
        return true;
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    const uint64_t start = timeoutMilliseconds > 0 ? NowNanoseconds() : 0;
    while (length > 0 && stream.IsConnected())
    {
        if (timeoutMilliseconds > 0 && stream.WaitTimedOut(true, start, timeoutMilliseconds))
            return false;
        const int received = stream.Recv(bytes, length);
        if (received == 0)
            return false;
        if (received < 0)
        {
            if (stream.WouldBlockError() && stream.Poll(1))
                continue;
            return false;
        }
        bytes += received;
        length -= uint32_t(received);
    }
    return length == 0;
}
