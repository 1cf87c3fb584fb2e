/*
 * Holds the out-of-line parts of the command stream, namely waking the other side and releasing
 * read bytes, and the id lookups generated from the command list.
 */
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/Semaphore.h"

void GfxCommandStream::SignalReader()
{
    m_ReaderSemaphore->Signal();
}

void GfxCommandStream::ReleaseReadUpTo(uint32_t total)
{
    // Never hand back less than before: a streamed block may have released further already.
    if (static_cast<int32_t>(total - m_ReaderReleased.load(std::memory_order_relaxed)) <= 0)
        return;
    AtomicMemoryBarrier();
    m_ReaderReleased.store(total, std::memory_order_relaxed);
    AtomicMemoryBarrier();
    int32_t expected = 1;
    // The flag is tested after the new total is visible, so a writer that went to sleep before it
    // is woken; the exchange clears the flag, giving one post per sleep.
    if (m_Reader.otherFlag.compare_exchange_strong(expected, 0))
        m_WriterSemaphore->Signal();
}

bool IsGfxCommandHandled(uint32_t id)
{
    switch (id)
    {
#define GFX_COMMAND(commandId, Name, rule, form, after) case commandId: return kForm##form != kFormDEFERRED;
#include "Runtime/GfxDevice/Threaded/GfxCommandList.inc"
#undef GFX_COMMAND
        default: return false;
    }
}

const char* GetGfxCommandName(uint32_t id)
{
    switch (id)
    {
#define GFX_COMMAND(commandId, Name, rule, form, after) case commandId: return #Name;
#include "Runtime/GfxDevice/Threaded/GfxCommandList.inc"
#undef GFX_COMMAND
        default: return nullptr;
    }
}
