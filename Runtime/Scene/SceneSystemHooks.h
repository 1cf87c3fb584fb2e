#pragma once
// The scene manager's part in the player's frame and lifecycle, called directly by the frame
// driver: each does nothing (or answers null) while no scene manager exists. And the object
// model's scene-root repairs, installed when the scene manager is made, cleared when it goes.
// Threads: main thread only.
#include <cstdint>

class AsyncOperation;

// Starts the load of a scene; asynchronous loads answer their operation (null when it could not
// start), synchronous ones answer null once the scene is loaded.
AsyncOperation* LoadSceneForPlayer(const char* scenePath, const char* levelFileName, const char* sharedAssetsFileName,
                                   int32_t loadMode, bool asynchronous);
void EnsureActiveSceneForPlayer();
void ReleaseAllScenesForPlayer();
void UpdatePreloadingForPlayer();
// Runs the preload queue until every queued operation has completed (the splash's hand-over of
// the first scene).
void WaitForAllAsyncOperationsForPlayer();
// Stops the preload thread and drops its queue; then deletes it.
void StopPreloadingForPlayer();
void DeletePreloadingForPlayer();

void InstallSceneSystemHooks();
void ClearSceneSystemHooks();
