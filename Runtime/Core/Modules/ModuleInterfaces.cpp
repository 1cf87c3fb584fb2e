#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include <cstring>
#include "Runtime/Core/Hooks/HookTables.h"

namespace
{
// The XR device and its camera adapter are published whenever a device loads or unloads, at any
// time of a run: they are the device's state, not a connection made at start.
bool IsPublishedAtAnyTime(const char* name)
{
    return strcmp(name, "VRDevice") == 0 || strcmp(name, "CameraVR") == 0;
}
}

#define MODULE_INTERFACE(Name, Class) \
    static constinit Class* s_##Name##Interface = nullptr; \
    Class* Get##Name##Interface() { return s_##Name##Interface; } \
    void Set##Name##Interface(Class* moduleInterface) \
    { \
        /* Publishing what is published already writes nothing, as with hook slots. */ \
        if (moduleInterface == s_##Name##Interface) \
            return; \
        if (moduleInterface == nullptr || IsPublishedAtAnyTime(#Name) || AcceptStartupWrite("Module interface", #Name)) \
            s_##Name##Interface = moduleInterface; \
    }
#include "Runtime/Core/Modules/ModuleInterfaces.inc"
#undef MODULE_INTERFACE
