// Performance reporting over a running session service: the three events' forms, the start-up
// report once with every milestone, scene loads and rendering reports gated by both switches,
// the remote switch, the votes, and listening that follows the session.
#include <gtest/gtest.h>
#include <chrono>
#include <string>
#include <thread>
#include <vector>
#include "Modules/PerformanceReporting/PerformanceEvents.h"
#include "Modules/PerformanceReporting/PerformanceReportingManager.h"
#include "Modules/TovanAnalytics/Tests/EventText.h"
#include "Modules/TovanAnalytics/Tests/RunningAnalyticsService.h"
#include "Modules/TovanConnect/RemoteConfigRegistry.h"
#include "Modules/TovanConnect/TovanConnectSettings.h"
#include "Platform/Linux/RuntimeEnvironment.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Scene/LoadSceneOperation.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"

using sessiontest::RunningService;

namespace
{
// Gives a test a running session service, analytics settings switched on and one manager in its
// global slot. The tests drive that manager through its static handlers and the global callbacks,
// and read the outcome from the queued event texts and the service's vote count.
class PerformanceReportingTest : public ::testing::Test
{
protected:
    // The order matters twice: the votes are counted before the manager is made, so its own vote
    // shows as votesBefore + 1, and the mark is taken after it, so nothing queued during set-up
    // turns up among a test's events.
    void SetUp() override
    {
        testclasses::EnsureObjectModel();
        running = new RunningService("{}");
        connect = NewObject<Tovan::TovanConnectSettings>();
        connect->Reset();
        connect->GetAnalytics().SetEnabled(true);
        SetManagerInContext(kTovanConnectSettingsSlot, connect);
        votesBefore = running->service->GetEnabledClientCount();
        manager = NewObject<PerformanceReportingManager>();
        SetManagerInContext(kPerformanceReportingManagerSlot, manager);
        mark = running->channel->texts.size();
    }
    void TearDown() override
    {
        SetManagerInContext(kPerformanceReportingManagerSlot, nullptr);
        if (manager != nullptr)
            DestroySingleObject(manager);
        SetManagerInContext(kTovanConnectSettingsSlot, nullptr);
        DestroySingleObject(connect);
        delete running;
    }
    // The manager's own handler: the session service that also listens would pause its queue.
    void SessionState(int32_t state) { PerformanceReportingManager::OnSessionStateChanged(manager, state, 5, 0); }
    // Plays one scene load in order: the hook before awake, the timing, then the hook after awake.
    // The start-up report goes out on the last, so in the queue it follows the first load's own
    // event. The total is a parameter because the tests tell loads apart by it.
    void LoadScene(float totalMs)
    {
        GetGlobalCallbacks().beforeLoadedSceneAwake.Invoke(1, nullptr, 0);
        PerformanceReportingManager::OnSceneLoadTiming(SceneLoadTimings{1, 100.0f, 100.0f, 50.0f, totalMs}, "S");
        GetGlobalCallbacks().afterLoadedSceneAwake.Invoke(1, nullptr, 0);
    }
    // Moves the mark on as it reads: the tests expect a second call to return just what was queued
    // since the first.
    std::vector<std::string> Queued() { return running->QueuedSince(mark); }

    RunningService* running = nullptr;
    Tovan::TovanConnectSettings* connect = nullptr;
    PerformanceReportingManager* manager = nullptr;
    uint32_t votesBefore = 0;
    size_t mark = 0;
};
} // namespace

// Scene timings come in as milliseconds and start-up milestones as seconds, and both go out as
// whole microseconds: 120.5 becomes 120500 and 0.75 becomes 750000. The comparisons start at the
// first comma, which leaves the text before it out of the test.
TEST(PerformanceEvents, WriteMicrosecondsLeaveOutUnrecordedMilestonesAndEncodeTheBins)
{
    SceneLoadingTimeEvent scene;
    scene.SetValues("S", SceneLoadTimings{1, 120.5f, 80.0f, 40.25f, 250.0f});
    EXPECT_EQ(MessageText(scene).substr(MessageText(scene).find(',')),
        R"(,"scene_name":"S","scene_index":1,"background_time":120500,"integrate_time":80000,"ts_integrate_time":40250,"total_time":250000})");

    StartupTimeEvent startup;
    startup.SetScriptsDone(0.5, 0.25);
    // The 0.0 is the scene-init milestone. Zero means not recorded, so no scene_init member is
    // written, and gfx_done is absent too because nothing set it.
    startup.SetScenes(0.75, 0.0, 1.0);
    const std::string text = MessageText(startup);
    EXPECT_EQ(text.substr(text.find(',')), R"(,"assemblies_done":500000,"domain_done":250000,"first_scene":750000,"scene_done":1000000})");
    EXPECT_EQ(startup.GetFlags(), 1);

    FrameTimeHistogram histogram;
    histogram.Init(60);
    RenderingInfoEvent rendering;
    rendering.Fill(histogram);
    const std::string info = MessageText(rendering);
    EXPECT_NE(info.find("\"frame_bins\":\"" + std::string(640, 'A') + "\""), std::string::npos) << info;
    EXPECT_NE(info.find(R"("frame_drops":0,"draw_calls":0,"batches":0})"), std::string::npos) << info;
}

TEST_F(PerformanceReportingTest, TheStartupReportGoesOnceWithEveryMilestoneAndScenesAndPausesReport)
{
    EXPECT_EQ(running->service->GetEnabledClientCount(), votesBefore + 1);
    EXPECT_TRUE(GetGlobalCallbacks().didChangePlayerSession.Contains(&PerformanceReportingManager::OnSessionStateChanged, manager));
    // A milestone under a microsecond after start-up would read as not recorded.
    while (GetTimeSinceStartup() < 0.001)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The milestones are recorded by these hooks before the session state changes, so they must be
    // kept even while the manager isn't listening yet.
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.didLoadGraphicsManagers.Invoke();
    callbacks.didSetUpScriptDomain.Invoke();
    callbacks.didReloadScriptDomain.Invoke();
    callbacks.beforeFirstScene.Invoke();
    // Before the session found reporting switched on, nothing is reported.
    LoadScene(250.0f);
    // This load must not use up the one start-up report, which is expected with the next load,
    // once listening has begun.
    EXPECT_TRUE(Queued().empty());

    SessionState(1);
    EXPECT_TRUE(manager->IsListening());
    EXPECT_EQ(running->service->GetRegistry()->GetListenerCount("performance"), 1u);
    LoadScene(250.0f);
    LoadScene(100.0f);
    std::vector<std::string> queued = Queued();
    // Two loads give three events: the first load's timing, the start-up report that follows it
    // once, and the second load's timing.
    ASSERT_EQ(queued.size(), 3u);
    EXPECT_NE(queued[0].find(R"("type":"perf.sceneLoadingTime.v1")"), std::string::npos) << queued[0];
    EXPECT_NE(queued[0].find(R"("scene_name":"S","scene_index":1,)"), std::string::npos);
    EXPECT_NE(queued[0].find(R"("total_time":250000})"), std::string::npos);
    EXPECT_NE(queued[1].find(R"("type":"perf.startupTime.v1")"), std::string::npos) << queued[1];
    for (const char* member : {"\"gfx_done\":", "\"assemblies_done\":", "\"domain_done\":", "\"first_scene\":", "\"scene_init\":", "\"scene_done\":"})
        EXPECT_NE(queued[1].find(member), std::string::npos) << member << " in " << queued[1];
    EXPECT_NE(queued[2].find(R"("total_time":100000})"), std::string::npos);
    core::string lines;
    running->channel->records.ToLines(lines);
    EXPECT_NE(std::string(lines.c_str()).find("(1){\"type\":\"perf.startupTime.v1\""), std::string::npos);

    for (int i = 0; i < 90; ++i)
        PerformanceReportingManager::SampleFrame();
    SessionState(2);
    queued = Queued();
    ASSERT_EQ(queued.size(), 1u);
    // The searched text is 14 characters long, so bins + 14 is the first character of the value
    // and the distance to the next quote is its length. It stays 640 after 90 samples, the same as
    // for an empty histogram.
    const size_t bins = queued[0].find("\"frame_bins\":\"");
    ASSERT_NE(bins, std::string::npos) << queued[0];
    EXPECT_EQ(queued[0].find('"', bins + 14) - (bins + 14), 640u);

    SessionState(0);
    EXPECT_FALSE(manager->IsListening());
    EXPECT_EQ(running->service->GetRegistry()->GetListenerCount("performance"), 0u);
    LoadScene(250.0f);
    EXPECT_TRUE(Queued().empty());
}

TEST_F(PerformanceReportingTest, TheRemoteSwitchAndTheScriptSwitchGateTheReports)
{
    SessionState(1);
    // A remote 0 silences the scene, start-up and rendering reports, but the start-up one is just
    // held back: it still goes out with a later load further down.
    running->Deliver(R"({"performance":{"enabled":0}})");
    EXPECT_FALSE(manager->GetConfig().IsEnabled());
    LoadScene(250.0f);
    SessionState(2);
    EXPECT_TRUE(Queued().empty()) << "no scene load, no start-up, no rendering report";
    running->Deliver(R"({"performance":{"enabled":"TRUE"}})");
    EXPECT_TRUE(manager->GetConfig().IsEnabled());
    // A delivery that lacks the section leaves the switch as it was last set.
    running->Deliver(R"({"other":{}})");
    EXPECT_TRUE(manager->GetConfig().IsEnabled());

    // The local switch: one vote whatever the repeats, and the start-up report still goes.
    manager->SetEnabled(false);
    manager->SetEnabled(false);
    EXPECT_EQ(running->service->GetEnabledClientCount(), votesBefore);
    LoadScene(250.0f);
    SessionState(2);
    const std::vector<std::string> queued = Queued();
    // With the local switch off, the load's timing and the pause's rendering report are dropped,
    // so the start-up report is the single event left.
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_NE(queued[0].find("perf.startupTime.v1"), std::string::npos);
    manager->SetEnabled(true);
    EXPECT_EQ(running->service->GetEnabledClientCount(), votesBefore + 1);

    // The manager takes its vote back when it goes.
    SetManagerInContext(kPerformanceReportingManagerSlot, nullptr);
    DestroySingleObject(manager);
    manager = nullptr;
    EXPECT_EQ(running->service->GetEnabledClientCount(), votesBefore);
}

// The sample step is the module's: a manager made or destroyed leaves its slot alone, and the step
// without a manager samples nothing.
TEST_F(PerformanceReportingTest, TheModuleStartFillsTheSampleStepWithOrWithoutAManager)
{
    EXPECT_EQ(GetPlayerLoopCallbacks().slots[kPerformanceFrameSampleLoopSlot], nullptr) << "making the manager fills nothing";
    StartPerformanceReportingModule();
    EXPECT_STREQ(GetPlayerLoopSlotWriter(kPerformanceFrameSampleLoopSlot).library, "PerformanceReporting");
    SetManagerInContext(kPerformanceReportingManagerSlot, nullptr);
    DestroySingleObject(manager);
    manager = nullptr;
    EXPECT_EQ(GetPlayerLoopCallbacks().slots[kPerformanceFrameSampleLoopSlot], &PerformanceReportingManager::SampleFrame);
    PerformanceReportingManager::SampleFrame();
    ShutdownPerformanceReportingModule();
    EXPECT_EQ(GetPlayerLoopCallbacks().slots[kPerformanceFrameSampleLoopSlot], nullptr);
}

// The session's start doesn't make the manager listen while the analytics settings are off, so the
// load sends neither a timing nor a start-up report. The rendering report at a pause doesn't
// depend on listening.
TEST_F(PerformanceReportingTest, WithoutAnyReportingSwitchedOnThePausesStillReportFrames)
{
    connect->GetAnalytics().SetEnabled(false);
    SessionState(1);
    EXPECT_FALSE(manager->IsListening());
    LoadScene(250.0f);
    SessionState(2);
    const std::vector<std::string> queued = Queued();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_NE(queued[0].find("perf.renderingInfo.v1"), std::string::npos);
}
