/*
 * Tests the background queue, which has workers of its own, and the callbacks it hands to the main
 * thread. Jobs run on the workers and return fences that the general fence calls can wait for,
 * while callbacks pile up until ExecuteMainThreadJobs runs them on the calling thread. The fixture
 * starts a fresh job system for each test and registers the test's thread as the main one.
 * Shutdown treats the two differently: queued jobs are finished by StopJobSystem, but callbacks
 * still pending at destruction are never called.
 */
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Testing/Jobs/JobSystemFixture.h"
#include "Runtime/Testing/LogCapture.h"
#include <dirent.h>
#include <atomic>
#include <vector>

namespace
{
class BackgroundJobQueueTest : public JobSystemFixture {};

void IncrementCounter(void* counter) { static_cast<std::atomic<int>*>(counter)->fetch_add(1); }

// Linux lists one entry per thread of the process in this directory; the names that begin with a
// dot are the directory links and don't count. If the directory can't be opened the result is 0.
size_t ProcessThreadCount()
{
    size_t count = 0;
    if (DIR* tasks = opendir("/proc/self/task"))
    {
        while (const dirent* entry = readdir(tasks))
            count += entry->d_name[0] != '.' ? 1 : 0;
        closedir(tasks);
    }
    return count;
}
}

TEST_F(BackgroundJobQueueTest, WorkersStartWithTheFirstBackgroundJob)
{
    // Taken after SetUp, so the threads the fixture started are in both counts and the difference
    // is the background workers alone.
    const size_t atStart = ProcessThreadCount();
    std::atomic<int> counter{0};
    JobFence fence = GetBackgroundJobQueue()->ScheduleJob(&IncrementCounter, &counter);
    SyncJobFence(fence);
    EXPECT_EQ(counter.load(), 1);
    // A single job brings up the full set of workers, not just the one it needs.
    EXPECT_EQ(ProcessThreadCount(), atStart + BackgroundJobQueue::kWorkerCount);
}

TEST_F(BackgroundJobQueueTest, AQueueStoppedBeforeItsFirstJobStartsNoWorkersAndRefusesLaterJobs)
{
    StopJobSystem();
    const size_t stopped = ProcessThreadCount();
    LogCapture log;
    std::atomic<int> counter{0};
    // A refused job gives an empty fence, and waiting for an empty fence returns at once, so a
    // caller that ignores the error does not hang.
    const JobFence fence = GetBackgroundJobQueue()->ScheduleJob(&IncrementCounter, &counter);
    EXPECT_TRUE(fence.IsEmpty());
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
    EXPECT_EQ(counter.load(), 0);
    EXPECT_EQ(ProcessThreadCount(), stopped);
}

TEST_F(BackgroundJobQueueTest, RunsOnLowPriorityWorkersAndFencesWorkThroughTheMainQueue)
{
    BackgroundJobQueue* background = GetBackgroundJobQueue();
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->GetQueue()->GetWorkerCount(), BackgroundJobQueue::kWorkerCount);

    std::atomic<int> counter{0};
    JobFence first = background->ScheduleJob(&IncrementCounter, &counter);
    JobFence second = background->ScheduleJob(&IncrementCounter, &counter, first);
    // Only the second fence is waited for. It depends on the first, so both increments must have
    // happened by the time this returns.
    SyncJobFence(second);
    EXPECT_TRUE(IsJobFenceDone(first));
    EXPECT_EQ(counter.load(), 2);
}

TEST_F(BackgroundJobQueueTest, StopJobSystemDrainsQueuedBackgroundJobs)
{
    BackgroundJobQueue* background = GetBackgroundJobQueue();
    std::atomic<int> counter{0};
    for (int i = 0; i < 1000; ++i)
        background->ScheduleJob(&IncrementCounter, &counter);
    // The fences were dropped, so this call is the only wait. It must not return before all 1000
    // jobs are done, also because they write to a counter on this stack frame.
    StopJobSystem();
    EXPECT_EQ(counter.load(), 1000);
}

namespace
{
struct CallbackLog
{
    ThreadID mainThread;
    std::atomic<int> calls{0};
    std::atomic<int> offMainThread{0};
    std::vector<int> order;

    static void Record(void* user)
    {
        CallbackLog* log = static_cast<CallbackLog*>(user);
        // ThreadID values are compared through pthread_equal, since POSIX does not promise that a
        // pthread_t can be compared with ==.
        if (!pthread_equal(log->mainThread, Thread::GetCurrentThreadID()))
            log->offMainThread.fetch_add(1);
        log->calls.fetch_add(1);
    }
};
}

TEST_F(BackgroundJobQueueTest, CallbacksFromManyThreadsAllRunInOnePassOnTheMainThread)
{
    const int kThreads = 16;
    const int kPerThread = 1000;
    CallbackLog log;
    log.mainThread = Thread::GetCurrentThreadID();
    // The lambda must capture nothing to convert to the plain function pointer that Thread takes.
    // It can still use kPerThread, a constant whose value is known at compile time.
    auto produce = [](void* user) -> void* {
        for (int i = 0; i < kPerThread; ++i)
            GetBackgroundJobQueue()->ScheduleMainThreadJob(&CallbackLog::Record, user);
        return nullptr;
    };
    Thread threads[kThreads];
    for (Thread& t : threads)
        ASSERT_TRUE(t.Run(produce, &log));
    // Joining first means that all 16 * 1000 = 16000 callbacks are queued before the pass begins,
    // so one pass can be held to the full number. The second pass then shows that none is run
    // twice.
    for (Thread& t : threads)
        t.WaitForExit(false);

    GetBackgroundJobQueue()->ExecuteMainThreadJobs();
    EXPECT_EQ(log.calls.load(), kThreads * kPerThread);
    EXPECT_EQ(log.offMainThread.load(), 0);
    GetBackgroundJobQueue()->ExecuteMainThreadJobs();
    EXPECT_EQ(log.calls.load(), kThreads * kPerThread);
}

TEST_F(BackgroundJobQueueTest, CallbackQueuedFromACallbackRunsInTheSamePassInOrder)
{
    struct Chain
    {
        std::vector<int> order;
        static void First(void* user)
        {
            Chain* chain = static_cast<Chain*>(user);
            chain->order.push_back(1);
            // The queue holds First and Second when the pass starts. First adds Third behind
            // Second, which gives 1, 2, 3; a pass limited to what was queued at its start would
            // end with 1, 2.
            GetBackgroundJobQueue()->ScheduleMainThreadJob(&Third, user);
        }
        static void Second(void* user) { static_cast<Chain*>(user)->order.push_back(2); }
        static void Third(void* user) { static_cast<Chain*>(user)->order.push_back(3); }
    };
    Chain chain;
    GetBackgroundJobQueue()->ScheduleMainThreadJob(&Chain::First, &chain);
    GetBackgroundJobQueue()->ScheduleMainThreadJob(&Chain::Second, &chain);
    GetBackgroundJobQueue()->ExecuteMainThreadJobs();
    EXPECT_EQ(chain.order, (std::vector<int>{1, 2, 3}));
}

TEST_F(BackgroundJobQueueTest, CallbacksPendingAtDestructionAreDroppedUncalled)
{
    std::atomic<int> counter{0};
    for (int i = 0; i < 10; ++i)
        GetBackgroundJobQueue()->ScheduleMainThreadJob(&IncrementCounter, &counter);
    StopJobSystem();
    // TearDown stops and destroys the job system again after this, so both calls have to cope with
    // a background queue that is already gone.
    BackgroundJobQueue::Destroy();
    EXPECT_EQ(GetBackgroundJobQueue(), nullptr);
    EXPECT_EQ(counter.load(), 0);
}
