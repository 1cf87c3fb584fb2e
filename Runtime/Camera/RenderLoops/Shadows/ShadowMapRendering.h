#pragma once
// Draws a prepared shadow map: a temporary render texture, the light's shadow parameters, the
// light's command buffers at its shadow events, and the casters once per cube face, cascade or
// spot frustum. The casters of each pass are cut into render jobs that the device may run in
// parallel; each job sorts its casters by a 64-bit key and draws them through its own batch.
#include <cstdint>

class GfxDevice;
class RenderTexture;
struct ShaderPassContext;
struct ShadowMapJob;

// Shadow pass masks handed to the light's command buffers.
const int32_t kShadowPassMaskAllCubeFaces = 63;
const int32_t kShadowPassMaskFirstCascade = 64;
const int32_t kShadowPassMaskAllCascades = 960;
const int32_t kShadowPassMaskSpot = 1024;

// Light events around the shadow map and the screen-space mask.
enum ShadowLightEvent : int32_t
{
    kLightEventBeforeShadowMap = 0,
    kLightEventAfterShadowMap = 1,
    kLightEventBeforeScreenspaceMask = 2,
    kLightEventAfterScreenspaceMask = 3,
    kLightEventBeforeShadowMapPass = 4,
    kLightEventAfterShadowMapPass = 5,
};

// Up to this many caster parts go to one render job before a second is used.
const uint32_t kShadowCasterPartsPerJob = 128;

// Soft shadows are filtered with comparison sampling of the map.
bool DeviceFiltersSoftShadows();
// Devices whose depth resolution halves the bias's effect double it; none of this player's do.
bool DeviceDoublesShadowBias();

// The shadow map texture, which the caller gives back to the temporary pool, or null (no
// temporary texture or it cannot be created): the light is then drawn without shadows. Waits
// for the job's caster collection. Main thread.
RenderTexture* RenderShadowMap(ShadowMapJob& job, ShaderPassContext& context, uint32_t renderTargetFlags);
RenderTexture* RenderShadowMap(GfxDevice& device, ShadowMapJob& job, ShaderPassContext& context, uint32_t renderTargetFlags);
