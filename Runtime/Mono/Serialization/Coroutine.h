#pragma once
// The native record of a script coroutine: the enumerator a behaviour started, the methods that
// step it, the links to what it waits for and what waits for it, and its place in the owning
// behaviour's list of active coroutines. The scheduler of the scripting bridge starts, steps and
// stops coroutines over these records; the record itself knows one step, dropping a reference
// and the cleanup that runs when the last reference goes. Main thread only: the reference count
// is a plain integer.
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"
#include "Runtime/Objects/ScriptingGCHandle.h"

class MonoBehaviour;
class AsyncOperation;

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

// Lets go of an awaited operation: clears its completion hook (callback, coroutine, object) and
// drops one reference atomically, destroying it at zero. Operations live above the scripting
// bridge, so their owner installs this at start.
typedef void (*CoroutineOperationReleaseFunction)(AsyncOperation* operation);
void SetCoroutineOperationReleaseFunction(CoroutineOperationReleaseFunction function);
