#pragma once
// The calling thread's call stack as text or as addresses. Symbolising runs under one
// process-wide lock; capturing takes no lock and works on any thread. Frames in code that the
// scripting runtime compiled are named by the runtime, through hooks it installs when loaded.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

struct NativeStackTrace
{
    dynamic_array<void*> frames;
    uint32_t hash = 0;
};

struct ManagedFrameInfo
{
    int32_t sourceLine = 0;       // 0 without debug information
    core::string sourceFile;      // empty without debug information
    core::string methodName;
    core::string fullMethodName;  // with its signature
    core::string imageName;       // the assembly
};

// The runtime's name for a compiled frame; false when the address is not its code.
typedef bool (*ManagedFrameNameFunction)(void* address, core::string& out);
// The runtime's record of a frame; false when the address is not its code.
typedef bool (*ManagedFrameInfoFunction)(void* address, ManagedFrameInfo& out);
// Installed by the scripting bridge once the runtime is loaded; null again when it goes.
void SetManagedFrameFunctions(ManagedFrameNameFunction name, ManagedFrameInfoFunction info);

// Up to 128 frames of the calling thread, one line each, without the innermost skip frames
// (the first of them is this function).
core::string GetNativeStackTrace(int32_t skip);
// One line per address after the first skip ones; addresses that cannot be symbolised are left
// out. Lines of "???" frames in compiled script code are named by the runtime. Callers hold the
// stack-trace lock.
void AppendSymbolizedFrames(void* const* frames, int32_t count, int32_t skip, core::string& out);
core::string FormatStackTrace(const dynamic_array<void*>& frames);
// Writes at most capacity - 1 addresses, then a null entry; answers their hash (0 for none).
uint32_t CaptureStackTrace(void** frames, int32_t capacity, int32_t skip);
void CaptureStackTraceInto(NativeStackTrace& trace, int32_t capacity, int32_t skip);
// The symbol lines joined by "\n", cut to size - 1 characters and always terminated.
void WriteStackTraceToBuffer(char* buffer, size_t size, void* const* frames, int32_t count);
// Captures and writes at most maxLines lines ("%s\n") into the buffer, never past its end.
void WriteCurrentStackTrace(char* buffer, int32_t size, int32_t maxLines);
// A record for each address in compiled script code; other addresses are skipped.
dynamic_array<ManagedFrameInfo> ResolveManagedFrames(const dynamic_array<void*>& frames);
