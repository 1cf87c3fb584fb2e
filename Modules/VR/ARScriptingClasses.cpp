/*
 * Keeps one heap table of handles to the AR assembly's managed classes and makes the single
 * managed call that uses it. The getter builds the table on first use and hands two callbacks to
 * the scripting domain, which release and refill it around a reload. InvokeTangoTrackingEvent goes
 * through that getter, so it needs no set-up call.
 */
#include "Modules/VR/ARScriptingClasses.h"

#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"

namespace
{
const char* const kARAssembly = "TovanEngine.ARModule.dll";
const char* const kARNamespace = "TovanEngine.XR.Tango";
ARScriptingClasses* s_Classes = nullptr;

void BuildARScriptingClasses()
{
    // A table that still exists is refilled in place; after a release a new one is allocated, so a
    // reference from the getter must not be kept across a domain reload.
    if (s_Classes == nullptr)
        s_Classes = TOVAN_NEW(ARScriptingClasses, kMemScriptManager)();
    ARScriptingClasses& c = *s_Classes;
    c.coordinateFramePair = FindScriptingClass(kARAssembly, kARNamespace, "CoordinateFramePair");
    c.gridIndex = FindScriptingClass(kARAssembly, kARNamespace, "GridIndex");
    c.imageDataPlaneInfo = FindScriptingClass(kARAssembly, kARNamespace, "ImageData/PlaneInfo");
    c.meshReconstructionConfig = FindScriptingClass(kARAssembly, kARNamespace, "MeshReconstructionConfig");
    c.meshReconstructionServer = FindScriptingClass(kARAssembly, kARNamespace, "MeshReconstructionServer");
    c.poseData = FindScriptingClass(kARAssembly, kARNamespace, "PoseData");
    c.tangoInputTracking = FindScriptingClass(kARAssembly, kARNamespace, "TangoInputTracking");
    // The method is searched only on a class that was found; a missing class leaves null here,
    // which InvokeTangoTrackingEvent tests before it calls.
    c.invokeTangoTrackingEvent = c.tangoInputTracking != nullptr ? FindScriptingMethodAnyArgs(c.tangoInputTracking, "InvokeTangoTrackingEvent") : nullptr;
}

void ReleaseARScriptingClasses()
{
    TOVAN_DELETE(s_Classes, kMemScriptManager);
    s_Classes = nullptr;
}
} // namespace

const ARScriptingClasses& GetARScriptingClasses()
{
    if (s_Classes == nullptr)
    {
        BuildARScriptingClasses();
        RegisterScriptingDomainCallbacks(&BuildARScriptingClasses, &ReleaseARScriptingClasses);
    }
    return *s_Classes;
}

ScriptingObjectPtr InvokeTangoTrackingEvent(int32_t eventType, int32_t nodeType, ScriptingExceptionPtr* exception)
{
    const ARScriptingClasses& classes = GetARScriptingClasses();
    if (classes.invokeTangoTrackingEvent == nullptr)
        return nullptr;
    ScriptingInvocation invocation(classes.invokeTangoTrackingEvent);
    invocation.Arguments().AddEnum(eventType);
    invocation.Arguments().AddEnum(nodeType);
    // An exception is logged only when the caller gave no place to receive it.
    invocation.logExceptions = exception == nullptr;
    return invocation.Invoke(exception);
}
