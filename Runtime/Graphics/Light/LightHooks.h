#pragma once
// What lights ask of areas that do not exist yet or sit elsewhere: the light manager (its list,
// transform interest and shared falloff tables), the per-light command-buffer lists, the halo and
// flare managers, the scene's render-settings strengths and the realtime-GI runtime. Every hook
// is optional: unset ones do nothing and answer neutral values (strengths 0.5, 1 and 3; no GI
// runtime). Main thread only.
#include <cstdint>
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Transfer/InstanceID.h"

class Light;
class Transform;
class RenderingCommandBuffer;
class SharedFalloffTable;

struct LightManagerHooks
{
    void (*addLight)(Light& light) = nullptr;
    void (*removeLight)(Light& light) = nullptr;
    // Unset: a light counts as current when it is linked.
    bool (*isLightTransformCurrent)(const Light& light) = nullptr;
    void (*applyTransformChanges)() = nullptr;
    // The light's data is about to be written (every writer makes it unique first).
    void (*lightDataWritten)(Light& light) = nullptr;
    // The shared table of 13 samples, with one reference added for the caller; null without one.
    SharedFalloffTable* (*getSharedFalloffTable)(const float* samples) = nullptr;
};

// A light's six per-event command-buffer lists, owned by the render-loop code.
struct LightRenderEventsHooks
{
    void* (*create)(int32_t eventCount) = nullptr;
    // A new context holding the same buffers; the one copied from gets fresh copies of them.
    void* (*copy)(void* from) = nullptr;
    // Releases every buffer.
    void (*destroy)(void* context) = nullptr;
    void (*addCommandBuffer)(void* context, int32_t event, RenderingCommandBuffer* buffer, int32_t mask) = nullptr;
    void (*removeCommandBuffer)(void* context, int32_t event, RenderingCommandBuffer* buffer) = nullptr;
    void (*removeCommandBuffers)(void* context, int32_t event) = nullptr;
    void (*removeAllCommandBuffers)(void* context) = nullptr;
    int32_t (*commandBufferCount)(void* context, int32_t event) = nullptr;
    // A new context holding copies of the buffers; the one copied from is left as it is.
    void* (*clone)(const void* from) = nullptr;
};

struct LightHaloHooks
{
    // The new entry's handle, 0 when none could be made.
    int32_t (*addHalo)() = nullptr;
    void (*updateHalo)(int32_t handle, Transform& transform, uint32_t packedColor, uint32_t layerMask, Light& light, float size) = nullptr;
    void (*deleteHalo)(int32_t handle) = nullptr;
};

struct LightFlareHooks
{
    // Whether the instance id names a live flare asset (flares do not exist yet: unset answers no).
    bool (*isLiveFlare)(InstanceID flare) = nullptr;
    int32_t (*addFlare)() = nullptr;
    void (*updateFlare)(int32_t handle, InstanceID flare, Transform& transform, bool directional, const ColorRGBAf& color,
                        float brightness, float fadeSpeed, uint32_t visibleLayers, uint32_t ignoredLayers) = nullptr;
    void (*deleteFlare)(int32_t handle) = nullptr;
};

struct LightEnvironmentHooks
{
    // The scene's render settings; unset answer 0.5, 1 and 3.
    float (*haloStrength)() = nullptr;
    float (*flareStrength)() = nullptr;
    float (*flareFadeSpeed)() = nullptr;
    // The realtime-GI runtime's default falloff table with one reference added for the caller;
    // unset or null: no GI runtime.
    SharedFalloffTable* (*defaultFalloffTable)() = nullptr;
};

struct LightHooks
{
    LightManagerHooks manager;
    LightRenderEventsHooks events;
    LightHaloHooks halo;
    LightFlareHooks flare;
    LightEnvironmentHooks environment;
};
LightHooks& GetLightHooks();
