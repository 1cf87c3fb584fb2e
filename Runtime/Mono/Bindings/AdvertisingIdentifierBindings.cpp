// Scripts ask for the advertising identifier with a delegate that receives it later.
#include "Runtime/Jobs/AdvertisingIdentifierRequests.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Mono/Bindings/CoreInternalCalls.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"

namespace
{
// Passing 1 as the second argument asks Mono for a pinned handle, so the delegate is neither
// collected nor moved while the request waits for its answer. Each handle must later go to
// ReleaseDelegateHandle, or the delegate stays alive for good.
int32_t AcquireDelegateHandle(void* delegateObject)
{
    return static_cast<int32_t>(g_ScriptingRuntime.mono_gchandle_new(static_cast<MonoObject*>(delegateObject), 1));
}

void ReleaseDelegateHandle(int32_t handle)
{
    // Mono's handles are unsigned; the cast undoes the one made in AcquireDelegateHandle, so the
    // bits come back unchanged.
    g_ScriptingRuntime.mono_gchandle_free(static_cast<uint32_t>(handle));
}

// Invoke(string advertisingId, bool trackingEnabled, string errorMsg). An exception is logged
// and the caller goes on with the next delegate.
void InvokeAdvertisingDelegate(void* delegateObject, const char* identifier, bool trackingEnabled, const char* error)
{
    MonoObject* target = static_cast<MonoObject*>(delegateObject);
    // The lookup matches the name and a count of three parameters, not their types. A delegate
    // without such a method is skipped silently.
    MonoMethod* invoke = g_ScriptingRuntime.mono_class_get_method_from_name(g_ScriptingRuntime.mono_object_get_class(target), "Invoke", 3);
    if (invoke == nullptr)
        return;
    uint8_t tracking = trackingEnabled ? 1 : 0;
    // mono_runtime_invoke takes reference arguments as the object pointer itself and value types
    // by address, hence the one-byte flag behind a pointer.
    void* arguments[] = { CreateScriptingString(identifier), &tracking, CreateScriptingString(error) };
    MonoObject* exception = nullptr;
    // With an exception slot given, Mono stores a managed exception there instead of unwinding
    // through this native frame.
    g_ScriptingRuntime.mono_runtime_invoke(invoke, target, arguments, &exception);
    if (exception != nullptr)
        LogScriptingExceptionBrief(reinterpret_cast<ScriptingExceptionPtr>(exception));
}

bool Application_RequestAdvertisingIdentifierAsync(ScriptingObjectPtr delegateObject)
{
    AdvertisingIdentifierRequests* requests = GetAdvertisingIdentifierRequests();
    // Answers false when there is no requests object.
    return requests != nullptr && requests->RequestAsync(delegateObject);
}

const InternalCallEntry kAdvertisingIdentifierCalls[] = {
    { "TovanEngine.Application::RequestAdvertisingIdentifierAsync", reinterpret_cast<const void*>(Application_RequestAdvertisingIdentifierAsync) },
    { nullptr, nullptr },
};
}

void RegisterAdvertisingIdentifierBindings()
{
    AdvertisingIdentifierHooks& hooks = GetAdvertisingIdentifierHooks();
    InstallHook(hooks.acquireStrongHandle, AcquireDelegateHandle);
    InstallHook(hooks.releaseHandle, ReleaseDelegateHandle);
    InstallHook(hooks.invokeDelegate, InvokeAdvertisingDelegate);
    RegisterInternalCallBlock(kAdvertisingIdentifierCalls);
}
