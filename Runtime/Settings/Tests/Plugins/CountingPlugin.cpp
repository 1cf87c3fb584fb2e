// A plug-in that counts the engine's calls into it, for the registry's tests.
#include <atomic>

namespace
{
std::atomic<int> s_Loads{0};
std::atomic<int> s_DeviceCalls{0};
std::atomic<int> s_LastDeviceKind{-1};
}

extern "C" __attribute__((visibility("default"))) void TovanPluginLoad(void*)
{
    ++s_Loads;
}

extern "C" __attribute__((visibility("default"))) void TovanPluginUnload()
{
}

extern "C" __attribute__((visibility("default"))) void TovanSetGraphicsDevice(void*, int deviceKind, int)
{
    ++s_DeviceCalls;
    s_LastDeviceKind = deviceKind;
}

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
