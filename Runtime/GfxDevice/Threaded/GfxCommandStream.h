#pragma once
// The command stream between a device client and its render worker, with the encoding rules both
// sides apply field by field:
//   - a command is a uint32 id followed by its payload fields;
//   - 4-byte and smaller fields take a 4-byte slot (a bool or byte writes only the first byte);
//   - 8-byte values, addresses and records holding them start at the next multiple of 8 of the
//     buffer position (the skipped bytes are not written);
//   - records are copied whole and take their size rounded up to 4;
//   - a reservation never wraps: the ring places it at offset 0 instead (ThreadedCommandStream).
// Because the reader makes exactly the same reservations as the writer, both wrap at the same
// points and no other sign of the layout travels in the stream.
//
// Data handed over by address (a pointer in the payload) belongs to the caller, who keeps it valid
// until a CPU fence inserted after the command has passed (GfxDevice::InsertCpuFence /
// WaitOnCpuFence).
#include <cstdint>
#include <cstring>
#include <type_traits>
#include "Runtime/Jobs/ChunkedCommandStream.h"

// Chunked (ChunkedCommandStream::Reset) for the streams job threads record into, which never wait
// for the reader.
class GfxCommandStream : public ChunkedCommandStream
{
public:
    using ChunkedCommandStream::ChunkedCommandStream;

    template<class T> static constexpr uint32_t SlotAlignment() { return alignof(T) >= 8 ? 8u : 4u; }
    template<class T> static constexpr uint32_t SlotSize() { return static_cast<uint32_t>((sizeof(T) + 3) & ~size_t(3)); }

    void AlignWrite(uint32_t alignment) { m_Writer.position = (m_Writer.position + alignment - 1) & ~(alignment - 1); }
    void AlignRead(uint32_t alignment) { m_Reader.position = (m_Reader.position + alignment - 1) & ~(alignment - 1); }

    // Reserves an aligned slot for a T; null when the stream refused it (logged by the stream).
    template<class T> T* WriteSlot()
    {
        static_assert(std::is_trivially_copyable_v<T>, "stream fields are copied bytes");
        AlignWrite(SlotAlignment<T>());
        return static_cast<T*>(WriteReserve(SlotSize<T>()));
    }
    template<class T> void WriteValue(const T& value)
    {
        if (void* slot = WriteSlot<T>())
            memcpy(slot, &value, sizeof(T));
    }
    void WriteBytes(const void* bytes, uint32_t size)
    {
        if (void* slot = WriteReserve((size + 3) & ~3u))
            memcpy(slot, bytes, size);
    }

    // The reader's view of a slot, valid until the reader releases the bytes (ReadRelease).
    template<class T> const T* ReadSlot()
    {
        AlignRead(SlotAlignment<T>());
        return static_cast<const T*>(ReadReserve(SlotSize<T>()));
    }
    template<class T> T ReadValue()
    {
        T value = T();
        if (const void* slot = ReadSlot<T>())
            memcpy(&value, slot, sizeof(T));
        return value;
    }
    const uint8_t* ReadBytes(uint32_t size) { return static_cast<const uint8_t*>(ReadReserve((size + 3) & ~3u)); }

    // Wakes a reader asleep for want of data without publishing anything: other threads use it to
    // make the worker look at its request queue. Only a reader that flagged itself as sleeping is
    // posted, so the semaphore count stays in step with the stream's own wake-ups.
    void WakeSleepingReader()
    {
        int32_t expected = 1;
        if (m_Writer.otherFlag.compare_exchange_strong(expected, 0))
            SignalReader();
    }

    // The reader's total position (passes included), and a release of everything before such a
    // total: the worker releases only up to the start of the command it is reading, so that the
    // fields it holds in place stay valid while it waits for the rest of the command.
    // Where the next write lands: in a recording (which never wraps) the offset from its start.
    uint32_t GetWritePosition() const { return m_Writer.position; }
    uint32_t GetReadTotal() const { return m_Reader.position + m_Reader.base; }
    void ReleaseReadUpTo(uint32_t total);

private:
    void SignalReader();
};
