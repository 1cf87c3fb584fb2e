/*
 * Checks the lifetime of native coroutine records: how reference counts, the list they are linked
 * in and the links between a waiter and the coroutine it awaits are undone together. Most of it
 * builds records by hand and needs no runtime; the last test steps managed enumerators in a child
 * process. Releasing the last reference runs the cleanup, which unlinks the record and lets go of
 * whatever it was waiting for. The hook that releases awaited operations is process-wide state, so
 * a test that installs one has to take it out again.
 */
#include <gtest/gtest.h>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Testing/Mono/ScriptSerializationTestSupport.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Process-wide, so a test sets it to 0 before counting.
int s_OperationsReleased = 0;
void CountOperationRelease(AsyncOperation*)
{
    ++s_OperationsReleased;
}

// Gives a record with one reference, owned by the caller. Inserting before the list head puts it
// at the tail of the circular list, so records stand in the order they were made.
Coroutine* NewCoroutineForTest(CoroutineListNode& list)
{
    Coroutine* coroutine = TOVAN_NEW(Coroutine, kCoroutineMemLabel)();
    coroutine->m_RefCount = 1;
    coroutine->InsertBefore(list);
    return coroutine;
}
}

TEST(Coroutine, ANewRecordIsUnlinkedAndUnfinished)
{
    Coroutine coroutine;
    EXPECT_FALSE(coroutine.IsInList());
    EXPECT_FALSE(coroutine.m_DoneRunning);
    EXPECT_FALSE(coroutine.m_CoroutineEnumeratorGCHandle.HasHandle());
    EXPECT_EQ(nullptr, coroutine.m_MoveNext);
    EXPECT_EQ(nullptr, coroutine.m_WaitingFor);
    EXPECT_FALSE(coroutine.m_IsIEnumeratorCoroutine);
}

TEST(Coroutine, ReleasingTheLastReferenceOfAnAwaitedCoroutineDropsOneReferenceOfItsWaiter)
{
    CoroutineListNode list;
    list.MakeEmptyList();
    Coroutine* waiter = NewCoroutineForTest(list);
    Coroutine* awaited = NewCoroutineForTest(list);
    // The waiter is held by its own start and by the awaited coroutine's link.
    waiter->m_RefCount = 2;
    waiter->m_WaitingFor = awaited;
    awaited->m_ContinueWhenFinished = waiter;
    // With two references the first release is a plain decrement and leaves the waiter at 2. The
    // second reaches 0, breaks the link and takes the waiter from 2 to 1.
    awaited->m_RefCount = 2;

    EXPECT_EQ(1, Coroutine::Release(awaited));
    EXPECT_EQ(2, waiter->m_RefCount);
    EXPECT_EQ(0, Coroutine::Release(awaited));
    EXPECT_EQ(1, waiter->m_RefCount);
    EXPECT_EQ(nullptr, waiter->m_WaitingFor);
    // Only the waiter is left in the list.
    EXPECT_EQ(waiter, list.next);
    EXPECT_EQ(&list, waiter->next);
    EXPECT_EQ(0, Coroutine::Release(waiter));
    EXPECT_EQ(&list, list.next);
    EXPECT_EQ(&list, list.previous);
}

TEST(Coroutine, ARecordWithAManagedObjectSurvivesItsCleanupUnlinkedAndFinished)
{
    CoroutineListNode list;
    list.MakeEmptyList();
    Coroutine* coroutine = NewCoroutineForTest(list);
    Coroutine* awaited = NewCoroutineForTest(list);
    coroutine->m_WaitingFor = awaited;
    awaited->m_ContinueWhenFinished = coroutine;
    awaited->m_RefCount = 2;
    // This mark makes the cleanup keep the record's memory, which is why its fields can still be
    // read afterwards.
    coroutine->m_IsReferencedByMono = 1;

    EXPECT_EQ(1, Coroutine::Cleanup(coroutine));
    EXPECT_TRUE(coroutine->m_DoneRunning);
    EXPECT_FALSE(coroutine->IsInList());
    EXPECT_EQ(nullptr, coroutine->m_WaitingFor);
    EXPECT_EQ(nullptr, awaited->m_ContinueWhenFinished);
    EXPECT_EQ(awaited, list.next);
    EXPECT_EQ(0, Coroutine::Cleanup(awaited));
    // The cleanup left this record allocated, so the test frees it itself, with the label it was
    // allocated under.
    TOVAN_DELETE(coroutine, kCoroutineMemLabel);
}

TEST(Coroutine, CleanupLetsGoOfTheAwaitedOperationOnce)
{
    CoroutineListNode list;
    list.MakeEmptyList();
    int stand = 0;
    // This is just an address with no operation behind it, so a hook installed here must not read
    // through it.
    AsyncOperation* operation = reinterpret_cast<AsyncOperation*>(&stand);
    s_OperationsReleased = 0;
    GetCoroutineOperationHooks().release = &CountOperationRelease;
    Coroutine* coroutine = NewCoroutineForTest(list);
    coroutine->m_AsyncOperation = operation;
    EXPECT_EQ(0, Coroutine::Release(coroutine));
    EXPECT_EQ(1, s_OperationsReleased);

    // Without a release installed the operation is kept, and that is said.
    GetCoroutineOperationHooks().release = nullptr;
    coroutine = NewCoroutineForTest(list);
    coroutine->m_AsyncOperation = operation;
    LogCapture log;
    EXPECT_EQ(0, Coroutine::Release(coroutine));
    EXPECT_EQ(1u, log.Entries().size());
    // The count is still 1 from the first half, so the second operation was not released.
    EXPECT_EQ(1, s_OperationsReleased);
}

TEST(Coroutine, AStepAnswersMoveNextAndAThrowingStepAnswersFalseWithTheException)
{
    SKIP_WITHOUT_SCRIPTING_RUNTIME();
    ChildResult result = RunInChild([] {
        CHILD_CHECK(StartSerializationTestDomain() != nullptr);
        Coroutine steps;
        // InvokeMoveNext needs the enumerator's handle but no list. The handle is strong and keeps
        // the object alive until the explicit release below.
        steps.m_CoroutineEnumeratorGCHandle.AcquireStrong(NewTestObject("TwoSteps"));
        ScriptingExceptionPtr exception = nullptr;
        CHILD_CHECK(Coroutine::InvokeMoveNext(&steps, &exception) && exception == nullptr);
        CHILD_CHECK(Coroutine::InvokeMoveNext(&steps, &exception));
        // After two true answers, false with a null exception marks the normal end of the
        // enumerator.
        CHILD_CHECK(!Coroutine::InvokeMoveNext(&steps, &exception) && exception == nullptr);
        steps.m_CoroutineEnumeratorGCHandle.Release();

        Coroutine throwing;
        throwing.m_CoroutineEnumeratorGCHandle.AcquireStrong(NewTestObject("ThrowingStep"));
        {
            LogCapture log;
            // A throwing step also answers false, so callers have to look at the exception to tell
            // an error from the end.
            CHILD_CHECK(!Coroutine::InvokeMoveNext(&throwing, &exception));
            CHILD_CHECK(exception != nullptr);
        }
        throwing.m_CoroutineEnumeratorGCHandle.Release();
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
