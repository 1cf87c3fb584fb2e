/*
 * Drives the connect session by hand, with a fake channel that logs each call and a poster that
 * stores main-thread jobs instead of running them. A test plays the channel's part by calling
 * OnFileRead and OnDownloadComplete, then runs the stored jobs, so the state between a callback
 * and its main-thread half can be checked. Expected behaviour is mostly written as the exact list
 * of channel calls since a mark in the log. The later tests use the analytics service itself: its
 * client votes, and its start from the connect settings through a channel factory.
 */
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "Modules/CloudWebServices/QueuedEvent.h"
#include "Modules/TovanAnalytics/Events/ApplicationEvents.h"
#include "Modules/TovanAnalytics/Session/AnalyticsSessionService.h"
#include "Modules/TovanAnalytics/Session/ConnectSessionBase.h"
#include "Modules/TovanAnalytics/Session/SessionCloudChannel.h"
#include "Modules/TovanAnalytics/Tests/FakeSessionChannel.h"
#include "Modules/TovanConnect/MainThreadPost.h"
#include "Modules/TovanConnect/TovanConnectSettings.h"
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"

using sessiontest::FakeChannel;

namespace
{
std::string Str(const core::string& text) { return std::string(text.c_str(), text.size()); }

// The base receives `values` before that member is constructed, so its constructor may keep the
// reference but must not read through it.
class TestSession final : public ConnectSessionBase
{
public:
    TestSession() : ConnectSessionBase(values)
    {
        m_ServiceName = "analytics";
        m_EventVersion = 1;
    }
    // Stopping here, not in the base destructor, lets the stop still reach this class's overrides
    // and write to `log` while both exist.
    ~TestSession() override { Stop(); }

    AnalyticsValues values;
    std::vector<std::string> log;
    // The channel made last, null until the session asks for one. It must not be used after a
    // stop, whose last channel call is Release.
    FakeChannel* channel = nullptr;
    bool withChannel = true;

protected:
    SessionCloudChannel* GetDispatcher() override
    {
        channel = withChannel ? new FakeChannel(log) : nullptr;
        return channel;
    }
    void SendAppRunning() override { BuildAppRunning(1, 0, 0, 0); }
    bool HasPersistentFolder() const override { return true; }
};

// Jobs wait here until RunMainThreadJobs, in the order they were posted.
std::vector<std::pair<MainThreadJob, void*>> s_Posted;
void RecordPost(MainThreadJob job, void* userData) { s_Posted.push_back({job, userData}); }

class ConnectSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A job left by an earlier test could carry a pointer to a session that is gone.
        s_Posted.clear();
        SetMainThreadPoster(&RecordPost);
    }
    void TearDown() override { SetMainThreadPoster(nullptr); }

    static void RunMainThreadJobs()
    {
        std::vector<std::pair<MainThreadJob, void*>> jobs;
        // The swap empties the list first, so a job that posts another neither disturbs the loop
        // nor gets it run in the same pass; the new one waits for the next call.
        jobs.swap(s_Posted);
        for (const auto& job : jobs)
            job.first(job.second);
    }
    // Start, resume, the first stored read, the request's answer and the configuration read.
    static void RunToRunning(TestSession& session, const char* configuration)
    {
        session.Start(core::string("proj"), core::string("guid"), 0);
        session.SetSessionChanged(true);
        session.Resume();
        // The false means that nothing was stored, as on a first run. The job this posts loads the
        // values and sends the request, so it has to run before the answer is given.
        session.OnFileRead(core::string("config"), core::string(), false);
        RunMainThreadJobs();
        session.OnDownloadComplete(core::string("config"), core::string("etag-1"), true, 200);
        // The downloaded configuration comes back as a second read of the same file; its job
        // applies it and brings the session to running.
        session.OnFileRead(core::string("config"), core::string(configuration), true);
        RunMainThreadJobs();
    }
    // `mark` is the log's size noted before a step, so the result holds just the calls that step
    // made.
    static std::vector<std::string> Since(const TestSession& session, size_t mark)
    {
        return std::vector<std::string>(session.log.begin() + long(mark), session.log.end());
    }
};

// Matches by prefix, so "DownloadFile" finds a call with whatever arguments, and "QueueEvent
// appStart" finds the event at any version.
bool Contains(const std::vector<std::string>& lines, const std::string& line)
{
    for (const std::string& entry : lines)
        if (entry.rfind(line, 0) == 0)
            return true;
    return false;
}
} // namespace

// One session goes from started to waiting, running, paused, running, paused, waiting and stopped.
// The steps build on each other, so a changed expectation early on affects the later ones.
TEST_F(ConnectSessionTest, LifeRunsThroughTheConfigurationCycle)
{
    TestSession session;
    ASSERT_TRUE(session.SetConfigAddressOverride(core::string("http://127.0.0.1:9/config")));
    // With an empty project id the application id is made from the second argument: "local." and
    // "guid" give "local.guid". The 2 is handed on to the channel's Init.
    session.Start(core::string(), core::string("guid"), 2);
    EXPECT_EQ(session.GetState(), kConnectSessionStarted);
    EXPECT_EQ(Str(session.GetAppId()), "local.guid");
    EXPECT_EQ(session.log, (std::vector<std::string>{"Init local.guid 2", "SetListener"}));

    session.SetSessionChanged(true);
    EXPECT_TRUE(session.Resume());
    EXPECT_EQ(session.GetState(), kConnectSessionWaitingForConfig);
    EXPECT_EQ(session.log.back(), "ReadFileAsync config");

    // An event offered while waiting is held back and follows the session's own events.
    AppStopEvent held;
    EXPECT_TRUE(session.QueueEvent(held, false));
    EXPECT_EQ(session.GetPendingCount(), 1u);

    // The first stored read loads the values and sends the request, both on the main thread.
    size_t mark = session.log.size();
    // The callback by itself makes no channel call; the values are read and the request is sent
    // when the posted job runs.
    session.OnFileRead(core::string("config"), core::string(), false);
    EXPECT_EQ(Since(session, mark), std::vector<std::string>{});
    RunMainThreadJobs();
    EXPECT_EQ(Since(session, mark), (std::vector<std::string>{"ReadFile values", "DownloadFile config http://127.0.0.1:9/config"}));
    EXPECT_EQ(session.channel->lastHeaders, (std::vector<std::string>{"Accept: */*", "Content-Type: application/json"}));
    EXPECT_EQ(session.channel->lastBody.rfind("{\"common\":{\"appid\":\"local.guid\",", 0), 0u) << session.channel->lastBody;

    // Unlike the stored read, the answer is handled within the callback: the tag is kept and the
    // file read is asked for before any posted job runs.
    session.OnDownloadComplete(core::string("config"), core::string("etag-1"), true, 200);
    EXPECT_EQ(Str(session.values.configEtag), "etag-1");
    EXPECT_EQ(session.log.back(), "ReadFileAsync config");

    mark = session.log.size();
    LogCapture log;
    session.OnFileRead(core::string("config"), core::string(R"({"connect":{"app_running_timeout_in_sec":[0,30,0,45],
        "events_end_point":"http://example.invalid/x","session":{"grouping":{"max_num_in_queue":50}}}})"), true);
    // Counted before the jobs run, so the http address is already refused when the configuration
    // is read, not when it is applied.
    EXPECT_EQ(log.Count("only https addresses are accepted"), 1u);
    EXPECT_EQ(session.GetState(), kConnectSessionWaitingForConfig) << "applied only on the main thread";
    RunMainThreadJobs();
    EXPECT_EQ(session.GetState(), kConnectSessionRunning);
    // The 50 comes from max_num_in_queue, while the second number stays at 300. The values are
    // written after the install and device events are queued, so that the next run does not send
    // them again, and the held appStop comes last.
    EXPECT_EQ(Since(session, mark), (std::vector<std::string>{"StopSessionQueue", "StartSessionQueue 50 300", "SetDispatchConfig",
        "QueueEvent appStart.v1", "QueueEvent appInstall.v1", "QueueEvent deviceInfo.v1", "WriteFile values", "QueueEvent appStop.v1"}));
    // The schedule starts with 0, which is not taken as an interval; the 30 after it is.
    EXPECT_EQ(session.GetHeartbeatInterval(), 30u);
    EXPECT_TRUE(session.values.appInstalled);
    EXPECT_EQ(session.GetPendingCount(), 0u);
    // Refusing the address does not leave the channel without one: an https address is still in
    // place.
    EXPECT_NE(Str(session.channel->lastConfig.typeOneUrl), "http://example.invalid/x");
    EXPECT_EQ(Str(session.channel->lastConfig.typeOneUrl).rfind("https://", 0), 0u);

    // Pause: heartbeat, values saved, flush, then the queue paused with a flush.
    mark = session.log.size();
    EXPECT_TRUE(session.Pause());
    EXPECT_EQ(session.GetState(), kConnectSessionPaused);
    EXPECT_EQ(Since(session, mark), (std::vector<std::string>{"QueueEvent appRunning.v1", "WriteFile values", "Flush", "PauseSessionQueue true"}));

    // Resuming the same session runs again without a configuration cycle.
    mark = session.log.size();
    // The session was not marked as changed, so neither a configuration nor a second appStart is
    // due.
    EXPECT_TRUE(session.Resume());
    EXPECT_EQ(session.GetState(), kConnectSessionRunning);
    EXPECT_FALSE(Contains(Since(session, mark), "ReadFileAsync"));
    EXPECT_FALSE(Contains(Since(session, mark), "DownloadFile"));
    EXPECT_FALSE(Contains(Since(session, mark), "QueueEvent appStart"));

    // A changed session waits for a new configuration, fetched directly now.
    session.Pause();
    // The mark is all that differs from the resume before. The request goes out at once this time,
    // without the stored read that came first in the initial cycle.
    session.SetSessionChanged(true);
    mark = session.log.size();
    EXPECT_TRUE(session.Resume());
    EXPECT_EQ(session.GetState(), kConnectSessionWaitingForConfig);
    EXPECT_EQ(Since(session, mark), (std::vector<std::string>{"DownloadFile config http://127.0.0.1:9/config"}));

    mark = session.log.size();
    // The order matters: appStop has to be queued before the flush to be part of it, and the
    // channel is released only after its queue and dispatcher have stopped.
    EXPECT_TRUE(session.Stop());
    EXPECT_EQ(session.GetState(), kConnectSessionStopped);
    EXPECT_EQ(Since(session, mark), (std::vector<std::string>{"QueueEvent appStop.v1", "Flush", "StopSessionQueue", "StopDispatcher", "Release"}));
    EXPECT_FALSE(session.Stop());
}

// A refused transition returns false and leaves the state as it was. For a session that was never
// started, the empty log also shows that no channel call was made.
TEST_F(ConnectSessionTest, TransitionsRefuseWhatTheRuleForbids)
{
    TestSession idle;
    EXPECT_FALSE(idle.Stop()) << "state 0";
    EXPECT_FALSE(idle.Resume());
    EXPECT_FALSE(idle.Pause());
    EXPECT_TRUE(idle.log.empty());

    TestSession session;
    session.Start(core::string("p"), core::string("g"), 0);
    EXPECT_FALSE(session.Pause()) << "a pause right after the start";
    EXPECT_FALSE(session.ProcessSessionEvent(kConnectSessionStarted)) << "the current state";
    EXPECT_EQ(session.GetState(), kConnectSessionStarted);

    // This calls Start again on a session that is already started, and the session still gets to
    // running.
    RunToRunning(session, "{}");
    ASSERT_EQ(session.GetState(), kConnectSessionRunning);
    // A request from inside a handler is refused.
    bool inner = true;
    // The hook runs while the outer pause queues its heartbeat, so the inner request arrives in
    // the middle of a transition. `inner` begins as true, so only a refusal can make it false.
    session.channel->onQueue = [&] { inner = session.Pause(); };
    session.Pause();
    EXPECT_FALSE(inner);
    EXPECT_EQ(session.GetState(), kConnectSessionPaused);
    // The hook refers to `inner`, which is destroyed before `session`. The session's destructor
    // stops it and queues appStop, which would otherwise call the hook with a dead reference.
    session.channel->onQueue = nullptr;
}

// Two events are held when the configuration says enabled is false. Neither reaches the queue, the
// queue is not started, and the session goes from waiting to paused without running.
TEST_F(ConnectSessionTest, ADisablingConfigurationDropsHeldEventsAndPauses)
{
    TestSession session;
    session.Start(core::string("p"), core::string("g"), 0);
    session.Resume();
    AppStopEvent held;
    session.QueueEvent(held, false);
    session.QueueEvent(held, false);
    session.OnFileRead(core::string("config"), core::string(), false);
    RunMainThreadJobs();
    // A 304 carries no new file, so the session goes on to read the stored configuration, which
    // the next call supplies.
    session.OnDownloadComplete(core::string("config"), core::string(), false, 304);
    const size_t mark = session.log.size();
    session.OnFileRead(core::string("config"), core::string(R"({"connect":{"enabled":false}})"), true);
    RunMainThreadJobs();
    EXPECT_EQ(session.GetState(), kConnectSessionPaused);
    EXPECT_FALSE(session.IsEnabledByConfig());
    EXPECT_FALSE(Contains(Since(session, mark), "QueueEvent appStop"));
    EXPECT_FALSE(Contains(Since(session, mark), "StartSessionQueue"));
    EXPECT_TRUE(session.values.configEtag.empty()) << "an answer without a tag keeps the stored one";
}

// A quit while events are held (the configuration not yet there, or a pause) hands them to the
// queue ahead of appStop, so that its saved record carries them to a later run; a queue that has
// not run this session is first opened with the session's header.
TEST_F(ConnectSessionTest, AQuitHandsHeldEventsToTheQueueUnlessTheServiceIsDisabled)
{
    // The calls that end each case; what differs is only what comes ahead of them.
    const std::vector<std::string> stop{"QueueEvent appStop.v1", "Flush", "StopSessionQueue", "StopDispatcher", "Release"};
    auto followedByStop = [&](std::vector<std::string> lines) {
        lines.insert(lines.end(), stop.begin(), stop.end());
        return lines;
    };
    // `reach` brings a fresh session to the state in which the quit happens, and `expected` lists
    // the channel calls of the stop alone.
    struct Case
    {
        const char* name;
        std::function<void(TestSession&)> reach;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"waiting for the configuration",
         [](TestSession& session) {
             // No configuration has arrived, so the queue has not been opened and the stop must do
             // it first, with 300 and 300 in place of configured sizes.
             session.Start(core::string("p"), core::string("g"), 0);
             session.SetSessionChanged(true);
             session.Resume();
         },
         followedByStop({"StopSessionQueue", "StartSessionQueue 300 300", "QueueEvent appStart.v1", "QueueEvent appStart.v1"})},
        {"paused after running",
         [](TestSession& session) {
             // The queue has already run in this session, so the held events go straight in
             // without a second StartSessionQueue.
             RunToRunning(session, "{}");
             session.Pause();
         },
         followedByStop({"QueueEvent appStart.v1", "QueueEvent appStart.v1"})},
        {"paused by a disabling configuration",
         [](TestSession& session) {
             // The service is disabled, so the held events are discarded: the log shows the bare
             // stop, and the pending count still falls to 0.
             session.Start(core::string("p"), core::string("g"), 0);
             session.Resume();
             session.OnFileRead(core::string("config"), core::string(), false);
             RunMainThreadJobs();
             session.OnDownloadComplete(core::string("config"), core::string(), false, 304);
             session.OnFileRead(core::string("config"), core::string(R"({"connect":{"enabled":false}})"), true);
             RunMainThreadJobs();
         },
         stop},
    };
    for (const Case& c : cases)
    {
        TestSession session;
        c.reach(session);
        // The held events are of another type than the appStop of the quit, so the log shows which
        // come first.
        AppStartEvent held;
        session.QueueEvent(held, false);
        session.QueueEvent(held, false);
        ASSERT_GE(session.GetPendingCount(), 2u) << c.name;
        const size_t mark = session.log.size();
        EXPECT_TRUE(session.Stop()) << c.name;
        EXPECT_EQ(Since(session, mark), c.expected) << c.name;
        EXPECT_EQ(session.GetPendingCount(), 0u) << c.name;
    }
}

// Events are held even before Start. Of 400 offered, 300 are kept and the other 100 are counted as
// dropped.
TEST_F(ConnectSessionTest, HeldEventsAreBoundedByTheQueueSize)
{
    TestSession session;
    AppStopEvent held;
    for (int i = 0; i < 400; ++i)
        session.QueueEvent(held, false);
    EXPECT_EQ(session.GetPendingCount(), 300u);
    EXPECT_EQ(session.GetDroppedPendingEvents(), 100u);
}

// The first tick, at 1, only starts the clock, so the beats fall at 1 + 60 = 61, 61 + 300 = 361
// and 361 + 900 = 1261. The last entry then repeats: 1261 + 900 = 2161, and the next, 3061, lies
// past the loop's end.
TEST_F(ConnectSessionTest, HeartbeatFollowsTheScheduleAndRepeatsItsLastEntry)
{
    TestSession session;
    RunToRunning(session, R"({"connect":{"app_running_timeout_in_sec":[60,300,900]}})");
    std::vector<int> sent;
    for (int now = 1; now <= 2500; ++now)
    {
        // A tick that is not due makes no channel call, so growth of the log marks a beat.
        const size_t before = session.log.size();
        session.HeartbeatTick(now);
        if (session.log.size() != before)
            sent.push_back(now);
    }
    EXPECT_EQ(sent, (std::vector<int>{61, 361, 1261, 2161}));
}

// Loopback covers the bracketed IPv6 form too. Two of the three addresses are refused and each
// logs one message; the accepted one logs none.
TEST_F(ConnectSessionTest, AddressOverridesAcceptOnlyHttpsOrLoopback)
{
    TestSession session;
    LogCapture log;
    EXPECT_FALSE(session.SetEventAddressOverrides(core::string("http://example.invalid/x")));
    EXPECT_FALSE(session.SetConfigAddressOverride(core::string("file:///etc/passwd")));
    EXPECT_TRUE(session.SetEventAddressOverrides(core::string("http://[::1]:8/e")));
    EXPECT_EQ(log.Count("it is ignored"), 2u);
}

// The service starts with one vote, the device statistics' own, so enabling them again adds
// nothing and disabling them leaves 0. At 0 an event is refused outright instead of being held. A
// client that votes no does not count, and one that votes yes opens the gate again.
TEST(AnalyticsSessionService, VotesGateEventsAndTrackingLimitsTheDeviceId)
{
    AnalyticsSessionService service;
    EXPECT_EQ(service.GetEnabledClientCount(), 1u);
    service.SetDeviceStatsEnabled(true);
    EXPECT_EQ(service.GetEnabledClientCount(), 1u);
    service.SetDeviceStatsEnabled(false);
    EXPECT_EQ(service.GetEnabledClientCount(), 0u);
    AppStopEvent event;
    EXPECT_FALSE(service.QueueEvent(event, false));
    EXPECT_EQ(service.GetPendingCount(), 0u);
    service.AddEnabledClient(false);
    EXPECT_EQ(service.GetEnabledClientCount(), 0u);
    service.AddEnabledClient(true);
    EXPECT_TRUE(service.QueueEvent(event, false));
    EXPECT_EQ(service.GetPendingCount(), 1u);

    EXPECT_NE(Str(service.GetReportDeviceId()), "unknown");
    // The limit applies at once to the reported id and to the session header, with no restart.
    service.SetLimitUserTracking(true);
    EXPECT_EQ(Str(service.GetReportDeviceId()), "unknown");
    EXPECT_EQ(Str(service.GetSessionHeader().deviceId), "unknown");
}

TEST_F(ConnectSessionTest, ANewApplicationVersionSendsAnUpdateWithOnlyThatVersionThenTheDevice)
{
    TestSession session;
    // The stored engine version is the current one and only the application version is old, so the
    // update must name just that. The hash of 1 does not match the device's, which brings the
    // deviceInfo event.
    session.values.appInstalled = true;
    session.values.engineVersion = "2017.2.0b11";
    session.values.appVersion = "0.9";
    session.values.appInfoHash = 1;
    RunToRunning(session, "{}");
    std::vector<std::string> sent;
    for (const std::string& line : session.log)
        if (line.rfind("QueueEvent ", 0) == 0)
            sent.push_back(line);
    EXPECT_EQ(sent, (std::vector<std::string>{"QueueEvent appStart.v1", "QueueEvent appUpdate.v1", "QueueEvent deviceInfo.v1"}));
    // Index 1 is the second event queued, the appUpdate that follows appStart.
    const std::string update = session.channel->texts[1];
    EXPECT_EQ(update.find("tovan_ver"), std::string::npos) << update;
    EXPECT_NE(Str(session.values.appVersion), "0.9");
    EXPECT_NE(session.values.appInfoHash, 1u);

    // The same device and versions on the next run send neither.
    TestSession again;
    // The values pass through their JSON text, as they would between two runs, so a member lost on
    // the way would show up as a repeated update or device event.
    again.values.FromJSONText([&] { core::string text; session.values.ToJSONText(text); return text; }());
    RunToRunning(again, "{}");
    for (const std::string& line : again.log)
    {
        EXPECT_NE(line, "QueueEvent appUpdate.v1");
        EXPECT_NE(line, "QueueEvent deviceInfo.v1");
    }
}

namespace
{
// The factory is a plain function pointer and cannot carry a test's own log, so the log and the
// count are shared and SetUp resets them.
std::vector<std::string> s_FactoryLog;
int s_ChannelsMade = 0;
SessionCloudChannel* MakeRecordingChannel()
{
    ++s_ChannelsMade;
    return new FakeChannel(s_FactoryLog);
}

class AnalyticsSessionStartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testclasses::EnsureObjectModel();
        settings = NewObject<Tovan::TovanConnectSettings>();
        settings->Reset();
        SetManagerInContext(kTovanConnectSettingsSlot, settings);
        s_FactoryLog.clear();
        s_ChannelsMade = 0;
        AnalyticsSessionService::SetChannelFactory(&MakeRecordingChannel);
        wasBatchMode = IsBatchMode();
    }
    // Batch mode, the factory and the manager slot are shared by the whole process and would leak
    // into later tests. The slot is cleared before the settings are destroyed, so it does not
    // point at a dead object.
    void TearDown() override
    {
        SetBatchMode(wasBatchMode);
        AnalyticsSessionService::SetChannelFactory(nullptr);
        SetManagerInContext(kTovanConnectSettingsSlot, nullptr);
        DestroySingleObject(settings);
    }

    Tovan::TovanConnectSettings* settings = nullptr;
    bool wasBatchMode = false;
};
} // namespace

// Both notifications are ignored: the service stays idle and the factory is not called.
TEST_F(AnalyticsSessionStartTest, BatchModeWithoutTestModeNeverStartsTheSession)
{
    SetBatchMode(true);
    AnalyticsSessionService service;
    AnalyticsSessionService::OnSessionStateChanged(&service, 1, 42, 0);
    AnalyticsSessionService::OnSessionStateChanged(&service, 3, 42, 10);
    EXPECT_EQ(service.GetState(), kConnectSessionIdle);
    EXPECT_EQ(s_ChannelsMade, 0) << "no channel, so no request";
    EXPECT_TRUE(s_FactoryLog.empty());
}

TEST_F(AnalyticsSessionStartTest, TestModeStartsWithItsAddressesAndARefusedOneLeftOut)
{
    // Test mode lifts the batch mode block. The loopback configuration address is accepted and the
    // event address is refused, yet the session still starts and waits for its configuration.
    SetBatchMode(true);
    Tovan::TovanAnalyticsSettings& analytics = settings->GetAnalytics();
    analytics.m_TestMode = true;
    analytics.m_TestConfigUrl = "http://127.0.0.1:9/config";
    analytics.m_TestEventUrl = "http://example.invalid/events";
    settings->SetTestInitMode(5);
    LogCapture log;
    {
        AnalyticsSessionService service;
        AnalyticsSessionService::OnSessionStateChanged(&service, 1, 42, 0);
        EXPECT_EQ(service.GetState(), kConnectSessionWaitingForConfig);
        EXPECT_EQ(service.GetSessionHeader().sessionId, 42u);
        EXPECT_TRUE(service.IsSessionChanged());
        ASSERT_EQ(s_ChannelsMade, 1);
        EXPECT_EQ(s_FactoryLog[0].rfind("Init local.", 0), 0u) << s_FactoryLog[0];
        // Init's last argument ends the line, so the set mode 5 must show up as " 0".
        EXPECT_EQ(s_FactoryLog[0].substr(s_FactoryLog[0].size() - 2), " 0") << "an init mode of 3 or more starts with 0";
        EXPECT_EQ(log.Count("it is ignored"), 1u) << "the event address that is neither https nor loopback";
    }
}
