#pragma once
// One light of the light pre-pass path drawn into the light buffer: its shader values, its shadow
// map, the stencil states that keep it to the pixels it lights, and its shape (a volume mesh or a
// screen quad). Main thread.
#include <cstdint>
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Shaders/FastPropertyName.h"

class Camera;
class Material;
class Mesh;
class RenderTexture;
struct ActiveLight;
struct CachedShadowRecord;
struct DeviceDepthState;
struct DeviceRasterState;
struct DeviceStencilState;
struct LayerStencilChannels;
struct PrePassContext;
struct PrePassReceivers;

enum LightVolumeMesh : int32_t
{
    kLightVolumeIcosphere = 0,
    kLightVolumeIcosahedron = 1,
    kLightVolumePyramid = 2,
    kLightVolumeMeshCount = 3,
};

// The built-in names of the volume meshes.
extern const char* const kLightVolumeMeshNames[kLightVolumeMeshCount];

// Looks up each mesh whose cached id is 0 or no longer resolves; a missing one stays 0 and is
// looked up again next time.
void LoadLightVolumeMeshes();
// The cached mesh, or null when it is missing.
Mesh* GetLightVolumeMesh(LightVolumeMesh which);
// The mesh a spot or point light's volume is drawn with.
LightVolumeMesh VolumeMeshOf(const ActiveLight& light);
// Forgets the cached ids and the missing-mesh notes (engine clean-up, tests).
void ResetLightVolumeMeshes();

// A point or spot light whose range (area range for area lights) gives no finite 1 / range²: it
// has no volume and is not drawn.
bool HasDrawableLightRange(const ActiveLight& light);
// Directional lights, and lights crossing both the near and the far plane, are drawn as quads.
bool IsLightDrawnAsQuad(const ActiveLight& light);
// A point or spot light whose volume mesh is missing is drawn as a quad too, and is told so in
// "_LightAsQuad" (its shader then takes the quad's rays, not the volume's); each missing mesh is
// reported once.
bool IsLightDrawnAsFallbackQuad(const ActiveLight& light);
// The stencil pre-pass marks a realtime spot or point light's volume when it crosses neither
// plane.
bool UsesLightVolumeStencilPrePass(const ActiveLight& light);

// What every light of one lighting phase shares.
struct LightBufferState
{
    // The legacy deferred material (two passes: LDR, HDR).
    Material* material = nullptr;
    // Made by the first light; null until then.
    RenderTexture* lightBuffer = nullptr;
    // The pool gave no light buffer this frame: later lights are skipped without another message.
    bool lightBufferRefused = false;
    const LayerStencilChannels* channels = nullptr;
    const PrePassReceivers* receivers = nullptr;
    // The light-map fade vector of the frame.
    Vector4f fade;
    const DeviceStencilState* disabledStencil = nullptr;
    int32_t shadowsMode = 0;
    int32_t shadowProjection = 0;
    bool cascadedShadowMaps = false;
    // The material pass each light draws with; -1: the legacy choice (0 LDR, 1 HDR).
    int32_t lightPass = -1;
    // Deferred shading: the light buffer is G-buffer 3, given before the first light, and its
    // blending comes from "_SrcBlend" and "_DstBlend" on the material (adding in HDR,
    // multiplying otherwise).
    bool blendFromMaterial = false;
    // The first light pass has put those blend values on the material; they hold for the phase.
    bool materialBlendSet = false;
    // The lights accumulate in the camera's own target (deferred shading in HDR).
    bool intoCameraTarget = false;
    // The depth, raster and stencil states of the light passes, made by the first light that
    // needs each (the device keeps its state objects for its whole life): indexed by whether the
    // camera is inside the volume, and for the stencil by the volume pre-pass and the read mask.
    const DeviceDepthState* lightDepth[2] = {};
    const DeviceRasterState* lightRaster[2] = {};
    struct LightStencil
    {
        uint32_t readMask;
        bool volumePrePass;
        const DeviceStencilState* state;
    };
    static const int32_t kLightStencilSlots = 4;
    LightStencil lightStencils[kLightStencilSlots] = {};
    int32_t lightStencilCount = 0;
};

void RenderPrePassLight(const PrePassContext& context, const ActiveLight& light, const CachedShadowRecord* cachedShadows, LightBufferState& state);

// Material edits while rendering are kept to real changes (a frame's passes set the same values
// again and again).
void SetMaterialFloatIfChanged(Material& material, const char* name, float value);
void SetMaterialFloatIfChanged(Material& material, FastPropertyName property, float value);

// Vertex position and texture coordinate 0: what a screen quad's pass reads.
const uint32_t kLightQuadChannels = 1u | (1u << 3);

// The light's geometry with the pass already set: a volume mesh, or a screen quad at depth
// 1.001 times the projection near.
void DrawLightShape(Camera& camera, const ActiveLight& light, bool asQuad, uint32_t channels);
// Corners (x, y), (x, y + h), (x + w, y + h), (x + w, y), each with texture coordinate 0 the
// camera-space point of that viewport corner at `depth`.
void DrawLightQuad(Camera& camera, uint32_t channels, const Rectf& rect, float depth);
