/*
 * Keeps the native coroutine records: their place in a circular list, one step of the enumerator,
 * and the reference counting that ends in cleanup. Release counts down and calls Cleanup at zero;
 * Cleanup cuts the links to other records, gives back the operation and the enumerator, and
 * deletes the record unless a managed object still points to it. Letting go of a waiter can run
 * its cleanup in turn, so one release may end a chain of records.
 */
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingExceptionLogging.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"

void ReleaseCoroutineOperation(AsyncOperation* operation)
{
    if (void (*release)(AsyncOperation*) = GetCoroutineOperationHooks().release)
        release(operation);
    else
        ErrorString("A coroutine let go of an asynchronous operation with no release installed; the operation is kept.");
}

void CoroutineListNode::MakeEmptyList()
{
    next = this;
    previous = this;
}

void CoroutineListNode::InsertBefore(CoroutineListNode& position)
{
    // A node sits in one list at a time, so an old place is given up first. Inserting B before the
    // head of a list holding A gives head, A, B.
    if (IsInList())
        RemoveFromList();
    next = &position;
    previous = position.previous;
    previous->next = this;
    position.previous = this;
}

void CoroutineListNode::RemoveFromList()
{
    if (!IsInList())
        return;
    previous->next = next;
    next->previous = previous;
    // Null links are what IsInList tests, so a second removal does nothing.
    next = nullptr;
    previous = nullptr;
}

Coroutine::Coroutine() = default;

// Called directly rather than through a checked invocation: the invocation's argument check does
// not count interfaces, so it would refuse every enumerator for the IEnumerator parameter. A
// managed exception is logged against the owning behaviour.
bool Coroutine::InvokeMoveNext(Coroutine* coroutine, ScriptingExceptionPtr* exception)
{
    bool result = false;
    void* resultAddress = &result;
    // The managed side takes the flag's address as a value, and mono_runtime_invoke expects a
    // pointer to such a value, hence the address of the address.
    void* arguments[2] = { coroutine->m_CoroutineEnumeratorGCHandle.GetTarget(), &resultAddress };
    ScriptingExceptionPtr thrown = nullptr;
    ScriptingMethodPtr method = GetCoreScriptingClasses().Method(kCoreSetupCoroutineInvokeMoveNext);
    if (method == nullptr)
        CallStaticScriptingMethod(GetCoreScriptingClasses().Class(kCoreSetupCoroutine), "InvokeMoveNext", arguments, &thrown);
    else
    {
        MonoObject* raised = nullptr;
        g_ScriptingRuntime.mono_runtime_invoke(method, nullptr, arguments, &raised);
        thrown = reinterpret_cast<ScriptingExceptionPtr>(raised);
        if (thrown != nullptr)
            LogScriptingException(thrown, coroutine->m_Behaviour != nullptr ? coroutine->m_Behaviour->GetInstanceID() : 0, nullptr, true);
    }
    if (exception != nullptr)
        *exception = thrown;
    // A step that threw did not finish, whatever the result flag says.
    return result && thrown == nullptr;
}

int32_t Coroutine::Release(Coroutine* coroutine)
{
    if (--coroutine->m_RefCount > 0)
        return 1;
    return Cleanup(coroutine);
}

int32_t Coroutine::Cleanup(Coroutine* coroutine)
{
    coroutine->m_DoneRunning = true;
    if (Coroutine* waiter = coroutine->m_ContinueWhenFinished)
    {
        // Both links are cut before the release, because the waiter's own cleanup would otherwise
        // follow them back to this record.
        coroutine->m_ContinueWhenFinished = nullptr;
        if (waiter->m_WaitingFor == coroutine)
            waiter->m_WaitingFor = nullptr;
        Release(waiter);
    }
    if (Coroutine* awaited = coroutine->m_WaitingFor)
    {
        awaited->m_ContinueWhenFinished = nullptr;
        coroutine->m_WaitingFor = nullptr;
    }
    coroutine->RemoveFromList();
    if (AsyncOperation* operation = coroutine->m_AsyncOperation)
    {
        coroutine->m_AsyncOperation = nullptr;
        ReleaseCoroutineOperation(operation);
    }
    coroutine->m_CoroutineEnumeratorGCHandle.Release();
    // The managed object still holds this address; LetGoOfManagedCoroutine deletes the record once
    // the count is zero.
    if (coroutine->m_IsReferencedByMono != 0)
        return 1;
    TOVAN_DELETE(coroutine, kCoroutineMemLabel);
    return 0;
}
