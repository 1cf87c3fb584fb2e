#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Objects/ObjectModelHooks.h"

ScriptingObjectPtr GetGCHandleTarget(uint32_t handle)
{
    return g_ScriptingRuntime.mono_gchandle_get_target(handle);
}

namespace
{
void ReleaseHandle(int32_t handle) { g_ScriptingRuntime.mono_gchandle_free(static_cast<uint32_t>(handle)); }
int32_t AcquireStrongHandle(void* object) { return static_cast<int32_t>(g_ScriptingRuntime.mono_gchandle_new(static_cast<MonoObject*>(object), 1)); }
int32_t AcquireWeakHandle(void* object) { return static_cast<int32_t>(g_ScriptingRuntime.mono_gchandle_new_weakref(static_cast<MonoObject*>(object), 1)); }
void* HandleTarget(int32_t handle) { return g_ScriptingRuntime.mono_gchandle_get_target(static_cast<uint32_t>(handle)); }
}

void InstallScriptingGCHandleHooks()
{
    ScriptingHooks& hooks = GetScriptingHooks();
    InstallHook(hooks.releaseHandle, ReleaseHandle);
    InstallHook(hooks.acquireStrongHandle, AcquireStrongHandle);
    InstallHook(hooks.acquireWeakHandle, AcquireWeakHandle);
    InstallHook(hooks.getHandleTarget, HandleTarget);
}
