/*
 * Checks that the job scheduler has one worker thread and keeps the order of its jobs, and that
 * session stamps stay distinct across threads. The worker is counted from outside, through the
 * thread names Linux lists under /proc. The jobs append to a log without a lock, which works
 * because one worker runs them and the log is read only after Shutdown.
 */
#include "Modules/CloudWebServices/CloudJobScheduler.h"
#include <atomic>
#include <dirent.h>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include "Modules/CloudWebServices/SessionFolderName.h"

namespace
{
// Counts this process's threads with exactly this name, or gives -1 when the thread list can't be
// opened.
int CountThreadsNamed(const char* name)
{
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return -1;
    while (dirent* entry = readdir(tasks))
    {
        if (entry->d_name[0] == '.')
            continue;
        FILE* file = fopen((std::string("/proc/self/task/") + entry->d_name + "/comm").c_str(), "r");
        // A thread may end between the listing and this open; it is then simply not counted.
        if (file == nullptr)
            continue;
        char comm[64] = {};
        // The kernel ends the name with a line feed, so comparing with it included rules out names
        // that merely begin the same.
        if (fgets(comm, sizeof(comm), file) != nullptr && std::string(comm) == std::string(name) + "\n")
            ++count;
        fclose(file);
    }
    closedir(tasks);
    return count;
}

struct OrderLog
{
    std::vector<int> order;
    int next = 0;
};

struct OrderedJob
{
    OrderLog* log;
    int index;
    static void Run(void* self)
    {
        OrderedJob& job = *static_cast<OrderedJob*>(self);
        job.log->order.push_back(job.index);
    }
};
}

TEST(CloudJobScheduler, InitTwiceStartsOneWorkerAndShutdownRunsEveryJobInOrder)
{
    // Counted first and compared as a difference, since other threads of that name may already be
    // running.
    const int before = CountThreadsNamed("Worker Thread");
    CloudJobScheduler scheduler;
    EXPECT_FALSE(scheduler.Shutdown());
    ASSERT_TRUE(scheduler.Init());
    EXPECT_FALSE(scheduler.Init());
    EXPECT_EQ(CountThreadsNamed("Worker Thread"), before + 1);

    OrderLog log;
    // Sized once up front: the scheduler is given pointers to the elements, and a growing vector
    // would move them.
    std::vector<OrderedJob> jobs(1000);
    for (int i = 0; i < 1000; ++i)
    {
        jobs[i] = OrderedJob{&log, i};
        EXPECT_TRUE(scheduler.Schedule(&OrderedJob::Run, &jobs[i]));
    }
    EXPECT_TRUE(scheduler.Shutdown());
    ASSERT_EQ(log.order.size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(log.order[i], i);
    EXPECT_EQ(CountThreadsNamed("Worker Thread"), before);
    EXPECT_FALSE(scheduler.Shutdown());
}

// The stamp counter is shared by every handler's worker: stamps taken at once never repeat
// (within one second, up to the counter's 65536 values).
TEST(SessionFolderName, StampsFromManyThreadsAreDistinct)
{
    const int kThreads = 8;
    const int kStamps = 8000;
    // Each thread appends to its own inner vector, so the recording needs no lock.
    std::vector<std::vector<uint64_t>> stamps(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kStamps; ++i)
                stamps[t].push_back(TakeSessionStampAt(7).stamp);
        });
    for (std::thread& thread : threads)
        thread.join();
    std::set<uint64_t> distinct;
    for (const std::vector<uint64_t>& list : stamps)
        distinct.insert(list.begin(), list.end());
    // 8 * 8000 is 64000 stamps for the same second, below the counter's 65536 values, so even one
    // repeat is an error.
    EXPECT_EQ(distinct.size(), size_t(kThreads * kStamps));
}
