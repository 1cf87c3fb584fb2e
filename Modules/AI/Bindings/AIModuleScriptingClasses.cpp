#include "Modules/AI/Bindings/AIModuleScriptingClasses.h"

#include <cstring>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingRuntimeSetup.h"

namespace Tovan
{
namespace
{
const char kAIModuleAssembly[] = "TovanEngine.AIModule.dll";
const char kAINamespace[] = "TovanEngine.AI";
AIModuleScriptingClasses* s_Classes = nullptr;

void FillClasses(AIModuleScriptingClasses& classes)
{
    if (!IsScriptingRuntimeInitialized())
        return;
    // A game without the navigation assembly has none of them: not an error.
    if (FindScriptingClass(kAIModuleAssembly, kAINamespace, "NavMesh") == nullptr)
        return;
    classes.preUpdateMethod = GetScriptingMethod(kAIModuleAssembly, kAINamespace, "NavMesh", "Internal_CallOnNavMeshPreUpdate");
    classes.buildSourceClass = FindScriptingClass(kAIModuleAssembly, kAINamespace, "NavMeshBuildSource");
    classes.triangulationClass = FindScriptingClass(kAIModuleAssembly, kAINamespace, "NavMeshTriangulation");
}

AIModuleScriptingClasses* NewClasses()
{
    AIModuleScriptingClasses* classes =
        static_cast<AIModuleScriptingClasses*>(TOVAN_MALLOC_ALIGNED(kMemScriptManager, sizeof(AIModuleScriptingClasses), 16));
    std::memset(classes, 0, sizeof(AIModuleScriptingClasses));
    return classes;
}
}

AIModuleScriptingClasses& GetAIModuleScriptingClasses()
{
    if (s_Classes == nullptr)
    {
        s_Classes = NewClasses();
        FillClasses(*s_Classes);
        RegisterScriptingDomainCallbacks(RebuildAIModuleScriptingClasses, FreeAIModuleScriptingClasses);
    }
    return *s_Classes;
}

void RebuildAIModuleScriptingClasses()
{
    FreeAIModuleScriptingClasses();
    s_Classes = NewClasses();
    FillClasses(*s_Classes);
}

void FreeAIModuleScriptingClasses()
{
    if (s_Classes != nullptr)
        TOVAN_FREE(kMemScriptManager, s_Classes);
    s_Classes = nullptr;
}

void InvokeNavMeshPreUpdate(ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetAIModuleScriptingClasses().preUpdateMethod;
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    (void)invocation.Invoke(exception);
}
} // namespace Tovan
