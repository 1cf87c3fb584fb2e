#pragma once
// The managed classes of the AR script assembly, looked up on first use and again after every
// script domain load (a missing class or method leaves its handle null).
#include <cstdint>
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

struct ARScriptingClasses
{
    ScriptingClassPtr coordinateFramePair;
    ScriptingClassPtr gridIndex;
    ScriptingClassPtr imageDataPlaneInfo;
    ScriptingClassPtr meshReconstructionConfig;
    ScriptingClassPtr meshReconstructionServer;
    ScriptingClassPtr poseData;
    ScriptingClassPtr tangoInputTracking;
    ScriptingMethodPtr invokeTangoTrackingEvent;
};

const ARScriptingClasses& GetARScriptingClasses();
// Calls the managed tracking event with the two enum values; nothing without the method.
ScriptingObjectPtr InvokeTangoTrackingEvent(int32_t eventType, int32_t nodeType, ScriptingExceptionPtr* exception);
