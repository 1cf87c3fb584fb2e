// The single-producer, single-consumer command ring.
#include "External/GIKit/EnlightenThreads.h"
#include <cstring>

namespace Enlighten
{
namespace
{
const uint32_t kHeaderSize = 4;
const uint32_t kSkipToStart = 0xffffffffu;

uint32_t RoundUp(uint32_t value, uint32_t multiple) { return (value + multiple - 1) / multiple * multiple; }

// Where the record after one of recordSize bytes at position starts: 4 modulo 8 again.
uint64_t NextRecord(uint64_t position, uint32_t recordSize)
{
    // Positions are 4 modulo 8 and record sizes are multiples of 4, so one step of 4 is enough:
    // position 4 plus a 20-byte record gives 24, which becomes 28. The command behind the 4-byte
    // header then lies on a multiple of 8.
    uint64_t next = position + recordSize;
    return next % 8 == 4 ? next : next + 4;
}
}  // namespace

CommandRing::CommandRing(uint32_t capacity)
{
    // A multiple of 8 keeps that alignment when a running position is taken modulo the capacity.
    capacity = RoundUp(capacity < 256 ? 256 : capacity, 8);
    m_Buffer = static_cast<uint8_t*>(GEO_ALLOC(capacity, 16));
    m_Capacity = m_Buffer != nullptr ? capacity : 0;
}

// Leftover commands are also run, on the destroying thread, so whatever they use must still be
// alive.
CommandRing::~CommandRing()
{
    // Commands never executed are still destroyed.
    if (m_Buffer != nullptr)
        ExecuteCommands();
    GEO_FREE(m_Buffer);
}

void* CommandRing::Reserve(uint32_t size)
{
    uint32_t recordSize = kHeaderSize + RoundUp(size, 4);
    if (m_Buffer == nullptr || static_cast<uint64_t>(recordSize) + 16 > m_Capacity)
        return nullptr;
    uint64_t position = m_Write.load(std::memory_order_relaxed);
    uint32_t offset = static_cast<uint32_t>(position % m_Capacity);
    uint64_t start = position;
    // With capacity 256, position 228 and a 44-byte record, 272 passes the end, so start becomes
    // 228 + 28 + 4 = 260, which is offset 4.
    if (offset + recordSize > m_Capacity)
        start = position + (m_Capacity - offset) + 4;  // the skip marker, then offset 4 of the next lap
    uint64_t end = NextRecord(start, recordSize);
    uint64_t read = m_Read.load(std::memory_order_acquire);
    if (end - read > m_Capacity)
        m_FullWaits.fetch_add(1, std::memory_order_relaxed);
    while (end - read > m_Capacity)
    {
        m_Read.wait(read, std::memory_order_acquire);
        read = m_Read.load(std::memory_order_acquire);
    }
    // The marker is written only after the wait, because until then the consumer may still be
    // using these bytes.
    if (start != position)
        memcpy(m_Buffer + offset, &kSkipToStart, kHeaderSize);
    m_ReservedAt = start;
    m_ReservedEnd = end;
    m_ReservedSize = recordSize;
    return m_Buffer + start % m_Capacity + kHeaderSize;
}

void CommandRing::Commit()
{
    memcpy(m_Buffer + m_ReservedAt % m_Capacity, &m_ReservedSize, kHeaderSize);
    // The release store publishes the header, the command and any skip marker together, so the
    // command must be fully built before Commit.
    m_Write.store(m_ReservedEnd, std::memory_order_release);
}

void CommandRing::Signal()
{
    Wake();
}

void CommandRing::Wake()
{
    m_Wakes.fetch_add(1, std::memory_order_release);
    m_Wakes.notify_one();
}

bool CommandRing::ExecuteCommands()
{
    uint64_t read = m_Read.load(std::memory_order_relaxed);
    uint64_t write = m_Write.load(std::memory_order_acquire);
    if (read == write)
        return false;
    while (read != write)
    {
        uint32_t offset = static_cast<uint32_t>(read % m_Capacity);
        uint32_t header;
        memcpy(&header, m_Buffer + offset, kHeaderSize);
        if (header == kSkipToStart)
        {
            read += (m_Capacity - offset) + 4;
            continue;
        }
        Command* command = reinterpret_cast<Command*>(m_Buffer + offset + kHeaderSize);
        command->Execute();
        command->~Command();
        read = NextRecord(read, header);
        // The space is handed back only after the destructor, since the producer may overwrite it
        // at once.
        m_Read.store(read, std::memory_order_release);
        m_Read.notify_one();
        write = m_Write.load(std::memory_order_acquire);
    }
    return true;
}

void CommandRing::WaitForCommands()
{
    // The counter is read before the ring is checked, so a Signal landing in between changes it
    // and the wait returns at once.
    uint32_t wakes = m_Wakes.load(std::memory_order_acquire);
    if (m_Write.load(std::memory_order_acquire) != m_Read.load(std::memory_order_relaxed))
        return;
    m_Wakes.wait(wakes, std::memory_order_acquire);
}
}  // namespace Enlighten
