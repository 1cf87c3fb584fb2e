#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Objects/ObjectModelHooks.h"

void ScriptingGCHandle::Acquire(ScriptingObjectPtr target, int32_t handleKind)
{
    kind = handleKind;
    if (target == nullptr)
    {
        handle = kNoHandle;
        object = nullptr;
        return;
    }
    if (handleKind == kGCHandleWeak)
    {
        handle = g_ScriptingRuntime.mono_gchandle_new_weakref(target, 1);
        object = nullptr;
    }
    else
    {
        handle = g_ScriptingRuntime.mono_gchandle_new(target, 1);
        object = target;
    }
}

void ScriptingGCHandle::Release()
{
    if (handle != kNoHandle)
        g_ScriptingRuntime.mono_gchandle_free(static_cast<uint32_t>(handle));
    kind = kGCHandleNone;
    handle = kNoHandle;
    object = nullptr;
}

ScriptingObjectPtr GetGCHandleTarget(uint32_t handle)
{
    return g_ScriptingRuntime.mono_gchandle_get_target(handle);
}

namespace
{
void ReleaseHandle(int32_t handle) { g_ScriptingRuntime.mono_gchandle_free(static_cast<uint32_t>(handle)); }
int32_t AcquireStrongHandle(void* object) { return static_cast<int32_t>(g_ScriptingRuntime.mono_gchandle_new(static_cast<MonoObject*>(object), 1)); }
void* HandleTarget(int32_t handle) { return g_ScriptingRuntime.mono_gchandle_get_target(static_cast<uint32_t>(handle)); }
}

void InstallScriptingGCHandleHooks()
{
    ScriptingHooks& hooks = GetScriptingHooks();
    hooks.releaseHandle = ReleaseHandle;
    hooks.acquireStrongHandle = AcquireStrongHandle;
    hooks.getHandleTarget = HandleTarget;
}
