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
