#include "Runtime/Scene/AsyncOperationScripting.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Settings/AsyncOperation.h"

namespace
{
bool IsOperationDone(AsyncOperation& operation) { return operation.IsDone(); }
bool HasCompletionCallback(AsyncOperation& operation) { return operation.HasCompletionCallback(); }
void RetainOperation(AsyncOperation& operation) { operation.Retain(); }

// The operation's completion has no use for the continuation's answer.
void ContinueCoroutineAtCompletion(Object* behaviour, void* coroutine)
{
    (void)Coroutine::ContinueCoroutine(behaviour, coroutine);
}

void SetCoroutineCallback(AsyncOperation& operation, int32_t (*resume)(Object*, void*), MonoBehaviour& behaviour, Coroutine& coroutine,
    void (*release)(void*))
{
    // A coroutine waits in one way only, so one completion function serves it.
    Assert(resume == &Coroutine::ContinueCoroutine);
    (void)resume;
    operation.SetCompletionCallback(&ContinueCoroutineAtCompletion, &behaviour, &coroutine, release);
}

// A coroutine that ends or is stopped lets go of the operation it waited for: the completion must
// not call back into it any more.
void ReleaseOperationOfCoroutine(AsyncOperation* operation)
{
    operation->SetCompletionCallback(nullptr, nullptr, nullptr, nullptr);
    operation->Release();
}

void InvokeCompletionEvent(void* managedOperation)
{
    CoreAsyncOperationInvokeCompletionEvent::InvokeOn(static_cast<ScriptingObjectPtr>(managedOperation));
}
}

void InstallAsyncOperationScripting()
{
    CoroutineOperationHooks& hooks = GetCoroutineOperationHooks();
    InstallHook(hooks.isDone, &IsOperationDone);
    InstallHook(hooks.hasCoroutineCallback, &HasCompletionCallback);
    InstallHook(hooks.setCoroutineCallback, &SetCoroutineCallback);
    InstallHook(hooks.retain, &RetainOperation);
    InstallHook(hooks.release, &ReleaseOperationOfCoroutine);
    SetAsyncOperationCompletionEventInvoker(&InvokeCompletionEvent);
}

void RemoveAsyncOperationScripting()
{
    ClearHooks(GetCoroutineOperationHooks());
    SetAsyncOperationCompletionEventInvoker(nullptr);
}
