/*
 * Decides whether the player may quit and, if so, takes the engine down in a fixed order.
 * RequestPlayerQuit marks the player paused and calls DecidePlayerQuit, which offers the quit to
 * scripts and, once accepted, stops audio video textures, tells the network managers, frees the
 * cursor and releases the scenes. After that the quit callbacks run, followed by the engine, the
 * file managers, scripting and the job system. A refusal leaves before any of this shutdown work.
 */
#include "Runtime/Player/PlayerQuit.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Modules/AudioInterface.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Mono/ScriptingRuntimeSetup.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Player/EngineInitialization.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/Player/PlayerPauseInternal.h"
#include "Runtime/Player/PlayerServiceHooks.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/ScreenManager.h"
#include "Runtime/Scene/SceneSystemHooks.h"
#include "Runtime/Serialization/PersistentManager.h"

static void NotifyManagerOfQuit(int32_t slot)
{
    // The slot must hold a GameManager, since the cast is unchecked; an empty slot is skipped.
    if (Object* manager = GetManagerFromContext(slot))
        static_cast<GameManager*>(manager)->OnApplicationQuitHook();
}

bool DecidePlayerQuit(bool force)
{
    if (GetPlayerSettingsPtr() == nullptr)
        return true;
    InputManager* input = GetInputManager();
    // The request has to come before the broadcast, because scripts cancel by clearing what it
    // sets.
    if (input != nullptr)
        input->RequestQuit();
    MessageData none;
    BroadcastMessageToAllGameObjects(kOnApplicationQuit, none);
    // One flag left set is enough to go ahead; a refusal needs both cleared. Without an input
    // manager nothing can refuse.
    if (!force && input != nullptr && !input->GetShouldQuit() && !input->GetQuitPending())
        return false;

    // The audio module's quit step: its video textures stop.
    if (IAudio* audio = GetAudioInterface())
        audio->StopAllVideoTextures();
    NotifyManagerOfQuit(kNetworkManagerSlot);
    NotifyManagerOfQuit(kMasterServerInterfaceSlot);
    if (ScreenManager* screen = GetScreenManagerPtr())
    {
        screen->SetShowCursor(true);
        screen->SetCursorInsideWindow(false);
        screen->SetLockCursor(kCursorLockNone);
        screen->SetAllowCursorLock(false);
    }
    StopPreloadingForPlayer();
    ReleaseAllScenesForPlayer();
    return true;
}

bool RequestPlayerQuit(bool force)
{
    PlayerPauseState before = GetPlayerPauseState();
    StorePlayerPauseState(kPlayerPaused);
    if (!DecidePlayerQuit(force))
    {
        // Back to what it was: a player paused before the refused quit stays paused (its modules
        // were never resumed), a running one runs on.
        StorePlayerPauseState(before);
        return false;
    }

    // Callbacks run while the engine still stands, so they can use what the steps below destroy.
    GetGlobalCallbacks().willQuit.Invoke();
    DeletePreloadingForPlayer();
    const PlayerExecutableHooks& executable = GetPlayerExecutableHooks();
    if (executable.syncPlayerPrefs != nullptr)
        executable.syncPlayerPrefs();
    CleanupEngine();
    if (GetPersistentManagerPtr() != nullptr)
        DestroyPersistentManager();
    if (GetAsyncReadManager() != nullptr)
        DestroyAsyncReadManager();
    CleanupScriptingRuntime();
    if (JobSystemExists())
    {
        // Stopped before it is destroyed, and only after the clean-ups above have finished.
        StopJobSystem();
        DestroyJobSystem();
    }
    return true;
}
