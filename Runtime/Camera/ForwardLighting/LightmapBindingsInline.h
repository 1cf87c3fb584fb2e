#pragma once
// The per-draw lightmap and shadowmask bindings, inline in the drawing code: a draw binds up to
// five built-in textures and switches four keywords, which costs less than the calls out of line
// would. Only the drawing code and its tests include this header.
//
// Indices 0xFFFE and 0xFFFF mean no lightmap of that kind; an index past the snapshot's table
// binds texture id 0. A shader that declares another dimension than 2D for a parameter gets an
// error logged and the binding stays.
#include <cstdint>
#include "Runtime/Camera/ForwardLighting/LightmapBindings.h"
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/Scene/Lightmaps/SharedLightmapData.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace lightmapbinding
{
// Texture dimensions by value (the texture and shader areas each name them): 1 "any", 2 "2D".
const int32_t kDimensionAny = 1;
const int32_t kDimension2D = 2;

[[gnu::cold]] void ReportDimensionMismatch(int32_t declared, int32_t builtinIndex);
// The built-in white texture's id (0 before the built-in textures exist).
int32_t WhiteTextureID();

inline bool HasLightmap(uint16_t index) { return index < 0xFFFE; }

inline LightmapTextureIDs EntryOf(const LightmapTextureIDs* table, size_t count, uint16_t index)
{
    return index < count ? table[index] : LightmapTextureIDs{0, 0, 0};
}

// Without a branch: the lightmap keywords change from draw to draw. Built-in keyword indices are
// always inside the set.
inline void SetKeyword(ShaderKeywordSet& keywords, int keyword, bool on)
{
    uint64_t& word = keywords.words[keyword >> 6];
    const int bit = keyword & 63;
    word = (word & ~(uint64_t(1) << bit)) | (uint64_t(on) << bit);
}

// One slot's binding; the caller flags the parameters changed.
inline void BindSlot2D(BuiltinShaderParamValues& values, int32_t builtinIndex, int32_t textureID)
{
    BuiltinTextureEnv& env = values.textures[builtinIndex];
    env.textureID = textureID;
    env.dimension = kDimension2D;
    // The third word holds the dimension the bound shader declares for the parameter.
    const int32_t declared = env.multiplier;
    if (declared != kDimensionAny && declared != kDimension2D)
        ReportDimensionMismatch(declared, builtinIndex);
    env.reserved = 0;
}
}

inline void BindLightmaps(GfxDevice& device, const SharedLightmapData& data, uint16_t staticIndex, uint16_t dynamicIndex, ShaderPassContext& context)
{
    using namespace lightmapbinding;
    ShaderKeywordSet& keywords = context.keywords;
    const bool staticOn = HasLightmap(staticIndex);
    const bool dynamicOn = HasLightmap(dynamicIndex);
    SetKeyword(keywords, kKeywordDirLightmapCombined, (staticOn || dynamicOn) && data.m_LightmapsMode == kDirectionalLightmapsMode);
    SetKeyword(keywords, kKeywordLightmapOn, staticOn);
    SetKeyword(keywords, kKeywordDynamicLightmapOn, dynamicOn);
    if (!staticOn && !dynamicOn)
        return;
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    values.changed = 1;
    if (staticOn)
    {
        const LightmapTextureIDs entry = EntryOf(data.GetLightmapTextureIDs(), data.GetLightmapCount(), staticIndex);
        BindSlot2D(values, kBuiltinTexLightmap, int32_t(entry.color));
        BindSlot2D(values, kBuiltinTexLightmapInd, int32_t(entry.directional));
    }
    if (dynamicOn)
    {
        const LightmapTextureIDs entry = EntryOf(data.GetRealtimeLightmapTextureIDs(), data.GetRealtimeLightmapCount(), dynamicIndex);
        BindSlot2D(values, kBuiltinTexDynamicLightmap, int32_t(entry.color));
        if (data.m_LightmapsMode != kNonDirectionalLightmapsMode)
            BindSlot2D(values, kBuiltinTexDynamicDirectionality, int32_t(entry.directional));
    }
}

// The static entry's shadowmask, or white when there is none or shadowmasks are off.
inline void BindShadowMask(GfxDevice& device, bool useShadowMask, const SharedLightmapData& data, uint16_t staticIndex, ShaderPassContext& context)
{
    using namespace lightmapbinding;
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    values.changed = 1;
    SetKeyword(context.keywords, kKeywordShadowsShadowmask, useShadowMask);
    const uint32_t mask = useShadowMask ? EntryOf(data.GetLightmapTextureIDs(), data.GetLightmapCount(), staticIndex).shadowMask : 0u;
    BindSlot2D(values, kBuiltinTexShadowMask, mask != 0 ? int32_t(mask) : WhiteTextureID());
}
