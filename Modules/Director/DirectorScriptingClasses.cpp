/*
 * Keeps one heap record behind a static pointer. The first GetDirectorScriptingClasses builds it
 * and registers the build and clear functions as domain callbacks, which then replace it at each
 * reload. A reference to the record therefore ends with the domain and should be fetched anew, not
 * stored.
 */
#include "Modules/Director/DirectorScriptingClasses.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingReflection.h"

const char kDirectorModuleAssembly[] = "TovanEngine.DirectorModule.dll";

namespace
{
DirectorScriptingClasses* s_DirectorScriptingClasses = nullptr;

// Overwrites the static pointer without freeing an earlier record, so a clear has to come before
// each rebuild. The pointer is set last, once the record is filled.
void BuildDirectorScriptingClasses()
{
    DirectorScriptingClasses* classes = TOVAN_NEW(DirectorScriptingClasses, kMemScriptManager)();
    // A game without the director's assembly has no class to find, which is no error; an assembly
    // that lacks it is, and is logged.
    if (FindLoadedAssemblyImage(kDirectorModuleAssembly) != nullptr)
        classes->playableDirector = GetScriptingClass(kDirectorModuleAssembly, "TovanEngine.Playables", "PlayableDirector");
    s_DirectorScriptingClasses = classes;
}
}

DirectorScriptingClasses& GetDirectorScriptingClasses()
{
    if (s_DirectorScriptingClasses == nullptr)
    {
        BuildDirectorScriptingClasses();
        RegisterScriptingDomainCallbacks(BuildDirectorScriptingClasses, ClearDirectorScriptingClasses);
    }
    return *s_DirectorScriptingClasses;
}

DirectorScriptingClasses* GetDirectorScriptingClassesIfBuilt()
{
    return s_DirectorScriptingClasses;
}

// Resets the pointer after freeing, so a second call does nothing. Both the domain callback and
// the module's shutdown can therefore call it in either order.
void ClearDirectorScriptingClasses()
{
    if (s_DirectorScriptingClasses != nullptr)
        TOVAN_DELETE(s_DirectorScriptingClasses, kMemScriptManager);
    s_DirectorScriptingClasses = nullptr;
}
