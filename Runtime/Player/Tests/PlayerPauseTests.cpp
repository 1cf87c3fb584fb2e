/*
 * Exercises the player's pause, focus and quit logic and checks what scripts, callbacks, audio and
 * playable graphs hear of it. The fixture puts build settings, player settings and input into the
 * manager context and creates a listener object whose script events land in the global
 * PlayerEvents list. A test changes focus or pause state or asks for a quit, then compares that
 * list and the recorded flags with the expected sequence, so both order and count matter. Pause
 * state, event lists and the quit-cancel flag are global and are reset for each test.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Modules/AudioInterface.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/Player/PlayerQuit.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Testing/Player/FakeAudio.h"
#include "Runtime/Testing/Player/PlayerEventListener.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"

using playertests::PlayerEvents;
typedef std::vector<std::string> PauseEventList;

namespace
{
std::vector<int> g_PauseCallbacks;
void RecordPauseCallback(bool paused)
{
    g_PauseCallbacks.push_back(paused ? 1 : 0);
}

// An audio module that records the pause flags and video stops the player hands it and answers
// nothing else.
class PauseRecordingAudio final : public playertests::FakeAudio
{
public:
    void SetPause(bool paused) override { heard.push_back(paused ? 1 : 0); }
    void StopAllVideoTextures() override { ++videoStops; }
    std::vector<int> heard;
    int videoStops = 0;
};

// A playable that records the application-pause flags its graph hands it.
class PauseRecordingPlayable : public Playable
{
public:
    void OnApplicationPaused(bool paused) override { heard.push_back(paused ? 1 : 0); }
    std::vector<int> heard;
};

class PlayerPauseTest : public ::testing::Test
{
protected:
    // Running in the background is turned off because losing focus requests a pause only then. The
    // lists are emptied after the listener is created, so events from building the scene are not
    // counted.
    void SetUp() override
    {
        playertests::EnsurePlayerObjectModel();
        build = NewObject<BuildSettings>();
        SetManagerInContext(kBuildSettingsSlot, build);
        settings = NewObject<PlayerSettings>();
        settings->Reset();
        settings->runInBackground = false;
        SetManagerInContext(kPlayerSettingsSlot, settings);
        input = NewObject<InputManager>();
        input->Reset();
        SetManagerInContext(kInputManagerSlot, input);
        listener = CreateGameObject("Listener", "PlayerEventListener", nullptr);
        ResetPlayerPauseStateForTests();
        GetGlobalCallbacks().didChangePause.Register(&RecordPauseCallback);
        PlayerEvents().clear();
        g_PauseCallbacks.clear();
        playertests::g_CancelQuit = false;
    }
    void TearDown() override
    {
        GetGlobalCallbacks().didChangePause.Unregister(&RecordPauseCallback);
        ResetPlayerPauseStateForTests();
        DestroyObjectChecked(listener);
        DestroySingleObject(input);
        DestroySingleObject(settings);
        DestroySingleObject(build);
        playertests::g_CancelQuit = false;
    }
    BuildSettings* build = nullptr;
    PlayerSettings* settings = nullptr;
    InputManager* input = nullptr;
    GameObject* listener = nullptr;
};
}

TEST_F(PlayerPauseTest, LosingFocusRequestsAPauseThatTheNextPassEntersAndFocusEnds)
{
    PlayerFocusLost();
    EXPECT_EQ(GetPlayerPauseState(), kPlayerPauseRequested);
    EXPECT_FALSE(GetPlayerFocus());
    EXPECT_EQ(PlayerEvents(), (PauseEventList{"OnApplicationFocus false"}));
    EXPECT_TRUE(g_PauseCallbacks.empty()) << "a request is not announced";

    // The main loop's next pass.
    SetPlayerPause(kPlayerPaused, true);
    EXPECT_EQ(GetPlayerPauseState(), kPlayerPaused);
    SetPlayerPause(kPlayerPauseRequested, true); // no step back from paused to requested
    EXPECT_EQ(GetPlayerPauseState(), kPlayerPaused);

    // Focus comes back before the pause ends, and the script events must arrive in that order.
    PlayerFocusGained();
    EXPECT_EQ(GetPlayerPauseState(), kPlayerRunning);
    EXPECT_TRUE(GetPlayerFocus());
    EXPECT_EQ(PlayerEvents(), (PauseEventList{"OnApplicationFocus false", "OnApplicationPause true", "OnApplicationFocus true", "OnApplicationPause false"}));
    // Only entering and leaving the pause are announced; the request and the refused step back add
    // no entries.
    EXPECT_EQ(g_PauseCallbacks, (std::vector<int>{1, 0}));
}

TEST_F(PlayerPauseTest, RunningInTheBackgroundOnlyChangesTheFocus)
{
    settings->runInBackground = true;
    PlayerFocusLost();
    EXPECT_EQ(GetPlayerPauseState(), kPlayerRunning);
    EXPECT_EQ(PlayerEvents(), (PauseEventList{"OnApplicationFocus false"}));
}

TEST_F(PlayerPauseTest, SwitchingRunInBackgroundOnWhilePausedResumesAtOnce)
{
    // No focus change is involved: the setting itself ends the pause, and scripts hear a pause
    // event for both changes.
    SetPlayerPause(kPlayerPaused, true);
    SetRunInBackground(true);
    EXPECT_EQ(GetPlayerPauseState(), kPlayerRunning);
    EXPECT_TRUE(GetRunInBackground());
    EXPECT_EQ(PlayerEvents(), (PauseEventList{"OnApplicationPause true", "OnApplicationPause false"}));
}

TEST_F(PlayerPauseTest, WithoutBuildSettingsNothingChanges)
{
    // Both setters must do nothing without build settings; the focus stays at the false it has
    // after the state reset.
    SetManagerInContext(kBuildSettingsSlot, nullptr);
    SetPlayerPause(kPlayerPaused, true);
    SetPlayerFocus(true);
    EXPECT_EQ(GetPlayerPauseState(), kPlayerRunning);
    EXPECT_FALSE(GetPlayerFocus());
    EXPECT_TRUE(PlayerEvents().empty());
    // Puts the object back in its slot, so TearDown finds the context as SetUp left it.
    SetManagerInContext(kBuildSettingsSlot, build);
}

TEST_F(PlayerPauseTest, AQuitCancelledByAScriptRestoresThePauseStateItInterrupted)
{
    playertests::g_CancelQuit = true;
    PauseRecordingAudio audio;
    SetAudioInterface(&audio);
    // A refused quit is tried from both states, running and paused. Scripts hear only the quit
    // event: interrupting the pause state and restoring it must not reach them as a pause or
    // resume.
    for (PlayerPauseState before : {kPlayerRunning, kPlayerPaused})
    {
        SCOPED_TRACE(before);
        SetPlayerPause(before, false);
        PlayerEvents().clear();
        EXPECT_FALSE(RequestPlayerQuit(false));
        EXPECT_EQ(GetPlayerPauseState(), before);
        EXPECT_EQ(PlayerEvents(), (PauseEventList{"OnApplicationQuit"}));
        // A refused quit must leave neither flag set on the input manager.
        EXPECT_FALSE(input->GetShouldQuit());
        EXPECT_FALSE(input->GetQuitPending());
    }
    EXPECT_EQ(audio.videoStops, 0) << "a refused quit leaves the video textures playing";
    SetAudioInterface(nullptr);
    // A paused player resumed later by focus still hears about it.
    PlayerEvents().clear();
    // The loop's last round left the player paused, which is what lets gaining focus end a pause
    // here.
    PlayerFocusGained();
    EXPECT_EQ(GetPlayerPauseState(), kPlayerRunning);
    EXPECT_EQ(PlayerEvents(), (PauseEventList{"OnApplicationFocus true", "OnApplicationPause false"}));
}

TEST_F(PlayerPauseTest, AScriptCannotRefuseAForcedQuit)
{
    playertests::g_CancelQuit = true;
    // A forced quit still asks the scripts, hence two quit events for two decisions; only their
    // refusal is ignored.
    EXPECT_TRUE(DecidePlayerQuit(true));
    EXPECT_FALSE(DecidePlayerQuit(false));
    EXPECT_EQ(PlayerEvents(), (PauseEventList{"OnApplicationQuit", "OnApplicationQuit"}));
}

namespace
{
std::vector<int> g_QuitArrays;
// The template argument tells the recorders apart, since the callbacks carry no argument to say
// which array is running.
template<int Array>
void RecordQuitArray()
{
    g_QuitArrays.push_back(Array);
}
}

// The accepted quit tears the whole engine down, so it runs in a child process.
TEST_F(PlayerPauseTest, AnAcceptedQuitRunsItsArraysInOrderAndLeavesNoObject)
{
    ChildResult result = RunInChild([]() {
        GlobalCallbacks& callbacks = GetGlobalCallbacks();
        callbacks.willQuit.Register(&RecordQuitArray<32>);
        callbacks.beginEngineCleanup.Register(&RecordQuitArray<18>);
        callbacks.didDestroyObjectsAtCleanup.Register(&RecordQuitArray<19>);
        callbacks.endEngineCleanup.Register(&RecordQuitArray<20>);
        // A second listener beside the fixture's, so the quit event is expected twice at the end.
        GameObject* child = CreateGameObject("Child", "PlayerEventListener", nullptr);
        (void)child;
        if (!RequestPlayerQuit(false))
            return 1;
        if (g_QuitArrays != std::vector<int>{32, 18, 19, 20})
            return 2;
        dynamic_array<InstanceID, 16> alive(kMemTempAlloc);
        // Asking for the base type Object finds whatever is still alive, of any kind; the count
        // printed below ends up in the parent's failure message.
        Object::FindInstanceIDsOfType(Object::GetTypeStatic(), alive);
        if (!alive.empty())
        {
            printf("%d objects alive\n", int(alive.size()));
            return 3;
        }
        return PlayerEvents() == PauseEventList{"OnApplicationQuit", "OnApplicationQuit"} ? 0 : 4;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST_F(PlayerPauseTest, AnAcceptedQuitStopsTheVideoTexturesOnce)
{
    PauseRecordingAudio audio;
    SetAudioInterface(&audio);
    // Deciding tears nothing down, so unlike the full quit it can run in this process.
    EXPECT_TRUE(DecidePlayerQuit(true));
    EXPECT_EQ(audio.videoStops, 1);
    // The fake is a local, so the global pointer must not outlast it.
    SetAudioInterface(nullptr);
}

TEST_F(PlayerPauseTest, AudioAndPlayingGraphsPauseAndResumeWithThePlayer)
{
    PauseRecordingAudio audio;
    SetAudioInterface(&audio);
    CreateDirectorManager();
    DirectorManager& director = *GetDirectorManagerPtr();
    PlayableGraph& playing = *director.CreateGraph();
    PauseRecordingPlayable* inPlayingGraph = TOVAN_NEW(PauseRecordingPlayable, kMemDirector)();
    playing.AddPlayable(*inPlayingGraph);
    playing.Play();
    PlayableGraph& stopped = *director.CreateGraph();
    PauseRecordingPlayable* inStoppedGraph = TOVAN_NEW(PauseRecordingPlayable, kMemDirector)();
    stopped.AddPlayable(*inStoppedGraph);
    director.ProcessCommands();

    // A pause requested by losing focus already pauses the graphs; regaining focus resumes them.
    PlayerFocusLost();
    SetPlayerPause(kPlayerPaused, true);
    PlayerFocusGained();
    // One entry for the request, one for the pause itself and 0 for the resume. The global
    // callback in the first test hears only the last two, since it is not told of requests.
    EXPECT_EQ(inPlayingGraph->heard, (std::vector<int>{1, 1, 0}));
    EXPECT_TRUE(inStoppedGraph->heard.empty()) << "only playing graphs hear of it";
    EXPECT_EQ(audio.heard, (std::vector<int>{1, 1, 0}));
    DestroyDirectorManager();
    SetAudioInterface(nullptr);
}
