#pragma once
// Per-object binding of lightmaps and shadowmasks: the built-in lightmap textures of the device
// and the matching keywords of the pass context, read from a lightmap snapshot that the caller
// holds with a counted reference. Called on the drawing thread.
#include <cstdint>

class GfxDevice;
class SharedLightmapData;
struct SharedLightData;
struct ShaderPassContext;

// Built-in texture indices of the lightmap parameters.
enum LightmapTextureParam : int32_t
{
    kBuiltinTexLightmap = 10,             // "tovan_Lightmap"
    kBuiltinTexLightmapInd = 11,          // "tovan_LightmapInd"
    kBuiltinTexShadowMask = 12,           // "tovan_ShadowMask"
    kBuiltinTexDynamicLightmap = 13,      // "tovan_DynamicLightmap"
    kBuiltinTexDynamicDirectionality = 14 // "tovan_DynamicDirectionality"
};

// Binds a 2D texture to a built-in parameter; a shader that declares another dimension for it
// gets an error logged and the binding stays.
void BindBuiltinTexture2D(GfxDevice& device, int32_t builtinIndex, int32_t textureID);
// Indices 0xFFFE and 0xFFFF mean no lightmap of that kind; an index past the snapshot's table
// binds texture id 0.
void BindLightmaps(GfxDevice& device, const SharedLightmapData& data, uint16_t staticIndex, uint16_t dynamicIndex, ShaderPassContext& context);
// The static entry's shadowmask, or white when there is none or shadowmasks are off.
void BindShadowMask(GfxDevice& device, bool useShadowMask, const SharedLightmapData& data, uint16_t staticIndex, ShaderPassContext& context);

// The light's occlusion-mask channel selector and its shadowmask keywords; `mixing` chooses
// shadow mixing for a light mixed in shadowmask mode.
void SetupLightShadowMask(GfxDevice& device, bool mixing, const SharedLightData& light, ShaderPassContext& context);
// The above, then the shadowmask binding when the light is mixed in shadowmask mode.
void SetupLightShadowMaskAndTexture(GfxDevice& device, bool mixing, const SharedLightData& light, const SharedLightmapData& data,
    uint16_t staticIndex, ShaderPassContext& context);
