#include "Runtime/Mono/ScriptingRuntimeOutput.h"
#include <atomic>
#include <cstdio>
#include <cstring>

namespace
{
char s_Tail[kScriptingRuntimeOutputTailSize];
std::atomic<size_t> s_TailLength { 0 };
// Taken only by trying: a print may come from any runtime thread, including while the runtime's
// collector has stopped the others, and a thread stopped while holding it would make any waiting
// lock wait for good. The tail is kept for crash reports at best effort, so a print that finds it
// busy leaves it as it is (the text still went to the error stream).
std::atomic_flag s_TailBusy = ATOMIC_FLAG_INIT;

void KeepInTail(const char* text, size_t length)
{
    if (length > kScriptingRuntimeOutputTailSize)
    {
        text += length - kScriptingRuntimeOutputTailSize;
        length = kScriptingRuntimeOutputTailSize;
    }
    if (s_TailBusy.test_and_set(std::memory_order_acquire))
        return;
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
