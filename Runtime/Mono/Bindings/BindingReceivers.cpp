/*
 * Turns the managed wrapper given to an internal call into its native pointer. The three resolvers
 * share one null test and differ only in the exception they leave in the caller's slot, which
 * RaisePending throws later.
 */
#include "Runtime/Mono/Bindings/BindingReceivers.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"

void* GetWrapperNativePtr(ScriptingObjectPtr wrapper)
{
    // The wrapper is tested too: a script may pass null where the call expects a live instance.
    return wrapper != nullptr ? GetScriptingObjectCachedPtr(wrapper) : nullptr;
}

void* ResolveReceiver(ScriptingObjectPtr wrapper, PendingScriptingException& pending)
{
    void* native = GetWrapperNativePtr(wrapper);
    // The slot is written only on failure: a later success keeps an earlier exception, and a later
    // failure replaces it.
    if (native == nullptr)
        pending.exception = CreateNullReferenceException("%s", "");
    return native;
}

void* ResolveHandleReceiver(ScriptingObjectPtr wrapper, PendingScriptingException& pending)
{
    void* native = GetWrapperNativePtr(wrapper);
    if (native == nullptr)
        pending.exception = CreateNullReferenceException("%s", "GetRef");
    return native;
}

void* ResolveSelfReceiver(ScriptingObjectPtr wrapper, PendingScriptingException& pending)
{
    void* native = GetWrapperNativePtr(wrapper);
    if (native == nullptr)
        pending.exception = CreateArgumentNullException("_tovan_self");
    return native;
}

void RaisePending(const PendingScriptingException& pending)
{
    if (pending.IsSet())
        RaiseScriptingException(pending.exception);
}
