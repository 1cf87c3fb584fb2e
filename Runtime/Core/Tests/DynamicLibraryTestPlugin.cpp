// A tiny shared library for the loader tests. Its constructor tells the test executable each time
// it is loaded.
extern "C" void CountTestPluginLoad();

__attribute__((constructor)) static void OnTestPluginLoad()
{
    CountTestPluginLoad();
}

extern "C" __attribute__((visibility("default"))) int TestPluginAnswer()
{
    return 42;
}

extern "C" __attribute__((visibility("default"))) int TestPluginOther()
{
    return 7;
}
