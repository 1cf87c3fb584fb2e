#include "Runtime/Scene/AsyncOperationBindings.h"
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Testing/Mono/FakeScriptingWrapper.h"
#include "Runtime/Settings/AsyncOperation.h"
#include "Runtime/Settings/AsyncOperationScriptReferences.h"
#include "Runtime/Threads/ThreadId.h"

namespace
{
std::atomic<int> s_DestroyedOnMainThread{0};
std::atomic<int> s_DestroyedElsewhere{0};

class CountedOperation final : public AsyncOperation
{
public:
    CountedOperation() : AsyncOperation(kMemDefault) {}
    ~CountedOperation() override { ++(IsMainThread() ? s_DestroyedOnMainThread : s_DestroyedElsewhere); }
    bool IsDone() const override { return true; }
    float GetProgress() const override { return 1.0f; }
};
}

// The managed finalizer runs on the runtime's own thread while loaders may still read the
// operation on the main thread: it only drops the wrapper's reference, and a last reference has
// the operation destroyed at the main thread's next release pass.
TEST(AsyncOperationBindings, FinalizedOperationsAreDestroyedOnTheMainThreadOnly)
{
    SetMainThreadId();
    s_DestroyedOnMainThread = 0;
    s_DestroyedElsewhere = 0;
    const int kCount = 1000;
    std::vector<CountedOperation*> operations(kCount);
    std::vector<FakeScriptingWrapper> wrappers(kCount);
    for (int i = 0; i < kCount; ++i)
    {
        operations[i] = TOVAN_NEW(CountedOperation, kMemDefault)();
        AdoptOperationForScript(wrappers[i].Get(), operations[i]);
        // Every other operation is also held by a loader.
        if (i % 2 == 0)
            operations[i]->Retain();
    }

    std::thread finalizer([&] {
        ReleaseOperationFromFinalizer(nullptr);
        for (FakeScriptingWrapper& wrapper : wrappers)
            ReleaseOperationFromFinalizer(wrapper.Get());
    });
    finalizer.join();
    EXPECT_EQ(0, s_DestroyedOnMainThread.load());
    EXPECT_EQ(0, s_DestroyedElsewhere.load());
    for (FakeScriptingWrapper& wrapper : wrappers)
        ASSERT_EQ(nullptr, wrapper.native);

    ReleaseQueuedCoroutines();
    EXPECT_EQ(kCount / 2, s_DestroyedOnMainThread.load());
    for (int i = 0; i < kCount; i += 2)
        operations[i]->Release();
    EXPECT_EQ(kCount, s_DestroyedOnMainThread.load());
    EXPECT_EQ(0, s_DestroyedElsewhere.load());

    // A second finalizer pass over emptied wrappers finds nothing to release.
    for (FakeScriptingWrapper& wrapper : wrappers)
        ReleaseOperationFromFinalizer(wrapper.Get());
    ReleaseQueuedCoroutines();
    EXPECT_EQ(kCount, s_DestroyedOnMainThread.load());
}
