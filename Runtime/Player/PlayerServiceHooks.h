#pragma once
// The work of subsystems that are not built yet, which the frame stages, start-up, pause and quit
// call where that work belongs. The built subsystems (the renderer, the camera rendering, the
// scenes, the platform) are called directly; a slot here stands only for an owner still to come.
// Each slot starts as a null object that does nothing (or answers the neutral value noted); its
// owner installs over it once (one writer). The display list and the prefs have no null object:
// the executable installs them, and the start-up check names them if it does not.
// Threads: main thread only.
#include <cstdint>

// Rendering work without a built owner: procedural materials, shader
// compilation on the main thread, text.
struct PlayerRenderHooks
{
    void (*processMainThreadShaders)() = nullptr;
    void (*updateProceduralMaterials)() = nullptr;
    // Engine graphics start-up and clean-up: shader globals, the remaining graphics singletons,
    // the graphics resources that live outside objects.
    void (*initializeGraphicsGlobals)() = nullptr;
    void (*cleanupGraphicsGlobals)() = nullptr;
    // Let every remaining material drop its cached data at teardown.
    void (*releaseMaterialCaches)() = nullptr;
    // Fonts and text resources released at teardown.
    void (*releaseTextResources)() = nullptr;
};
PlayerRenderHooks& GetPlayerRenderHooks();

// Scene work without a built owner.
struct PlayerSceneHooks
{
    void (*flushPendingSceneOperations)() = nullptr;
};
PlayerSceneHooks& GetPlayerSceneHooks();

// The scripts' frame entry points not built yet, audio's stop at quit, video, web requests, and
// the platform work the executable chooses.
struct PlayerModuleHooks
{
    // "InvokeOnBeforeRender" of the script class "Application".
    void (*invokeOnBeforeRender)() = nullptr;
    void (*completeWebDownloads)() = nullptr;
    // Video pauses or resumes with the player (audio and the playable graphs are paused directly).
    void (*setModulesPaused)(bool paused) = nullptr;
    // The scripting bridge's type table created during engine initialisation.
    void (*createScriptingTypeTable)() = nullptr;
    // The platform's parts that depend on the executable's own choices (the selected renderer,
    // the game's prefs folder): the executable sets them. The display table's answer is not used.
    bool (*initDisplayList)() = nullptr;
    void (*syncPlayerPrefs)() = nullptr;
    // Hands the MonoBehaviours to the scripting bridge's shut-down step at teardown; the ids are
    // sorted ascending.
    void (*shutdownBehaviour)(int32_t instanceId) = nullptr;
};
PlayerModuleHooks& GetPlayerModuleHooks();
