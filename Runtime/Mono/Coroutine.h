#pragma once
// The native record of a script coroutine: the enumerator a behaviour started, the methods that
// step it, the links to what it waits for and what waits for it, and its place in the owning
// behaviour's list of active coroutines. The scheduler of the scripting bridge starts, steps and
// stops coroutines over these records; the record itself knows one step, dropping a reference
// and the cleanup that runs when the last reference goes. Main thread only: the reference count
// is a plain integer.
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"
#include "Runtime/Objects/ScriptingGCHandle.h"

class MonoBehaviour;
class AsyncOperation;
class Object;

// A place in a behaviour's circular list of coroutines; the list's head is a node of its own.
struct CoroutineListNode
{
    CoroutineListNode* next = nullptr;
    CoroutineListNode* previous = nullptr;

    // A head links to itself when the list is empty.
    void MakeEmptyList();
    bool IsInList() const { return next != nullptr; }
    // Inserts this node before `position` (before the head: at the end of the list).
    void InsertBefore(CoroutineListNode& position);
    void RemoveFromList();
};

// Records are made with TOVAN_NEW(Coroutine, kCoroutineMemLabel): the cleanup frees them so.
constexpr MemLabelIdentifier kCoroutineMemLabel = kMemMono;

class Coroutine : public CoroutineListNode
{
public:
    // Unlinked, no enumerator, no methods, not finished. The creator sets the enumerator handle,
    // the methods, the behaviour, reference count 1 and links the record into the behaviour's list.
    Coroutine();

    void SetMoveNextMethod(ScriptingMethodPtr method) { m_MoveNext = method; }
    void SetCurrentMethod(ScriptingMethodPtr method) { m_Current = method; }

    // One step of the enumerator: true only when MoveNext answered true and threw nothing; a
    // managed exception is handed out through `exception` (when given).
    static bool InvokeMoveNext(Coroutine* coroutine, ScriptingExceptionPtr* exception);
    // Drops one reference: 1 while references remain, else what the cleanup answers.
    static int32_t Release(Coroutine* coroutine);
    // The scheduler (CoroutineScheduler.cpp). One step: answers false when the record is gone
    // afterwards; otherwise schedules what the yielded value asks for.
    static bool Run(Coroutine* coroutine, bool* threw = nullptr);
    void ProcessCurrent();
    void ProcessYieldValue(ScriptingObjectPtr value);
    // The delayed call and the operation's completion call: `object` is the behaviour.
    static int32_t ContinueCoroutine(Object* object, void* coroutine);
    // The clean-up of every scheduled continuation: drops the continuation's reference.
    static void ReleaseContinuation(void* coroutine);
    // The finalizer of a managed Coroutine, on the runtime's finalizer thread: the record is only
    // queued; the main thread lets go of it in ReleaseQueuedCoroutines. A record the runtime's
    // shutdown already let go of is not touched.
    static void ReleaseCoroutine(Coroutine* coroutine);

    // Finishes the record: releases its waiter, breaks the awaited links, leaves the list, lets go
    // of an awaited operation and the enumerator; deletes it (answering 0) unless a managed object
    // still refers to it (answering 1).
    static int32_t Cleanup(Coroutine* coroutine);

    ScriptingGCHandle m_CoroutineEnumeratorGCHandle;
    ScriptingMethodPtr m_CoroutineMethod = nullptr;
    ScriptingMethodPtr m_MoveNext = nullptr;
    ScriptingMethodPtr m_Current = nullptr;
    MonoBehaviour* m_Behaviour = nullptr;
    int32_t m_RefCount = 0;
    // Non-zero once a managed Coroutine object refers to the record; it then outlives cleanup.
    int32_t m_IsReferencedByMono = 0;
    bool m_DoneRunning = false;
    // The coroutine waiting for this one to finish, and the one this one waits for.
    Coroutine* m_WaitingFor = nullptr;
    Coroutine* m_ContinueWhenFinished = nullptr;
    // Holds one reference of the operation while set.
    AsyncOperation* m_AsyncOperation = nullptr;
    // For the scheduler.
    bool m_IsIEnumeratorCoroutine = false;
};

// Lets go of an awaited operation through CoroutineOperationHooks::release; without one the
// operation is kept and an error logged.
void ReleaseCoroutineOperation(AsyncOperation* operation);

// Lets go, on the main thread, of the records whose managed Coroutine objects were finalized
// since the last call, and runs the releases queued below. Every coroutine start and
// continuation runs it first, and the player once a frame.
void ReleaseQueuedCoroutines();
// For finalizers of other handle classes, which run on the runtime's finalizer thread: the
// record's release runs on the main thread at the next ReleaseQueuedCoroutines. Thread-safe.
void QueueMainThreadRelease(void (*release)(void*), void* record);
size_t GetQueuedCoroutineReleaseCount();
// From the binding registration: the records that managed Coroutine objects still refer to at
// the runtime's shutdown are let go of then (ReleaseAllScriptHeldRecords).
void ReleaseManagedCoroutinesAtShutdown();

// What a coroutine needs of asynchronous operations, which live above the scripting bridge; their
// owner fills these at start. Where they are empty (tests of the bridge alone) an operation counts
// as done, and the coroutine resumes in the next frame.
struct CoroutineOperationHooks
{
    bool (*isDone)(AsyncOperation& operation) = nullptr;
    bool (*hasCoroutineCallback)(AsyncOperation& operation) = nullptr;
    // On completion the operation calls `resume(behaviour, coroutine)` on the main thread, then
    // `release(coroutine)`.
    void (*setCoroutineCallback)(AsyncOperation& operation, int32_t (*resume)(Object*, void*), MonoBehaviour& behaviour,
        Coroutine& coroutine, void (*release)(void*)) = nullptr;
    void (*retain)(AsyncOperation& operation) = nullptr;
    // Lets go of an awaited operation: clears its completion hook (callback, coroutine, object)
    // and drops one reference atomically, destroying it at zero.
    void (*release)(AsyncOperation* operation) = nullptr;
};
CoroutineOperationHooks& GetCoroutineOperationHooks();
