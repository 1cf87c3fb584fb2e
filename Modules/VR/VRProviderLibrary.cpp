#include "Modules/VR/VRProviderLibrary.h"

#include <cstring>
#include "Platform/Linux/NativePlugins.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Settings/NativePluginRegistry.h"

void* LoadVRProviderLibrary(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    // A name without a file in the plug-ins folder comes back bare: that would be the system's
    // search, which a VR provider never uses.
    const core::string inPlugins = FindNativePluginPath(name);
    if (strchr(inPlugins.c_str(), '/') == nullptr)
    {
        ErrorStringFormat("VR provider library '%s' was not found in the data folder's Plugins folder", name);
        return nullptr;
    }
    void* handle = nullptr;
    const core::string opened = LoadNativePlugin(name, &handle);
    if (handle == nullptr)
        return nullptr;
    LogStringFormat("VR provider library loaded from %s", opened.c_str());
    return handle;
}
