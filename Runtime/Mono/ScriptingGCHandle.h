#pragma once
// The bridge's side of the GC-handle holder that engine objects keep (Runtime/Objects): the
// runtime calls behind the object model's handle hooks.
#include <cstdint>
#include "Runtime/Mono/ScriptingRuntimeTypes.h"
#include "Runtime/Objects/ScriptingGCHandle.h"

ScriptingObjectPtr GetGCHandleTarget(uint32_t handle);

// Gives the object model the handle release, strong and weak handles and handle target of the
// runtime.
void InstallScriptingGCHandleHooks();
