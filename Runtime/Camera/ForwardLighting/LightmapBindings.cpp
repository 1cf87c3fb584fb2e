/*
 * Turns a light's baking output into an occlusion-mask selector, shadow keywords and a shadowmask
 * texture, and hands out the lightmap snapshot that drawing reads. Choices for a light start from
 * its effective lightmapping mask, so keywords and texture binding follow the same bit. Results go
 * into the device's built-in block, which is flagged changed on each write, or into the pass
 * context. A snapshot comes with a reference that must be released; FrameLightmaps ties that to
 * its own lifetime.
 */
#include "Runtime/Camera/ForwardLighting/LightmapBindings.h"
#include "Runtime/Camera/ForwardLighting/LightmapBindingsInline.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Scene/Lightmaps/LightmapSettings.h"
#include "Runtime/Scene/Lightmaps/SharedLightmapData.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Camera/PerObjectShaderState.h"

namespace
{
// A stored 0 means a realtime light; area lights are always baked.
int32_t EffectiveLightmappingMask(const SharedLightData& light)
{
    if (light.m_Type == kLightArea)
        return kLightAlreadyLightmappedMask;
    // The substitute 0x10001 has bit 0 set and bit 3 clear, so BakeKindOf returns 0 for it and the
    // shadowmask branch is skipped.
    return light.m_BakingOutput.lightmappingMask != 0 ? light.m_BakingOutput.lightmappingMask : 0x10001;
}

const int32_t kShadowmaskMixedBit = 1 << 3;

// Returns the LightBakeKind numbers: 0 realtime, 1 mixed, 2 baked. The lowest set bit among the
// first three wins: mask 6 gives 2, mask 4 gives 1, and mask 8 alone falls through to 0.
int32_t BakeKindOf(const SharedLightData& light, int32_t mask)
{
    if (light.m_Type == kLightArea)
        return 2;
    if ((mask & 1) != 0)
        return 0;
    if ((mask & 2) != 0)
        return 2;
    return (mask & 4) != 0 ? 1 : 0;
}

void SetOcclusionMaskSelector(GfxDevice& device, const float (&value)[4])
{
    static int s_Index = -1;
    // The index is kept once found; while it is negative each call looks the name up again, and a
    // failed lookup returns before the block is touched.
    if (s_Index < 0 && !FindBuiltinVector("tovan_OcclusionMaskSelector", &s_Index))
        return;
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    for (int i = 0; i < 4; ++i)
        values.GetVector(s_Index)[i] = value[i];
    values.changed = 1;
}
}

namespace lightmapbinding
{
void ReportDimensionMismatch(int32_t declared, int32_t builtinIndex)
{
    ErrorStringFormat("Error assigning %s texture to %s texture property '%s': Dimensions must match", GetTextureDimensionName(kTexDim2D),
                      GetTextureDimensionName(declared), GetBuiltinTextureName(builtinIndex));
}

int32_t WhiteTextureID()
{
    Texture2D* white = GetBuiltinWhiteTexture();
    return white != nullptr ? int32_t(white->GetTextureID()) : 0;
}
}

void BindBuiltinTexture2D(GfxDevice& device, int32_t builtinIndex, int32_t textureID)
{
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    values.changed = 1;
    lightmapbinding::BindSlot2D(values, builtinIndex, textureID);
}

void SetupLightShadowMask(GfxDevice& device, bool mixing, const SharedLightData& light, ShaderPassContext& context)
{
    const int32_t channel = light.m_BakingOutput.occlusionMaskChannel;
    // Channel 2 gives the selector (0, 0, 1, 0); a channel outside 0..3 would index past the
    // array, so it writes nothing here.
    if (channel >= 0 && channel < 4)
    {
        float selector[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        selector[channel] = 1.0f;
        SetOcclusionMaskSelector(device, selector);
    }
    const int32_t mask = EffectiveLightmappingMask(light);
    if ((mask & kShadowmaskMixedBit) != 0)
    {
        context.keywords.Enable(kKeywordShadowsShadowmask);
        lightmapbinding::SetKeyword(context.keywords, kKeywordLightmapShadowMixing, mixing);
        return;
    }
    // Replaces whatever the channel chose above, so a light without the shadowmask bit ends with
    // the first channel selected.
    SetOcclusionMaskSelector(device, {1.0f, 0.0f, 0.0f, 0.0f});
    context.keywords.Disable(kKeywordShadowsShadowmask);
    // Here `mixing` plays no part: the keyword follows the bake kind, on for mixed and baked, off
    // for realtime.
    lightmapbinding::SetKeyword(context.keywords, kKeywordLightmapShadowMixing, BakeKindOf(light, mask) != 0);
}

void SetupLightShadowMaskAndTexture(GfxDevice& device, bool mixing, const SharedLightData& light, const SharedLightmapData& data,
    uint16_t staticIndex, ShaderPassContext& context)
{
    SetupLightShadowMask(device, mixing, light, context);
    // Tests the same bit as the call before, so the shadowmask keyword that BindShadowMask sets
    // again keeps its value; with the bit clear, the white texture is bound.
    BindShadowMask(device, (EffectiveLightmappingMask(light) & kShadowmaskMixedBit) != 0, data, staticIndex, context);
}

void SetLightmapDecodeValues(const Vector4f& staticValues, const Vector4f& realtimeValues, ShaderPassContext& context)
{
    if (context.properties == nullptr)
        return;
    static const FastPropertyName s_Static = FastPropertyName::FromName("tovan_Lightmap_HDR");
    static const FastPropertyName s_Realtime = FastPropertyName::FromName("tovan_DynamicLightmap_HDR");
    context.properties->SetVector(s_Static, &staticValues, 0);
    context.properties->SetVector(s_Realtime, &realtimeValues, 0);
}

SharedLightmapData* AcquireFrameLightmaps(ShaderPassContext* context)
{
    LightmapSettings* settings = GetLightmapSettingsIfExists();
    if (settings == nullptr)
        return nullptr;
    SharedLightmapData* data = &settings->AcquireRenderData();
    // The reference is already taken at this point, so a caller that passes no context still has
    // to release the snapshot.
    if (context == nullptr)
        return data;
    Vector4f staticValues, realtimeValues;
    settings->GetLightmapDecodeValues(staticValues);
    LightmapSettings::GetRealtimeLightmapDecodeValues(realtimeValues);
    SetLightmapDecodeValues(staticValues, realtimeValues, *context);
    return data;
}

FrameLightmaps::FrameLightmaps(ShaderPassContext* context) : m_Data(AcquireFrameLightmaps(context))
{
}

FrameLightmaps::~FrameLightmaps()
{
    if (m_Data != nullptr)
        m_Data->Release();
}

bool CurrentLightmapsUseShadowMask()
{
    const LightmapSettings* settings = GetLightmapSettingsIfExists();
    return settings != nullptr && settings->HasShadowMask();
}
