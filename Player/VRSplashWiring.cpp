/*
 * Points the VR splash's two hooks at the player's first-scene functions, and empties the same two
 * on removal.
 */
#include "Player/VRSplashWiring.h"
#include "Modules/VR/Splash/VRSplashScreen.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Player/PlayerLifecycle.h"
#include "Runtime/Scene/PreloadManagerOperation.h"

namespace
{
// Every asynchronous scene load the scene manager starts is a preload job.
PreloadManagerOperation* LoadFirstSceneForSplash(bool asynchronous)
{
    // The cast is unchecked, so it relies on LoadFirstScene returning a preload job or null.
    return static_cast<PreloadManagerOperation*>(LoadFirstScene(asynchronous));
}
} // namespace

void InstallPlayerVRWiring()
{
    InstallHook(GetVRSplashHooks().loadFirstScene, &LoadFirstSceneForSplash);
    InstallHook(GetVRSplashHooks().firstSceneStarted, &FinishFirstSceneLoad);
}

void RemovePlayerVRWiring()
{
    ClearHook(GetVRSplashHooks().loadFirstScene);
    ClearHook(GetVRSplashHooks().firstSceneStarted);
}
