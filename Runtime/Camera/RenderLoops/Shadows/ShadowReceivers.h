#pragma once
// What a forward pass reads of a light's shadows on an object that receives them: the light's
// shadow texture as "_ShadowMapTexture", its first world-to-shadow matrix, the point light's
// position and range, the shadow strength and fade, the filter offsets, and the keywords that
// choose the receiving shader's sampling path.
//
// Threads: the render jobs call it with their own pass context; the job's records are only read.
#include <cstdint>

class ForwardPrepareJob;
struct BuiltinShaderParamValues;
struct ShaderPassContext;

// What every receiver of one drawn list shares.
struct ShadowReceiverSettings
{
    bool softAllowed = false;
    // The directional light's record holds its screen-space mask in place of the map.
    bool directionalUsesMask = false;
    // The shadow data vector's fade: x is replaced per light by 1 - strength.
    float fadeY = 0.0f;
    float fadeZ = 0.0f;
    float fadeW = 1.0f;
};
ShadowReceiverSettings MakeShadowReceiverSettings(ForwardPrepareJob& job);

// "_LightShadowData" and "tovan_LightmapFade": the share kept in full shadow (1 - strength) and
// the fade towards the shadow distance. The screen-space mask reads them too.
void SetShadowStrengthAndFade(BuiltinShaderParamValues& builtins, float strength, const ShadowReceiverSettings& settings);

// Sets the receiver values and keywords of the visible light `lightIndex` when the shadow step
// left it a texture; otherwise clears the shadow keywords and answers false.
bool SetupShadowReceiver(ForwardPrepareJob& job, int32_t lightIndex, const ShadowReceiverSettings& settings, BuiltinShaderParamValues& builtins,
                         ShaderPassContext& context);
