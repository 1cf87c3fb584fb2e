#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ScriptHeldRecords.h"
#include "Runtime/Testing/ChildProcess.h"

namespace
{
// Each record counts the releases that reached it.
struct CountedRecord
{
    std::atomic<int> releases{0};
};

void CountRelease(void* record)
{
    static_cast<CountedRecord*>(record)->releases.fetch_add(1);
}

ScriptHeldRecords* s_Reentered = nullptr;
CountedRecord s_Other;

// A release that reaches its own kind again, as a record letting go of another of its kind would.
void ReleaseAndRemoveAnother(void* record)
{
    CountRelease(record);
    (void)s_Reentered->Remove(&s_Other);
}
}

TEST(ScriptHeldRecords, WhoeverRemovesARecordFirstIsTheOneThatLetsGo)
{
    ScriptHeldRecords held(&CountRelease);
    CountedRecord first, second, neverAdded;
    held.Add(&first);
    held.Add(&second);
    held.Add(nullptr);
    EXPECT_EQ(held.GetCount(), 2u);

    // A managed object's finalizer lets go before the shutdown: the shutdown leaves it alone.
    EXPECT_TRUE(held.Remove(&first));
    EXPECT_FALSE(held.Remove(&first));
    EXPECT_FALSE(held.Remove(&neverAdded));
    EXPECT_FALSE(held.Remove(nullptr));

    held.ReleaseAll();
    EXPECT_EQ(first.releases.load(), 0);
    EXPECT_EQ(second.releases.load(), 1);
    EXPECT_EQ(held.GetCount(), 0u);
    // A finalizer that runs after the shutdown finds its record gone.
    EXPECT_FALSE(held.Remove(&second));
    held.ReleaseAll();
    EXPECT_EQ(second.releases.load(), 1);
}

TEST(ScriptHeldRecords, ACountedRecordHeldByTwoObjectsIsReleasedOnceForEach)
{
    ScriptHeldRecords held(&CountRelease);
    CountedRecord shared, released;
    held.Add(&shared);
    held.Add(&shared);
    held.Add(&released);
    held.Add(&released);
    EXPECT_TRUE(held.Remove(&released));
    EXPECT_TRUE(held.Remove(&released));
    EXPECT_FALSE(held.Remove(&released));
    held.ReleaseAll();
    EXPECT_EQ(shared.releases.load(), 2);
    EXPECT_EQ(released.releases.load(), 0);
}

TEST(ScriptHeldRecords, AReleaseMayReachItsOwnKindAgain)
{
    ScriptHeldRecords held(&ReleaseAndRemoveAnother);
    s_Reentered = &held;
    CountedRecord record;
    s_Other.releases = 0;
    held.Add(&record);
    held.Add(&s_Other);
    held.ReleaseAll();
    EXPECT_EQ(record.releases.load() + s_Other.releases.load(), 2);
    s_Reentered = nullptr;
}

TEST(ScriptHeldRecords, AFinalizersReleaseWaitsForTheMainThread)
{
    ReleaseQueuedCoroutines();
    ScriptHeldRecords held(&CountRelease);
    CountedRecord record;
    held.Add(&record);
    std::thread([&] { EXPECT_TRUE(held.RemoveAndReleaseOnMainThread(&record)); }).join();
    EXPECT_EQ(record.releases.load(), 0);
    EXPECT_EQ(GetQueuedCoroutineReleaseCount(), 1u);
    ReleaseQueuedCoroutines();
    EXPECT_EQ(record.releases.load(), 1);
    EXPECT_FALSE(held.RemoveAndReleaseOnMainThread(&record));
    EXPECT_EQ(GetQueuedCoroutineReleaseCount(), 0u);
}

// The runtime's finalizer thread lets go of records while the main thread shuts the runtime down
// (every record still held, then the main thread's queue): each record is released exactly once,
// and nothing is left queued once the shutdown has run the queue, wherever the finalizer was.
TEST(ScriptHeldRecords, FinalizerAndShutdownNeverBothReleaseARecordNorLeaveOneQueued)
{
    ReleaseQueuedCoroutines();
    const int kRecords = 2000;
    std::vector<CountedRecord> records(kRecords);
    ScriptHeldRecords held(&CountRelease);
    for (CountedRecord& record : records)
        held.Add(&record);
    std::atomic<bool> go{false};
    std::thread finalizer([&] {
        while (!go.load())
            std::this_thread::yield();
        for (CountedRecord& record : records)
            (void)held.RemoveAndReleaseOnMainThread(&record);
    });
    go.store(true);
    held.ReleaseAll();
    ReleaseQueuedCoroutines();
    finalizer.join();
    EXPECT_EQ(GetQueuedCoroutineReleaseCount(), 0u);
    for (const CountedRecord& record : records)
        ASSERT_EQ(record.releases.load(), 1);
}

namespace
{
std::vector<int> s_ShutdownOrder;
CountedRecord s_FirstKindRecord;
CountedRecord s_SecondKindRecord;
void NoteFirstKind(void*) { s_ShutdownOrder.push_back(1); }
void NoteSecondKind(void*) { s_ShutdownOrder.push_back(2); }
void NoteTableKind() { s_ShutdownOrder.push_back(3); }
}

// The list of kinds is process-wide: a child process of its own keeps it from the other tests.
TEST(ScriptHeldRecords, TheShutdownReleasesTheKindsAddedLastFirstAndEachOnce)
{
    ChildResult result = RunInChild([] {
        static ScriptHeldRecords first(&NoteFirstKind);
        static ScriptHeldRecords second(&NoteSecondKind);
        first.Add(&s_FirstKindRecord);
        second.Add(&s_SecondKindRecord);
        ReleaseScriptHeldRecordsAtShutdown(first);
        ReleaseScriptHeldRecordsAtShutdown(&NoteTableKind);
        ReleaseScriptHeldRecordsAtShutdown(second);
        ReleaseScriptHeldRecordsAtShutdown(first);
        ReleaseScriptHeldRecordsAtShutdown(&NoteTableKind);
        ReleaseScriptHeldRecordsAtShutdown(nullptr);
        ReleaseAllScriptHeldRecords();
        CHILD_CHECK(s_ShutdownOrder == (std::vector<int>{2, 3, 1}));
        CHILD_CHECK(first.GetCount() == 0 && second.GetCount() == 0);
        return 0;
    });
    EXPECT_EQ(0, result.exitCode) << result.output;
}
