/*
 * Drives the player's session through start, pause, resume and stop on a fake clock, and checks
 * the id, the elapsed time, the calls to the script observer and the stored prefs. The fixture
 * builds the surroundings the tracker needs, runs a test body and turns its return value into a
 * pass or a failure. Other tests cover where the cloud user id comes from: the prefs, older files
 * under the project's folder, or a newly made one. The final one covers what survives when the
 * preferences are deleted.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>
#include "Modules/TovanConnect/AnalyticsInfo.h"
#include "Modules/TovanConnect/PlayerSessionTracker.h"
#include "Platform/Linux/ApplicationInfo.h"
#include "Platform/Linux/PlayerPrefs.h"
#include "Platform/Linux/PlayerPrefsBindings.h"
#include "Platform/Linux/PlayerSettingsAccess.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/FakeClock.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Testing/TemporaryFolder.h"

// The prefs store and the tracker are process-wide: every case runs in a child process of its
// own, on a fresh prefs folder, with a fake wall clock.
namespace
{
struct ScriptCall
{
    int32_t state;
    uint64_t sessionId;
    uint64_t elapsed;
    bool changed;
};
// Filled inside the child process, so the calls of one test body do not show up in another, and
// nothing has to clear the list.
std::vector<ScriptCall> s_ScriptCalls;

void RecordScriptCall(int32_t state, uint64_t sessionId, uint64_t elapsed, bool changed)
{
    s_ScriptCalls.push_back({state, sessionId, elapsed, changed});
}

// These names match the ones set on PlayerSettings in the fixture, and they appear in the path of
// the prefs file, tovan3d/Co/Game/prefs.
bool AnswerNames(PlayerSettingsNames& out)
{
    out.companyName = "Co";
    out.productName = "Game";
    return true;
}

core::string Text(const char* text) { return core::string(text); }

// A failed check returns from the enclosing lambda, and its code becomes the child's exit code.
// Codes must not be 0, which means success, and should differ within one body to tell the checks
// apart. The do/while form makes the macro a single statement that needs its semicolon.
#define CHILD_CHECK(condition, code) \
    do { if (!(condition)) { fprintf(stderr, "failed: %s\n", #condition); return (code); } } while (0)

// Holds the temporary folder for one test. Two InChild calls in the same test get separate
// processes but the same folder, so files written by the first are still there for the second.
class PlayerSessionTrackerTest : public ::testing::Test
{
protected:
    // Runs the body with the prefs store set up, a tracker created and the clock at 1e9 s.
    void InChild(const std::function<int(FakeClock&)>& body)
    {
        ChildResult child = RunInChild([&] {
            // The order matters: the folder is chosen before anything can look it up, the file
            // system factory is set before CreateFileSystem uses it, and the settings, clock and
            // observer are in place before the tracker is created.
            setenv("XDG_CONFIG_HOME", folder.Path().c_str(), 1);
            SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
            CreateFileSystem();
            RegisterRuntimeInitializeAndCleanup::RunInitializers();
            testclasses::EnsureObjectModel();
            PlayerSettings* settings = NewObject<PlayerSettings>();
            settings->Reset();
            settings->companyName = "Co";
            settings->productName = "Game";
            settings->cloudProjectId = "proj-1";
            SetManagerInContext(kPlayerSettingsSlot, settings);
            SetPlayerSettingsNamesFunction(&AnswerNames);
            // The clock lives in this lambda while AnalyticsInfo and the body use it through a
            // pointer. The tracker is destroyed before the clock goes out of scope.
            FakeClock clock(1000000000.0);
            AnalyticsInfo::SetWallClock(&FakeClock::Read, &clock);
            SetSessionStateScriptObserver(&RecordScriptCall);
            CreatePlayerSessionTracker();
            // The result is held back so that the tracker is destroyed even when a check ends the
            // body early.
            const int result = body(clock);
            DestroyPlayerSessionTracker();
            return result;
        });
        EXPECT_EQ(child.exitCode, 0) << child.output;
    }

    TemporaryFolder folder;
};
} // namespace

TEST_F(PlayerSessionTrackerTest, ResumingWithinThirtyMinutesKeepsTheSession)
{
    InChild([](FakeClock& clock) {
        PlayerSessionTracker& tracker = *GetPlayerSessionTracker();
        // ChangeState starts the session directly. The later steps go through RequestState, which
        // ignores requests that don't fit the current state.
        tracker.ChangeState(kAnalyticsSessionStarted);
        const uint64_t first = tracker.GetSessionId();
        CHILD_CHECK(first != 0 && tracker.GetElapsedTime() == 0, 1);
        CHILD_CHECK(s_ScriptCalls.size() == 1 && s_ScriptCalls[0].changed && s_ScriptCalls[0].state == 1, 2);

        clock.Advance(1.0);
        tracker.RequestState(kAnalyticsSessionPaused);
        CHILD_CHECK(tracker.GetElapsedTime() == 1000, 3);
        // Time spent paused is not counted, so the elapsed time stays at 1000 ms. A pause of
        // exactly 1800 seconds still keeps the session: the limit is inclusive.
        clock.Advance(1800.0);
        CHILD_CHECK(tracker.GetElapsedTime() == 1000, 4);
        tracker.RequestState(kAnalyticsSessionResumed);
        CHILD_CHECK(tracker.GetSessionId() == first && !s_ScriptCalls.back().changed, 5);

        clock.Advance(2.0);
        tracker.RequestState(kAnalyticsSessionPaused);
        tracker.RequestState(kAnalyticsSessionPaused);
        // Start, pause, resume and pause make four calls. The second pause in a row is ignored and
        // the observer does not hear of it.
        CHILD_CHECK(s_ScriptCalls.size() == 4, 6);
        // One millisecond past the limit is enough for a new id, an elapsed time back at 0 and a
        // call marked as changed.
        clock.Advance(1800.001);
        tracker.RequestState(kAnalyticsSessionResumed);
        CHILD_CHECK(tracker.GetSessionId() != first && tracker.GetElapsedTime() == 0 && s_ScriptCalls.back().changed, 7);

        tracker.RequestState(kAnalyticsSessionStopped);
        // A stopped session can't be paused; the request leaves the state as it is.
        tracker.RequestState(kAnalyticsSessionPaused);
        CHILD_CHECK(tracker.GetState() == kAnalyticsSessionStopped, 8);
        return 0;
    });
}

TEST_F(PlayerSessionTrackerTest, AClockMovedBackAddsNoTime)
{
    InChild([](FakeClock& clock) {
        PlayerSessionTracker& tracker = *GetPlayerSessionTracker();
        tracker.ChangeState(kAnalyticsSessionStarted);
        clock.Advance(5.0);
        tracker.ChangeState(kAnalyticsSessionPaused);
        tracker.ChangeState(kAnalyticsSessionResumed);
        // The clock now stands 10 seconds before the moment of resuming. That span must count as
        // 0: as an unsigned number, -10000 ms would wrap to a huge elapsed time.
        clock.Advance(-10.0);
        CHILD_CHECK(tracker.GetElapsedTime() == 5000, 1);
        tracker.ChangeState(kAnalyticsSessionPaused);
        CHILD_CHECK(tracker.GetElapsedTime() == 5000, 2);
        // Pausing also writes the elapsed time to the prefs, so the stored value has to be free of
        // the backward step too.
        CHILD_CHECK(AnalyticsInfo::GetPrefUInt64(Text("tovan.player_session_elapsed_time"), 0) == 5000, 3);
        return 0;
    });
}

TEST_F(PlayerSessionTrackerTest, StoredSessionsContinueUnlessTheirElapsedTimeIsZero)
{
    InChild([](FakeClock& clock) {
        // The clock stands at 1e9 seconds, so this is 1000000000000 ms. The background time stored
        // below is one minute earlier, well within the limit for resuming.
        const uint64_t nowMs = uint64_t(AnalyticsInfo::NowMilliseconds());
        AnalyticsInfo::SetPrefUInt64(Text("tovan.player_sessionid"), 77);
        AnalyticsInfo::SetPrefUInt64(Text("tovan.player_session_elapsed_time"), 500);
        AnalyticsInfo::SetPrefUInt64(Text("tovan.player_session_background_time"), nowMs - 60000);
        PlayerSessionTracker& tracker = *GetPlayerSessionTracker();
        tracker.ChangeState(kAnalyticsSessionStarted);
        // The stored 500 ms are the starting point of the continued session and are not reset.
        CHILD_CHECK(tracker.GetSessionId() == 77 && tracker.GetElapsedTime() == 500, 1);
        tracker.ChangeState(kAnalyticsSessionStopped);

        // An elapsed time of 0 counts as no stored session, so the next start makes a new id and
        // stores it at once in place of 77.
        AnalyticsInfo::SetPrefUInt64(Text("tovan.player_session_elapsed_time"), 0);
        tracker.ChangeState(kAnalyticsSessionStarted);
        CHILD_CHECK(tracker.GetSessionId() != 77, 2);
        CHILD_CHECK(AnalyticsInfo::GetPrefUInt64(Text("tovan.player_sessionid"), 0) == tracker.GetSessionId(), 3);
        return 0;
    });
}

TEST_F(PlayerSessionTrackerTest, CloudUserIdComesFromTheOlderFilesOrIsMadeAndWritten)
{
    InChild([](FakeClock&) {
        PlayerPrefs::SetString(Text("tovan.cloud_userid"), Text("00000000000000000000000000000000"));
        // The folder name proj-1 is the cloudProjectId set by the fixture.
        const std::string folder = std::string(GetPersistentDataPath().c_str()) + "/Tovan/proj-1/Analytics";
        CHILD_CHECK(system(("mkdir -p '" + folder + "'").c_str()) == 0, 1);
        // The stream is a temporary, so it is closed at the end of this statement and the content
        // is on disk before the next line reads it.
        std::ofstream(folder + "/values") << R"({"userid":"abc123","sessionid":"5"})";
        CHILD_CHECK(GetPlayerSessionTracker()->GetCloudUserId() == "abc123", 2);
        // An id found in the older file is copied into the prefs.
        CHILD_CHECK(PlayerPrefs::GetString(Text("tovan.cloud_userid"), Text("")) == "abc123", 3);
        return 0;
    });
    // Without the older file: a fresh id, and the prefs file written at once.
    InChild([this](FakeClock&) {
        // The file from the first child is still on disk, as the folder outlives that process.
        // Without removing it the old id would be found again.
        unlink((std::string(GetPersistentDataPath().c_str()) + "/Tovan/proj-1/Analytics/values").c_str());
        const core::string id = GetPlayerSessionTracker()->GetCloudUserId();
        CHILD_CHECK(id.size() == 32 && std::string(id.c_str()).find_first_not_of("0123456789abcdef") == std::string::npos, 1);
        struct stat info{};
        // The body makes no call to save, so a file found here was written while the id was being
        // made. Asking again must then return the same id.
        CHILD_CHECK(stat(folder.Join("tovan3d/Co/Game/prefs").c_str(), &info) == 0, 2);
        CHILD_CHECK(GetPlayerSessionTracker()->GetCloudUserId() == id, 3);
        return 0;
    });
}

TEST(StoredAnalyticsUserId, IsFoundByTextSearchForTheExactKey)
{
    struct Case
    {
        const char* content;
        const char* id;
    };
    const Case cases[] = {
        {R"({"userid":"abc123"})", "abc123"},
        {R"({"userid": "abc123"})", ""},
        {R"({"userid":""})", ""},
        {R"({"userid":"first","userid":"second"})", "first"},
        {R"({"userid":")", ""},
        {R"({"userid":"open)", ""},
        {R"({"user":"x"})", ""},
        {"", ""},
        {R"({"userid":"a\"b"})", "a\\"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(FindStoredUserId(core::string(c.content)).c_str()), c.id) << c.content;
}

TEST_F(PlayerSessionTrackerTest, StoredUserIdPrefersTheCurrentFolderAndRefusesHugeFiles)
{
    InChild([](FakeClock&) {
        const std::string base = std::string(GetPersistentDataPath().c_str()) + "/Tovan/proj-1";
        CHILD_CHECK(system(("mkdir -p '" + base + "/Analytics' '" + base + "/Cloud/Analytics'").c_str()) == 0, 1);
        // With just the Cloud/Analytics file present, that one is used. Once Analytics/values
        // exists as well, it takes precedence.
        std::ofstream(base + "/Cloud/Analytics/values") << R"({"userid":"older"})";
        CHILD_CHECK(ReadStoredAnalyticsUserId() == "older", 2);
        std::ofstream(base + "/Analytics/values") << R"({"userid":"current"})";
        CHILD_CHECK(ReadStoredAnalyticsUserId() == "current", 3);
        // A current file that opens is used even when empty; the older one is not tried.
        std::ofstream(base + "/Analytics/values", std::ios::trunc).flush();
        CHILD_CHECK(ReadStoredAnalyticsUserId().empty(), 4);
        // 50 MB (sparse): refused before anything is read.
        CHILD_CHECK(truncate((base + "/Analytics/values").c_str(), 50 * 1024 * 1024) == 0, 5);
        CHILD_CHECK(ReadStoredAnalyticsUserId().empty(), 6);
        return 0;
    });
}

TEST_F(PlayerSessionTrackerTest, ProjectIdsThatAreNoPlainNameReadNoOlderFile)
{
    InChild([](FakeClock&) {
        // The project id becomes a folder name in the path, and "../x" would lead out of the Tovan
        // folder. Such an id must give an empty result.
        GetPlayerSettingsPtr()->cloudProjectId = "../x";
        return ReadStoredAnalyticsUserId().empty() ? 0 : 1;
    });
}

TEST_F(PlayerSessionTrackerTest, DeletingEveryPreferenceKeepsTheSessionKeys)
{
    InChild([](FakeClock&) {
        PlayerSessionTracker& tracker = *GetPlayerSessionTracker();
        const core::string user = tracker.GetCloudUserId();
        tracker.ChangeState(kAnalyticsSessionStarted);
        // The clock has not moved since the start, so the elapsed time is 0 while the background
        // time is not. That difference decides which of the two keys is back after deleting.
        tracker.ChangeState(kAnalyticsSessionPaused);
        PlayerPrefs::SetString(Text("other"), Text("x"));
        // What the script call does around deleting.
        GetPlayerPrefsDeleteAllCallbacks().Invoke(false);
        // The callbacks run once with false before the deletion and once with true after it. Both
        // calls are part of the sequence, since the session keys must exist again when the second
        // has returned.
        PlayerPrefs::DeleteAll();
        GetPlayerPrefsDeleteAllCallbacks().Invoke(true);
        CHILD_CHECK(!PlayerPrefs::HasKey(Text("other")), 1);
        CHILD_CHECK(PlayerPrefs::GetString(Text("tovan.cloud_userid"), Text("")) == user, 2);
        CHILD_CHECK(AnalyticsInfo::GetPrefUInt64(Text("tovan.player_sessionid"), 0) == tracker.GetSessionId(), 3);
        CHILD_CHECK(PlayerPrefs::HasKey(Text("tovan.player_session_background_time")), 4);
        // A zero number is not written back.
        CHILD_CHECK(!PlayerPrefs::HasKey(Text("tovan.player_session_elapsed_time")), 5);
        return 0;
    });
}
