/*
 * Builds a scripting array of pointer-sized integers, one per display in the table, and passes it
 * to a managed method. Without a runtime, the class or the array it returns quietly.
 */
#include "Platform/LinuxWindow/DisplayPublication.h"
#include <cstdint>
#include "Platform/LinuxWindow/DisplayTable.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"

void PublishDisplaysToScripts()
{
    if (GetMonoManagerPtr() == nullptr)
        return;
    ScriptingClassPtr intPtrClass = GetCommonScriptingClasses().Class(kCommonIntPtr);
    if (intPtrClass == nullptr)
        return;
    const int32_t count = GetDisplayCount();
    ScriptingArrayPtr handles = CreateScriptingArray(intPtrClass, int32_t(sizeof(intptr_t)), count);
    if (handles == nullptr)
        return;
    // With three displays the slots hold 0, 1 and 2, the indices the display table takes.
    for (int32_t i = 0; i < count; ++i)
        *static_cast<intptr_t*>(GetScriptingArrayElementPtr(handles, i, int32_t(sizeof(intptr_t)))) = intptr_t(i);
    CoreDisplayRecreateDisplayList::Invoke(handles);
}
