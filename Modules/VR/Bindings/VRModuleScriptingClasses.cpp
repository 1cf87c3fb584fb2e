/*
 * Holds the VR module's managed handles in one heap table and calls the tracking event through
 * them. The getter creates and resolves the table on first use, then registers the rebuild and
 * release functions with the scripting domain. Callers find the event method first and pass it to
 * the invoking function.
 */
#include "Modules/VR/Bindings/VRModuleScriptingClasses.h"

#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"

namespace
{
const char* const kVRModuleAssembly = "TovanEngine.VRModule.dll";
const char* const kEngineAssembly = "TovanEngine.dll";
const char* const kXRNamespace = "TovanEngine.XR";
VRModuleScriptingClasses* s_VRModuleClasses = nullptr;

void ResolveClasses(VRModuleScriptingClasses& classes)
{
    classes.inputTracking = GetScriptingClass(kVRModuleAssembly, kXRNamespace, "InputTracking");
    classes.invokeTrackingEvent = GetScriptingMethod(kVRModuleAssembly, kXRNamespace, "InputTracking", "InvokeTrackingEvent");
    classes.xrNodeState = FindScriptingClass(kVRModuleAssembly, kXRNamespace, "XRNodeState");
}
} // namespace

const VRModuleScriptingClasses& GetVRModuleScriptingClasses()
{
    if (s_VRModuleClasses == nullptr)
    {
        s_VRModuleClasses = TOVAN_NEW(VRModuleScriptingClasses, kMemScriptManager)();
        ResolveClasses(*s_VRModuleClasses);
        RegisterScriptingDomainCallbacks(&RebuildVRModuleScriptingClasses, &ReleaseVRModuleScriptingClasses);
    }
    return *s_VRModuleClasses;
}

void RebuildVRModuleScriptingClasses()
{
    // Releasing first keeps a rebuild from leaking a table that still exists. The new table has
    // its own allocation, so references taken before are dead.
    ReleaseVRModuleScriptingClasses();
    s_VRModuleClasses = TOVAN_NEW(VRModuleScriptingClasses, kMemScriptManager)();
    ResolveClasses(*s_VRModuleClasses);
}

void ReleaseVRModuleScriptingClasses()
{
    TOVAN_DELETE(s_VRModuleClasses, kMemScriptManager);
    s_VRModuleClasses = nullptr;
}

ScriptingMethodPtr FindInvokeTrackingEventMethod()
{
    if (ScriptingMethodPtr method = GetVRModuleScriptingClasses().invokeTrackingEvent)
        return method;
    // This fallback is not stored in the table: while the module lacks the method, the search runs
    // again on each call.
    return FindScriptingMethod(kEngineAssembly, kXRNamespace, "InputTracking", "InvokeTrackingEvent");
}

void InvokeTrackingEventMethod(ScriptingMethodPtr method, int32_t eventType, int32_t nodeType, uint64_t uniqueID, bool tracked)
{
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    invocation.Arguments().AddEnum(eventType);
    invocation.Arguments().AddEnum(nodeType);
    invocation.Arguments().AddUInt64(uniqueID);
    invocation.Arguments().AddBoolean(tracked);
    // Invoke gets no exception slot below, so logging is the only way a managed exception shows
    // up.
    invocation.logExceptions = true;
    (void)invocation.Invoke(nullptr);
}
