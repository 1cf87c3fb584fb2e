#pragma once
// The work of higher layers that the player's frame stages, start-up, pause and quit call into,
// as hooks their owners install at start. Every hook is optional: an unset one does nothing (or
// answers the neutral value noted), so the player runs with none of them installed.
// Threads: main thread only.
#include <cstdint>

class AsyncOperation;

// The renderer and render loops.
struct PlayerRenderHooks
{
    void (*rendererSceneFrameStart)() = nullptr;
    // RendererScene::Clear on the renderer scene.
    void (*rendererSceneClear)() = nullptr;
    void (*garbageCollectTempRenderTextures)(int32_t unusedFrames) = nullptr;
    void (*releaseTempRenderTextures)() = nullptr;
    void (*updateCustomRenderTextures)() = nullptr;
    void (*updateRenderersAndLightsForFrame)() = nullptr;
    void (*renderOffscreenCameras)() = nullptr;
    void (*renderOnscreenCameras)(int32_t display) = nullptr;
    void (*renderBatchModeCameras)() = nullptr;
    // Unset: one display, active.
    int32_t (*getDisplayCount)() = nullptr;
    bool (*isDisplayActive)(int32_t display) = nullptr;
    void (*drawSoftwareCursor)(int32_t display) = nullptr;
    void (*drawSplashScreenOverFrame)() = nullptr;
    void (*processMainThreadShaders)() = nullptr;
    void (*updateProceduralMaterials)() = nullptr;
    // Whether an enabled camera wants motion vectors; then the frame counter advances and every
    // camera runs its per-frame motion-vector step.
    bool (*anyCameraWantsMotionVectors)() = nullptr;
    void (*updateCameraMotionVectors)() = nullptr;
    // Unset: no lower-resolution blit texture (-1).
    int32_t (*lowerResBlitTexture)() = nullptr;
    void (*createTempRenderTexturePool)() = nullptr;
    // The graphics settings manager's part of graphics start-up: the shader warm-up that runs
    // before the first scene, and the shader defines of the created device kind.
    void (*warmUpPreloadedShaders)() = nullptr;
    void (*selectPlatformShaderDefines)(int32_t renderer) = nullptr;
    // Engine graphics start-up and clean-up: shader globals, built-in resources, the remaining
    // graphics singletons, the graphics resources that live outside objects.
    void (*initializeGraphicsGlobals)() = nullptr;
    void (*cleanupGraphicsGlobals)() = nullptr;
    // Let every remaining material drop its cached data at teardown.
    void (*releaseMaterialCaches)() = nullptr;
    // Fonts and text resources released at teardown.
    void (*releaseTextResources)() = nullptr;
};
void SetPlayerRenderHooks(const PlayerRenderHooks& hooks);
const PlayerRenderHooks& GetPlayerRenderHooks();

// Scenes and preloading.
struct PlayerSceneHooks
{
    // Starts the load of a scene; asynchronous loads answer their operation (null when it could
    // not start), synchronous ones answer null once the scene is loaded.
    AsyncOperation* (*loadScene)(const char* scenePath, const char* levelFileName, const char* sharedAssetsFileName,
                                 int32_t loadMode, bool asynchronous) = nullptr;
    void (*flushPendingSceneOperations)() = nullptr;
    void (*updateActiveScene)() = nullptr;
    void (*releaseAllScenes)() = nullptr;
    void (*updatePreloading)() = nullptr;
    // Runs the preload queue until every queued operation has completed (the splash's hand-over
    // of the first scene).
    void (*waitForAllAsyncOperations)() = nullptr;
    // Stops the preload thread and drops its queue.
    void (*stopPreloadManager)() = nullptr;
    void (*deletePreloadManager)() = nullptr;
    // Fills the set of classes the unused-asset collection treats apart.
    void (*buildAssetCollectionSkipSet)() = nullptr;
};
void SetPlayerSceneHooks(const PlayerSceneHooks& hooks);
const PlayerSceneHooks& GetPlayerSceneHooks();

// Scripts, audio, video, the director, web requests and the platform.
struct PlayerModuleHooks
{
    // "ExecuteTasks" of the scripts' synchronisation context.
    void (*executeSynchronizationContextTasks)() = nullptr;
    // "DoSendMouseEvents" with its integer argument.
    void (*sendMouseEvents)(int32_t mode) = nullptr;
    // "InvokeOnBeforeRender" of the script class "Application".
    void (*invokeOnBeforeRender)() = nullptr;
    void (*completeWebDownloads)() = nullptr;
    // Audio, video and every playable graph pause or resume together.
    void (*setModulesPaused)(bool paused) = nullptr;
    void (*notifyAudioQuit)() = nullptr;
    // The scripting bridge's tables created during engine initialisation.
    void (*createScriptingTypeTable)() = nullptr;
    void (*createManagedAttributeManager)() = nullptr;
    // Shut down at an accepted quit.
    void (*cleanupScriptingRuntime)() = nullptr;
    void (*syncPlayerPrefs)() = nullptr;
    // The display table; its answer is not used.
    bool (*initDisplayList)() = nullptr;
    // Hands the MonoBehaviours to the scripting bridge's shut-down step at teardown; the ids are
    // sorted ascending.
    void (*shutdownBehaviour)(int32_t instanceId) = nullptr;
};
void SetPlayerModuleHooks(const PlayerModuleHooks& hooks);
const PlayerModuleHooks& GetPlayerModuleHooks();
