#include "Runtime/Mono/ScriptingRuntimeOutput.h"
#include <atomic>
#include <cstdio>
#include <cstring>

namespace
{
char s_Tail[kScriptingRuntimeOutputTailSize];
std::atomic<size_t> s_TailLength { 0 };
// A spin lock: a print may come from any runtime thread, and a blocking lock could be held by a
// thread stopped by the runtime's collector.
std::atomic_flag s_TailBusy = ATOMIC_FLAG_INIT;

void KeepInTail(const char* text, size_t length)
{
    if (length > kScriptingRuntimeOutputTailSize)
    {
        text += length - kScriptingRuntimeOutputTailSize;
        length = kScriptingRuntimeOutputTailSize;
    }
    while (s_TailBusy.test_and_set(std::memory_order_acquire))
    {
    }
    size_t kept = s_TailLength.load(std::memory_order_relaxed);
    if (kept + length > kScriptingRuntimeOutputTailSize)
    {
        const size_t dropped = kept + length - kScriptingRuntimeOutputTailSize;
        memmove(s_Tail, s_Tail + dropped, kept - dropped);
        kept -= dropped;
    }
    memcpy(s_Tail + kept, text, length);
    s_TailLength.store(kept + length, std::memory_order_release);
    s_TailBusy.clear(std::memory_order_release);
}
}

int PrintScriptingRuntimeOutput(const char* format, va_list args)
{
    char text[kScriptingRuntimeOutputTailSize];
    va_list copy;
    va_copy(copy, args);
    const int length = vsnprintf(text, sizeof(text), format, copy);
    va_end(copy);
    if (length < 0)
        return length;
    // A longer text is cut to the buffer: its start, the part the report's reader needs.
    const size_t written = static_cast<size_t>(length) < sizeof(text) ? static_cast<size_t>(length) : sizeof(text) - 1;
    fwrite(text, 1, written, stderr);
    fflush(stderr);
    KeepInTail(text, written);
    return length;
}

const char* GetScriptingRuntimeOutputTail(size_t& length)
{
    length = s_TailLength.load(std::memory_order_acquire);
    return s_Tail;
}
