// A plug-in without any of the engine's entry points.
extern "C" __attribute__((visibility("default"))) int TestSilentPluginValue()
{
    return 7;
}
