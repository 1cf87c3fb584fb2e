/*
 * Captures call stacks with backtrace and turns addresses into text with backtrace_symbols. Text
 * for strings passes through AppendSymbolizedFrames, which lets the runtime's name hook replace
 * lines the C library could not resolve; the two buffer writers emit the C library's lines
 * unchanged. The functions producing text take the shared mutex, except AppendSymbolizedFrames,
 * which relies on its caller for it. The hooks are atomics, read without that mutex.
 */
#include "Platform/Linux/NativeStackTrace.h"
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include "Runtime/Threads/Mutex.h"

namespace
{
const int kMaxFrames = 128;
// Up to this many entries the capture buffer lives on the stack.
const int kMaxStackBufferEntries = 249;
const char kManagedFrameLabel[] = "[Mono JITed code]                  ";

Mutex s_StackTraceMutex;
std::atomic<ManagedFrameNameFunction> s_ManagedFrameName{nullptr};
std::atomic<ManagedFrameInfoFunction> s_ManagedFrameInfo{nullptr};

// "???" lines name frames the C library cannot resolve; the runtime may know them.
void NameManagedFrame(void* address, core::string& line)
{
    // Loaded once into a local, so the pointer tested is the pointer called even if the hook is
    // cleared meanwhile.
    ManagedFrameNameFunction name = s_ManagedFrameName.load();
    core::string managed;
    if (line.size() <= 2 || strstr(line.c_str(), "???") == nullptr || name == nullptr || !name(address, managed))
        return;
    // Keeps at most the first four characters of the old line, then adds the label and the
    // runtime's name; the rest is dropped.
    core::string replaced(line.c_str(), line.size() < 4 ? line.size() : 4);
    replaced.append(kManagedFrameLabel);
    replaced.append(managed);
    line = replaced;
}

uint32_t HashFrame(uint32_t hash, void* frame)
{
    // Mixing before each frame makes the hash depend on order: from 0, frames 1 then 2 give 1,
    // then 129 ^ 2 = 131, while 2 then 1 give 259. Only the low 32 bits of an address count.
    hash ^= (hash << 7) ^ (hash >> 21);
    return hash ^ uint32_t(reinterpret_cast<uintptr_t>(frame));
}
} // namespace

void SetManagedFrameFunctions(ManagedFrameNameFunction name, ManagedFrameInfoFunction info)
{
    s_ManagedFrameName.store(name);
    s_ManagedFrameInfo.store(info);
}

void AppendSymbolizedFrames(void* const* frames, int32_t count, int32_t skip, core::string& out)
{
    if (count <= 0)
        return;
    char** symbols = backtrace_symbols(frames, count);
    if (symbols == nullptr)
        return;
    // A negative skip counts as 0, and a skip of count or more adds nothing.
    for (int32_t i = skip < 0 ? 0 : skip; i < count; ++i)
    {
        if (symbols[i] == nullptr)
            continue;
        core::string line(symbols[i]);
        NameManagedFrame(frames[i], line);
        out.append(line);
        out.push_back('\n');
    }
    // backtrace_symbols returns the array and its strings in one block, so this single free
    // releases them all.
    free(symbols);
}

core::string GetNativeStackTrace(int32_t skip)
{
    Mutex::AutoLock lock(s_StackTraceMutex);
    void* frames[kMaxFrames];
    int count = backtrace(frames, kMaxFrames);
    core::string out;
    AppendSymbolizedFrames(frames, count, skip, out);
    return out;
}

core::string FormatStackTrace(const dynamic_array<void*>& frames)
{
    // Taken here because AppendSymbolizedFrames does not lock for itself.
    Mutex::AutoLock lock(s_StackTraceMutex);
    core::string out;
    AppendSymbolizedFrames(frames.data(), int32_t(frames.size()), 0, out);
    return out;
}

uint32_t CaptureStackTrace(void** frames, int32_t capacity, int32_t skip)
{
    if (capacity < 1)
        return 0;
    if (skip < 0)
        skip = 0;
    // Skipped frames need room too, as backtrace starts at the innermost one. With capacity 4 and
    // skip 2, entries is 6, at most 5 frames are fetched, and 3 remain after the skip, leaving
    // frames[3] for the null.
    int32_t entries = capacity + skip;
    void* stackBuffer[kMaxStackBufferEntries];
    dynamic_array<void*> heapBuffer(kMemTempAlloc);
    void** buffer = stackBuffer;
    if (entries > kMaxStackBufferEntries)
    {
        heapBuffer.resize_uninitialized(size_t(entries));
        buffer = heapBuffer.data();
    }
    // Negative when the stack is shallower than skip; it is then clamped to 0, giving just the
    // null entry and hash 0.
    int32_t captured = backtrace(buffer, entries - 1) - skip;
    if (captured < 0)
        captured = 0;
    uint32_t hash = 0;
    for (int32_t i = 0; i < captured; ++i)
    {
        frames[i] = buffer[skip + i];
        hash = HashFrame(hash, frames[i]);
    }
    frames[captured] = nullptr;
    return hash;
}

void CaptureStackTraceInto(NativeStackTrace& trace, int32_t capacity, int32_t skip)
{
    if (capacity < 1)
        return;
    dynamic_array<void*> captured(size_t(capacity), kMemTempAlloc);
    // The hash replaces the old one while the frames are appended to those already in trace. The
    // null entry marks where the loop stops.
    trace.hash = CaptureStackTrace(captured.data(), capacity, skip);
    for (int32_t i = 0; i < capacity && captured[i] != nullptr; ++i)
        trace.frames.push_back(captured[i]);
}

void WriteStackTraceToBuffer(char* buffer, size_t size, void* const* frames, int32_t count)
{
    if (size == 0)
        return;
    // Terminated first, so the buffer holds an empty string if symbolising fails.
    buffer[0] = 0;
    Mutex::AutoLock lock(s_StackTraceMutex);
    char** symbols = count > 0 ? backtrace_symbols(frames, count) : nullptr;
    if (symbols == nullptr)
        return;
    size_t used = 0;
    // Testing used + 1 keeps one byte for the terminator: a size of 8 takes at most 7 characters.
    for (int32_t i = 0; i < count && used + 1 < size; ++i)
    {
        if (symbols[i] == nullptr)
            continue;
        for (const char* p = symbols[i]; *p && used + 1 < size; ++p)
            buffer[used++] = *p;
        if (used + 1 < size)
            buffer[used++] = '\n';
    }
    buffer[used] = 0;
    free(symbols);
}

void WriteCurrentStackTrace(char* buffer, int32_t size, int32_t maxLines)
{
    if (size <= 0)
        return;
    buffer[0] = 0;
    Mutex::AutoLock lock(s_StackTraceMutex);
    void* frames[kMaxFrames];
    int count = backtrace(frames, kMaxFrames);
    char** symbols = backtrace_symbols(frames, count);
    if (symbols == nullptr)
        return;
    int lines = maxLines < count ? maxLines : count;
    int32_t left = size;
    for (int i = 0; i < lines && left > 0; ++i)
    {
        // snprintf returns the length the full line needs, so a result equal to left already means
        // a cut: with 5 bytes left, "abcd\n" returns 5 but stores only "abcd".
        int written = snprintf(buffer, size_t(left), "%s\n", symbols[i]);
        if (written < 0)
            break;
        // A cut line fills the rest; the position never passes the end.
        if (written >= left)
            break;
        buffer += written;
        left -= written;
    }
    free(symbols);
}

dynamic_array<ManagedFrameInfo> ResolveManagedFrames(const dynamic_array<void*>& frames)
{
    dynamic_array<ManagedFrameInfo> records;
    records.reserve(frames.size());
    // Without the hook the result is empty. Records keep the order of frames but not their
    // indexes, since unrecognised addresses leave no gap.
    ManagedFrameInfoFunction info = s_ManagedFrameInfo.load();
    if (info == nullptr)
        return records;
    for (void* frame : frames)
    {
        ManagedFrameInfo record;
        if (info(frame, record))
            records.push_back(record);
    }
    return records;
}
