#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/ObjectModelHooks.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Settings/AsyncOperation.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"

namespace
{
// Atomic because in the two-thread test the last Release, and with it the destructor, may run on
// either thread.
std::atomic<int> s_Destroyed{0};

// The smallest concrete operation: it always reports itself finished, and its destructor counts,
// so a leak or a second destruction shows up as a wrong total.
class FinishedOperation : public AsyncOperation
{
public:
    using AsyncOperation::AsyncOperation;
    ~FinishedOperation() override { s_Destroyed.fetch_add(1); }
    bool IsDone() const override { return true; }
    float GetProgress() const override { return 1.0f; }
};

// What the callbacks and the scripting stand-ins saw.
struct Record
{
    // The lists keep the values and not just counts, so a test can check which target, managed
    // object or handle was involved as well as how often.
    std::vector<Object*> completions;
    int cleanups = 0;
    std::vector<void*> events;
    std::vector<int32_t> releasedHandles;
};
Record s_Record;
// The completion callback receives only the target and the user pointer, so a callback that must
// act on its own operation finds it here.
AsyncOperation* s_CompletingOperation = nullptr;

void Completed(Object* target, void* user)
{
    static_cast<Record*>(user)->completions.push_back(target);
}

void CleanedUp(void* user)
{
    ++static_cast<Record*>(user)->cleanups;
}

int32_t AcquireStrong(void*)
{
    // A fixed handle that the tests look for again in releasedHandles, which shows that the
    // acquired handle is the one given back.
    return 42;
}

void ReleaseHandle(int32_t handle)
{
    // The hook has no user pointer, so it writes to the file-wide record directly.
    s_Record.releasedHandles.push_back(handle);
}

void RaiseEvent(void* managed)
{
    s_Record.events.push_back(managed);
}

class AsyncOperationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        playertests::EnsurePlayerObjectModel();
        s_Record = Record();
        s_Destroyed = 0;
        saved = GetScriptingHooks();
        GetScriptingHooks().acquireStrongHandle = &AcquireStrong;
        GetScriptingHooks().releaseHandle = &ReleaseHandle;
        SetAsyncOperationCompletionEventInvoker(&RaiseEvent);
        // A new operation starts with one reference, which the fixture owns; the two-thread test
        // confirms this by reading 2 after a single Retain.
        operation = TOVAN_NEW(FinishedOperation, kMemDefault)(kMemDefault);
    }
    void TearDown() override
    {
        if (operation != nullptr)
            operation->Release();
        GetScriptingHooks() = saved;
        SetAsyncOperationCompletionEventInvoker(nullptr);
    }

    ScriptingHooks saved;
    AsyncOperation* operation = nullptr;
};

TEST_F(AsyncOperationTest, ReleasedFromTwoThreadsIsDestroyedOnce)
{
    // A race may not show in one attempt, so it is repeated. Each round has two references and two
    // releasing threads, and the join ends the round before the next begins. The fixture's own
    // operation is still alive at the end, so the total is exactly 50.
    for (int round = 0; round < 50; ++round)
    {
        AsyncOperation* shared = TOVAN_NEW(FinishedOperation, kMemDefault)(kMemDefault);
        shared->Retain();
        ASSERT_EQ(shared->GetReferenceCount(), 2);
        std::thread other([shared] { shared->Release(); });
        shared->Release();
        other.join();
    }
    EXPECT_EQ(s_Destroyed.load(), 50);
}

TEST_F(AsyncOperationTest, CompletionRunsOnceThenTheManagedEvent)
{
    Object* target = NewObject<testclasses::TestCamera>();
    int marker = 0;
    operation->SetCompletionCallback(&Completed, target, &s_Record, &CleanedUp);
    operation->SetScriptingObject(&marker);
    // One call does it all: the callback gets its target, the clean-up runs, the event is raised
    // with the managed object, and handle 42 is released, leaving the operation's handle at -1.
    operation->InvokeCompletion();
    EXPECT_EQ(s_Record.completions, std::vector<Object*>{target});
    EXPECT_EQ(s_Record.cleanups, 1);
    EXPECT_EQ(s_Record.events, std::vector<void*>{&marker});
    EXPECT_EQ(s_Record.releasedHandles, std::vector<int32_t>{42});
    EXPECT_EQ(operation->GetScriptingHandle().handle, -1);

    // The first call used up the callback and the managed object, so a second one adds nothing to
    // the record.
    operation->InvokeCompletion();
    EXPECT_EQ(s_Record.completions.size(), 1u);
    EXPECT_EQ(s_Record.cleanups, 1);
    EXPECT_EQ(s_Record.events.size(), 1u);
    DestroySingleObject(target);
}

TEST_F(AsyncOperationTest, WithoutALiveTargetOnlyTheCleanUpRuns)
{
    // A null target counts as a dead one: the callback is skipped, but the clean-up still runs so
    // that whatever user stands for can be let go.
    operation->SetCompletionCallback(&Completed, nullptr, &s_Record, &CleanedUp);
    operation->InvokeCompletion();
    EXPECT_TRUE(s_Record.completions.empty());
    EXPECT_EQ(s_Record.cleanups, 1);

    Object* target = NewObject<testclasses::TestCamera>();
    operation->SetCompletionCallback(&Completed, target, &s_Record, &CleanedUp);
    // The target dies after it was set, so the operation has to find out at completion time that
    // it is gone. The second clean-up brings the count from 1 to 2.
    DestroySingleObject(target);
    operation->InvokeCompletion();
    EXPECT_TRUE(s_Record.completions.empty());
    EXPECT_EQ(s_Record.cleanups, 2);
}

// A coroutine resumed by the completion that waits for its next operation lets go of this one,
// which clears its callback from inside the completion: the clean-up of the callback that ran
// (the waiter's reference) must run all the same, once.
void CompletedThenClearsItsCallback(Object* target, void* user)
{
    Completed(target, user);
    s_CompletingOperation->SetCompletionCallback(nullptr, nullptr, nullptr, nullptr);
}

TEST_F(AsyncOperationTest, CleanUpRunsWhenTheCompletionClearsTheCallback)
{
    Object* target = NewObject<testclasses::TestCamera>();
    // Must be set before InvokeCompletion, since the callback dereferences it.
    s_CompletingOperation = operation;
    operation->SetCompletionCallback(&CompletedThenClearsItsCallback, target, &s_Record, &CleanedUp);
    operation->InvokeCompletion();
    EXPECT_EQ(s_Record.completions, std::vector<Object*>{target});
    EXPECT_EQ(s_Record.cleanups, 1);
    EXPECT_FALSE(operation->HasCompletionCallback());
    // The clean-up already ran during the completion, so neither clearing nor completing again may
    // raise the count above 1.
    operation->ClearCompletionCallback();
    operation->InvokeCompletion();
    EXPECT_EQ(s_Record.cleanups, 1);
    s_CompletingOperation = nullptr;
    DestroySingleObject(target);
}

TEST_F(AsyncOperationTest, ClearingRunsTheCleanUpOfAPendingCallbackOnly)
{
    operation->ClearCompletionCallback();
    // A clean-up without a callback does not count as pending, so clearing it leaves the count at
    // 0.
    operation->SetCompletionCallback(nullptr, nullptr, &s_Record, &CleanedUp);
    operation->ClearCompletionCallback();
    EXPECT_EQ(s_Record.cleanups, 0);

    // With a callback set, clearing runs the clean-up even though the target is null and the
    // callback itself is not called. The later completion finds nothing left to do.
    operation->SetCompletionCallback(&Completed, nullptr, &s_Record, &CleanedUp);
    operation->ClearCompletionCallback();
    EXPECT_EQ(s_Record.cleanups, 1);
    EXPECT_FALSE(operation->HasCompletionCallback());
    operation->InvokeCompletion();
    EXPECT_EQ(s_Record.cleanups, 1);
}

TEST_F(AsyncOperationTest, LastReleaseLetsGoOfAHeldManagedObject)
{
    int marker = 0;
    operation->SetScriptingObject(&marker);
    operation->Release();
    // The test gave up the fixture's only reference, so the pointer is nulled to keep TearDown
    // from releasing a destroyed object.
    operation = nullptr;
    EXPECT_EQ(s_Destroyed.load(), 1);
    EXPECT_EQ(s_Record.releasedHandles, std::vector<int32_t>{42});
    // Destruction without completion gives the handle back but raises no completion event.
    EXPECT_TRUE(s_Record.events.empty());
}

TEST_F(AsyncOperationTest, NothingSetMeansNothingHappens)
{
    operation->InvokeCompletion();
    EXPECT_EQ(s_Record.cleanups, 0);
    EXPECT_TRUE(s_Record.events.empty());
    EXPECT_EQ(operation->GetPriority(), 0);
    EXPECT_TRUE(operation->GetAllowSceneActivation());
}
}
