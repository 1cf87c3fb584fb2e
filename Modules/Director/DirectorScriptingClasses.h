#pragma once
// The director module's managed class, looked up once per scripting domain: built on first use,
// freed before each domain unload and built again after each reload. The class is null while the
// domain lacks the director's assembly. Main thread.
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

struct DirectorScriptingClasses
{
    ScriptingClassPtr playableDirector;
};

extern const char kDirectorModuleAssembly[];

DirectorScriptingClasses& GetDirectorScriptingClasses();
// Null while no record is built (before the first use and after a domain unload).
DirectorScriptingClasses* GetDirectorScriptingClassesIfBuilt();
void ClearDirectorScriptingClasses();
