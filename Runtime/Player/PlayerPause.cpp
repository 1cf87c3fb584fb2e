/*
 * Holds the player's pause state and focus flag and carries each change to the modules, the VR
 * device, the callbacks and the scripts. Focus events enter through PlayerFocusLost and
 * PlayerFocusGained, which store the focus first and then ask SetPlayerPause for a new state.
 * SetPlayerPause filters the request, lets the VR device refuse it, switches the modules, stores
 * the state and notifies last. The quit code stores the state directly and so bypasses all of
 * these steps.
 */
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/Player/PlayerPauseInternal.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Modules/AudioInterface.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Modules/Video/Player/VideoManager.h"
#include "Modules/VR/VRPlayerCalls.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/PlatformInputState.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/ScreenManager.h"
#include "Runtime/Settings/TimeManager.h"

static PlayerPauseState s_PauseState = kPlayerRunning;
static bool s_Focus = false;

static void BroadcastBool(const MessageIdentifier& message, bool value)
{
    MessageData data(GetBoolMessageParameterType(), value);
    BroadcastMessageToAllGameObjects(message, data);
}

PlayerPauseState GetPlayerPauseState()
{
    return s_PauseState;
}

void StorePlayerPauseState(PlayerPauseState state)
{
    s_PauseState = state;
}

static void PauseOrResumeEngine(PlayerPauseState state)
{
    // A requested pause already stops video, audio and directors. The clock's gap and the cursor
    // wait for the full pause, so going 0 to 1 to 2 runs this twice and the second run adds those
    // steps.
    bool paused = state != kPlayerRunning;
    if (VideoManager* video = GetVideoManager())
        video->SetPaused(paused);
    if (IAudio* audio = GetAudioInterface())
        audio->SetPause(paused);
    if (DirectorManager* director = GetDirectorManagerPtr())
        director->SetApplicationPaused(paused);
    if (TimeManager* timeManager = GetTimeManagerPtr())
    {
        if (state == kPlayerPaused)
            timeManager->SkipPauseGap();
    }
    ScreenManager* screen = GetScreenManagerPtr();
    if (state == kPlayerPaused && screen != nullptr)
    {
        screen->SetCursorInsideWindow(false);
        screen->SetAllowCursorLock(false);
    }
    // Scrolling gathered during the pause is dropped, so the first frame after it starts from
    // zero.
    if (state == kPlayerRunning)
        GetPlatformInputState().scrollDelta = Vector2f();
    // ResetInputAxes empties the platform's mouse delta and resets the input manager's axes.
    if (state == kPlayerRunning)
        ResetInputAxes();
}

void SetPlayerPause(PlayerPauseState state, bool notify)
{
    // A request cannot weaken a full pause: with state 2, asking for 1 is ignored, while asking
    // for 0 resumes.
    if (state == s_PauseState || (s_PauseState == kPlayerPaused && state == kPlayerPauseRequested) || GetBuildSettingsPtr() == nullptr)
        return;
    // A loaded VR device votes on every change and hears when the player stops or runs again.
    if (!VRDeviceAllowsPauseChange(s_PauseState, state))
        return;
    // The modules switch before the state is stored, so code called from here still reads the old
    // state, whereas the callbacks and messages below read the new one.
    PauseOrResumeEngine(state);
    s_PauseState = state;
    if (state != kPlayerPauseRequested)
        NotifyVRDevicePaused(state == kPlayerPaused);
    if (notify && state != kPlayerPauseRequested)
    {
        bool paused = state == kPlayerPaused;
        GetGlobalCallbacks().didChangePause.Invoke(paused);
        BroadcastBool(kOnApplicationPause, paused);
    }
}

bool GetPlayerFocus()
{
    return s_Focus;
}

// An unchanged value is not filtered out: each call notifies the VR device and broadcasts again.
void SetPlayerFocus(bool focused)
{
    if (GetBuildSettingsPtr() == nullptr)
        return;
    s_Focus = focused;
    NotifyVRDeviceFocus(focused);
    if (!focused)
        ResetInputAxes();
    BroadcastBool(kOnApplicationFocus, focused);
}

bool GetRunInBackground()
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->runInBackground;
}

void SetRunInBackground(bool runInBackground)
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr || settings->runInBackground == runInBackground)
        return;
    // Stored before the resume, so scripts told of the resume already read the new setting; it
    // also stays stored if the VR device refuses the resume.
    settings->runInBackground = runInBackground;
    if (runInBackground && s_PauseState != kPlayerRunning)
        SetPlayerPause(kPlayerRunning, true);
}

// An active VR device may keep the player running without focus.
bool ShouldRunInBackground()
{
    return GetRunInBackground() || VRDeviceRunsInBackground();
}

void PlayerFocusLost()
{
    SetPlayerFocus(false);
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetAllowCursorLock(false);
    // Only a request is made here; the pause message to scripts waits until the main loop moves
    // the state on to paused.
    if (!ShouldRunInBackground())
        SetPlayerPause(kPlayerPauseRequested, true);
}

void PlayerFocusGained()
{
    SetPlayerFocus(true);
    // Has no effect if the player kept running without focus, because the state is then unchanged.
    SetPlayerPause(kPlayerRunning, true);
}

void ResetPlayerPauseStateForTests()
{
    s_PauseState = kPlayerRunning;
    s_Focus = false;
}
