// Starting, stepping and stopping script coroutines over their native records. A suspended
// coroutine is held by exactly what will resume it: a delayed call, the coroutine it waits for,
// or an asynchronous operation; nothing is polled. Main thread only, except the finalizer's
// release, which is queued under a lock and carried out on the main thread.
#include <cmath>
#include <cstring>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache/MonoScriptCache.h"
#include "Runtime/Mono/MonoScriptCache/ScriptMessageTable.h"
#include "Runtime/Mono/ScriptHeldRecords.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectLayout.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Threads/Mutex.h"

namespace coroutine_scheduler
{
// Resumes in an after-Update or after-LateUpdate pass of a later frame.
const int32_t kNextFrameMode = DelayedCallFrameClock | DelayedCallNextFrame;
// Unlike the next-frame mode, this one and the end-of-frame mode do not ask the manager to hold
// the call back to a later frame.
const int32_t kFixedStepMode = DelayedCallFixedClock;
const int32_t kEndOfFrameMode = DelayedCallEndOfFrame;

CoroutineOperationHooks s_OperationHooks;
// Filled by the operations' owner (the scene library's wiring); a player without it would resume
// every coroutine that yields an operation in the next frame, done or not.
const HookSlotName kCoroutineOperationHooksSlots[] = {
    HOOK_SLOT(CoroutineOperationHooks, isDone),
    HOOK_SLOT(CoroutineOperationHooks, hasCoroutineCallback),
    HOOK_SLOT(CoroutineOperationHooks, setCoroutineCallback),
    HOOK_SLOT(CoroutineOperationHooks, retain),
    HOOK_SLOT(CoroutineOperationHooks, release),
};
RegisterHookTable s_CoroutineOperationHooksRegistration("CoroutineOperationHooks", s_OperationHooks, kCoroutineOperationHooksSlots);

// Records whose managed objects the finalizer thread let go of (Coroutine objects among them),
// with the release that runs on the main thread.
struct DeferredRelease
{
    void (*release)(void*);
    void* record;
};

// The finalizer thread appends while the main thread drains, so the array is touched only with the
// mutex held.
struct ReleaseQueue
{
    Mutex mutex;
    dynamic_array<DeferredRelease> deferred { kMemMono };
};

ReleaseQueue& GetReleaseQueue()
{
    // A function-local static is built on first use, under the language's own guard, so whichever
    // thread comes first finds a complete queue.
    static ReleaseQueue s_Queue;
    return s_Queue;
}

void LogPlain(const char* message, int32_t instanceId)
{
    LogMessage(message, 0, __FILE__, __LINE__, kLogLog, instanceId);
}

InstanceID BehaviourID(const Coroutine& coroutine)
{
    return coroutine.m_Behaviour != nullptr ? coroutine.m_Behaviour->GetInstanceID() : 0;
}

void ScheduleContinuation(Coroutine& coroutine, int32_t mode, float delay)
{
    // This reference belongs to the delayed call. ReleaseContinuation drops it when the call has
    // run or is cancelled, so the record outlives its wait.
    ++coroutine.m_RefCount;
    CallDelayed(Coroutine::ContinueCoroutine, BehaviourID(coroutine), &coroutine, Coroutine::ReleaseContinuation, mode, delay, 0.0f);
}

bool IsInstanceOf(ScriptingObjectPtr value, CoreScriptingClassIndex index)
{
    // A class that was not found counts as no match, and the yielded value then falls through to
    // the later cases.
    ScriptingClassPtr klass = GetCoreScriptingClasses().Class(index);
    return klass != nullptr && IsScriptingSubclassOf(GetScriptingObjectClass(value), klass);
}

// The first field of a managed object, right after the runtime's object header.
template<class T>
T ReadFirstField(ScriptingObjectPtr object)
{
    // The field's type is not checked here: the caller must have tested the object's class first.
    // Copying the bytes avoids reading the object through an unrelated pointer type.
    T value;
    memcpy(&value, reinterpret_cast<const char*>(object) + kScriptingObjectHeaderSize, sizeof(T));
    return value;
}

// Null for a coroutine started from an enumerator, which has no method recorded; stopping by name
// therefore passes it over.
const char* MethodName(const Coroutine& coroutine)
{
    return coroutine.m_CoroutineMethod != nullptr ? GetScriptingMethodName(coroutine.m_CoroutineMethod) : nullptr;
}

bool HasMethodName(void* userData, void* name)
{
    const char* own = MethodName(*static_cast<Coroutine*>(userData));
    return own != nullptr && strcmp(own, static_cast<const char*>(name)) == 0;
}

// Picks the delayed calls to cancel when an enumerator is stopped. If P yields a nested enumerator
// run by C, P has no delayed call of its own; C's call matches because its waiter P holds the
// enumerator. Cancelling it drops C to zero, and C's cleanup then releases P.
bool HasEnumeratorOrNestedUnder(void* userData, void* enumerator)
{
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    if (coroutine->m_CoroutineEnumeratorGCHandle.GetTarget() == enumerator)
        return true;
    Coroutine* waiter = coroutine->m_ContinueWhenFinished;
    return coroutine->m_IsIEnumeratorCoroutine && waiter != nullptr && waiter->m_CoroutineEnumeratorGCHandle.GetTarget() == enumerator;
}

// The same match by record address: the record itself, or a nested enumerator coroutine whose
// direct waiter it is. The address is compared and not read through.
bool IsRecordOrNestedUnder(void* userData, void* record)
{
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    return coroutine == record || (coroutine->m_IsIEnumeratorCoroutine && coroutine->m_ContinueWhenFinished == record);
}

void CancelContinuations(MonoBehaviour& behaviour, CompareUserDataFunction matches, void* data)
{
    // Keyed by the behaviour's instance ID and the continuation function, so the behaviour's other
    // delayed calls are left alone. A null matcher takes in each continuation of the behaviour.
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->CancelCallDelayed(behaviour.GetInstanceID(), Coroutine::ContinueCoroutine, matches, data);
}

// Takes a record out of its behaviour. A record waiting for a coroutine or an operation gives up
// the reference that wait held; one that waits for nothing is the one running now, and its step
// holds it.
void StopRecord(Coroutine& coroutine)
{
    coroutine.RemoveFromList();
    // A null behaviour marks the record as stopped: ContinueCoroutine refuses it, and a step now
    // running ends without looking at the yielded value.
    coroutine.m_Behaviour = nullptr;
    if (Coroutine* awaited = coroutine.m_WaitingFor)
    {
        // The links are cut before the release, which may delete this record. The awaited
        // coroutine is not stopped; it runs on with nobody waiting for it.
        awaited->m_ContinueWhenFinished = nullptr;
        coroutine.m_WaitingFor = nullptr;
        Coroutine::Release(&coroutine);
    }
    else if (AsyncOperation* operation = coroutine.m_AsyncOperation)
    {
        // The operation lets go of the record now rather than when it completes, which may be
        // never (a transfer still running when the player quits): its completion no longer
        // refers to the record, and the wait's reference goes. An operation that has completed
        // already handed that reference to the step it resumed, and the record only still
        // holds the operation itself.
        const bool waiting = s_OperationHooks.hasCoroutineCallback != nullptr && s_OperationHooks.hasCoroutineCallback(*operation);
        // Cleared first, so that a cleanup started by the release below does not let go of the
        // operation a second time.
        coroutine.m_AsyncOperation = nullptr;
        ReleaseCoroutineOperation(operation);
        if (waiting)
            Coroutine::Release(&coroutine);
    }
}

template<class Matches>
Coroutine* FindFirstRecord(MonoBehaviour& behaviour, Matches matches)
{
    // The head is a bare node and not a Coroutine, so the walk must end there before the cast.
    // Records are appended, so the first match is the one started earliest.
    CoroutineListNode& head = behaviour.GetActiveCoroutines();
    for (CoroutineListNode* node = head.next; node != &head; node = node->next)
        if (matches(*static_cast<Coroutine*>(node)))
            return static_cast<Coroutine*>(node);
    return nullptr;
}

// An AsyncOperation's first field: its native operation.
void WaitForOperation(Coroutine& coroutine, AsyncOperation* operation)
{
    // The reference the wait will hold: it passes to the operation's completion call, or is taken
    // back below when there is nothing to wait for.
    ++coroutine.m_RefCount;
    CoroutineOperationHooks& hooks = s_OperationHooks;
    bool usable = hooks.isDone != nullptr && hooks.hasCoroutineCallback != nullptr && hooks.setCoroutineCallback != nullptr
        && hooks.retain != nullptr;
    // The order matters: with a hook missing, `usable` is false and isDone is never called through
    // a null pointer.
    bool done = !usable || hooks.isDone(*operation);
    if (!done && hooks.hasCoroutineCallback(*operation))
    {
        ErrorStringObject("This asynchronous operation is already being yielded from another coroutine. An asynchronous operation can only be yielded once.",
            BehaviourID(coroutine));
        // The operation has room for one waiter, so the second coroutine does not wait for it and
        // resumes in the next frame.
        done = true;
    }
    if (done)
    {
        // The added reference goes to the continuation.
        --coroutine.m_RefCount;
        ScheduleContinuation(coroutine, kNextFrameMode, 0.0f);
        return;
    }
    hooks.setCoroutineCallback(*operation, Coroutine::ContinueCoroutine, *coroutine.m_Behaviour, coroutine, Coroutine::ReleaseContinuation);
    // An operation from an earlier wait stays referenced after it completes, until the next wait
    // replaces it here or the record is stopped or cleaned up.
    if (AsyncOperation* previous = coroutine.m_AsyncOperation)
    {
        coroutine.m_AsyncOperation = nullptr;
        ReleaseCoroutineOperation(previous);
    }
    // This reference keeps the operation alive for as long as m_AsyncOperation points to it.
    hooks.retain(*operation);
    coroutine.m_AsyncOperation = operation;
}
}

CoroutineOperationHooks& GetCoroutineOperationHooks()
{
    return coroutine_scheduler::s_OperationHooks;
}

// ---- Steps -----------------------------------------------------------------------------------------

bool Coroutine::Run(Coroutine* coroutine, bool* threw)
{
    // The step holds the record itself, because the script may stop this very coroutine while
    // MoveNext runs.
    ++coroutine->m_RefCount;
    ScriptingExceptionPtr exception = nullptr;
    bool moved = InvokeMoveNext(coroutine, &exception);
    // Read before the release, since the record may be gone after it. Normally this is 2, the
    // caller's reference and the step's own; 1 means the step's was the last, so nothing of the
    // record may be touched any more.
    int32_t countBefore = coroutine->m_RefCount;
    Release(coroutine);
    if (countBefore == 1)
        return false;
    if (threw != nullptr)
        *threw = exception != nullptr;
    // Nothing is scheduled after an exception, so the record ends when its caller drops its
    // reference. Cleanup then lets go of a waiter without resuming it.
    if (exception != nullptr)
        return true;
    if (moved)
    {
        // A null behaviour means the coroutine was stopped during MoveNext; what it yielded is
        // then ignored.
        if (coroutine->m_Behaviour != nullptr)
            coroutine->ProcessCurrent();
        return true;
    }
    if (Coroutine* waiter = coroutine->m_ContinueWhenFinished)
    {
        // Unlinked before the waiter runs. If the waiter were stopped during its step with this
        // link still set, StopRecord would drop the reference that is released below.
        waiter->m_WaitingFor = nullptr;
        coroutine->m_ContinueWhenFinished = nullptr;
        if (waiter->m_Behaviour != nullptr)
        {
            // Set before the waiter runs, so that a waiter which yields this coroutine again goes
            // straight on instead of waiting for something already over.
            coroutine->m_DoneRunning = true;
            Run(waiter);
        }
        // The reference the waiter took when it began to wait goes whether or not it was resumed.
        Release(waiter);
    }
    return true;
}

void Coroutine::ProcessCurrent()
{
    ScriptingObjectPtr enumerator = static_cast<ScriptingObjectPtr>(m_CoroutineEnumeratorGCHandle.GetTarget());
    ScriptingClassPtr currentClass = GetScriptingMethodClass(m_Current);
    // An instance method of a value type works on the data inside the box, so a struct enumerator
    // is unboxed first; a class enumerator is passed as it is.
    ScriptingInvocation invocation = IsScriptingClassValueType(currentClass)
        ? ScriptingInvocation(m_Current, static_cast<ScriptingObjectPtr>(UnboxScriptingObject(enumerator)))
        : ScriptingInvocation::ConstructForObject(enumerator, m_Current);
    invocation.logObject = coroutine_scheduler::BehaviourID(*this);
    invocation.logExceptions = true;
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr value = invocation.Invoke(&exception);
    // With no continuation scheduled, an exception from the Current getter ends the coroutine as
    // one from MoveNext does.
    if (exception != nullptr)
        return;
    if (value != nullptr)
    {
        ProcessYieldValue(value);
        return;
    }
    coroutine_scheduler::ScheduleContinuation(*this, coroutine_scheduler::kNextFrameMode, 0.0f);
}

// Tests the yielded value against the known wait types in turn and arranges one resumption for the
// first that fits. A value of no known type, such as a boxed number, waits for the next frame like
// a yielded null.
void Coroutine::ProcessYieldValue(ScriptingObjectPtr value)
{
    using namespace coroutine_scheduler;
    InstanceID behaviourID = BehaviourID(*this);
    if (IsInstanceOf(value, kCoreWaitForSeconds))
    {
        float seconds = ReadFirstField<float>(value);
        // The error is a report and no more: the continuation is still scheduled with the NaN
        // delay.
        if (std::isnan(seconds))
            ErrorStringObject("float.NaN has been passed into WaitForSeconds which will result in an infinite wait time.", behaviourID);
        ScheduleContinuation(*this, kNextFrameMode, seconds);
        return;
    }
    if (IsInstanceOf(value, kCoreWaitForFixedUpdate))
    {
        ScheduleContinuation(*this, kFixedStepMode, 0.0f);
        return;
    }
    if (IsInstanceOf(value, kCoreWaitForEndOfFrame))
    {
        ScheduleContinuation(*this, kEndOfFrameMode, -1.0f);
        return;
    }
    ScriptingClassPtr enumeratorClass = GetCommonScriptingClasses().Class(kCommonIEnumerator);
    if (enumeratorClass != nullptr && IsScriptingSubclassOf(GetScriptingObjectClass(value), enumeratorClass))
    {
        // Taken before the nested coroutine starts, because its first step runs inside
        // CreateCoroutine and can run script code that stops this one.
        ++m_RefCount;
        Coroutine* child = nullptr;
        if (!m_Behaviour->CreateCoroutine(value, nullptr, &child))
        {
            // The nested coroutine could not start or threw in its first step. The wait's
            // reference is given back and nothing is scheduled, so this coroutine ends as well.
            Release(this);
            return;
        }
        if (child != nullptr)
        {
            // The flag on the child lets a stop of this coroutine find and cancel the child's
            // delayed call; a coroutine yielded as a managed object does not get it.
            child->m_IsIEnumeratorCoroutine = true;
            child->m_ContinueWhenFinished = this;
            m_IsIEnumeratorCoroutine = true;
            m_WaitingFor = child;
            return;
        }
        // The nested coroutine finished at once: the added reference goes to the continuation.
        --m_RefCount;
        ScheduleContinuation(*this, kNextFrameMode, 0.0f);
        return;
    }
    if (IsInstanceOf(value, kCoreCoroutine))
    {
        Coroutine* other = ReadFirstField<Coroutine*>(value);
        if (other == nullptr || other->m_DoneRunning)
        {
            // Nothing is left to wait for, so the next step runs at once, within the current one
            // and in the same frame. The caller's reference holds the record meanwhile.
            ContinueCoroutine(m_Behaviour, this);
            return;
        }
        if (other->m_ContinueWhenFinished != nullptr)
        {
            LogPlain("Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait for another coroutine!", behaviourID);
            // Neither a reference nor a continuation is added, so this coroutine is not resumed.
            return;
        }
        // The reference for the wait: dropped by the other coroutine's last step or its cleanup,
        // or by StopRecord if this one is stopped first.
        ++m_RefCount;
        other->m_ContinueWhenFinished = this;
        m_WaitingFor = other;
        return;
    }
    if (IsInstanceOf(value, kCoreAsyncOperation))
    {
        // A managed operation whose native pointer is null falls through to the next-frame wait
        // below.
        if (AsyncOperation* operation = ReadFirstField<AsyncOperation*>(value))
        {
            WaitForOperation(*this, operation);
            return;
        }
    }
    ScheduleContinuation(*this, kNextFrameMode, 0.0f);
}

int32_t Coroutine::ContinueCoroutine(Object* object, void* userData)
{
    // This cannot free the record about to run: the caller holds a reference, and
    // LetGoOfManagedCoroutine does no more than clear the flag while the count is above zero.
    ReleaseQueuedCoroutines();
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    // The behaviour may be gone, or the record was stopped and has none. The record is left as it
    // is; the continuation's reference is dropped by ReleaseContinuation.
    if (object == nullptr || coroutine->m_Behaviour != object)
    {
        ErrorString("Coroutine continue failure");
        return 1;
    }
    return Run(coroutine) ? 1 : 0;
}

void Coroutine::ReleaseContinuation(void* coroutine)
{
    Release(static_cast<Coroutine*>(coroutine));
}

// ---- The managed Coroutine's finalizer ------------------------------------------------------------

namespace coroutine_scheduler
{
// The managed Coroutine object let go of its record: a record still running is freed by its
// cleanup now that no managed object refers to it; a finished one goes now.
void LetGoOfManagedCoroutine(void* record)
{
    Coroutine* coroutine = static_cast<Coroutine*>(record);
    if (coroutine->m_IsReferencedByMono == 0)
        return;
    if (coroutine->m_RefCount > 0)
    {
        // From here Cleanup deletes the record itself when the count reaches zero. With the count
        // already at zero Cleanup has run and kept the record, so the deletion falls to the code
        // below.
        coroutine->m_IsReferencedByMono = 0;
        return;
    }
    if (coroutine->IsInList())
        ErrorString("coroutine->IsInList()");
    TOVAN_DELETE(coroutine, kCoroutineMemLabel);
}

// Records a managed Coroutine object refers to.
ScriptHeldRecords& ManagedCoroutines() { return ScriptHeldRecordsOf<&LetGoOfManagedCoroutine>(); }
}

void Coroutine::ReleaseCoroutine(Coroutine* coroutine)
{
    (void)coroutine_scheduler::ManagedCoroutines().RemoveAndReleaseOnMainThread(coroutine);
}

void QueueMainThreadRelease(void (*release)(void*), void* record)
{
    if (release == nullptr || record == nullptr)
        return;
    coroutine_scheduler::ReleaseQueue& queue = coroutine_scheduler::GetReleaseQueue();
    Mutex::AutoLock lock(queue.mutex);
    queue.deferred.push_back(coroutine_scheduler::DeferredRelease{release, record});
}

void ReleaseQueuedCoroutines()
{
    coroutine_scheduler::ReleaseQueue& queue = coroutine_scheduler::GetReleaseQueue();
    dynamic_array<coroutine_scheduler::DeferredRelease> deferred(kMemMono);
    {
        Mutex::AutoLock lock(queue.mutex);
        if (queue.deferred.empty())
            return;
        // The entries are taken out under the lock and run outside it, so a release may queue
        // another without blocking on the mutex or changing the array being walked. Such an entry
        // waits for the next call.
        deferred.swap(queue.deferred);
    }
    for (const coroutine_scheduler::DeferredRelease& entry : deferred)
        entry.release(entry.record);
}

void ReleaseManagedCoroutinesAtShutdown()
{
    ReleaseScriptHeldRecordsAtShutdown(coroutine_scheduler::ManagedCoroutines());
}

size_t GetQueuedCoroutineReleaseCount()
{
    coroutine_scheduler::ReleaseQueue& queue = coroutine_scheduler::GetReleaseQueue();
    Mutex::AutoLock lock(queue.mutex);
    return queue.deferred.size();
}

// ---- Starting ------------------------------------------------------------------------------------

bool MonoBehaviour::CreateCoroutine(ScriptingObjectPtr enumerator, ScriptingMethodPtr method, Coroutine** out)
{
    ReleaseQueuedCoroutines();
    *out = nullptr;
    CommonScriptingClasses& common = GetCommonScriptingClasses();
    // Resolved against the enumerator's own class, since the common table holds the interface's
    // methods.
    ScriptingMethodPtr moveNext = GetScriptingVirtualMethod(enumerator, common.Method(kCommonMoveNextMethod));
    ScriptingMethodPtr current = GetScriptingVirtualMethod(enumerator, common.Method(kCommonGetCurrentMethod));
    if (moveNext == nullptr || current == nullptr)
    {
        core::string message = method != nullptr ? FormatString("Coroutine '%s' couldn't be started!", GetScriptingMethodName(method))
                                                 : core::string("Coroutine couldn't be started!");
        coroutine_scheduler::LogPlain(message.c_str(), GetInstanceID());
        return false;
    }
    Coroutine* coroutine = TOVAN_NEW(Coroutine, kCoroutineMemLabel)();
    // A strong handle, as nothing else need refer to the enumerator while the coroutine is
    // suspended. Cleanup releases it.
    coroutine->m_CoroutineEnumeratorGCHandle.AcquireStrong(enumerator);
    coroutine->m_CoroutineMethod = method;
    coroutine->SetMoveNextMethod(moveNext);
    coroutine->SetCurrentMethod(current);
    coroutine->m_Behaviour = this;
    coroutine->m_RefCount = 1;
    // Linked before the first step, so that script code running in that step can already find and
    // stop the coroutine.
    coroutine->InsertBefore(m_ActiveCoroutines);

    bool threw = false;
    Coroutine::Run(coroutine, &threw);
    // The creator's reference is 1, so more means that something will resume the record. A
    // coroutine that yields null goes 1, 2 for the step, 1 after it, 2 with its continuation, and
    // the release leaves 1. One that finishes at once is still at 1 here, and the release below
    // cleans it up.
    if (coroutine->m_RefCount > 1)
    {
        Coroutine::Release(coroutine);
        *out = coroutine;
        return true;
    }
    Coroutine::Release(coroutine);
    // True with a null `out` means finished in the first step; false means it threw.
    return !threw;
}

ScriptingObjectPtr MonoBehaviour::WrapInManagedCoroutine(Coroutine* coroutine)
{
    // A coroutine that finished or failed in its first step has no record left, so the script
    // receives null, and yielding that null waits for the next frame.
    if (coroutine == nullptr)
        return nullptr;
    ScriptingObjectPtr managed = CreateScriptingObject(GetCoreScriptingClasses().Class(kCoreCoroutine));
    if (managed == nullptr)
        return nullptr;
    // Set once the managed object exists, so a failed creation leaves a record that its cleanup
    // still deletes. From here on the record outlives cleanup until that object lets go.
    coroutine->m_IsReferencedByMono = 1;
    coroutine_scheduler::ManagedCoroutines().Add(coroutine);
    // The record's address becomes the object's first field, where ProcessYieldValue reads it back
    // when a script yields this object.
    memcpy(reinterpret_cast<char*>(managed) + kScriptingObjectHeaderSize, &coroutine, sizeof(coroutine));
    return managed;
}

ScriptingObjectPtr MonoBehaviour::StartCoroutineAuto(ScriptingObjectPtr enumerator)
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
    {
        ErrorStringObjectFormat(GetInstanceID(), "Coroutine couldn't be started because the the game object '%s' is inactive!", GetName());
        return nullptr;
    }
    Coroutine* coroutine = nullptr;
    // The result is not needed: `coroutine` stays null when the start fails. No method is passed,
    // so this coroutine cannot be stopped by name.
    CreateCoroutine(enumerator, nullptr, &coroutine);
    return WrapInManagedCoroutine(coroutine);
}

Coroutine* MonoBehaviour::StartCoroutineByName(const char* name, ScriptingObjectPtr argument)
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
    {
        ErrorStringObjectFormat(GetInstanceID(), "Coroutine '%s' couldn't be started because the the game object '%s' is inactive!", name, GetName());
        return nullptr;
    }
    ScriptingMethodPtr method = GetInstance() != nullptr ? FindInstanceMethod(name) : nullptr;
    if (method == nullptr)
    {
        ErrorStringObjectFormat(GetInstanceID(), "Coroutine '%s' couldn't be started!", name);
        return nullptr;
    }
    return CallMethodOrStartCoroutine(method, argument);
}

ScriptingObjectPtr MonoBehaviour::StartCoroutineManaged(const char* name, ScriptingObjectPtr argument)
{
    return WrapInManagedCoroutine(StartCoroutineByName(name, argument));
}

Coroutine* MonoBehaviour::TryStartCoroutine(ScriptingMethodPtr method, ScriptingObjectPtr returned)
{
    // An ordinary method, or one that returned null, starts nothing. The null answer is the same
    // as for a coroutine that finished in its first step.
    if (method == nullptr || returned == nullptr || !IsCoroutine(method, GetCommonScriptingClasses()))
        return nullptr;
    Coroutine* coroutine = nullptr;
    CreateCoroutine(returned, method, &coroutine);
    return coroutine;
}

// ---- Stopping --------------------------------------------------------------------------------------

void MonoBehaviour::StopCoroutineByName(const char* name)
{
    ReleaseQueuedCoroutines();
    if (name == nullptr)
        return;
    // Drops each delayed continuation with this name. What can still match below is a record
    // waiting for a coroutine or an operation, or the one running now, and the first of these is
    // stopped.
    coroutine_scheduler::CancelContinuations(*this, coroutine_scheduler::HasMethodName, const_cast<char*>(name));
    Coroutine* found = coroutine_scheduler::FindFirstRecord(*this, [name](const Coroutine& coroutine) {
        const char* own = coroutine_scheduler::MethodName(coroutine);
        return own != nullptr && strcmp(own, name) == 0;
    });
    if (found != nullptr)
        coroutine_scheduler::StopRecord(*found);
}

void MonoBehaviour::StopCoroutineByEnumerator(ScriptingObjectPtr enumerator)
{
    ReleaseQueuedCoroutines();
    if (enumerator == nullptr)
        return;
    coroutine_scheduler::CancelContinuations(*this, coroutine_scheduler::HasEnumeratorOrNestedUnder, enumerator);
    Coroutine* found = coroutine_scheduler::FindFirstRecord(*this, [enumerator](const Coroutine& coroutine) {
        // Just the record's own enumerator is compared here, as a nested coroutine was dealt with
        // through its delayed call above.
        return coroutine.m_CoroutineEnumeratorGCHandle.GetTarget() == enumerator;
    });
    if (found != nullptr)
        coroutine_scheduler::StopRecord(*found);
}

void MonoBehaviour::StopCoroutine(Coroutine* coroutine)
{
    ReleaseQueuedCoroutines();
    if (coroutine == nullptr)
        return;
    // Cancelling the continuation of the coroutine it waits for lets go of that wait's reference:
    // the record is held here until it has been stopped.
    bool held = coroutine->m_RefCount > 0;
    if (held)
        ++coroutine->m_RefCount;
    coroutine_scheduler::CancelContinuations(*this, coroutine_scheduler::IsRecordOrNestedUnder, coroutine);
    // A record that finished or was stopped already is no longer ours to stop.
    if (coroutine->m_Behaviour == this && coroutine->IsInList())
        coroutine_scheduler::StopRecord(*coroutine);
    if (held)
        Coroutine::Release(coroutine);
}

void MonoBehaviour::StopAllCoroutines()
{
    if (!HasActiveCoroutines())
        return;
    // Only the continuations: the behaviour's invokes and delayed start are not coroutines.
    coroutine_scheduler::CancelContinuations(*this, nullptr, nullptr);
    // Stopping one record can release others and take them out of the list, so the head is read
    // again on each pass. StopRecord unlinks the record it is given, so the loop ends.
    while (HasActiveCoroutines())
        coroutine_scheduler::StopRecord(*static_cast<Coroutine*>(m_ActiveCoroutines.next));
}
