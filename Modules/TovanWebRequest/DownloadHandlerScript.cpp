/*
 * Carries body bytes from the transfer to script code through a ring buffer of fixed size.
 * ReceiveData is the only writer and advances the write position; Pump is the only reader and
 * advances the read position, so the two need no lock as long as each runs on one thread at a
 * time. Both positions count upwards without being reset and are masked to get an index, which
 * requires a capacity that is a power of two. Disposal stops both sides.
 */
#include "Modules/TovanWebRequest/DownloadHandlerScript.h"
#include <algorithm>
#include <cstring>
#include "Modules/TovanWebRequest/WebRequestModule.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Memory/MemoryMacros.h"

DownloadHandlerScript::DownloadHandlerScript()
{
    m_Ring = static_cast<uint8_t*>(TOVAN_MALLOC(kMemWebRequest, kRingCapacity));
}

DownloadHandlerScript::~DownloadHandlerScript() { TOVAN_FREE(kMemWebRequest, m_Ring); }

uint32_t DownloadHandlerScript::GetBufferedBytes() const
{
    // Unsigned subtraction stays right when the counters wrap: a write position of 5 and a read
    // position of 4294967290 give 11 bytes.
    return m_WritePosition.load(std::memory_order_acquire) - m_ReadPosition.load(std::memory_order_acquire);
}

size_t DownloadHandlerScript::ReceiveData(const void* data, size_t length, bool canPause)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // A held chunk is offered again from its start. If 1000 of 1500 bytes fitted before the pause,
    // the second call skips those and copies the remaining 500.
    size_t offset = canPause ? std::min(m_TakenOfPausedChunk, length) : 0;
    while (offset < length)
    {
        if (IsDisposed())
        {
            m_TakenOfPausedChunk = 0;
            return 0;
        }
        const uint32_t write = m_WritePosition.load(std::memory_order_relaxed);
        const uint32_t free = kRingCapacity - (write - m_ReadPosition.load(std::memory_order_acquire));
        // The bytes up to the end of the ring; a chunk that crosses the end is copied in two
        // rounds.
        const uint32_t contiguous = kRingCapacity - (write & (kRingCapacity - 1));
        const size_t n = std::min<size_t>(std::min(free, contiguous), length - offset);
        if (n == 0)
        {
            if (canPause)
            {
                m_TakenOfPausedChunk = offset;
                return kReceivePause;
            }
            // Only a transfer on its own job thread gets here (a "file://" request); it waits.
            Thread::Sleep(0.001);
            continue;
        }
        memcpy(m_Ring + (write & (kRingCapacity - 1)), bytes + offset, n);
        // The release order publishes the bytes just copied, so Pump never reads a part not yet
        // written.
        m_WritePosition.fetch_add(uint32_t(n), std::memory_order_release);
        offset += n;
    }
    m_TakenOfPausedChunk = 0;
    return length;
}

void DownloadHandlerScript::ReceiveContentLength(uint64_t length)
{
    // Left for Pump to hand to the script; 0 stands for nothing pending.
    m_PendingContentLength.exchange(int32_t(uint32_t(length)), std::memory_order_acq_rel);
}

// A disposed handler counts as ready, so that a held transfer goes on and ReceiveData can end it
// by answering 0.
bool DownloadHandlerScript::IsReadyToResume() const { return IsDisposed() || GetBufferedBytes() < kRingCapacity; }

bool DownloadHandlerScript::HasPendingData() const { return !IsDisposed() && GetBufferedBytes() != 0; }

bool DownloadHandlerScript::CompleteContent()
{
    // The script's own completion runs first, so it is over by the time others see the handler as
    // done.
    const bool completed = ScriptCompleteContent();
    m_Completed.store(1, std::memory_order_release);
    SetDone();
    return completed;
}

void DownloadHandlerScript::OnDispose()
{
    // Marked first, so that a ReceiveData waiting for room gives up.
    MarkDisposed();
    GetWebRequestModule().RemoveScriptHandler(this);
}

// True means that the handler is finished, false that it may have more to deliver later. The
// exchange resets the completion flag, so a completion is reported by one call only.
bool DownloadHandlerScript::Pump()
{
    if (IsDisposed())
        return true;
    int32_t expected = 1;
    if (m_Completed.compare_exchange_strong(expected, 0, std::memory_order_acq_rel))
        return true;
    // Taken out in one step, so each announced length reaches the script once and ahead of the
    // data in this call.
    const int32_t length = m_PendingContentLength.exchange(0, std::memory_order_acq_rel);
    if (length != 0 && !ScriptReceiveContentLength(uint32_t(length)))
    {
        MarkDisposed();
        return true;
    }
    if (!HasPendingData())
        return false;
    // A snapshot: bytes that arrive during the loop wait for the next call, so a fast transfer
    // cannot keep the caller here.
    uint32_t available = GetBufferedBytes();
    while (available > 0)
    {
        uint32_t capacity = 0;
        uint8_t* destination = ScriptChunkBuffer(available, capacity);
        if (destination == nullptr || capacity == 0)
        {
            MarkDisposed();
            return true;
        }
        const uint32_t read = m_ReadPosition.load(std::memory_order_relaxed);
        const uint32_t contiguous = kRingCapacity - (read & (kRingCapacity - 1));
        const uint32_t n = std::min(std::min(available, capacity), contiguous);
        memcpy(destination, m_Ring + (read & (kRingCapacity - 1)), n);
        // The script has its own copy by now, so the room goes back to the transfer before the
        // script works on the bytes.
        m_ReadPosition.fetch_add(n, std::memory_order_release);
        if (!ScriptReceiveData(n))
        {
            MarkDisposed();
            return true;
        }
        // Bytes count as received only once the script has accepted them, not when they enter the
        // ring.
        AddReceivedBytes(n);
        available -= n;
    }
    return false;
}
