// The fork helper and threads of the parent that are not asleep at the fork.
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <thread>
#include "Runtime/Testing/ChildProcess.h"

namespace
{
// A thread that runs (as one just started, or at work) until `busyFor` has passed or forever,
// then marks itself parked and sleeps until released.
class BusyThenParkedThread
{
public:
    explicit BusyThenParkedThread(std::chrono::milliseconds busyFor, bool forever = false)
        : m_Thread([this, busyFor, forever] {
              pthread_setname_np(pthread_self(), "BusyWorker");
              const auto until = std::chrono::steady_clock::now() + busyFor;
              while ((forever && !m_StopRunning.load()) || (!forever && std::chrono::steady_clock::now() < until))
              {
              }
              m_Parked.store(true);
              std::unique_lock<std::mutex> lock(m_Mutex);
              m_Wake.wait(lock, [this] { return m_Released; });
          })
    {
    }
    ~BusyThenParkedThread()
    {
        m_StopRunning.store(true);
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Released = true;
        }
        m_Wake.notify_all();
        m_Thread.join();
    }
    const std::atomic<bool>& Parked() const { return m_Parked; }

private:
    std::atomic<bool> m_Parked{false};
    std::atomic<bool> m_StopRunning{false};
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    bool m_Released = false;
    std::thread m_Thread;
};

TEST(RunInChild, ForksOnlyOnceARunningThreadOfTheParentSleeps)
{
    BusyThenParkedThread worker(std::chrono::milliseconds(200));
    // The child's copy of the flag tells whether the worker had parked before the fork. The wait is
    // made long, so that a busy machine descheduling the worker cannot fail the test; without the
    // wait the fork comes at once, while the worker still runs.
    SetRunInChildSettleSecondsForTests(60.0);
    const std::atomic<bool>& parked = worker.Parked();
    const ChildResult result = RunInChild([&] { return parked.load() ? 0 : 1; });
    SetRunInChildSettleSecondsForTests(1.0);
    EXPECT_EQ(result.exitCode, 0) << "forked while the other thread was running\n" << result.output;
}

TEST(RunInChild, AThreadThatNeverSleepsIsNamedAndTheChildStillRuns)
{
    BusyThenParkedThread worker(std::chrono::milliseconds(0), true);
    testing::internal::CaptureStderr();
    const ChildResult result = RunInChild([] { return 7; });
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result.exitCode, 7) << result.output;
    EXPECT_NE(said.find("RunInChild: forking while other threads still run: BusyWorker (R)"), std::string::npos) << said;
}
} // namespace
