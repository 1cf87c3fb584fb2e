// A plug-in that another plug-in needs.
extern "C" int PlatformTestPluginBValue() { return 2; }
