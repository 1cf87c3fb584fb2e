/*
 * Tells whether a script assembly is loaded; without a manager the answer is false.
 */
#include "Runtime/Mono/ModuleScriptingClasses.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"

bool IsScriptAssemblyLoaded(const char* assembly)
{
    const MonoManager* manager = GetMonoManagerPtr();
    return manager != nullptr && manager->IsAssemblyLoaded(assembly);
}
