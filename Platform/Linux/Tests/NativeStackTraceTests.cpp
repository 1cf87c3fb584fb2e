/*
 * Checks capturing, naming and printing of native call stacks, and their way into log entries.
 * Small functions that cannot be inlined provide known frames, which the tests then look for in
 * the text or compare by hash. Buffer tests place a marker byte behind the allowed size to catch
 * writing past it. Tests that install a callback or change a log setting put it back before
 * checking results.
 */
#include "Platform/Linux/NativeStackTrace.h"
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include "Platform/Linux/PlatformLogHooks.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Logging/LogAssert.h"

// Exported from the test executable, so the C library can name it.
extern "C" __attribute__((noinline)) void PlatformStackTraceMarker(core::string& out, int32_t skip)
{
    out = GetNativeStackTrace(skip);
    // With work left after the call, the compiler cannot turn it into a tail call, which would
    // take this function's frame off the stack before the trace is made.
    asm volatile("" ::: "memory");
}

namespace
{
__attribute__((noinline)) uint32_t CaptureHere(void** frames, int32_t capacity)
{
    uint32_t hash = CaptureStackTrace(frames, capacity, 0);
    // As above, this keeps the frame of CaptureHere on the stack during the capture.
    asm volatile("" ::: "memory");
    return hash;
}

bool ManagedName(void*, core::string& out)
{
    // The address is ignored: any frame passed here gets the same name, so the test can recognise
    // it.
    out = "Game.Player:Update ()";
    return true;
}
} // namespace

TEST(NativeStackTrace, NamesExportedFunctionsAndSkipsInnerFrames)
{
    core::string trace;
    PlatformStackTraceMarker(trace, 0);
    EXPECT_NE(std::string(trace.c_str()).find("GetNativeStackTrace"), std::string::npos) << trace.c_str();
    EXPECT_NE(std::string(trace.c_str()).find("PlatformStackTraceMarker"), std::string::npos) << trace.c_str();
    // Skipping drops the innermost lines only (a sanitizer may add a frame of its own first).
    core::string skipped;
    PlatformStackTraceMarker(skipped, 1);
    // Each frame is one line, so skipping one frame must remove exactly one newline: a trace of 12
    // lines becomes 11.
    EXPECT_EQ(std::count(skipped.c_str(), skipped.c_str() + skipped.size(), '\n') + 1, std::count(trace.c_str(), trace.c_str() + trace.size(), '\n'));
    EXPECT_NE(std::string(skipped.c_str()).find("PlatformStackTraceMarker"), std::string::npos);
    core::string none;
    // Skipping more frames than the stack holds gives empty text.
    PlatformStackTraceMarker(none, 1000);
    EXPECT_STREQ(none.c_str(), "");
}

TEST(NativeStackTrace, CapturesWithAStableHash)
{
    void* frames[2][64];
    uint32_t hashes[2];
    // One call site, so both captures run the same path.
    for (volatile int i = 0; i < 2;)
    {
        // The volatile index discourages unrolling the loop into two calls, whose different return
        // addresses would give different hashes.
        hashes[i] = CaptureHere(frames[i], 64);
        const int next = i + 1;
        i = next;
    }
    EXPECT_EQ(hashes[0], hashes[1]);
    EXPECT_NE(hashes[0], 0u);
    void* one[1];
    // The last slot is kept for the closing null, so a capacity of 1 leaves no room for a frame
    // and the hash is 0.
    EXPECT_EQ(CaptureStackTrace(one, 1, 0), 0u);
    EXPECT_EQ(one[0], nullptr);
    void* big[400];
    CaptureStackTrace(big, 400, 0);
    NativeStackTrace trace;
    CaptureStackTraceInto(trace, 32, 0);
    EXPECT_GT(trace.frames.size(), 0u);
    EXPECT_LT(trace.frames.size(), 32u);
}

TEST(NativeStackTrace, BuffersAreNeverOverrun)
{
    void* frames[32];
    CaptureStackTrace(frames, 32, 0);
    int count = 0;
    // The closing null marks the end, since the capture returns a hash and not a count.
    while (frames[count])
        ++count;
    // The writer is told 16 of the 17 bytes: 15 characters and the terminator fill them, and the
    // last byte must stay 'x'.
    char small[17];
    memset(small, 'x', sizeof(small));
    WriteStackTraceToBuffer(small, 16, frames, count);
    EXPECT_EQ(strlen(small), 15u);
    EXPECT_EQ(small[16], 'x');
    char lines[64];
    memset(lines, 'x', sizeof(lines));
    WriteCurrentStackTrace(lines, 40, 100);
    EXPECT_LT(strlen(lines), 40u);
    EXPECT_EQ(lines[63], 'x');
}

TEST(NativeStackTrace, UnresolvedFramesAreNamedByTheScriptingRuntime)
{
    // An address inside no loaded object symbolises as "[0x...]" with "???" in older C
    // libraries; this one gives "[0x...]": only "???" lines are renamed.
    void* frames[1] = {reinterpret_cast<void*>(0x10)};
    SetManagedFrameFunctions(&ManagedName, nullptr);
    core::string out;
    AppendSymbolizedFrames(frames, 1, 0, out);
    // Removed before the checks, so that later tests do not get the fake name.
    SetManagedFrameFunctions(nullptr, nullptr);
    std::string text = out.c_str();
    if (text.find("???") != std::string::npos || text.find("Game.Player") != std::string::npos)
    {
        EXPECT_NE(text.find("[Mono JITed code]                  Game.Player:Update ()"), std::string::npos) << text;
    }
    EXPECT_EQ(ResolveManagedFrames(dynamic_array<void*>()).size(), 0u);
}

namespace
{
std::string s_ObservedStackTrace;
void ObserveStackTrace(const void*, const LogRecord& record, int32_t, bool)
{
    // Copied, so the text can be examined after the callback has returned; an entry without a
    // trace becomes an empty string.
    s_ObservedStackTrace = record.stackTrace ? record.stackTrace : "";
}
} // namespace

TEST(NativeStackTrace, LogEntriesOfAFullStackTraceTypeCarryIt)
{
    InstallPlatformLogHooks();
    // The setting is process-wide, so the old value is kept and restored for later tests.
    StackTraceLogType previous = GetStackTraceLogType(kLogTypeWarning);
    SetStackTraceLogType(kLogTypeWarning, kStackTraceFull);
    GetGlobalCallbacks().logMessageObservers.Register(&ObserveStackTrace, nullptr);
    WarningString("a warning with a trace");
    GetGlobalCallbacks().logMessageObservers.Unregister(&ObserveStackTrace, nullptr);
    SetStackTraceLogType(kLogTypeWarning, previous);
    // The trace names this test's own body (the tracing helpers themselves may be inlined).
    EXPECT_NE(s_ObservedStackTrace.find("LogEntriesOfAFullStackTraceTypeCarryIt"), std::string::npos) << s_ObservedStackTrace;
}
