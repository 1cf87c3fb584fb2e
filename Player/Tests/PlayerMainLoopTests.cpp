/*
 * Drives the player's main loop one pass at a time and checks what each pass ran. The fixture
 * installs fresh managers, a listener object and two counting callbacks, one in the player loop's
 * slot table and one on the while-paused event. Tests then set up a pause, a quit or a splash
 * screen, call RunPlayerMainLoopPass, and compare its result, the counters and the loop state. The
 * counters and the callback tables are process-wide, so SetUp resets the first and TearDown
 * empties the entries in the second.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Player/PlayerMainLoop.h"
#include "Player/PlayerStartupOptions.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Settings/AsyncOperation.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Player/SplashScreen.h"
#include "Runtime/Testing/Player/PlayerEventListener.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Testing/FakeClock.h"

namespace
{
const int32_t kFrameCounterSlot = 109;
int g_MainLoopFrames = 0;
int g_WhilePausedPasses = 0;
bool g_QuitInNextFrame = false;

// Sits in the loop's slot table, so the count tells how many passes ran a frame. With the flag set
// it also asks for a quit from inside that frame; the flag clears itself, so the next frame asks
// for nothing.
void CountMainLoopFrame()
{
    ++g_MainLoopFrames;
    if (g_QuitInNextFrame)
    {
        g_QuitInNextFrame = false;
        GetInputManager()->RequestQuit();
    }
}

void CountWhilePaused()
{
    ++g_WhilePausedPasses;
}

// Holds the managers as raw pointers which TearDown destroys. The options and the loop state are
// plain members, so a new test starts with new ones.
class MainLoopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        playertests::EnsurePlayerObjectModel();
        build = NewObject<BuildSettings>();
        SetManagerInContext(kBuildSettingsSlot, build);
        settings = NewObject<PlayerSettings>();
        settings->Reset();
        // Losing the focus must lead to a pause request, which the pause test starts from.
        settings->runInBackground = false;
        SetManagerInContext(kPlayerSettingsSlot, settings);
        input = NewObject<InputManager>();
        input->Reset();
        SetManagerInContext(kInputManagerSlot, input);
        listener = CreateGameObject("Listener", "PlayerEventListener", nullptr);
        ResetPlayerPauseStateForTests();
        GetPlayerLoopCallbacks().slots[kFrameCounterSlot] = &CountMainLoopFrame;
        GetGlobalCallbacks().whilePaused.Register(&CountWhilePaused);
        g_MainLoopFrames = 0;
        g_WhilePausedPasses = 0;
        g_QuitInNextFrame = false;
        playertests::PlayerEvents().clear();
        options.batchMode = true;
        options.noGraphics = true;
    }
    // Callbacks and context slots are cleared before the managers are destroyed, so neither the
    // context nor a callback is left pointing at a dead object.
    void TearDown() override
    {
        GetGlobalCallbacks().whilePaused.Unregister(&CountWhilePaused);
        GetPlayerLoopCallbacks().slots[kFrameCounterSlot] = nullptr;
        playertests::g_CancelQuit = false;
        ResetPlayerPauseStateForTests();
        DestroyObjectChecked(listener);
        SetManagerInContext(kInputManagerSlot, nullptr);
        SetManagerInContext(kPlayerSettingsSlot, nullptr);
        SetManagerInContext(kBuildSettingsSlot, nullptr);
        DestroySingleObject(input);
        DestroySingleObject(settings);
        DestroySingleObject(build);
    }
    BuildSettings* build = nullptr;
    PlayerSettings* settings = nullptr;
    InputManager* input = nullptr;
    GameObject* listener = nullptr;
    PlayerStartupOptions options;
    MainLoopState loop;
};

// A first-scene load that the test completes by hand.
class HeldSceneLoad : public AsyncOperation
{
public:
    HeldSceneLoad() : AsyncOperation(kMemDefault) {}
    // One flag answers for everything: held, the load reports 0.9 and not done; allowed, it
    // reports 1.0 and done at once.
    bool IsDone() const override { return m_Allowed; }
    float GetProgress() const override { return m_Allowed ? 1.0f : 0.9f; }
    bool GetAllowSceneActivation() const override { return m_Allowed; }
    void SetAllowSceneActivation(bool allow) override { m_Allowed = allow; }

private:
    bool m_Allowed = true;
};
} // namespace

TEST_F(MainLoopTest, APauseRequestRunsOneMoreFrameThenOnlyThePausedCallbacks)
{
    PlayerFocusLost();
    ASSERT_EQ(GetPlayerPauseState(), kPlayerPauseRequested);
    // The pass that meets the request still runs its frame, and the state moves to paused within
    // it.
    EXPECT_TRUE(RunPlayerMainLoopPass(options, loop));
    EXPECT_EQ(GetPlayerPauseState(), kPlayerPaused);
    EXPECT_EQ(g_MainLoopFrames, 1);
    EXPECT_EQ(g_WhilePausedPasses, 0);

    EXPECT_TRUE(RunPlayerMainLoopPass(options, loop));
    EXPECT_TRUE(RunPlayerMainLoopPass(options, loop));
    EXPECT_EQ(g_MainLoopFrames, 1);
    EXPECT_EQ(g_WhilePausedPasses, 2);

    // Regaining the focus brings the frame back in the very next pass, and the while-paused count
    // stays at 2.
    PlayerFocusGained();
    EXPECT_TRUE(RunPlayerMainLoopPass(options, loop));
    EXPECT_EQ(g_MainLoopFrames, 2);
    EXPECT_EQ(g_WhilePausedPasses, 2);
}

TEST_F(MainLoopTest, AQuitRefusedByAScriptLeavesThePlayerRunning)
{
    playertests::g_CancelQuit = true;
    // The request is raised during the frame, so the scripts are asked in the same pass and the
    // listener refuses.
    g_QuitInNextFrame = true;
    EXPECT_TRUE(RunPlayerMainLoopPass(options, loop));
    EXPECT_FALSE(loop.quitAccepted);
    // The refusal also clears the request; were it left set, the next pass would end the loop as
    // in the test below.
    EXPECT_FALSE(input->GetShouldQuit());
    EXPECT_EQ(playertests::PlayerEvents(), (std::vector<std::string>{"OnApplicationQuit"}));
    EXPECT_TRUE(RunPlayerMainLoopPass(options, loop));
    EXPECT_EQ(g_MainLoopFrames, 2);
}

TEST_F(MainLoopTest, AQuitAlreadyRequestedEndsTheLoopWithoutAskingScripts)
{
    // Raised before the pass begins, unlike the request above: no frame runs, and the empty event
    // list shows the listener was not asked.
    input->RequestQuit();
    EXPECT_FALSE(RunPlayerMainLoopPass(options, loop));
    EXPECT_TRUE(loop.quitAccepted);
    EXPECT_EQ(g_MainLoopFrames, 0);
    EXPECT_TRUE(playertests::PlayerEvents().empty());
}

TEST_F(MainLoopTest, TheSplashHandsTheFirstSceneOverAndThenTheFramesRun)
{
    FakeClock clock;
    SetSplashScreenClock(&FakeClock::Read, &clock);
    ResetSplashScreenForTests();
    settings->GetSplashScreenSettings().m_ShowTovanSplashLogo = false;
    HeldSceneLoad* operation = TOVAN_NEW(HeldSceneLoad, kMemDefault)();
    // Without this reference the loop's release could destroy the operation while the test still
    // reads it.
    operation->Retain();  // the test's own reference, to watch the release
    operation->SetAllowSceneActivation(false);
    loop.splashRunning = true;
    loop.firstSceneOperation = operation;
    BeginSplashScreen();

    // Nothing to show: the first pass moves to the fade and hands the scene over.
    EXPECT_TRUE(RunPlayerMainLoopPass(options, loop));
    EXPECT_EQ(loop.firstSceneOperation, nullptr);
    EXPECT_TRUE(operation->GetAllowSceneActivation());
    // Only the test's reference is left, so the loop has given up its own.
    EXPECT_EQ(operation->GetReferenceCount(), 1);
    EXPECT_TRUE(loop.splashRunning);
    EXPECT_EQ(g_MainLoopFrames, 0);

    // Half a second on the fake clock is enough for the fade to end. That pass only clears
    // splashRunning; the first frame comes with the pass after it.
    clock.Set(0.5);
    EXPECT_TRUE(RunPlayerMainLoopPass(options, loop));
    EXPECT_FALSE(loop.splashRunning);
    EXPECT_TRUE(RunPlayerMainLoopPass(options, loop));
    EXPECT_EQ(g_MainLoopFrames, 1);

    operation->Release();
    ResetSplashScreenForTests();
    // The fake clock is a local of this test, so the splash screen must let go of it before the
    // test returns.
    SetSplashScreenClock(nullptr, nullptr);
}
