#pragma once
// Deferred reflections: the scene's default reflection and then every visible reflection probe
// drawn in screen space into a reflections texture (pass 0 of the built-in reflections shader),
// which pass 1 then blends into G-buffer 3. Only pixels drawn by the G-buffer pass receive them.
// Main thread.
#include <cstdint>

class RenderTexture;
struct AABB;
struct DeferredShadingContext;

// Null when the pool had no texture: nothing was drawn.
RenderTexture* RenderDeferredReflections(DeferredShadingContext& context);
// Needs a second pass in the reflections shader; does nothing without a texture.
void BlendDeferredReflections(DeferredShadingContext& context, RenderTexture* reflections);

// Draw order of two visible probes: importance ascending, then the larger box first.
struct DeferredProbeEntry
{
    int32_t importance;
    const AABB* bounds;
    uint32_t slot;
};
bool DeferredProbeDrawnBefore(const DeferredProbeEntry& a, const DeferredProbeEntry& b);

// Forgets the cube mesh and its missing-mesh note (engine clean-up, tests).
void ResetDeferredReflectionsState();
