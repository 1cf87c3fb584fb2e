#include "Runtime/Core/Modules/ModuleInterfaces.h"

#define MODULE_INTERFACE(Name, Class) \
    static constinit Class* s_##Name##Interface = nullptr; \
    Class* Get##Name##Interface() { return s_##Name##Interface; } \
    void Set##Name##Interface(Class* moduleInterface) { s_##Name##Interface = moduleInterface; }
#include "Runtime/Core/Modules/ModuleInterfaces.inc"
#undef MODULE_INTERFACE
