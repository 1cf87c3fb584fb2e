// A plug-in that loads only once the plug-in it needs is loaded.
extern "C" int PlatformTestPluginBValue();
extern "C" int PlatformTestPluginAValue() { return PlatformTestPluginBValue() + 1; }
