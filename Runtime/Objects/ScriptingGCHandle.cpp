/*
 * Takes and gives back runtime GC handles through the scripting hooks, with a strong handle's
 * object cached beside the handle. Acquire clears the cache first and fills it last, so a reader
 * without a lock meets null or the target.
 */
#include "Runtime/Objects/ScriptingGCHandle.h"
#include "Runtime/Objects/ObjectModelHooks.h"

void ScriptingGCHandle::Acquire(void* target, int32_t handleKind)
{
    const ScriptingHooks& hooks = GetScriptingHooks();
    kind = handleKind;
    handle = kNoHandle;
    // Atomic: the scripting bridge reads a bound object's cached pointer without a lock.
    __atomic_store_n(&cachedObject, nullptr, __ATOMIC_RELEASE);
    if (target == nullptr)
        return;
    if (handleKind == kGCHandleWeak)
    {
        if (hooks.acquireWeakHandle != nullptr)
            handle = hooks.acquireWeakHandle(target);
        // A weak holder leaves the cache null, because a cached pointer would outlive a collected
        // target; GetTarget asks the runtime instead.
        return;
    }
    if (hooks.acquireStrongHandle != nullptr)
        handle = hooks.acquireStrongHandle(target);
    __atomic_store_n(&cachedObject, target, __ATOMIC_RELEASE);
}

void ScriptingGCHandle::Release()
{
    const ScriptingHooks& hooks = GetScriptingHooks();
    if (handle != kNoHandle && hooks.releaseHandle != nullptr)
        hooks.releaseHandle(handle);
    // With the fields back at their empty values, a second Release calls no hook.
    kind = kGCHandleNone;
    handle = kNoHandle;
    __atomic_store_n(&cachedObject, nullptr, __ATOMIC_RELEASE);
}

void* ScriptingGCHandle::GetTarget() const
{
    if (kind == kGCHandleStrong)
        return cachedObject;
    const ScriptingHooks& hooks = GetScriptingHooks();
    if (handle == kNoHandle || hooks.getHandleTarget == nullptr)
        return nullptr;
    return hooks.getHandleTarget(handle);
}
