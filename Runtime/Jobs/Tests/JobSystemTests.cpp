#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobFenceList.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Testing/Jobs/JobSystemFixture.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include <atomic>
#include <chrono>
#include <iterator>
#include <cstdio>
#include <cstring>
#include <sched.h>
#include <unistd.h>
#include <sys/syscall.h>
#include <vector>
#include "Runtime/Threads/ThreadSanitizer.h"

#if TOVAN_THREAD_SANITIZER
const int kStressRounds = 40;
#else
const int kStressRounds = 400;
#endif

namespace
{
void Increment(void* counter) { static_cast<std::atomic<int>*>(counter)->fetch_add(1); }

// Holds a worker until released, so that tests can control what is pending.
struct Blocker
{
    std::atomic<int> started{0};
    std::atomic<bool> released{false};

    static void Run(void* user)
    {
        Blocker* self = static_cast<Blocker*>(user);
        self->started.fetch_add(1);
        while (!self->released.load())
            Thread::Sleep(0.0001);
    }
    void WaitUntilStarted(int count)
    {
        while (started.load() < count)
            Thread::Sleep(0.0001);
    }
};

class JobSystem : public JobSystemFixture {};
}

TEST_F(JobSystem, FenceThatWasNeverScheduledIsDone)
{
    JobFence fence;
    EXPECT_TRUE(IsJobFenceDone(fence));
    SyncJobFence(fence);
    EXPECT_TRUE(fence.IsEmpty());
}

TEST_F(JobSystem, ScheduledJobRunsAndItsFenceStaysDoneAfterTheGroupIsReused)
{
    std::atomic<int> counter{0};
    JobFence first;
    ScheduleJob(first, &Increment, &counter);
    JobFence kept = first;
    SyncJobFence(first);
    EXPECT_EQ(counter.load(), 1);
    EXPECT_TRUE(IsJobFenceDone(kept));

    // The pools hand the same group out again; the old fence must not see the new use.
    Blocker blocker;
    JobFence blocked;
    ScheduleJob(blocked, &Blocker::Run, &blocker, kJobModeReady);
    blocker.WaitUntilStarted(1);
    EXPECT_TRUE(IsJobFenceDone(kept));
    EXPECT_FALSE(IsJobFenceDone(blocked));
    blocker.released = true;
    SyncJobFence(blocked);
}

TEST_F(JobSystem, ScheduleModesAndListsRunEveryJob)
{
    std::atomic<int> counter{0};
    for (int32_t flags : {0, 1, 2, 3})
    {
        JobFence fence;
        ScheduleJob(fence, &Increment, &counter, flags);
        SyncJobFence(fence);
    }
    EXPECT_EQ(counter.load(), 4);

    std::atomic<int> other{0};
    JobListEntry list[3] = {{&Increment, &counter}, {&Increment, &other}, {&Increment, &counter}};
    JobFence fence;
    ScheduleJobList(fence, list, 0);
    EXPECT_TRUE(fence.IsEmpty());
    ScheduleJobList(fence, list, 3);
    SyncJobFence(fence);
    EXPECT_EQ(counter.load(), 6);
    EXPECT_EQ(other.load(), 1);
}

namespace
{
struct SumData
{
    JobRange ranges[kMaxJobRanges];
    int64_t partial[kMaxJobRanges];
    std::atomic<int> combines{0};
    std::atomic<int> jobsRun{0};
    int jobCount = 0;
    int64_t total = -1;
    bool combineSawEveryJob = false;

    static void Sum(void* user, uint32_t index)
    {
        SumData* data = static_cast<SumData*>(user);
        int64_t sum = 0;
        for (uint64_t i = data->ranges[index].start; i < data->ranges[index].start + data->ranges[index].count; ++i)
            sum += static_cast<int64_t>(i);
        data->partial[index] = sum;
        data->jobsRun.fetch_add(1);
    }
    static void Combine(void* user)
    {
        SumData* data = static_cast<SumData*>(user);
        data->combineSawEveryJob = data->jobsRun.load() == data->jobCount;
        data->total = 0;
        for (int i = 0; i < data->jobCount; ++i)
            data->total += data->partial[i];
        data->combines.fetch_add(1);
    }
};
}

TEST_F(JobSystem, ForEachWithCombineSumsOnceAfterEveryJob)
{
    const int kRepeats = 200;
    for (int repeat = 0; repeat < kRepeats; ++repeat)
    {
        SumData data;
        data.jobCount = SplitIntoJobRanges(data.ranges, 10000, 64);
        ASSERT_EQ(data.jobCount, 6);   // two workers
        JobFence fence;
        ScheduleJobForEach(fence, &SumData::Sum, &data, static_cast<uint32_t>(data.jobCount), &SumData::Combine, repeat & 1);
        SyncJobFence(fence);
        ASSERT_EQ(data.total, 49995000);
        ASSERT_EQ(data.combines.load(), 1);
        ASSERT_TRUE(data.combineSawEveryJob);
    }
}

// Threads take ready jobs of a group several at a time, and a helper taking single jobs cuts
// those runs anywhere: every index must still run exactly once and the combine once after them,
// for counts on either side of a run's length.
TEST_F(JobSystem, ForEachRunsEveryIndexOnceWhileHelpersTakeSingleJobs)
{
    struct Counts
    {
        std::vector<std::atomic<int>> runs;
        std::atomic<int> combines{0};
        std::atomic<bool> combineSawEveryJob{true};
        std::atomic<bool> stop{false};
        uint32_t count = 0;

        static void Run(void* user, uint32_t index) { static_cast<Counts*>(user)->runs[index].fetch_add(1); }
        static void Combine(void* user)
        {
            Counts* self = static_cast<Counts*>(user);
            for (uint32_t i = 0; i < self->count; ++i)
                if (self->runs[i].load() != 1)
                    self->combineSawEveryJob = false;
            self->combines.fetch_add(1);
        }
    };
    const uint32_t kCounts[] = {1, 2, 63, 64, 65, 129, 1000, 4097};
    Counts counts;
    counts.runs = std::vector<std::atomic<int>>(4097);
    Thread helper;
    ASSERT_TRUE(helper.Run([](void* user) -> void* {
        Counts* self = static_cast<Counts*>(user);
        while (!self->stop.load())
        {
            if (!ExecuteOneJobQueueJob())
                Thread::Sleep(0);
        }
        return nullptr;
    }, &counts));
    for (int round = 0; round < kStressRounds / 10; ++round)
    {
        for (uint32_t count : kCounts)
        {
            for (uint32_t i = 0; i < count; ++i)
                counts.runs[i].store(0);
            counts.count = count;
            counts.combines = 0;
            JobFence fence;
            ScheduleJobForEach(fence, &Counts::Run, &counts, count, &Counts::Combine, round & 1);
            SyncJobFence(fence);
            for (uint32_t i = 0; i < count; ++i)
                ASSERT_EQ(counts.runs[i].load(), 1) << "index " << i << " of " << count;
            ASSERT_EQ(counts.combines.load(), 1) << count;
        }
    }
    counts.stop = true;
    helper.WaitForExit(false);
    EXPECT_TRUE(counts.combineSawEveryJob.load());
}

TEST_F(JobSystem, ForEachOfZeroItemsSchedulesNothing)
{
    JobFence fence;
    ScheduleJobForEach(fence, &SumData::Sum, nullptr, 0, &SumData::Combine);
    EXPECT_TRUE(fence.IsEmpty());
}

namespace
{
// Group A writes, group B (scheduled after A) checks; the sequence numbers show the order.
struct OrderData
{
    static const int kItems = 8;
    int values[kItems] = {};
    std::atomic<int> sequence{0};
    std::atomic<int> lastWrite{-1};
    std::atomic<int> firstRead{1 << 30};
    std::atomic<int> wrongReads{0};

    static void Write(void* user, uint32_t i)
    {
        OrderData* d = static_cast<OrderData*>(user);
        d->values[i] = static_cast<int>(i) + 1;
        int s = d->sequence.fetch_add(1);
        int seen = d->lastWrite.load();
        while (s > seen && !d->lastWrite.compare_exchange_weak(seen, s)) {}
    }
    static void Read(void* user, uint32_t i)
    {
        OrderData* d = static_cast<OrderData*>(user);
        for (int k = 0; k < kItems; ++k)
            if (d->values[k] != k + 1)
                d->wrongReads.fetch_add(1);
        int s = d->sequence.fetch_add(1);
        int seen = d->firstRead.load();
        while (s < seen && !d->firstRead.compare_exchange_weak(seen, s)) {}
    }
};
}

// Both workers are held, so A is still pending when B is scheduled after it: B takes A's jobs
// and releases them itself, and B's jobs run only after all of A's.
TEST_F(JobSystem, GroupScheduledAfterAPendingGroupSeesAllItsWrites)
{
    for (int32_t modeOfB : {0, 1})
    {
        Blocker blocker;
        JobFence blockers[2];
        for (JobFence& f : blockers)
            ScheduleJob(f, &Blocker::Run, &blocker, kJobModeReady);
        blocker.WaitUntilStarted(2);

        OrderData data;
        JobFence a;
        JobFence b;
        ScheduleJobForEach(a, &OrderData::Write, &data, OrderData::kItems);
        ScheduleJobForEachAfterFence(b, &OrderData::Read, &data, OrderData::kItems, a, nullptr, modeOfB);
        EXPECT_FALSE(IsJobFenceDone(a));
        blocker.released = true;
        SyncJobFence(b);
        EXPECT_TRUE(IsJobFenceDone(a));
        EXPECT_EQ(data.wrongReads.load(), 0) << "mode " << modeOfB;
        EXPECT_LT(data.lastWrite.load(), data.firstRead.load()) << "mode " << modeOfB;
        for (JobFence& f : blockers)
            SyncJobFence(f);
    }
}

TEST_F(JobSystem, ChainsOfDependentGroupsCompleteInOrderUnderLoad)
{
    for (int round = 0; round < kStressRounds; ++round)
    {
        OrderData first;
        OrderData second;
        JobFence a, b, c;
        ScheduleJobForEach(a, &OrderData::Write, &first, OrderData::kItems, nullptr, round & 1);
        ScheduleJobForEachAfterFence(b, &OrderData::Read, &first, OrderData::kItems, a, nullptr, (round >> 1) & 1);
        ScheduleJobForEachAfterFence(c, &OrderData::Write, &second, OrderData::kItems, b, nullptr, (round >> 2) & 1);
        JobFence d;
        ScheduleJobForEachAfterFence(d, &OrderData::Read, &second, OrderData::kItems, c);
        SyncJobFence(d);
        ASSERT_TRUE(IsJobFenceDone(a) && IsJobFenceDone(b) && IsJobFenceDone(c));
        ASSERT_EQ(first.wrongReads.load(), 0);
        ASSERT_EQ(second.wrongReads.load(), 0);
        ASSERT_LT(first.lastWrite.load(), first.firstRead.load());
    }
}

namespace
{
char ThreadState(pid_t tid)
{
    char path[64];
    snprintf(path, sizeof(path), "/proc/self/task/%d/stat", static_cast<int>(tid));
    FILE* file = fopen(path, "r");
    if (file == nullptr)
        return '?';
    char buffer[512] = {};
    size_t n = fread(buffer, 1, sizeof(buffer) - 1, file);
    fclose(file);
    buffer[n] = 0;
    const char* close = strrchr(buffer, ')');
    return close != nullptr && close[1] == ' ' ? close[2] : '?';
}

struct SleepWatch
{
    pid_t mainThread = 0;
    std::atomic<bool> started{false};
    std::atomic<bool> sawMainAsleep{false};

    // Runs on a worker while the main thread waits for it: finishes once the main thread is
    // seen asleep (or after a generous bound, leaving the flag false).
    static void Run(void* user)
    {
        SleepWatch* self = static_cast<SleepWatch*>(user);
        self->started = true;
        for (int i = 0; i < 20000 && !self->sawMainAsleep; ++i)
        {
            if (ThreadState(self->mainThread) == 'S')
                self->sawMainAsleep = true;
            else
                Thread::Sleep(0.0005);
        }
    }
};
}

TEST_F(JobSystem, MainThreadWaitSleepsWhileWorkersRunTheGroup)
{
    SleepWatch watch;
    watch.mainThread = static_cast<pid_t>(syscall(SYS_gettid));
    JobFence fence;
    ScheduleJob(fence, &SleepWatch::Run, &watch, kJobModeReady);
    while (!watch.started)
        Thread::Sleep(0.0001);
    SyncJobFence(fence);
    EXPECT_TRUE(watch.sawMainAsleep);
}

TEST_F(JobSystem, SecondaryThreadsCanScheduleAndWait)
{
    struct Shared { std::atomic<int> counter{0}; };
    Shared shared;
    auto body = [](void* user) -> void* {
        Shared& s = *static_cast<Shared*>(user);
        for (int i = 0; i < 50; ++i)
        {
            JobFence fence;
            ScheduleJob(fence, &Increment, &s.counter, i & 1);
            SyncJobFence(fence);
        }
        return nullptr;
    };
    Thread threads[2];
    for (Thread& t : threads)
        ASSERT_TRUE(t.Run(body, &shared));
    for (Thread& t : threads)
        t.WaitForExit(false);
    EXPECT_EQ(shared.counter.load(), 100);
}

TEST_F(JobSystem, BatchSubmitsItsGroupsTogether)
{
    std::atomic<int> counter{0};
    JobFence fences[5];
    {
        JobBatch batch(0, -1);
        for (JobFence& fence : fences)
            batch.ScheduleJob(fence, &Increment, &counter, JobFence());
        JobFence empty;
        batch.ScheduleJobForEach(empty, &SumData::Sum, nullptr, 0, nullptr, JobFence());
        EXPECT_TRUE(empty.IsEmpty());
        EXPECT_EQ(batch.GetPendingJobCount(), 5);
        batch.KickJobs();
        EXPECT_EQ(batch.GetPendingJobCount(), 0);
    }
    for (JobFence& fence : fences)
        SyncJobFence(fence);
    EXPECT_EQ(counter.load(), 5);

    // A batch of the default size submits by itself once it holds a worker's share of jobs.
    SumData data;
    data.jobCount = SplitIntoJobRanges(data.ranges, 10000, 64);
    JobFence sum;
    JobFence after;
    JobBatch batch;
    batch.ScheduleJobForEach(sum, &SumData::Sum, &data, static_cast<uint32_t>(data.jobCount), &SumData::Combine, JobFence());
    EXPECT_EQ(batch.GetPendingJobCount(), 0);
    batch.ScheduleJob(after, &Increment, &counter, sum);
    batch.KickJobs();
    SyncJobFence(after);
    EXPECT_TRUE(IsJobFenceDone(sum));
    EXPECT_EQ(data.total, 49995000);
    EXPECT_EQ(counter.load(), 6);
}

TEST_F(JobSystem, FenceListWaitsForEveryListedScheduleAndRefusesOverflowSafely)
{
    std::vector<SumData> data(3);
    JobFenceList list;
    BeginJobFenceList(list, 2);
    LogCapture log;
    for (SumData& d : data)
    {
        d.jobCount = SplitIntoJobRanges(d.ranges, 10000, 64);
        ScheduleJobForEachIntoFenceList(list, &SumData::Sum, &d, static_cast<uint32_t>(d.jobCount), JobFence(), &SumData::Combine);
    }
    EXPECT_TRUE(log.Contains("Job fence list is full"));
    EXPECT_EQ(data[2].total, 49995000);   // the one that did not fit was waited for at once
    JobFence all = CombineJobFenceList(list);
    SyncJobFence(all);
    for (SumData& d : data)
        EXPECT_EQ(d.total, 49995000);

    JobFenceList empty;
    BeginJobFenceList(empty, 4);
    EXPECT_TRUE(CombineJobFenceList(empty).IsEmpty());
}

TEST_F(JobSystem, ExecuteOneJobHelpsWithQueuedWork)
{
    Blocker blocker;
    JobFence blockers[2];
    for (JobFence& f : blockers)
        ScheduleJob(f, &Blocker::Run, &blocker, kJobModeReady);
    blocker.WaitUntilStarted(2);

    std::atomic<int> counter{0};
    JobFence fence;
    ScheduleJob(fence, &Increment, &counter);
    EXPECT_TRUE(ExecuteOneJobQueueJob());
    EXPECT_EQ(counter.load(), 1);
    EXPECT_TRUE(IsJobFenceDone(fence));
    EXPECT_FALSE(ExecuteOneJobQueueJob());
    blocker.released = true;
    for (JobFence& f : blockers)
        SyncJobFence(f);
}

// Shutdown of a queue of its own, with its one worker held while work piles up behind it.
TEST(JobQueueShutdown, StopWhenIdleRunsEverythingQueuedAndStopNowDropsIt)
{
    const int kJobs = 1000;
    for (JobQueueShutdownMode mode : {kJobQueueStopWhenIdle, kJobQueueStopNow})
    {
        JobQueue queue(1, 32768, -1, 2, "Test", "TestWorker");
        Blocker blocker;
        ScheduleJobDepends(&queue, &Blocker::Run, &blocker, nullptr, 0, kJobModeQueued);
        blocker.WaitUntilStarted(1);
        std::atomic<int> counter{0};
        for (int i = 0; i < kJobs; ++i)
            ScheduleJobDepends(&queue, &Increment, &counter, nullptr, 0, kJobModeQueued);

        struct Release { JobQueue* queue; Blocker* blocker; };
        Release release{&queue, &blocker};
        Thread releaser;
        ASSERT_TRUE(releaser.Run([](void* user) -> void* {
            Release& r = *static_cast<Release*>(user);
            while (r.queue->GetShutdownMode() == kJobQueueRunning)
                Thread::Sleep(0.0001);
            r.blocker->released = true;
            return nullptr;
        }, &release));
        queue.Shutdown(mode);
        releaser.WaitForExit(false);
        if (mode == kJobQueueStopWhenIdle)
            EXPECT_EQ(counter.load(), kJobs);
        else
            EXPECT_EQ(counter.load(), 0);
        EXPECT_TRUE(queue.IsStopped());
        queue.Shutdown(kJobQueueStopNow);   // a second call does nothing
    }
}

// Workers of a queue of their own are left idle for a while, long enough at times to sleep and
// at times to be just deciding to, then one job (or a job and one that depends on it) is queued
// from a thread that does not help: a worker must wake for it every time. The gaps are busy
// waits, so that the short ones are as short as written and land in every phase of a worker's
// watch. A job that never runs fails the round after a generous bound instead of hanging.
namespace
{
const int kIdleGapsMicroseconds[] = {0, 3, 12, 20, 27, 35, 60, 150, 1000};

void SpinFor(std::chrono::microseconds gap)
{
    const auto end = std::chrono::steady_clock::now() + gap;
    while (std::chrono::steady_clock::now() < end)
        sched_yield();
}

bool WaitForCount(const std::atomic<int>& counter, int expected, std::chrono::seconds bound = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (counter.load() < expected)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        sched_yield();
    }
    return true;
}
}

TEST(JobQueueWakeUp, JobQueuedWhileWorkersGoIdleAlwaysRuns)
{
    const int kRounds = 4 * kStressRounds;
    struct Case
    {
        const char* name;
        int32_t mode;
        bool dependentPair;
    };
    const Case cases[] = {
        {"queued", kJobModeQueued, false},
        {"ready", kJobModeReady, false},
        {"after a dependency", kJobModeReady, true},
    };
    for (uint32_t workers : {1u, 2u})
    {
        JobQueue queue(workers, 32768, -1, 2, "Test", "TestWorker");
        for (const Case& c : cases)
        {
            std::atomic<int> counter{0};
            int expected = 0;
            for (int round = 0; round < kRounds; ++round)
            {
                SpinFor(std::chrono::microseconds(kIdleGapsMicroseconds[round % std::size(kIdleGapsMicroseconds)]));
                JobFence first = ScheduleJobDepends(&queue, &Increment, &counter, nullptr, 0, c.mode);
                ++expected;
                if (c.dependentPair)
                {
                    ScheduleJobDepends(&queue, &Increment, &counter, first.group, first.version, c.mode);
                    ++expected;
                }
                ASSERT_TRUE(WaitForCount(counter, expected)) << c.name << ", " << workers << " workers, round " << round;
            }
        }
        queue.Shutdown(kJobQueueStopWhenIdle);
    }
}

// Two jobs queued back to back while the workers are idle, each of which holds its worker until
// the other has started: the worker that takes the first must see that a second worker comes
// for the other, also when that one was just going to sleep. A pair that never meets gives up
// after a bound, and the round fails.
namespace
{
struct Rendezvous
{
    std::atomic<int> started{0};
    std::atomic<int> met{0};
    std::atomic<int> finished{0};

    static void Run(void* user)
    {
        Rendezvous* self = static_cast<Rendezvous*>(user);
        self->started.fetch_add(1);
        if (WaitForCount(self->started, 2, std::chrono::seconds(5)))
            self->met.fetch_add(1);
        self->finished.fetch_add(1);
    }
};
}

TEST(JobQueueWakeUp, TwoJobsQueuedTogetherRunSideBySide)
{
    const int kRounds = 2 * kStressRounds;
    JobQueue queue(2, 32768, -1, 2, "Test", "TestWorker");
    for (int32_t mode : {kJobModeQueued, kJobModeReady})
    {
        for (int round = 0; round < kRounds; ++round)
        {
            SpinFor(std::chrono::microseconds(kIdleGapsMicroseconds[round % std::size(kIdleGapsMicroseconds)]));
            Rendezvous pair;
            for (int i = 0; i < 2; ++i)
                ScheduleJobDepends(&queue, &Rendezvous::Run, &pair, nullptr, 0, mode);
            ASSERT_TRUE(WaitForCount(pair.finished, 2)) << "mode " << mode << ", round " << round;
            ASSERT_EQ(pair.met.load(), 2) << "mode " << mode << ", round " << round;
        }
    }
    queue.Shutdown(kJobQueueStopWhenIdle);
}

// A process held to a few processors by its affinity mask (as under "taskset -c 0,1") sizes the
// pool from those, not from the machine's. The mask is process-wide, hence the child; it keeps at
// most two of the processors the test may already use, so one-core machines pass as well.
TEST(JobSystemWorkers, PoolCountsOnlyTheProcessorsOfTheAffinityMask)
{
    ChildResult result = RunInChild([] {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        CHILD_CHECK_CODE(sched_getaffinity(0, sizeof(allowed), &allowed) == 0, 10);
        cpu_set_t limited;
        CPU_ZERO(&limited);
        int kept = 0;
        for (int cpu = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu)
        {
            if (CPU_ISSET(cpu, &allowed))
            {
                CPU_SET(cpu, &limited);
                ++kept;
            }
        }
        CHILD_CHECK_CODE(sched_setaffinity(0, sizeof(limited), &limited) == 0, 11);
        CHILD_CHECK_CODE(CountProcessorsForThisProcess() == kept, 12);
        SetMainThreadId();
        CreateJobSystem(-1);
        // The rule: the usable processors minus one for the main thread, at least one worker.
        const uint32_t expected = kept > 1 ? uint32_t(kept - 1) : 1u;
        CHILD_CHECK_CODE(GetJobWorkerCount() == expected, 13);
        StopJobSystem();
        DestroyJobSystem();
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
