#pragma once
// Per-object binding of lightmaps and shadowmasks: the built-in lightmap textures of the device
// and the matching keywords of the pass context, read from a lightmap snapshot that the caller
// holds with a counted reference. Called on the drawing thread.
#include <cstdint>

class GfxDevice;
class SharedLightmapData;
struct Vector4f;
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
// BindLightmaps and BindShadowMask, the per-draw bindings, are inline in LightmapBindingsInline.h.

// The light's occlusion-mask channel selector and its shadowmask keywords; `mixing` chooses
// shadow mixing for a light mixed in shadowmask mode.
void SetupLightShadowMask(GfxDevice& device, bool mixing, const SharedLightData& light, ShaderPassContext& context);
// The above, then the shadowmask binding when the light is mixed in shadowmask mode.
void SetupLightShadowMaskAndTexture(GfxDevice& device, bool mixing, const SharedLightData& light, const SharedLightmapData& data,
    uint16_t staticIndex, ShaderPassContext& context);

// "tovan_Lightmap_HDR" and "tovan_DynamicLightmap_HDR" in the pass context's property sheet.
void SetLightmapDecodeValues(const Vector4f& staticValues, const Vector4f& realtimeValues, ShaderPassContext& context);

// The current lightmap settings' snapshot with one more reference for the caller (null without
// lightmap settings), after setting their decode vectors in the context (when not null).
SharedLightmapData* AcquireFrameLightmaps(ShaderPassContext* context);

// The lightmaps of the current lightmap settings for one list's drawing: the snapshot held with a
// counted reference (null without lightmap settings) and the decode vectors set in the context.
class FrameLightmaps
{
public:
    explicit FrameLightmaps(ShaderPassContext* context);
    ~FrameLightmaps();
    FrameLightmaps(const FrameLightmaps&) = delete;
    FrameLightmaps& operator=(const FrameLightmaps&) = delete;
    const SharedLightmapData* Get() const { return m_Data; }

private:
    SharedLightmapData* m_Data = nullptr;
};

// Whether the current lightmap settings' lightmaps carry shadow masks.
bool CurrentLightmapsUseShadowMask();
