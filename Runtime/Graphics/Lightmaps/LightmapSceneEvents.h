#pragma once
// Keeps renderers' lightmap indices right as scenes come and go: an additive load appends the
// scene's lightmaps and realtime-GI mapping to the current lightmap settings and moves its
// renderers' indices past the existing entries; an unload cuts the scene's entries out and moves
// later indices down; a change of active scene hands the accumulated state to the new scene's
// settings. Terrains are told through the terrain module's interface (when the module runs) and
// realtime GI through its interface (Runtime/Core/Modules/RealtimeGIInterface.h), whose base
// class answers while its runtime does not run.
#include <cstdint>

class AwakeQueue;

// The scene load operation's hook, called when it integrates a scene on the main thread.
void LightmapsOnSceneLoaded(int32_t sceneHandle, AwakeQueue& loaded, int32_t loadMode);
void MergeLoadedLightmapScene(int32_t sceneHandle, AwakeQueue& loaded);
// Global callback arrays 2 and 55.
void LightmapsOnSceneUnloaded(int32_t sceneHandle);
void LightmapsOnActiveSceneChanged(int32_t oldScene, int32_t newScene);

void RegisterLightmapSceneCallbacks();
void UnregisterLightmapSceneCallbacks();
