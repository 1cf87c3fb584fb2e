// Parallel device jobs on the threaded client over a recording back end: jobs record into
// secondary clients on job threads and the worker replays them in context order.
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/Threaded/ClientDevicePool.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

namespace parallelrecording
{
// The back end created last. Each creation overwrites it, so a test that makes a second client
// must fetch it again.
RecordingGfxDevice* s_Probe = nullptr;
GfxDevice* CreateProbe(int32_t, uint32_t)
{
    s_Probe = TOVAN_NEW(RecordingGfxDevice, kMemGfxDevice)();
    return s_Probe;
}

// Answer of the hook that SetUp installs. It outlives a test, so SetUp sets it back to true before
// each one.
bool s_GraphicsJobs = true;
bool GraphicsJobs() { return s_GraphicsJobs; }

struct IndexedJob : GfxDeviceAsyncContext
{
    int index = 0;
};

// Each job holds back until every later job has finished (for at most half a second), so that on
// any machine that runs them side by side they finish in reverse order.
struct ReverseFinish
{
    bool hold = true;
    int count = 0;
    std::atomic<int> finished{0};
    // Sized by RunJobs before any job starts; each job writes its own slot, so the vector needs no
    // lock.
    std::vector<int> finishOrder;
    std::atomic<int> finishSlot{0};
};

// Puts the index into both calls so that every job's pair is distinct: job 2 records a viewport at
// x 2 and DrawProcedural(0, 5, 3). The calls go to the job's own device, not to the caller's.
void RecordIndexedJob(GfxDeviceAsyncContext& context, void* userData)
{
    IndexedJob& job = static_cast<IndexedJob&>(context);
    ReverseFinish& run = *static_cast<ReverseFinish*>(userData);
    RectInt viewport;
    viewport.x = job.index;
    viewport.width = 8;
    viewport.height = 8;
    job.device->SetViewport(viewport);
    job.device->DrawProcedural(0, 3 + job.index, 1 + job.index);
    // With three jobs, job 0 waits for two finished jobs, job 1 for one and job 2 for none. The
    // limit of 500 rounds lets the run go on when the later jobs have no thread until an earlier
    // one ends.
    for (int wait = 0; run.hold && wait < 500 && run.finished.load() < run.count - 1 - job.index; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The slot is taken before finished is raised, so a job released by that count gets a later
    // slot.
    run.finishOrder[size_t(run.finishSlot.fetch_add(1))] = job.index;
    run.finished.fetch_add(1);
}

class ParallelRecordingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateGraphicsCapsInstance();
        if (!FastPropertyName::RegistryExists())
            FastPropertyName::InitializeRegistry();
        m_OwnJobSystem = !JobSystemExists();
        if (m_OwnJobSystem)
            CreateJobSystem(2);
        GetGfxDeviceHooks().graphicsJobsEnabled = &GraphicsJobs;
        s_GraphicsJobs = true;
        // Must be set before the client is created, because creation calls the factory, which
        // leaves the device in s_Probe.
        SetBackEndFactory(&CreateProbe);
        client = static_cast<GfxDeviceClient*>(CreateGfxDeviceClient(17, kGfxCreateThreaded));
        ASSERT_NE(nullptr, client);
        probe = s_Probe;
    }
    void TearDown() override
    {
        // Still null when creation failed, as TearDown runs after a failed SetUp too. The client
        // goes first, while the hook and the job system are still there.
        if (client != nullptr)
            TOVAN_DELETE(client, kMemGfxDevice);
        SetBackEndFactory(nullptr);
        ClearHook(GetGfxDeviceHooks().graphicsJobsEnabled);
        if (m_OwnJobSystem)
            DestroyJobSystem();
        DestroyGraphicsCapsInstance();
    }
    // The fence follows everything written so far, so once it is reached the probe's call list can
    // be read here.
    void Sync() { client->WaitOnCpuFence(client->InsertCpuFence()); }

    // The viewports and draws the back end received, in order.
    std::vector<std::string> JobCalls() const
    {
        std::vector<std::string> calls;
        for (const RecordedCall& call : probe->Calls())
            if (call.name == "SetViewport" || call.name == "DrawProcedural")
                calls.push_back(call.name + "(" + call.arguments + ")");
        return calls;
    }
    // Runs the jobs and returns every viewport and draw since the device was made, not just this
    // run's, so comparing two runs takes a fresh device. Sync comes before the return because the
    // local jobs and contexts are in use until then.
    std::vector<std::string> RunJobs(int count, ReverseFinish& run)
    {
        std::vector<IndexedJob> jobs;
        // Full size at once: growing later would move the elements and leave the pointers in
        // contexts dangling.
        jobs.resize(size_t(count));
        std::vector<GfxDeviceAsyncContext*> contexts;
        for (int i = 0; i < count; ++i)
        {
            jobs[size_t(i)].index = i;
            contexts.push_back(&jobs[size_t(i)]);
        }
        run.count = count;
        run.finishOrder.assign(size_t(count), -1);
        client->ExecuteAsync(count, &RecordIndexedJob, contexts.data(), &run, JobFence());
        Sync();
        return JobCalls();
    }

    GfxDeviceClient* client = nullptr;
    RecordingGfxDevice* probe = nullptr;

private:
    bool m_OwnJobSystem = false;
};
}
using parallelrecording::ParallelRecordingTest;
using parallelrecording::ReverseFinish;
using parallelrecording::RecordIndexedJob;

TEST_F(ParallelRecordingTest, JobsFinishingInReverseOrderAreReplayedInContextOrder)
{
    parallelrecording::s_GraphicsJobs = false;
    ReverseFinish sequentialRun;
    // In turn, job 0 would wait for jobs that cannot start before it ends, and use up all its
    // rounds.
    sequentialRun.hold = false;
    const std::vector<std::string> sequential = RunJobs(3, sequentialRun);
    ASSERT_EQ(6u, sequential.size());

    // A new client on a new device, so that the second list does not begin with the first run's
    // six calls.
    TOVAN_DELETE(client, kMemGfxDevice);
    client = static_cast<GfxDeviceClient*>(CreateGfxDeviceClient(17, kGfxCreateThreaded));
    probe = parallelrecording::s_Probe;
    parallelrecording::s_GraphicsJobs = true;
    ReverseFinish parallelRun;
    EXPECT_EQ(sequential, RunJobs(3, parallelRun));
    // Every job's client went back to the pool once the worker ran its last command.
    EXPECT_EQ(0u, GetClientDevicePool().GetInUseCount());
    EXPECT_EQ(3u, GetClientDevicePool().GetFreeCount());
}

namespace parallelrecording
{
// What a job's device answered for the viewport and the scissor when the job started.
struct AnsweredState : GfxDeviceAsyncContext
{
    RectInt viewport;
    bool scissorEnabled = false;
    RectInt scissor;
};

void ReadViewportAndScissor(GfxDeviceAsyncContext& context, void*)
{
    AnsweredState& job = static_cast<AnsweredState&>(context);
    job.viewport = job.device->GetViewport();
    job.scissorEnabled = job.device->IsScissorEnabled();
    job.scissor = job.device->GetScissorRect();
}

RectInt Rect(int x, int y, int width, int height)
{
    RectInt rect;
    rect.x = x;
    rect.y = y;
    rect.width = width;
    rect.height = height;
    return rect;
}

bool SameRect(const RectInt& a, const RectInt& b) { return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height; }
}

// A job starts from the calling client's viewport and scissor, in parallel as in turn: a job that
// derives a scissor from the viewport (a light's rectangle) must not see a fresh client's empty one.
TEST_F(ParallelRecordingTest, JobsAnswerTheCallersViewportAndScissor)
{
    using parallelrecording::AnsweredState;
    using parallelrecording::Rect;
    using parallelrecording::SameRect;
    struct Case
    {
        bool parallel;
        bool scissor;
    };
    // The last case follows one with the scissor on, so the jobs must see it switched off rather
    // than left over.
    const Case cases[] = {{false, true}, {true, true}, {true, false}};
    for (const Case& c : cases)
    {
        parallelrecording::s_GraphicsJobs = c.parallel;
        client->SetViewport(Rect(4, 5, 64, 48));
        if (c.scissor)
            client->SetScissorRect(Rect(1, 2, 30, 20));
        else
            client->DisableScissor();
        AnsweredState jobs[2];
        GfxDeviceAsyncContext* contexts[2] = {&jobs[0], &jobs[1]};
        client->ExecuteAsync(2, &parallelrecording::ReadViewportAndScissor, contexts, nullptr, JobFence());
        // The contexts live on this stack frame and are filled by the jobs, so they may not be
        // read before this.
        Sync();
        for (const AnsweredState& job : jobs)
        {
            EXPECT_TRUE(SameRect(job.viewport, Rect(4, 5, 64, 48))) << "parallel " << c.parallel;
            EXPECT_EQ(c.scissor, job.scissorEnabled) << "parallel " << c.parallel;
            if (c.scissor)
            {
                EXPECT_TRUE(SameRect(job.scissor, Rect(1, 2, 30, 20))) << "parallel " << c.parallel;
            }
        }
    }
}

TEST_F(ParallelRecordingTest, NoJobsStillSendTheClientsState)
{
    const char* const stateCalls[] = {"SetInvertProjectionMatrix", "SetInvertCulling", "SetForceCullMode", "SetDepthBias", "SetSRGBWrite"};
    // Lets the calls made during creation arrive first, so they are part of the counts taken next.
    Sync();
    std::vector<size_t> before;
    for (const char* name : stateCalls)
        before.push_back(probe->Count(name));
    // Null contexts and user data are enough, since with a count of 0 the job function is not
    // called; it would dereference both.
    client->ExecuteAsync(0, &RecordIndexedJob, nullptr, nullptr, JobFence());
    Sync();
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(before[i] + 1, probe->Count(stateCalls[i])) << stateCalls[i];
    EXPECT_EQ(0u, GetClientDevicePool().GetFreeCount() + GetClientDevicePool().GetInUseCount());
}

TEST_F(ParallelRecordingTest, AReleasedClientComesBackWithAnEmptyStream)
{
    ClientDevicePool& pool = GetClientDevicePool();
    GfxDeviceClient* secondary = pool.AcquireClientDevice(*client);
    ASSERT_NE(nullptr, secondary);
    EXPECT_TRUE(secondary->IsSecondary());
    secondary->DrawProcedural(0, 3, 1);
    EXPECT_EQ(1u, secondary->GetLiveStream()->GetChunkCount());
    pool.ReleaseClientDevice(secondary);
    EXPECT_EQ(0u, pool.GetInUseCount());
    // The same object is handed out again instead of a new one, and its chunk from the draw is
    // gone.
    EXPECT_EQ(secondary, pool.AcquireClientDevice(*client));
    EXPECT_EQ(0u, secondary->GetLiveStream()->GetChunkCount());

    // Releasing a client the pool did not hand out is reported and changes nothing.
    LogCapture log;
    pool.ReleaseClientDevice(client);
    EXPECT_EQ(1u, log.Count("Didn't find device in ReleaseClientDevice()"));
    EXPECT_EQ(1u, pool.GetInUseCount());
    EXPECT_EQ(0u, pool.GetFreeCount());
    // Balances the second acquire, so no client is in use when the fixture deletes the main one.
    pool.ReleaseClientDevice(secondary);
}
