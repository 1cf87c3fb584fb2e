/*
 * Checks how PreloadManager orders, budgets, holds, completes and cancels queued jobs. A fake job
 * writes to a shared, locked journal when it is performed and when it is integrated, and the tests
 * compare that record with the expected sequence. The fixture owns the manager, the journal and
 * one reference to each job, and listens to the global progress callback. Nothing moves on the
 * main thread by itself: a test queues jobs, then drives the manager by stepping, waiting or
 * stopping. Loops that depend on the preload thread sleep between steps and have an upper bound,
 * so a stuck job ends in a failed expectation and not in a hang.
 */
#include <atomic>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Scene/PreloadManager.h"
#include "Runtime/Scene/PreloadManagerOperation.h"

namespace
{
// What the fake jobs did, in order, across both threads.
struct PreloadJournal
{
    std::mutex mutex;
    std::vector<std::string> events;
    void Add(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(event);
    }
    // Returns a copy made under the lock, so a test can loop over it or compare it while the
    // preload thread goes on adding events.
    std::vector<std::string> Snapshot()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
};

class FakePreloadJob : public PreloadManagerOperation
{
public:
    FakePreloadJob(PreloadJournal& journal, const char* name, int32_t priority = 0)
        : PreloadManagerOperation(kMemDefault), m_Journal(journal), m_Name(name)
    {
        SetPriority(priority);
    }
    void Perform() override { m_Journal.Add(std::string("perform ") + m_Name); }
    // Answers "not ready" only while steps are left and the job has been performed. With
    // stepsBeforeReady = 4, four calls after the perform return false and the fifth returns true.
    // Calls made before that return true and leave the counter alone, so they use up none of the
    // steps.
    bool IntegrateTimeSliced(int32_t budgetMs) override
    {
        // Recorded before the answer is chosen, so budgets.front() is the budget of the very first
        // call, even if that call says "not ready".
        budgets.push_back(budgetMs);
        if (stepsBeforeReady > 0 && GetStatus() == PreloadOperationStatus::Performed)
        {
            --stepsBeforeReady;
            return false;
        }
        return true;
    }
    void IntegrateMainThread() override { m_Journal.Add(std::string("integrate ") + m_Name); }
    bool GetAllowSceneActivation() const override { return allowActivation; }
    void SetAllowSceneActivation(bool allow) override { allowActivation = allow; }
    bool MustCompleteNextFrame() const override { return mustCompleteNextFrame; }
    bool CanLoadNextBeforeIntegration() const override { return canLoadNext; }

    std::vector<int32_t> budgets;
    bool allowActivation = true;
    bool mustCompleteNextFrame = false;
    bool canLoadNext = true;
    // Steps after the job was performed that still answer "not ready", as a scene load's first one does.
    int32_t stepsBeforeReady = 0;

private:
    PreloadJournal& m_Journal;
    // Only the pointer is kept, so the name must outlive the job. The tests pass string literals.
    const char* m_Name;
};

// At file scope because the progress callback is a plain function with no user data. SetUp()
// clears it, as it outlives a single test.
std::vector<bool> s_LoadProgressCalls;
void RecordLoadProgress(bool busy)
{
    s_LoadProgressCalls.push_back(busy);
}

// Reads the names from Linux's /proc, where each entry of the task directory is a thread id and
// its comm file holds the thread's name. If the directory can't be opened the result is empty, and
// a search for a name then fails.
std::vector<std::string> ProcessThreadNames()
{
    std::vector<std::string> names;
    if (DIR* dir = opendir("/proc/self/task"))
    {
        while (dirent* entry = readdir(dir))
        {
            // Skips "." and "..", which are not threads.
            if (entry->d_name[0] == '.')
                continue;
            std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
            std::string name;
            std::getline(comm, name);
            names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

// Steps until the job completes or a generous number of steps has passed.
void StepUntilDone(PreloadManager& manager, FakePreloadJob& job, uint32_t flags = kPreloadStepNone)
{
    // Running out of steps is not reported here, so callers check IsDone() afterwards. A job that
    // is already done takes no step at all.
    for (int i = 0; i < 2000 && !job.IsDone(); ++i)
    {
        manager.UpdatePreloadingSingleStep(flags, 50);
        Thread::Sleep(0.001);
    }
}

class PreloadManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_LoadProgressCalls.clear();
        ASSERT_TRUE(GetGlobalCallbacks().didUpdatePreloading.Register(&RecordLoadProgress));
    }
    void TearDown() override
    {
        // Stopping comes before the releases: it completes or cancels what is still queued and
        // ends the thread, so nothing is using the jobs or the journal they refer to when the
        // fixture gives up its references.
        manager.Stop();
        GetGlobalCallbacks().didUpdatePreloading.Unregister(&RecordLoadProgress);
        for (FakePreloadJob* job : jobs)
            job->Release();
    }
    // Creates a job without queueing it, so a test can set its fields first. The fixture keeps the
    // creating reference until TearDown(), which is why a test may still inspect a job after the
    // manager has let go of it.
    FakePreloadJob& NewJob(const char* name, int32_t priority = 0)
    {
        FakePreloadJob* job = TOVAN_NEW(FakePreloadJob, kMemDefault)(journal, name, priority);
        jobs.push_back(job);
        return *job;
    }

    PreloadJournal journal;
    PreloadManager manager;
    std::vector<FakePreloadJob*> jobs;
};
}

TEST_F(PreloadManagerTest, IdleUpdateReportsNotBusyOnceAndStartsNoThread)
{
    manager.UpdatePreloading();
    // Comparing the whole vector checks the count as well as the value: exactly one call, with
    // false.
    EXPECT_EQ(std::vector<bool>{false}, s_LoadProgressCalls);
    EXPECT_FALSE(manager.IsThreadRunning());
    EXPECT_FALSE(manager.IsLoading());
}

TEST_F(PreloadManagerTest, QueuedWorkStartsTheNamedThreadAndCompletes)
{
    FakePreloadJob& job = NewJob("a");
    manager.AddToQueue(&job);
    // One reference from creation and one held by the queue. The count is back to 1 once the job
    // has completed.
    EXPECT_EQ(2, job.GetReferenceCount());
    EXPECT_TRUE(manager.IsLoading());
    manager.UpdatePreloading();
    EXPECT_TRUE(manager.IsThreadRunning());
    std::vector<std::string> names = ProcessThreadNames();
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "TovanPreload"));

    StepUntilDone(manager, job);
    EXPECT_TRUE(job.IsDone());
    EXPECT_FLOAT_EQ(0.0f, job.GetProgress());  // the job's own progress is its business
    EXPECT_EQ(1, job.GetReferenceCount());
    EXPECT_EQ((std::vector<std::string>{"perform a", "integrate a"}), journal.Snapshot());
}

TEST_F(PreloadManagerTest, EqualPrioritiesStartInQueueOrderAndHigherPriorityFirst)
{
    // All three are queued before the first step, so the thread has the full choice when it
    // starts. "urgent" goes in last, and only its priority of 3 against 0 can bring it to the
    // front.
    manager.AddToQueue(&NewJob("first"));
    manager.AddToQueue(&NewJob("second"));
    manager.AddToQueue(&NewJob("urgent", 3));
    manager.WaitForAllAsyncOperationsToComplete();
    std::vector<std::string> performs;
    for (const std::string& event : journal.Snapshot())
        if (event.rfind("perform ", 0) == 0)
            performs.push_back(event);
    EXPECT_EQ((std::vector<std::string>{"perform urgent", "perform first", "perform second"}), performs);
}

TEST_F(PreloadManagerTest, HeldActivationHoldsLaterCompletionsUntilAForcedStep)
{
    FakePreloadJob& held = NewJob("held");
    held.allowActivation = false;
    FakePreloadJob& later = NewJob("later");
    manager.AddToQueue(&held);
    manager.AddToQueue(&later);
    // Waits for both performs. The held job leaves canLoadNext true, so the thread goes on to the
    // second job while the first still waits for activation.
    for (int i = 0; i < 200 && journal.Snapshot().size() < 2; ++i)
    {
        manager.UpdatePreloadingSingleStep(kPreloadStepNone, 50);
        Thread::Sleep(0.001);
    }
    // Both jobs are performed by now, so a step that skipped the held job and integrated the later
    // one would show up here. Repeating it shows the hold lasts beyond one step.
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(manager.UpdatePreloadingSingleStep(kPreloadStepNone, 50));
    EXPECT_EQ((std::vector<std::string>{"perform held", "perform later"}), journal.Snapshot());
    EXPECT_FALSE(held.IsDone());
    EXPECT_FALSE(later.IsDone());

    EXPECT_TRUE(manager.UpdatePreloadingSingleStep(kPreloadStepForced, 50));
    EXPECT_TRUE(held.IsDone());
    StepUntilDone(manager, later);
    EXPECT_TRUE(later.IsDone());
}

TEST_F(PreloadManagerTest, SettingActivationLetsTheNextStepIntegrate)
{
    FakePreloadJob& held = NewJob("held");
    held.allowActivation = false;
    manager.AddToQueue(&held);
    for (int i = 0; i < 200 && journal.Snapshot().empty(); ++i)
    {
        manager.UpdatePreloadingSingleStep(kPreloadStepNone, 50);
        Thread::Sleep(0.001);
    }
    // The event is written inside Perform(), so it can be visible before the thread has returned
    // from it. The pause lets the thread finish, since the expectations below allow just one step
    // each.
    Thread::Sleep(0.01);
    EXPECT_FALSE(manager.UpdatePreloadingSingleStep(kPreloadStepNone, 50));
    held.SetAllowSceneActivation(true);
    EXPECT_TRUE(manager.UpdatePreloadingSingleStep(kPreloadStepNone, 50));
}

TEST_F(PreloadManagerTest, BudgetFollowsTheBackgroundLoadingPriority)
{
    struct Case { int32_t priority; int32_t budget; };
    // Budgets don't rise steadily with the priority: 2 gives 10, but 3 drops back to 4. Values
    // outside 0 to 4, here -1 and 99, also give 4.
    const Case cases[] = {{0, 2}, {1, 4}, {2, 10}, {3, 4}, {4, 50}, {-1, 4}, {99, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(c.budget, PreloadManager::BudgetForPriority(c.priority)) << c.priority;

    // As the job sees it.
    for (int32_t priority : {3, 4})
    {
        manager.SetThreadPriority(priority);
        FakePreloadJob& job = NewJob("budget");
        manager.AddToQueue(&job);
        for (int i = 0; i < 2000 && !job.IsDone(); ++i)
        {
            // No budget is passed in here, so what the job records comes from the priority set
            // above: 4 for priority 3, and 50 for priority 4.
            manager.UpdatePreloading();
            Thread::Sleep(0.001);
        }
        ASSERT_TRUE(job.IsDone());
        ASSERT_FALSE(job.budgets.empty());
        EXPECT_EQ(PreloadManager::BudgetForPriority(priority), job.budgets.front());
    }
}

TEST_F(PreloadManagerTest, WaitingForAllRestoresThePriorityItFound)
{
    // Two starting values are tried because a wait that left one fixed priority behind could pass
    // with a single value by chance.
    for (int32_t priority : {2, 4})
    {
        manager.SetThreadPriority(priority);
        manager.AddToQueue(&NewJob("job"));
        manager.WaitForAllAsyncOperationsToComplete();
        EXPECT_EQ(priority, manager.GetThreadPriority());
        EXPECT_FALSE(manager.IsLoading());
        ASSERT_FALSE(s_LoadProgressCalls.empty());
        EXPECT_FALSE(s_LoadProgressCalls.back());
    }
}

TEST_F(PreloadManagerTest, MustCompleteNextFrameFinishesEverythingInOneUpdate)
{
    FakePreloadJob& quick = NewJob("quick");
    quick.mustCompleteNextFrame = true;
    FakePreloadJob& other = NewJob("other");
    // The ordinary job is queued first at equal priority, so the single update below has to finish
    // it as well as the urgent one, with no further steps or sleeps to help.
    manager.AddToQueue(&other);
    manager.AddToQueue(&quick);
    manager.UpdatePreloading();
    EXPECT_TRUE(quick.IsDone());
    EXPECT_TRUE(other.IsDone());
}

TEST_F(PreloadManagerTest, AJobThatHoldsTheThreadIsIntegratedBeforeTheNextPerforms)
{
    FakePreloadJob& holding = NewJob("holding");
    holding.canLoadNext = false;
    holding.allowActivation = false;
    manager.AddToQueue(&holding);
    manager.AddToQueue(&NewJob("next"));
    // Runs all 50 rounds with no early exit, because it has to show that something does not
    // happen: "next" must stay unperformed although the thread has had time to take it.
    for (int i = 0; i < 50; ++i)
    {
        manager.UpdatePreloadingSingleStep(kPreloadStepNone, 50);
        Thread::Sleep(0.001);
    }
    EXPECT_EQ(std::vector<std::string>{"perform holding"}, journal.Snapshot());
    holding.SetAllowSceneActivation(true);
    manager.WaitForAllAsyncOperationsToComplete();
    EXPECT_EQ((std::vector<std::string>{"perform holding", "integrate holding", "perform next", "integrate next"}),
        journal.Snapshot());
}

namespace
{
int s_CancelledCleanups = 0;
void CountCleanup(void*) { ++s_CancelledCleanups; }
void NeverCompletes(Object*, void*) { ADD_FAILURE() << "a cancelled job completed"; }
}

TEST_F(PreloadManagerTest, StopCancelsJobsNotStartedAndRunsTheirCleanup)
{
    // The counter is a global that nothing else resets, so it is set to zero before the job is
    // queued.
    s_CancelledCleanups = 0;
    FakePreloadJob& job = NewJob("cancelled");
    job.SetCompletionCallback(&NeverCompletes, nullptr, nullptr, &CountCleanup);
    manager.AddToQueue(&job);
    // No step runs between queueing and stopping, so the job is still waiting and gets cancelled:
    // its cleanup runs once, the queue's reference is dropped, and it is neither performed nor
    // integrated.
    manager.Stop();
    EXPECT_EQ(1, s_CancelledCleanups);
    EXPECT_EQ(1, job.GetReferenceCount());
    EXPECT_FALSE(manager.IsLoading());
    EXPECT_TRUE(journal.Snapshot().empty());

    // A later step starts the thread again.
    FakePreloadJob& again = NewJob("again");
    manager.AddToQueue(&again);
    manager.WaitForAllAsyncOperationsToComplete();
    EXPECT_TRUE(again.IsDone());
}

TEST_F(PreloadManagerTest, StopFinishesJobsTheThreadHasTaken)
{
    FakePreloadJob& held = NewJob("held");
    held.allowActivation = false;
    manager.AddToQueue(&held);
    // Stepping until the perform is recorded is what sets this apart from the cancelled case: the
    // thread has taken the job, so Stop() completes it even though activation is still held.
    for (int i = 0; i < 200 && journal.Snapshot().empty(); ++i)
    {
        manager.UpdatePreloadingSingleStep(kPreloadStepNone, 50);
        Thread::Sleep(0.001);
    }
    manager.Stop();
    EXPECT_TRUE(held.IsDone());
    EXPECT_FALSE(manager.IsThreadRunning());
}

TEST_F(PreloadManagerTest, WaitingForAllCompletesJobsThatAskForMoreStepsOncePerformed)
{
    const struct
    {
        const char* name;
        int32_t stepsBeforeReady;
    } cases[] = {{"one more step", 1}, {"several more steps", 4}, {"none", 0}};
    for (const auto& c : cases)
    {
        FakePreloadJob& job = NewJob(c.name);
        job.stepsBeforeReady = c.stepsBeforeReady;
        manager.AddToQueue(&job);
    }
    manager.WaitForAllAsyncOperationsToComplete();
    for (FakePreloadJob* job : jobs)
    {
        EXPECT_TRUE(job->IsDone()) << int(job->GetStatus());
        // Zero shows that the job really was asked again after each "not ready", and did not
        // complete with steps left over.
        EXPECT_EQ(0, job->stepsBeforeReady);
    }
    std::vector<std::string> integrations;
    for (const std::string& event : journal.Snapshot())
        if (event.rfind("integrate ", 0) == 0)
            integrations.push_back(event);
    // Queue order holds even though the last job needs no extra steps and the second needs four: a
    // job that is ready sooner does not overtake.
    EXPECT_EQ((std::vector<std::string>{"integrate one more step", "integrate several more steps", "integrate none"}), integrations);
    ASSERT_FALSE(s_LoadProgressCalls.empty());
    EXPECT_FALSE(s_LoadProgressCalls.back());
}
