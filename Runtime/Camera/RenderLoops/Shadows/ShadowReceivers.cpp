/*
 * Gives a forward pass the shader values and keywords it needs to sample one light's shadows.
 * MakeShadowReceiverSettings gathers what the lights of a list have in common, and
 * SetupShadowReceiver then runs per light: it looks up the light's cached shadow record, binds its
 * texture, writes the builtins and picks the keywords. If a needed piece is missing, it turns the
 * shadow keywords off instead, so the object is drawn without shadows.
 */
#include "Runtime/Camera/RenderLoops/Shadows/ShadowReceivers.h"
#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/ForwardLighting/LightShaderData.h"
#include "Runtime/Camera/PerObjectShaderState.h"
#include "Runtime/Camera/ForwardLighting/ForwardRenderJobs.h"
#include "Runtime/Camera/RenderLoops/ForwardPrepareJob.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/ShadowCache.h"
#include "Runtime/Camera/RenderLoops/Shadows/ForwardShadows.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowBuiltins.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowKeywords.h"
#include "Runtime/Camera/ShadowCullingInput.h"
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// Made once: the property names the shadow texture is set under.
const TexturePropertyNamesOf s_ShadowTextureNames("_ShadowMapTexture", "_ShadowMapTexture_ST", "_ShadowMapTexture_TexelSize", "_ShadowMapTexture_HDR");

// Finds the record by comparing light indices, first with the main shadow light and then with the
// others. A negative index is refused up front, so it can never match an entry that holds a
// negative index itself. Null also results when the matching entry has no cached record.
const CachedShadowRecord* RecordOf(ForwardPrepareJob& job, int32_t lightIndex)
{
    if (lightIndex < 0)
        return nullptr;
    ForwardShadowedLight& main = job.GetMainShadowLight();
    if (main.lightIndex == lightIndex)
        return static_cast<const CachedShadowRecord*>(main.cacheEntry);
    for (const ForwardShadowedLight& other : job.GetOtherShadowLights())
        if (other.lightIndex == lightIndex)
            return static_cast<const CachedShadowRecord*>(other.cacheEntry);
    return nullptr;
}
}

ShadowReceiverSettings MakeShadowReceiverSettings(ForwardPrepareJob& job)
{
    ShadowReceiverSettings settings;
    settings.softAllowed = ShadowsSoftAllowed();
    settings.directionalUsesMask = DirectionalShadowsUseMask(job.GetLoop().GetCamera());
    // Without culling input the fade keeps its defaults of 0, 0 and 1.
    if (const ShadowCullingInput* input = job.GetLoop().GetShadowCullingInput())
    {
        Vector4f sphere, fade;
        float shadowDistance = 0.0f, radius = 0.0f;
        input->GetShadowSphere(sphere, shadowDistance, radius);
        GetShadowFadeParameters(input->cameraFar, fade, 1.0f, shadowDistance, radius);
        settings.fadeY = fade.y;
        settings.fadeZ = fade.z;
        settings.fadeW = fade.w;
    }
    return settings;
}

void SetShadowStrengthAndFade(BuiltinShaderParamValues& builtins, float strength, const ShadowReceiverSettings& settings)
{
    // A strength of 0.8 keeps 0.2 of the light in full shadow, and a strength of 0 keeps it whole.
    // Both vectors must carry the same values.
    const float keep = 1.0f - strength;
    SetBuiltinVector(builtins, kBuiltinVecLightmapFade, Vector4f(keep, settings.fadeY, settings.fadeZ, settings.fadeW));
    SetBuiltinVector(builtins, kBuiltinVecLightShadowData, Vector4f(keep, settings.fadeY, settings.fadeZ, settings.fadeW));
}

bool SetupShadowReceiver(ForwardPrepareJob& job, int32_t lightIndex, const ShadowReceiverSettings& settings, BuiltinShaderParamValues& builtins,
                         ShaderPassContext& context)
{
    const ActiveLight* light = job.GetLight(lightIndex);
    const CachedShadowRecord* record = RecordOf(job, lightIndex);
    TextureBindingInfo binding;
    // These checks come before any write, so a false answer leaves the builtins and properties as
    // they were and changes only keywords.
    if (light == nullptr || light->light == nullptr || record == nullptr || context.properties == nullptr ||
        !TextureBindingOf(record->shadowMap, binding))
    {
        ClearShadowKeywords(context);
        return false;
    }
    const SharedLightData& data = *light->light;
    // The matrix is written through a reference, so the change has to be flagged by hand.
    builtins.GetMatrix(kBuiltinMatWorldToShadow0) = record->worldToShadow[0];
    builtins.changed = 1;
    context.properties->SetTextureFromBinding(s_ShadowTextureNames.names, &binding);
    if (data.m_Type == kLightPoint)
    {
        const Vector3f& position = light->worldPosition;
        SetBuiltinVector(builtins, kBuiltinVecLightPositionRange, Vector4f(position.x, position.y, position.z, data.m_Range != 0.0f ? 1.0f / data.m_Range : 0.0f));
    }
    SetShadowStrengthAndFade(builtins, data.m_Shadows.m_Strength, settings);
    // Half a texel in texture coordinates, with the size read from z and w: a width of 1024 gives
    // about 0.000488. An unknown size of 0 gives no offset.
    const float u = binding.texelSize.z > 0.0f ? 0.5f / binding.texelSize.z : 0.0f;
    const float v = binding.texelSize.w > 0.0f ? 0.5f / binding.texelSize.w : 0.0f;
    // The four offsets are the corners of a one-texel square around the sampled point.
    SetBuiltinVector(builtins, kBuiltinVecShadowOffsets0, Vector4f(-u, -v, 0.0f, 0.0f));
    SetBuiltinVector(builtins, kBuiltinVecShadowOffsets0 + 1, Vector4f(u, -v, 0.0f, 0.0f));
    SetBuiltinVector(builtins, kBuiltinVecShadowOffsets0 + 2, Vector4f(-u, v, 0.0f, 0.0f));
    SetBuiltinVector(builtins, kBuiltinVecShadowOffsets0 + 3, Vector4f(u, v, 0.0f, 0.0f));
    // The mask replaced the map only for directional lights whose maps are collected on screen.
    const bool screenSpace = data.m_Type == kLightDirectional && settings.directionalUsesMask;
    // Must agree with the texture bound above: a screen-space mask and a shadow map are sampled in
    // different ways.
    SetLightShadowKeywords(context, data.m_Type, data.m_Shadows.m_Type, job.GetShadowProjection(), screenSpace, settings.softAllowed);
    return true;
}
