#pragma once
// The immediate-mode GUI module's interface (registered in the module-interface registry; null
// while the module is absent), as far as script data needs it: the managed GUIStyle class. The
// module implements it; without it no transfer table has a GUIStyle row.
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

class IMGUIModuleInterface
{
public:
    virtual ~IMGUIModuleInterface() {}
    virtual ScriptingClassPtr GetGUIStyleScriptingClass() = 0;
};
