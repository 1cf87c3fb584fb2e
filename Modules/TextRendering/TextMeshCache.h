#pragma once
// The cache of generated text meshes that the module ages every frame and empties after scene
// loads and at shutdown. It holds no generator yet: the text mesh generator fills it.
// Main thread only.
#include <cstdint>

// Destroys every cached generated text mesh.
void FlushTextMeshCache();
// Destroys every cached generator last used 6 or more frames before the current frame.
void AgeTextMeshCache();
// What regenerates the meshes made from fonts when a font's texture is rebuilt (every TextMesh);
// called in registration order after the cache is flushed. Registering twice keeps one entry.
typedef void (*TextMeshRefreshFunction)();
void RegisterTextMeshRefresh(TextMeshRefreshFunction refresh);
void UnregisterTextMeshRefresh(TextMeshRefreshFunction refresh);
// How many times the cache was flushed since start-up (a scene load, clean-up, a font rebuild).
uint32_t GetTextMeshCacheFlushCount();
