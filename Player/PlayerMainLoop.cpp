/*
 * Drives the player pass by pass: RunPlayerMainLoop repeats RunPlayerMainLoopPass until it answers
 * false. A pass does one piece of work, either a splash pass or a frame pass, and then looks at
 * the input manager's quit flag. What has to survive between passes lives in MainLoopState, where
 * splashRunning picks the kind of pass and firstSceneOperation holds the load that runs behind the
 * splash.
 */
#include "Player/PlayerMainLoop.h"
#include "Platform/LinuxWindow/PlatformEventPump.h"
#include "Platform/LinuxWindow/WindowSystem.h"
#include "Player/PlayerStartupOptions.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Player/PlayerLifecycle.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/Player/PlayerQuit.h"
#include "Runtime/Settings/AsyncOperation.h"
#include "Runtime/Player/SplashScreen.h"
#include "Runtime/Scene/SceneSystemHooks.h"

namespace
{
bool QuitRequested()
{
    InputManager* input = GetInputManager();
    return input != nullptr && input->GetShouldQuit();
}

void SetScreenSaverAllowed(bool allowed)
{
    if (WindowSystem* windows = GetWindowSystem())
        windows->EnableScreenSaver(allowed);
}

void HandOverFirstScene(MainLoopState& loop)
{
    AsyncOperation* operation = loop.firstSceneOperation;
    // Activation has to be allowed before the wait below, because the load is held back until
    // then.
    operation->SetAllowSceneActivation(true);
    WaitForAllAsyncOperationsForPlayer();
    // Cleared so that a later RunSplashPass does not hand over the same operation again.
    loop.firstSceneOperation = nullptr;
    operation->Release();
    FinishFirstSceneLoad();
    BeginSplashScreenFade();
}

void RunSplashPass(MainLoopState& loop)
{
    UpdatePreloadingForPlayer();
    DrawSplashScreen(!IsSplashScreenFadingOrFinished());
    if (IsSplashScreenFadingOrFinished() && loop.firstSceneOperation != nullptr)
        HandOverFirstScene(loop);
    if (IsSplashScreenFinished())
        loop.splashRunning = false;
}

void RunFramePass(const PlayerStartupOptions& options)
{
    PumpPlatformEvents();
    switch (GetPlayerPauseState())
    {
        case kPlayerPaused:
            GetGlobalCallbacks().whilePaused.Invoke();
            return;
        case kPlayerPauseRequested:
            // A requested pause still gets one full frame: the state changes here, PlayerLoop runs
            // below, and the next pass takes the paused branch.
            SetPlayerPause(kPlayerPaused, true);
            // A paused game must not keep the screen awake.
            SetScreenSaverAllowed(true);
            break;
        case kPlayerRunning:
            break;
    }
    SetPlayerLoopBatchMode(options.batchMode);
    PlayerLoop();
}
} // namespace

bool RunPlayerMainLoopPass(const PlayerStartupOptions& options, MainLoopState& loop)
{
    if (!loop.quitAccepted)
    {
        if (QuitRequested())
            loop.quitAccepted = true;
        else if (loop.splashRunning)
            RunSplashPass(loop);
        else
            RunFramePass(options);
    }
    // Read again because the work above may have raised the flag. A flag already up at the start
    // of the pass has set quitAccepted and ends the loop without asking; one raised during the
    // pass goes through RequestPlayerQuit.
    if (!QuitRequested())
        return true;
    if (loop.quitAccepted)
        return false;
    // Scripts may refuse the quit; the refusal clears the flag and the loop goes on.
    if (RequestPlayerQuit(false))
    {
        loop.quitAccepted = true;
        return false;
    }
    return true;
}

void RunPlayerMainLoop(const PlayerStartupOptions& options, MainLoopState& loop)
{
    while (RunPlayerMainLoopPass(options, loop))
    {
    }
}
