#pragma once
// Which render texture owns a render surface. Every created render texture registers its colour
// and depth surfaces here and removes them when it destroys its surfaces; code that starts from a
// surface the device reports as bound (resolving, releasing the active target) asks the map for
// the owner.
//
// Concurrency: lookups come from the main thread and the render thread at once and share a reader
// lock; registration and removal take the writer lock of the same reader-writer spin lock. The map
// exists while a graphics device exists: device creation creates it, device destruction destroys it.
// Without a map every call does nothing and lookups answer null.
#include <cstdint>
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"

class RenderTexture;

void CreateRenderSurfaceMap();
void DestroyRenderSurfaceMap();

// A null handle does nothing; a handle already present gets the new texture.
void RegisterRenderSurface(RenderSurfaceHandle surface, RenderTexture* texture);
void UnregisterRenderSurface(RenderSurfaceHandle surface);
RenderTexture* FindRenderTextureOfSurface(RenderSurfaceHandle surface);

// For tests: the live entries and the bucket count (0 and 0 without a map).
struct RenderSurfaceMapStats
{
    uint32_t liveEntries;
    uint32_t bucketCount;
};
RenderSurfaceMapStats GetRenderSurfaceMapStats();
