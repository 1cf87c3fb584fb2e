// Script entries of AsyncOperation, a handle class: a wrapper without its operation raises a
// NullReferenceException "GetRef".
#include "Runtime/Scene/AsyncOperationBindings.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/Bindings/BindingReceivers.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Settings/AsyncOperation.h"
#include "Runtime/Settings/AsyncOperationScriptReferences.h"

namespace async_operation_bindings
{
AsyncOperation& Self(ScriptingObjectPtr self)
{
    PendingScriptingException pending;
    AsyncOperation* operation = static_cast<AsyncOperation*>(ResolveHandleReceiver(self, pending));
    RaisePending(pending);
    return *operation;
}

bool AsyncOperation_get_isDone(ScriptingObjectPtr self) { return Self(self).IsDone(); }
float AsyncOperation_get_progress(ScriptingObjectPtr self) { return Self(self).GetProgress(); }
int32_t AsyncOperation_get_priority(ScriptingObjectPtr self) { return Self(self).GetPriority(); }
bool AsyncOperation_get_allowSceneActivation(ScriptingObjectPtr self) { return Self(self).GetAllowSceneActivation(); }
void AsyncOperation_set_allowSceneActivation(ScriptingObjectPtr self, bool allow) { Self(self).SetAllowSceneActivation(allow); }

void AsyncOperation_set_priority(ScriptingObjectPtr self, int32_t priority)
{
    AsyncOperation& operation = Self(self);
    if (priority < 0)
    {
        ErrorString("Priority can't be set to negative value");
        priority = 0;
    }
    operation.SetPriority(priority);
}

void AsyncOperation_InternalDestroy(ScriptingObjectPtr self)
{
    ReleaseOperationFromFinalizer(self);
}

#define OPERATION_CALL(name, function) { "TovanEngine.AsyncOperation::" name, reinterpret_cast<const void*>(function) }
const InternalCallEntry kAsyncOperationCalls[] = {
    OPERATION_CALL("get_isDone", AsyncOperation_get_isDone),
    OPERATION_CALL("get_progress", AsyncOperation_get_progress),
    OPERATION_CALL("get_priority", AsyncOperation_get_priority),
    OPERATION_CALL("set_priority", AsyncOperation_set_priority),
    OPERATION_CALL("get_allowSceneActivation", AsyncOperation_get_allowSceneActivation),
    OPERATION_CALL("set_allowSceneActivation", AsyncOperation_set_allowSceneActivation),
    OPERATION_CALL("InternalDestroy", AsyncOperation_InternalDestroy),
    { nullptr, nullptr },
};
#undef OPERATION_CALL
}

// The finalizer runs on the runtime's own thread while the preload and scene managers may be
// reading the operation on the main thread: the wrapper's reference is dropped there. The
// wrapper's strong handle is already gone (a finalized object has none), so nothing else of the
// operation is touched. A reference the runtime's shutdown already dropped is not dropped again.
void ReleaseOperationFromFinalizer(ScriptingObjectPtr wrapper)
{
    AsyncOperation* operation = static_cast<AsyncOperation*>(GetWrapperNativePtr(wrapper));
    if (operation == nullptr)
        return;
    SetScriptingObjectCachedPtr(wrapper, nullptr);
    GiveBackScriptOperationReference(operation);
}

ScriptingObjectPtr WrapOperationForScript(AsyncOperation* operation, CoreScriptingClassIndex managedClass)
{
    if (operation == nullptr)
        return nullptr;
    ScriptingClassPtr klass = GetCoreScriptingClasses().Class(managedClass);
    ScriptingObjectPtr wrapper = klass != nullptr ? CreateScriptingObject(klass) : nullptr;
    if (wrapper == nullptr)
    {
        operation->Release();
        return nullptr;
    }
    AdoptOperationForScript(wrapper, operation);
    return wrapper;
}

void RegisterAsyncOperationBindings()
{
    RegisterInternalCallBlock(async_operation_bindings::kAsyncOperationCalls);
    ReleaseScriptOperationReferencesAtShutdown();
}
