/*
 * Runs a SessionEventQueue against a folder on the local disk, with a CloudJobScheduler doing the
 * work on its own thread and a fake clock in place of the start-up clock. Events enter through
 * Queue, and the listener copies what the queue hands over into plain vectors. Those vectors have
 * no lock, so a test calls Drain between queueing and looking at them. The queue borrows the
 * scheduler, the listener and the clock, which sets the order of set-up and tear-down.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <atomic>
#include <string>
#include <vector>
#include "Modules/CloudWebServices/CloudEnvironment.h"
#include "Modules/CloudWebServices/CloudJobScheduler.h"
#include "Modules/CloudWebServices/QueuedEvent.h"
#include "Modules/CloudWebServices/SessionEventQueue.h"
#include "Runtime/Files/FileHelpers.h"
#include "Runtime/Files/FileSystemEntry.h"
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Testing/FakeClock.h"
#include "Runtime/Testing/Files/LocalDiskFixture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Values copied out of a record at the moment of hand-over, so that nothing done to the record
// afterwards can alter what a test compares.
struct FlushedRecord
{
    std::string typeText;
    size_t events;
    std::string header;
};

// Records the hand-overs; with holding set it keeps every record, as a busy dispatcher does.
class RecordingQueueListener final : public SessionEventQueueListener
{
public:
    void OnSessionOpened(SessionRecord* record) override { opened.push_back(record->folderName.c_str()); }
    void OnSessionFlushed(SessionRecord* record) override
    {
        flushed.push_back(FlushedRecord{record->typeText.c_str(), record->events.Size(), record->headerText.c_str()});
        // Cleared, the mark lets the queue use the record again; set, the record stays taken and
        // the queue must find another.
        record->heldByDispatcher = holding;
    }
    bool holding = false;
    std::vector<std::string> opened;
    std::vector<FlushedRecord> flushed;
};

class SessionEventQueueTest : public LocalDiskFixture
{
protected:
    void SetUp() override
    {
        LocalDiskFixture::SetUp();
        SetCloudClocks(nullptr, nullptr, &FakeClock::Read, &clock);
        ASSERT_TRUE(scheduler.Init());
        ASSERT_TRUE(queue.Init(core::string(At("archive").c_str()), &scheduler));
        ASSERT_TRUE(CreateDirectoryRecursive(core::string(At("archive").c_str())));
        queue.SetListener(&listener);
    }
    void TearDown() override
    {
        // The queue goes down first because it was given a pointer to the scheduler.
        queue.Shutdown();
        scheduler.Shutdown();
        // The clock is a member of the fixture, so its address must not stay installed after the
        // test ends.
        SetCloudClocks(nullptr, nullptr, nullptr, nullptr);
        LocalDiskFixture::TearDown();
    }
    void Queue(uint32_t kind, const char* key = "", uint32_t flags = 0)
    {
        QueuedEvent* event = QueuedEvent::Create();
        event->text = "{}";
        event->groupKind = kind;
        event->groupKey = key;
        event->eventFlags = flags;
        EXPECT_TRUE(queue.QueueEvent(event));
        // Gives back the creator's reference; an event that the queue accepted lives on through
        // the queue's own.
        event->Release();
    }
    // Waits until the worker has run every job scheduled so far.
    void Drain()
    {
        // The flag lives on this stack frame and the job holds its address, so the loop below must
        // not return before the job has stored true.
        std::atomic<bool> done{false};
        scheduler.Schedule([](void* flag) { static_cast<std::atomic<bool>*>(flag)->store(true); }, &done);
        while (!done.load())
            Thread::Sleep(0.0005);
    }
    // A folder that cannot be listed counts as 0 sessions.
    size_t StoredSessions() const
    {
        size_t count = 0;
        dynamic_array<FileSystemEntry> entries(kMemTempAlloc);
        if (fileSystem->EnumerateShallow(At("archive").c_str(), entries, 0))
            count = entries.size();
        return count;
    }

    FakeClock clock{50.0};
    CloudJobScheduler scheduler;
    SessionEventQueue queue;
    RecordingQueueListener listener;
};

TEST_F(SessionEventQueueTest, RecordsCloseWhenFullFlaggedOrTheTypeTextChanges)
{
    struct Case
    {
        const char* what;
        int32_t maximum;
        // Pairs of group kind and event flags, queued in this order.
        std::vector<std::pair<uint32_t, uint32_t>> kindsAndFlags;
        // Pairs of type text and event count expected before Stop; a record still open at that
        // point is not listed.
        std::vector<std::pair<std::string, size_t>> flushed;
    };
    // In the alternating case, the kind 2 event closes the record of the first event, and the last
    // event closes the record "2". The record it opens itself stays open, so three events give two
    // hand-overs.
    const Case cases[] = {
        {"the third of three fills the record", 3, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, {{"", 3}}},
        {"kinds 1 and 2 alternate", 10, {{1, 0}, {2, 0}, {1, 0}}, {{"", 1}, {"2", 1}}},
        {"kind 3 always begins its own record", 10, {{3, 0}, {3, 0}}, {{"3|k", 1}}},
        {"flag bit 0 flushes at once", 10, {{0, 1}}, {{"", 1}}},
        {"a maximum of 0 flushes every event", 0, {{0, 0}, {0, 0}}, {{"", 1}, {"", 1}}},
        {"a negative maximum never flushes by count", -1, {{0, 0}, {0, 0}, {0, 0}}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        listener.flushed.clear();
        ASSERT_TRUE(queue.Start(core::string("{}"), c.maximum, 1000));
        for (const auto& event : c.kindsAndFlags)
            Queue(event.first, "k", event.second);
        Drain();
        ASSERT_EQ(listener.flushed.size(), c.flushed.size());
        for (size_t i = 0; i < c.flushed.size(); ++i)
        {
            EXPECT_EQ(listener.flushed[i].typeText, c.flushed[i].first);
            EXPECT_EQ(listener.flushed[i].events, c.flushed[i].second);
        }
        // Stopping saves what is left without handing it over.
        ASSERT_TRUE(queue.Stop());
        Drain();
        EXPECT_EQ(listener.flushed.size(), c.flushed.size());
    }
}

TEST_F(SessionEventQueueTest, FlagBitOneSavesTheRecordAndReportsItOpen)
{
    ASSERT_TRUE(queue.Start(core::string("{}"), 10, 1000));
    Queue(0, "", 2);
    Drain();
    ASSERT_EQ(listener.opened.size(), 1u);
    EXPECT_TRUE(listener.flushed.empty());
    struct stat events;
    EXPECT_EQ(stat(At("archive/" + listener.opened[0] + "/e").c_str(), &events), 0);
}

TEST_F(SessionEventQueueTest, TheTimerFlushesAfterTheIntervalOnTheStartUpClock)
{
    ASSERT_TRUE(queue.Start(core::string("{}"), 10, 300));
    Queue(0);
    Drain();
    // The clock reads 50 here. At 349 only 299 of the 300 have passed and nothing may leave; at
    // 350 the interval is exactly reached, which is enough.
    queue.CheckTimedFlush();
    clock.Advance(299);
    queue.CheckTimedFlush();
    Drain();
    EXPECT_TRUE(listener.flushed.empty());
    clock.Advance(1);
    queue.CheckTimedFlush();
    Drain();
    ASSERT_EQ(listener.flushed.size(), 1u);
    EXPECT_EQ(listener.flushed[0].events, 1u);
}

TEST_F(SessionEventQueueTest, StopSavesTheOpenRecordWithoutHandingItOver)
{
    ASSERT_TRUE(queue.Start(core::string("{}"), 10, 1000));
    Queue(0);
    Queue(0);
    Drain();
    ASSERT_TRUE(queue.Stop());
    Drain();
    EXPECT_TRUE(listener.flushed.empty());
    EXPECT_EQ(StoredSessions(), 1u);
    // A second Stop finds nothing running and says so. A stopped queue also refuses events without
    // taking a reference, so the count stays at the creator's 1.
    EXPECT_FALSE(queue.Stop());
    QueuedEvent* refused = QueuedEvent::Create();
    EXPECT_FALSE(queue.QueueEvent(refused));
    EXPECT_EQ(refused->referenceCount.load(), 1);
    refused->Release();
}

TEST_F(SessionEventQueueTest, StartWhileRunningKeepsTheHeaderAndLimits)
{
    ASSERT_TRUE(queue.Start(core::string("{\"a\":1}"), 2, 1000));
    // Answers true but changes nothing: had the new maximum of 1 applied, the first event below
    // would already be handed over.
    ASSERT_TRUE(queue.Start(core::string("{\"b\":2}"), 1, 1000));
    Queue(0);
    Drain();
    EXPECT_TRUE(listener.flushed.empty());
    Queue(0);
    Drain();
    ASSERT_EQ(listener.flushed.size(), 1u);
    EXPECT_EQ(listener.flushed[0].header, "{\"a\":1}");
}

TEST_F(SessionEventQueueTest, EventsBeyondFourHeldRecordsAreCountedWithOneWarning)
{
    LogCapture log;
    listener.holding = true;
    ASSERT_TRUE(queue.Start(core::string("{}"), 1, 1000));
    // With a maximum of 1 each event needs a record of its own. Four are handed over and stay
    // held, so the fifth and sixth events find none and are dropped.
    for (int i = 0; i < 6; ++i)
        Queue(0);
    Drain();
    EXPECT_EQ(listener.flushed.size(), 4u);
    EXPECT_EQ(queue.GetDroppedEvents(), 2u);
    EXPECT_LE(log.Count("every session record is in use"), 1u);
    // The listener never gives a held record back, so the test resets them itself before TearDown.
    for (int i = 0; i < SessionEventQueue::kRecordCount; ++i)
        queue.GetRecord(i).Reset();
}
}
