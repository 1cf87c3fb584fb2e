/*
 * Keeps the navigation assembly's script handles in one heap block and checks that the records
 * shared with scripts have the sizes the engine expects. The first request makes the block, fills
 * it and registers the rebuild and free functions as domain callbacks, so a later domain change
 * replaces or drops the handles. Every build that finds the assembly ends with the layout check,
 * whose result is only logged and holds back no call. The pre-update call reads the same cache, so
 * it may be what triggers the first build.
 */
#include "Modules/AI/Bindings/AIModuleScriptingClasses.h"

#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/Bindings/ScriptingListFilling.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/Serialization/ScriptTransferTypes.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectLayout.h"
#include "Runtime/Mono/ScriptingRuntimeSetup.h"

namespace Tovan
{
namespace
{
const char kAIModuleAssembly[] = "TovanEngine.AIModule.dll";
const char kAINamespace[] = "TovanEngine.AI";
AIModuleScriptingClasses* s_Classes = nullptr;

// The records the script calls pass by address or copy as arrays, with the engine's sizes.
struct RecordSize
{
    const char* className;
    int32_t size;
};
constexpr RecordSize kRecordSizes[] = {
    {"NavMeshBuildSettings", 56},
    {"NavMeshBuildSource", 92},
    {"NavMeshBuildMarkup", 16},
    {"NavMeshHit", 36},
    {"NavMeshLinkData", 44},
    {"OffMeshLinkData", 40},
};
constexpr int32_t kScriptTypeI4 = 8;

// A null class or an absent field counts as a mismatch, so the caller needs no null check of its
// own.
bool ListFieldIs(ScriptingClassPtr listClass, const char* name, int32_t offset, int32_t kind)
{
    ScriptingFieldPtr field = listClass != nullptr ? FindScriptingField(listClass, name) : nullptr;
    return field != nullptr && GetScriptingFieldOffset(field) == offset && GetScriptingTypeKind(GetScriptingFieldType(field)) == kind;
}

void FillClasses(AIModuleScriptingClasses& classes)
{
    // Returning here leaves the handles null. The block exists by then, so later requests don't
    // look again until a domain rebuild.
    if (!IsScriptingRuntimeInitialized())
        return;
    // A game without the navigation assembly has none of them: not an error.
    if (FindScriptingClass(kAIModuleAssembly, kAINamespace, "NavMesh") == nullptr)
        return;
    classes.preUpdateMethod = GetScriptingMethod(kAIModuleAssembly, kAINamespace, "NavMesh", "Internal_CallOnNavMeshPreUpdate");
    classes.buildSourceClass = FindScriptingClass(kAIModuleAssembly, kAINamespace, "NavMeshBuildSource");
    classes.triangulationClass = FindScriptingClass(kAIModuleAssembly, kAINamespace, "NavMeshTriangulation");
    (void)CheckAIModuleRecordLayouts();
}

AIModuleScriptingClasses* NewClasses()
{
    AIModuleScriptingClasses* classes =
        static_cast<AIModuleScriptingClasses*>(TOVAN_MALLOC_ALIGNED(kMemScriptManager, sizeof(AIModuleScriptingClasses), 16));
    // The allocation is raw memory and FillClasses may return before it sets anything, so the
    // zeroes are what make "not found" read as null.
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
    // Freeing first works whether or not the free callback has already run, because it leaves the
    // pointer null.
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

bool CheckAIModuleRecordLayouts()
{
    // The checks go on after a failure so that one run logs every mismatch.
    bool matches = true;
    for (const RecordSize& record : kRecordSizes)
    {
        ScriptingClassPtr klass = FindScriptingClass(kAIModuleAssembly, kAINamespace, record.className);
        // The instance size includes the object header, which the engine's record lacks: a
        // matching NavMeshHit reports 36 plus the header. A class that isn't found gets -1, which
        // equals no listed size.
        const int32_t size = klass != nullptr ? GetScriptingClassInstanceSize(klass) - int32_t(kScriptingObjectHeaderSize) : -1;
        if (size != record.size)
        {
            ErrorStringFormat("The navigation assembly's %s is %d bytes where the engine's record is %d: script calls that pass it would "
                           "read the wrong bytes.", record.className, size, record.size);
            matches = false;
        }
    }
    // Source lists are read through the item array and the size the runtime's List`1 declares.
    int32_t itemsOffset = -1;
    int32_t sizeOffset = -1;
    ScriptingClassPtr listClass = FindScriptingClassInImage(GetScriptingCorlib(), "System.Collections.Generic", "List`1");
    if (!GetScriptingListLayout(itemsOffset, sizeOffset) || !ListFieldIs(listClass, "_items", itemsOffset, kScriptTypeSZArray) ||
        !ListFieldIs(listClass, "_size", sizeOffset, kScriptTypeI4))
    {
        ErrorString("The runtime's List`1 layout is not the one resolved at start-up: navmesh build source lists cannot be read.");
        matches = false;
    }
    return matches;
}

void InvokeNavMeshPreUpdate(ScriptingExceptionPtr* exception)
{
    ScriptingMethodPtr method = GetAIModuleScriptingClasses().preUpdateMethod;
    // The method stays null without a runtime or the assembly, and the frame then simply goes on.
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    (void)invocation.Invoke(exception);
}
} // namespace Tovan
