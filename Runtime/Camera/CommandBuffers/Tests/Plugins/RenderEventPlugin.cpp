// A plug-in whose render-event callback counts its calls, for the command-buffer tests.
#include <atomic>

namespace
{
std::atomic<int> s_EventCalls{0};
std::atomic<int> s_LastEvent{-1};
}

extern "C" __attribute__((visibility("default"))) void TestOnRenderEvent(int eventId)
{
    ++s_EventCalls;
    s_LastEvent = eventId;
}

extern "C" __attribute__((visibility("default"))) int TestRenderEventCalls()
{
    return s_EventCalls;
}

extern "C" __attribute__((visibility("default"))) int TestLastRenderEvent()
{
    return s_LastEvent;
}

namespace
{
unsigned s_LastRecord[8] = {};
}

// Keeps the first 32 bytes the data points at (the custom-blit record).
extern "C" __attribute__((visibility("default"))) void TestOnRenderEventAndData(int eventId, void* data)
{
    ++s_EventCalls;
    s_LastEvent = eventId;
    if (data != nullptr)
        __builtin_memcpy(s_LastRecord, data, sizeof(s_LastRecord));
}

extern "C" __attribute__((visibility("default"))) unsigned TestLastRecordWord(int index)
{
    return index >= 0 && index < 8 ? s_LastRecord[index] : 0;
}
