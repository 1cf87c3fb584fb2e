// A stand-in "libvulkan.so.1" for the loader tests. Built twice: with every bootstrap command but
// vkEnumeratePhysicalDevices, and (TOVAN_STUB_UNLOADABLE) needing a symbol nothing defines, so
// that an immediate-binding open of it fails.
extern "C" {
#if defined(TOVAN_STUB_UNLOADABLE)
void TovanSymbolNobodyDefines();
void* vkGetInstanceProcAddr(void*, const char*) { TovanSymbolNobodyDefines(); return nullptr; }
#else
void* vkGetInstanceProcAddr(void*, const char*) { return nullptr; }
int vkCreateInstance(const void*, const void*, void*) { return -3; }
void vkDestroyInstance(void*, const void*) {}
int vkEnumerateInstanceExtensionProperties(const char*, unsigned*, void*) { return 0; }
int vkEnumerateInstanceLayerProperties(unsigned*, void*) { return 0; }
void vkGetPhysicalDeviceProperties(void*, void*) {}
#endif
}
