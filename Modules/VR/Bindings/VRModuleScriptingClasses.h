#pragma once
// Handles of the VR module assembly's managed classes: built on first use, released before each
// domain unload and built again after each load, so a handle never outlives its domain.
#include <cstdint>
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

struct VRModuleScriptingClasses
{
    ScriptingClassPtr inputTracking = nullptr;
    ScriptingMethodPtr invokeTrackingEvent = nullptr;
    ScriptingClassPtr xrNodeState = nullptr;
};

const VRModuleScriptingClasses& GetVRModuleScriptingClasses();
void RebuildVRModuleScriptingClasses();
void ReleaseVRModuleScriptingClasses();

// The tracking-event method: the module assembly's, else the one of the engine's main assembly.
ScriptingMethodPtr FindInvokeTrackingEventMethod();
// Calls it with (event, node type, unique id, tracked); an exception is logged.
void InvokeTrackingEventMethod(ScriptingMethodPtr method, int32_t eventType, int32_t nodeType, uint64_t uniqueID, bool tracked);
