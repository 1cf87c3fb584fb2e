// Crash reports against the loopback server: one post per distinct exception, repeats posted
// with their count at the flush, a refused post sent again, only exceptions reported, the texts'
// cuts, the address rules, the manager's session states, and exceptions logged from several
// threads while the reporter is withdrawn.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include "Modules/CloudWebServices/Tests/CloudTestSupport.h"
#include "Modules/CrashReporting/CrashReport.h"
#include "Modules/CrashReporting/CrashReportManager.h"
#include "Modules/CrashReporting/CrashReporter.h"
#include "Modules/TovanConnect/MainThreadPost.h"
#include "Modules/TovanConnect/TovanConnectSettings.h"
#include "Modules/TovanWebRequest/WebRequestModule.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"

namespace
{
// Jobs meant for the main thread wait here until the test thread runs them with RunPosted, so the
// test decides when they happen. A reporter's job carries a reference to it, which is released
// only when the job runs.
std::vector<std::pair<MainThreadJob, void*>> s_Posted;
std::mutex s_PostedMutex;
void RecordPost(MainThreadJob job, void* userData)
{
    std::lock_guard<std::mutex> lock(s_PostedMutex);
    s_Posted.push_back({job, userData});
}
void RunPosted()
{
    // Jobs are swapped out under the lock and run after it, because a job may post another one and
    // RecordPost takes the same non-recursive mutex. A job posted meanwhile waits for the next
    // RunPosted.
    std::vector<std::pair<MainThreadJob, void*>> jobs;
    {
        std::lock_guard<std::mutex> lock(s_PostedMutex);
        jobs.swap(s_Posted);
    }
    for (const auto& job : jobs)
        job.first(job.second);
}

void LogException(const std::string& message) { LogFormatted(kLogScriptingException, "Game.cs", 1, 0, "%s", message.c_str()); }

// Cuts a member's raw value out of flat JSON: {"counter":3} gives 3, while a string value keeps
// its quotes and ends at the next quote, so a value with an escaped quote would be cut short.
std::string Member(const std::string& body, const std::string& name)
{
    const std::string key = "\"" + name + "\":";
    const size_t at = body.find(key);
    if (at == std::string::npos)
        return "(absent)";
    const size_t begin = at + key.size();
    size_t end = begin;
    if (body[begin] == '"')
        end = body.find('"', begin + 1) + 1;
    else
        while (end < body.size() && body[end] != ',' && body[end] != '}')
            ++end;
    return body.substr(begin, end - begin);
}

// A game's settings with crash reports switched on for the address, and the crash manager.
struct CrashReportingGame
{
    // The settings are in their slots before the manager exists, and the manager's constructor
    // registers the session callback, so a test needs just a project id and SessionState to get a
    // reporter.
    explicit CrashReportingGame(const std::string& address)
    {
        testclasses::EnsureObjectModel();
        player = NewObject<PlayerSettings>();
        connect = NewObject<Tovan::TovanConnectSettings>();
        connect->Reset();
        connect->GetCrashReporting().SetEnabled(true);
        connect->GetCrashReporting().m_EventUrl = core::string(address.c_str());
        SetManagerInContext(kPlayerSettingsSlot, player);
        SetManagerInContext(kTovanConnectSettingsSlot, connect);
        manager = NewObject<CrashReportManager>();
        SetManagerInContext(kCrashReportManagerSlot, manager);
    }
    ~CrashReportingGame()
    {
        SetManagerInContext(kCrashReportManagerSlot, nullptr);
        // A test that destroys the manager itself sets this to null to avoid a second destruction.
        if (manager != nullptr)
            DestroySingleObject(manager);
        SetManagerInContext(kTovanConnectSettingsSlot, nullptr);
        SetManagerInContext(kPlayerSettingsSlot, nullptr);
        DestroySingleObject(connect);
        DestroySingleObject(player);
    }
    static void SessionState(int32_t state, uint64_t sessionId) { GetGlobalCallbacks().didChangePlayerSession.Invoke(state, sessionId, 0); }

    PlayerSettings* player = nullptr;
    Tovan::TovanConnectSettings* connect = nullptr;
    CrashReportManager* manager = nullptr;
};

// Gives each test a job recorder and the log observer; the observer is registered here since tests
// that call Make have no manager to do it.
class CrashReporterTest : public CloudFixture
{
protected:
    void SetUp() override
    {
        CloudFixture::SetUp();
        SetMainThreadPoster(&RecordPost);
        (void)GetGlobalCallbacks().logMessageObservers.RegisterOnce(&CrashReporter::OnLogMessage);
    }
    void TearDown() override
    {
        // The reporter is dropped first, then the queued jobs run and release their references,
        // and the poster is taken away after that.
        if (reporter != nullptr)
            Drop();
        GetGlobalCallbacks().logMessageObservers.Unregister(&CrashReporter::OnLogMessage);
        RunPosted();
        SetMainThreadPoster(nullptr);
        // Posts still travelling hand their end to the job system, which the fixture stops next.
        EXPECT_TRUE(PumpUntil(nullptr, [] { return GetWebRequestModule().GetRequestCount() == 0; }));
        CloudFixture::TearDown();
    }
    void Make() { reporter = TOVAN_NEW(CrashReporter, kMemDefault)(core::string(Url("/collect/crash").c_str()), core::string("p-1"), 77); }
    // Stop has to come before Release: it withdraws the published reference, which would otherwise
    // keep the reporter alive.
    void Drop()
    {
        reporter->Stop();
        reporter->Release();
        reporter = nullptr;
    }
    // Pumps until the server holds count posts of the reports.
    bool AwaitPosts(size_t count)
    {
        return PumpUntil(nullptr, [&] { return Collected("crash/p-1").size() >= count; });
    }

    CrashReporter* reporter = nullptr;
};
} // namespace

TEST(CrashReport, CutsNeverSplitACharacter)
{
    // "é" is two bytes, "€" three, "😀" four.
    struct Case
    {
        std::string text;
        size_t limit;
        size_t expected;
    };
    // In "a€b" the € takes bytes 2 to 4, so limits 2 and 3 both fall back to 1 and limit 4 keeps
    // it whole. The literal is split before "b" because the hex escape would take b as another
    // digit.
    const Case cases[] = {
        {"abc", 5, 3},
        {"abcdef", 3, 3},
        {"ab\xC3\xA9", 3, 2},
        {"ab\xC3\xA9", 4, 4},
        {"a\xE2\x82\xAC" "b", 2, 1},
        {"a\xE2\x82\xAC" "b", 3, 1},
        {"a\xE2\x82\xAC" "b", 4, 4},
        {"\xF0\x9F\x98\x80" "x", 3, 0},
        {"\xF0\x9F\x98\x80" "x", 4, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8PrefixLength(c.text.c_str(), c.text.size(), c.limit), c.expected) << c.text << " at " << c.limit;
}

TEST(CrashReport, OnlyPlainProjectIdsJoinTheAddress)
{
    // '/', '?' and '#' have a meaning of their own in an address, and '.' is refused even alone,
    // as in "p.1".
    const std::pair<const char*, bool> cases[] = {
        {"p-1", true}, {"0a3F-b9", true}, {"", false}, {"p/../x", false}, {"p?x=1", false}, {"p#f", false}, {"p x", false}, {"p.1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsAcceptedCloudProjectId(core::string(c.first)), c.second) << c.first;
}

// Keys a and b come from texts that differ in message byte 256 and stack byte 4097, both past the
// limits, so they are equal. Key c has the same first 255 message bytes but another stack, which
// shows that the stack counts.
TEST(CrashReport, TheKeyLooksAtTheMessagesFirst255AndTheStacksFirst4096Bytes)
{
    const std::string message = std::string(255, 'm');
    const std::string stack = std::string(4096, 's');
    const ReportKey a = HashCrashReport((message + "A").c_str(), 256, (stack + "A").c_str(), 4097);
    const ReportKey b = HashCrashReport((message + "B").c_str(), 256, (stack + "B").c_str(), 4097);
    EXPECT_TRUE(a == b);
    const ReportKey c = HashCrashReport(message.c_str(), 255, "other", 5);
    EXPECT_FALSE(a == c);
}

TEST_F(CrashReporterTest, EachExceptionIsPostedOnceAndItsRepeatsWithTheirCountAtTheFlush)
{
    Make();
    EXPECT_EQ(std::string(reporter->GetReportAddress().c_str()), Url("/collect/crash") + "/p-1");
    // 300 bytes whose 255th byte falls inside a two-byte character.
    std::string longMessage = std::string(254, 'x');
    // 254 single bytes and 23 two-byte characters make 300, so a cut at 255 bytes would split the
    // first é and the text must end at 254.
    while (longMessage.size() < 300)
        longMessage += "\xC3\xA9";
    LogCapture log;
    for (int i = 0; i < 4; ++i)
        LogException(longMessage);
    ErrorStringFormat("an error is no exception");
    WarningStringFormat("nor is a warning");
    LogStringFormat("nor a plain line");
    EXPECT_EQ(log.CountOfType(kLogTypeException), 4u);
    // The first occurrence is posted as it is logged; waiting for it before the flush fixes which
    // body is posts[0].
    ASSERT_TRUE(AwaitPosts(1));
    EXPECT_EQ(reporter->Flush(), 1u);
    ASSERT_TRUE(AwaitPosts(2));
    const std::vector<CollectedRequest> posts = Collected("crash/p-1");
    // Exactly two: the first occurrence and its three repeats. An error, warning or plain line
    // taken as an exception would have started a post of its own.
    ASSERT_EQ(posts.size(), 2u);
    const std::vector<std::string> order = {"project_id", "deviceid", "clouduserid", "sdk_ver", "platformid", "sessionid", "message",
        "stack_trace", "version", "build_guid", "os", "cpu", "gfx", "counter"};
    for (size_t i = 0; i < posts.size(); ++i)
    {
        const std::string& body = posts[i].body;
        EXPECT_EQ(posts[i].method, "POST");
        EXPECT_EQ(posts[i].Header("content-type"), "application/json");
        // The body opens with '{', so even the first member lies beyond 0 and the strict
        // comparison below holds for it.
        size_t previous = 0;
        for (const std::string& name : order)
        {
            const size_t at = body.find("\"" + name + "\":");
            ASSERT_NE(at, std::string::npos) << name << " in " << body;
            EXPECT_GT(at, previous) << name;
            previous = at;
        }
        EXPECT_EQ(Member(body, "project_id"), "\"p-1\"");
        EXPECT_EQ(Member(body, "sdk_ver"), "\"t2017.2.0b11\"");
        EXPECT_EQ(Member(body, "platformid"), "13");
        EXPECT_EQ(Member(body, "sessionid"), "77");
        EXPECT_EQ(Member(body, "message"), "\"" + longMessage.substr(0, 254) + "\"") << "cut before the split character";
    }
    EXPECT_EQ(Member(posts[0].body, "counter"), "1");
    EXPECT_EQ(Member(posts[1].body, "counter"), "3");
    // Both posts answered: the table is empty and the next occurrence is new again.
    EXPECT_TRUE(PumpUntil(nullptr, [&] { reporter->Flush(); return reporter->GetEntryCount() == 0; }));
}

// The first post takes the count of 1 with it; the 500 gives it back, so the second post carries 1
// again and not 2, because it is the same occurrence.
TEST_F(CrashReporterTest, ARefusedPostIsSentAgainByTheNextFlush)
{
    Script("crash/p-1", "500");
    Make();
    LogException("boom");
    ASSERT_TRUE(AwaitPosts(1));
    // Until the refusal is in, nothing is unposted; then the flush sends the count again.
    ASSERT_TRUE(PumpUntil(nullptr, [&] { return reporter->Flush() == 1; }));
    ASSERT_TRUE(AwaitPosts(2));
    EXPECT_EQ(Member(Collected("crash/p-1")[1].body, "counter"), "1");
    ASSERT_TRUE(PumpUntil(nullptr, [&] { reporter->Flush(); return reporter->GetEntryCount() == 0; }));
    // After the accepted answer no count is left, so the flushes in the loop above start no third
    // post.
    EXPECT_EQ(Collected("crash/p-1").size(), 2u);
}

TEST_F(CrashReporterTest, CaptureOffNeitherPostsNorCountsAndTheHundredAndFirstExceptionStopsTheReporter)
{
    Make();
    reporter->SetCaptureExceptions(false);
    LogException("ignored");
    EXPECT_EQ(reporter->GetEntryCount(), 0u);
    reporter->SetCaptureExceptions(true);
    {
        LogCapture quiet;
        // With no flush between them, the entries stay in the table: 100 fit, and the 101st
        // exceeds kMaxEntries and stops the reporter. The stop runs at once on this thread, so the
        // table is empty right after.
        for (int i = 0; i < 101; ++i)
            LogException("distinct " + std::to_string(i));
    }
    EXPECT_FALSE(reporter->IsActive());
    EXPECT_EQ(reporter->GetEntryCount(), 0u);
    EXPECT_LE(reporter->GetPostsInFlight(), CrashReporter::kMaxPostsInFlight);
    LogException("after the stop");
    EXPECT_EQ(reporter->GetEntryCount(), 0u);
}

// Each thread logs five messages ten times, so there are 20 different messages, well below both
// limits, and the session's end is what stops the reporter. How many exceptions reach it depends
// on timing, so no count is checked.
TEST_F(CrashReporterTest, ExceptionsFromFourThreadsMeetTheSessionStopping)
{
    CrashReportingGame game(Url("/collect/crash"));
    game.player->cloudProjectId = "p-1";
    CrashReportingGame::SessionState(1, 5);
    ASSERT_NE(game.manager->GetReporter(), nullptr);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&go, t] {
            // The threads spin until go is set, so that their logging can overlap the stop.
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < 50; ++i)
                LogException("thread " + std::to_string(t) + " exception " + std::to_string(i % 5));
        });
    // No log capture here: it records on whatever thread logs.
    go.store(true);
    CrashReportingGame::SessionState(0, 5);
    EXPECT_EQ(game.manager->GetReporter(), nullptr);
    for (std::thread& thread : threads)
        thread.join();
    // Jobs the threads left for the main thread hold their reporter until they ran.
    RunPosted();
}

TEST_F(CrashReporterTest, TheManagerFollowsTheSessionAndRefusesAProjectIdThatWouldMoveTheAddress)
{
    CrashReportingGame game(Url("/collect/crash"));
    CrashReportManager* manager = game.manager;
    CallbackArray<int32_t, uint64_t, uint64_t>& states = GetGlobalCallbacks().didChangePlayerSession;

    states.Invoke(1, 5, 0);
    EXPECT_EQ(manager->GetReporter(), nullptr) << "no project id";
    game.player->cloudProjectId = "p/../x";
    {
        LogCapture log;
        states.Invoke(1, 5, 0);
        EXPECT_EQ(manager->GetReporter(), nullptr);
        EXPECT_EQ(log.Count("may hold only letters, digits and '-'"), 1u);
    }
    game.player->cloudProjectId = "p-1";
    states.Invoke(1, 5, 0);
    ASSERT_NE(manager->GetReporter(), nullptr);
    CrashReporter* first = manager->GetReporter();
    // A second start is ignored while a reporter exists, so session 5 stays and 6 is not taken up.
    states.Invoke(1, 6, 0);
    EXPECT_EQ(manager->GetReporter(), first);
    EXPECT_EQ(first->GetSessionId(), 5u);
    LogException("while paused later");
    // The manager has no case for state 3, so the reporter stays; state 2 then flushes it and
    // state 0 drops it.
    states.Invoke(3, 5, 0);
    states.Invoke(2, 5, 0);
    states.Invoke(0, 5, 0);
    EXPECT_EQ(manager->GetReporter(), nullptr);
    states.Invoke(1, 9, 0);
    ASSERT_NE(manager->GetReporter(), nullptr);
    EXPECT_EQ(manager->GetReporter()->GetSessionId(), 9u);

    SetManagerInContext(kCrashReportManagerSlot, nullptr);
    DestroySingleObject(manager);
    game.manager = nullptr;
    EXPECT_FALSE(states.Contains(&CrashReportManager::OnSessionStateChanged));
    // SetUp and the manager's constructor both asked for this observer with RegisterOnce, yet the
    // manager's one Unregister removes it.
    EXPECT_FALSE(GetGlobalCallbacks().logMessageObservers.Contains(&CrashReporter::OnLogMessage));
}
