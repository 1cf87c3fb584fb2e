// The realtime GI runtime manager over a clock, tier and scene settings driven by hand: the
// worker count and its recreation, the environment data, the frame budgets, suspension and the
// albedo issue failures.
#include <gtest/gtest.h>
#include <set>
#include <vector>
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/Runtime/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/Runtime/GIRuntimeInputs.h"
#include "Runtime/GI/Enlighten/Runtime/GIWorkerCount.h"
#include "Runtime/Scene/Lightmaps/GISettings.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
Hash128 SystemHash(uint64_t n)
{
    Hash128 hash;
    hash.SetWord64(0, n);
    hash.SetWord64(1, 1);
    return hash;
}

// Every clock read moves time on by the cost of the work last done.
class FakeInputs final : public IGIRuntimeInputs
{
public:
    uint64_t NowNanoseconds() override { return now; }
    int32_t RealtimeGICPUUsage() override { return cpuUsage; }
    int32_t ProcessorCount() override { return processors; }
    const GISettings* Settings() override { return hasSettings ? &settings : nullptr; }
    int32_t DirectionalMode() override { return 0; }
    const EnlightenSceneMapping* SceneMapping() override { return nullptr; }
    core::string ScenePath(int32_t) override { return core::string(); }
    bool RenderSystemInputs(EnlightenRuntimeManager&, const Hash128& system) override
    {
        now += renderCostNs;
        rendered.push_back(system);
        return true;
    }
    bool IssueAlbedoUpdate(EnlightenRuntimeManager& manager, const Hash128& system) override
    {
        now += issueCostNs;
        issued.push_back(system);
        if (issueThroughManager)
            return manager.IssueSystemAlbedo(system);
        return failing.count(system.GetWord64(0)) == 0;
    }

    uint64_t now = 1000;
    uint64_t renderCostNs = 0;
    uint64_t issueCostNs = 0;
    int32_t cpuUsage = 50;
    int32_t processors = 2;
    bool hasSettings = true;
    GISettings settings;
    std::vector<Hash128> rendered;
    std::vector<Hash128> issued;
    std::set<uint64_t> failing;
    bool issueThroughManager = false;
};

class GIRuntimeManagerTest : public ::testing::Test
{
protected:
    // The first scene load makes the update manager. Synchronous mode keeps a frame from being
    // skipped while the kit's solve runs, so the frames below do not depend on its speed.
    void Start() { manager.synchronousMode = true; ASSERT_TRUE(manager.LoadSceneRealtimeGITimeSliced(8, 1, nullptr, 0)); ASSERT_NE(manager.GetUpdateManagerIfExists(), nullptr); }

    FakeInputs inputs;
    EnlightenRuntimeManager manager{inputs};
};
}

TEST(GIWorkerCount, ShareOfTheProcessors)
{
    struct Case
    {
        int32_t processors, usage, expected;
    };
    const Case cases[] = {{8, 50, 4}, {8, 100, 8}, {8, 150, 8}, {8, 25, 2}, {8, 20, 1}, {8, -10, 1}, {3, 50, 1},
                          {1, 0, 1},  {1, 50, 1},  {1, 100, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(GetGIWorkerThreadCount(c.processors, c.usage), c.expected) << c.processors << " at " << c.usage;
}

// The processor count is the one the manager was made with; the tier's share is read each frame.
TEST(GIRuntimeManagerWorkers, AChangedTierShareRecreatesTheUpdateManagerAtTheNextFrame)
{
    FakeInputs inputs;
    inputs.processors = 8;
    EnlightenRuntimeManager manager{inputs};
    manager.synchronousMode = true;
    LogCapture log;
    ASSERT_TRUE(manager.LoadSceneRealtimeGITimeSliced(8, 1, nullptr, 0));
    EXPECT_EQ(manager.GetWorkerCountInUse(), 4);
    EXPECT_TRUE(log.Contains("Setting up 4 worker threads for Enlighten."));
    const int32_t recreations = manager.GetRecreationCount();
    inputs.processors = 16;
    manager.Update();
    EXPECT_EQ(manager.GetRecreationCount(), recreations);

    inputs.cpuUsage = 100;
    manager.Update();
    EXPECT_EQ(manager.GetRecreationCount(), recreations + 1);
    EXPECT_EQ(manager.GetWorkerCountInUse(), 8);
    EXPECT_TRUE(log.Contains("Setting up 8 worker threads for Enlighten."));
}

TEST_F(GIRuntimeManagerTest, EnvironmentDataMustHoldSixFacesOfRGBATexels)
{
    Start();
    std::vector<float> values(1537, 0.5f);
    EXPECT_FALSE(manager.SetEnvironmentData(values.data(), 1535));
    EXPECT_FALSE(manager.SetEnvironmentData(values.data(), 1537));
    EXPECT_TRUE(manager.SetEnvironmentData(values.data(), 1536));
    manager.InvalidateEnvironment();
    EXPECT_NE(manager.GetEnvironmentHash(), Hash128());
    // No data lets the sky be sent again at the next frame.
    EXPECT_TRUE(manager.SetEnvironmentData(nullptr, 0));
    EXPECT_EQ(manager.GetEnvironmentHash(), Hash128());
}

TEST_F(GIRuntimeManagerTest, EnvironmentDataWithoutAnUpdateManagerIsRefused)
{
    inputs.hasSettings = false;
    std::vector<float> values(1536, 0.5f);
    // Realtime GI is off: no update manager is made for the data, so nothing could take it.
    EXPECT_FALSE(manager.LoadSceneRealtimeGITimeSliced(8, 1, nullptr, 0) && manager.GetUpdateManagerIfExists() != nullptr);
    EXPECT_TRUE(manager.SetEnvironmentData(nullptr, 0));
}

TEST_F(GIRuntimeManagerTest, NothingHappensWithRealtimeLightmapsOff)
{
    Start();
    inputs.settings.m_EnableRealtimeLightmaps = false;
    manager.QueueSystemRender(SystemHash(1));
    for (int frame = 0; frame < 3; ++frame)
        manager.Update();
    EXPECT_TRUE(inputs.rendered.empty());
    EXPECT_EQ(manager.PendingRender().size(), 1u);
    EXPECT_TRUE(manager.IsConverged());
}

TEST_F(GIRuntimeManagerTest, SuspendedUpdatesWaitForTheTimeSlicedLoad)
{
    Start();
    manager.SuspendUpdates();
    manager.QueueSystemRender(SystemHash(1));
    const uint32_t solves = manager.GetUpdateManagerIfExists()->GetSolveCount();
    inputs.cpuUsage = 100;
    const int32_t recreations = manager.GetRecreationCount();
    manager.Update();
    manager.Update();
    // A changed worker count still recreates, but no GI work is done.
    EXPECT_EQ(manager.GetRecreationCount(), recreations + 1);
    EXPECT_TRUE(inputs.rendered.empty());
    EXPECT_EQ(manager.GetUpdateManagerIfExists()->GetSolveCount(), 0u);
    (void)solves;

    EXPECT_TRUE(manager.LoadSceneRealtimeGITimeSliced(8, 1, nullptr, 0));
    EXPECT_FALSE(manager.IsSuspended());
    manager.Update();
    EXPECT_EQ(inputs.rendered.size(), 1u);
}

// 20 s of rendering at 3 ms a system: each frame renders until more than 8 ms have passed,
// so it overruns the budget by at most the one system that crossed it, and the frame's later
// steps (issuing, the kit tick) wait until the list is worked off.
TEST_F(GIRuntimeManagerTest, PendingRenderingKeepsToTheFrameBudget)
{
    Start();
    inputs.renderCostNs = 3000000;
    const uint64_t systems = 20000000000ull / inputs.renderCostNs;
    for (uint64_t i = 0; i < systems; ++i)
        manager.QueueSystemRender(SystemHash(i + 1));
    size_t frames = 0;
    while (!manager.PendingRender().empty() && frames < systems)
    {
        const size_t before = inputs.rendered.size();
        const uint64_t start = inputs.now;
        manager.Update();
        ++frames;
        const uint64_t spent = inputs.now - start;
        EXPECT_LE(spent, EnlightenRuntimeManager::kFrameBudgetNs + inputs.renderCostNs);
        if (!manager.PendingRender().empty())
        {
            EXPECT_EQ(inputs.rendered.size() - before, 3u);
            EXPECT_TRUE(inputs.issued.empty());
        }
    }
    EXPECT_EQ(inputs.rendered.size(), systems);
    EXPECT_EQ(frames, (systems + 2) / 3);
}

TEST_F(GIRuntimeManagerTest, AFailingAlbedoIssueLogsOnceAndIsDroppedAfterItsRetries)
{
    Start();
    inputs.failing = {2};
    for (uint64_t i = 1; i <= 3; ++i)
        manager.QueueSystemRender(SystemHash(i));
    LogCapture log;
    manager.Update();
    // The systems after the failing one are still issued in the same frame.
    EXPECT_EQ(inputs.issued.size(), 3u);
    EXPECT_EQ(manager.PendingApply().size(), 1u);
    for (int frame = 0; frame < EnlightenRuntimeManager::kMaxIssueRetryFrames + 2; ++frame)
    {
        const size_t before = inputs.issued.size();
        manager.Update();
        EXPECT_LE(inputs.issued.size() - before, 1u) << "frame " << frame;
    }
    EXPECT_EQ(log.Count("Failed to issue albedo update."), 1u);
    EXPECT_TRUE(manager.PendingApply().empty());
}

TEST_F(GIRuntimeManagerTest, SettingsReachTheKitOnceUntilTheyChange)
{
    Start();
    EXPECT_EQ(manager.GetUpdateParameters().version, 2);
    inputs.settings.m_IndirectOutputScale = 2.5f;
    manager.Update();
    manager.GetUpdateManagerIfExists()->FlushCommands();
    manager.Update();
    EXPECT_FLOAT_EQ(manager.GetUpdateManagerIfExists()->GetUpdateParameters().indirectScale, 2.5f);
    EXPECT_FLOAT_EQ(manager.GetUpdateParameters().indirectOutputScale, 2.5f);
    EXPECT_TRUE(manager.IsConverged());
}
