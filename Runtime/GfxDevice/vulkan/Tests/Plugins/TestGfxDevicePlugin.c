/* A native plug-in as a game ships one, written in C: it counts the engine's calls into it and
 * remembers the device kind and event it was last given, for the first-frame run's script to ask. */
static int s_Loads = 0;
static int s_DeviceCalls = 0;
static int s_LastDeviceKind = -1;
static int s_LastDeviceEvent = -1;

__attribute__((visibility("default"))) void TovanPluginLoad(void* registry)
{
    (void)registry;
    ++s_Loads;
}

__attribute__((visibility("default"))) void TovanSetGraphicsDevice(void* device, int deviceKind, int event)
{
    (void)device;
    ++s_DeviceCalls;
    s_LastDeviceKind = deviceKind;
    s_LastDeviceEvent = event;
}

__attribute__((visibility("default"))) int TestGfxPluginLoadCount(void)
{
    return s_Loads;
}

__attribute__((visibility("default"))) int TestGfxPluginDeviceCallCount(void)
{
    return s_DeviceCalls;
}

__attribute__((visibility("default"))) int TestGfxPluginLastDeviceKind(void)
{
    return s_LastDeviceKind;
}

__attribute__((visibility("default"))) int TestGfxPluginLastDeviceEvent(void)
{
    return s_LastDeviceEvent;
}
