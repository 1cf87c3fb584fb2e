// A plug-in that counts the engine's calls into it, for the registry's tests.
#include <atomic>

namespace
{
std::atomic<int> s_Loads{0};
std::atomic<int> s_DeviceCalls{0};
// The starting value of -1 lets a test tell "no call yet" from a call that passed kind 0.
std::atomic<int> s_LastDeviceKind{-1};
std::atomic<int> s_LastDeviceEvent{-1};
std::atomic<int> s_RenderEvents{0};
std::atomic<int> s_LastRenderEvent{-1};
// Each slot holds its own address, which gives three distinct, non-null entries without any real
// definition behind them.
void* s_Definitions[3] = {&s_Definitions[0], &s_Definitions[1], &s_Definitions[2]};
}

extern "C" __attribute__((visibility("default"))) void TovanPluginLoad(void*)
{
    ++s_Loads;
}

extern "C" __attribute__((visibility("default"))) void TovanPluginUnload()
{
}

extern "C" __attribute__((visibility("default"))) void TovanSetGraphicsDevice(void*, int deviceKind, int event)
{
    ++s_DeviceCalls;
    s_LastDeviceKind = deviceKind;
    s_LastDeviceEvent = event;
}

extern "C" __attribute__((visibility("default"))) void TovanRenderEvent(int eventId)
{
    ++s_RenderEvents;
    s_LastRenderEvent = eventId;
}

// The caller gets a pointer to the plug-in's own static array, so it must not free it, and the
// array lasts only as long as the library stays loaded. The argument has to point to a writable
// slot.
extern "C" __attribute__((visibility("default"))) int TovanGetAudioEffectDefinitions(void*** definitions)
{
    *definitions = s_Definitions;
    return 3;
}

extern "C" __attribute__((visibility("default"))) int TestPluginLastDeviceEvent()
{
    return s_LastDeviceEvent;
}

extern "C" __attribute__((visibility("default"))) int TestPluginRenderEventCount()
{
    return s_RenderEvents;
}

extern "C" __attribute__((visibility("default"))) int TestPluginLastRenderEvent()
{
    return s_LastRenderEvent;
}

// Nothing here sets the counters back, so they keep adding up while the library stays loaded.
extern "C" __attribute__((visibility("default"))) int TestPluginLoadCount()
{
    return s_Loads;
}

extern "C" __attribute__((visibility("default"))) int TestPluginDeviceCallCount()
{
    return s_DeviceCalls;
}

extern "C" __attribute__((visibility("default"))) int TestPluginLastDeviceKind()
{
    return s_LastDeviceKind;
}
