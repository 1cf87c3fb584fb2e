/*
 * Draws lights one at a time into a light buffer or straight into the camera's target. For each
 * light it sets keywords and shader values, prepares shadows if wanted, may mark the light's
 * volume in the stencil, and then draws a mesh or a screen quad once per stencil pass.
 * LightBufferState carries what lights share: the target, the material and the device states made
 * so far. The volume meshes are kept by id and must be loaded before the first light; one that is
 * missing turns its lights into quads.
 */
#include "Runtime/Camera/Deferred/LightBufferLights.h"
#include <cmath>
#include <cstring>
#include <optional>
#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/CameraRender/CameraStacks.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Component/RenderingHelpers.h"
#include "Runtime/Camera/Deferred/LightPrePassStencil.h"
#include "Runtime/Camera/Deferred/PrePassContext.h"
#include "Runtime/Camera/Deferred/PrePassRenderLoop.h"
#include "Runtime/Camera/Environment/RenderSettings.h"
#include "Runtime/Camera/ForwardLighting/LightShaderData.h"
#include "Runtime/Camera/MeshRendering/ImmediateDraws.h"
#include "Runtime/Camera/PerObjectShaderState.h"
#include "Runtime/Camera/RenderLoops/LightVolumeStencil.h"
#include "Runtime/Camera/RenderLoops/ShadowCache.h"
#include "Runtime/Camera/RenderLoops/Shadows/ForwardShadows.h"
#include "Runtime/Camera/RenderLoops/Shadows/ScreenSpaceShadowMask.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowBuiltins.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowKeywords.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowMapRendering.h"
#include "Runtime/Camera/ShadowMapJob.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Interface/GfxRenderStateDesc.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

// Indexed by LightVolumeMesh, so the order here has to follow that enum.
const char* const kLightVolumeMeshNames[kLightVolumeMeshCount] = {"icosphere.fbx", "icosahedron.fbx", "pyramid.fbx"};

namespace
{
using namespace prepass;

// Position and the first texture coordinate.
const uint32_t kQuadChannels = kLightQuadChannels;
// Puts the quad's depth just beyond the near plane: a near distance of 0.3 gives 0.3003.
const float kQuadDepthFactor = 1.001f;
// A point light taller than this share of the viewport is drawn with the finer sphere.
const float kFineSphereScreenHeight = 0.25f;
// Bits 128 and 64 together, which G-buffer objects carry when they are neither lightmapped nor
// probe-lit.
const uint32_t kVolumeStencilReferenceBits = 0xC0;

// Ids rather than pointers: a mesh that has been unloaded then resolves to null instead of leaving
// a dangling pointer.
InstanceID s_VolumeMeshes[kLightVolumeMeshCount] = {};
// Limits the error to one per mesh until ResetLightVolumeMeshes.
bool s_MissingMeshLogged[kLightVolumeMeshCount] = {};

// Area lights keep their range in a field of their own; reading m_Range for them would give the
// wrong falloff.
float RangeOf(const SharedLightData& light)
{
    return light.m_Type == kLightArea ? light.m_AreaRange : light.m_Range;
}

Vector3f PositionOf(const Matrix4x4f& m)
{
    return Vector3f(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3));
}

Vector3f AxisZOf(const Matrix4x4f& m)
{
    return Vector3f(m.Get(0, 2), m.Get(1, 2), m.Get(2, 2));
}

Matrix4x4f Translate(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}

Matrix4x4f Scale(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetScale(Vector3f(x, y, z));
    return m;
}

// The cookie and attenuation lookup of the light.
Matrix4x4f WorldToLightMatrix(const SharedLightData& light)
{
    if (light.m_Type == kLightPoint)
        return light.m_WorldToLocal;
    if (light.m_Type == kLightDirectional)
    {
        // A cookie size of 0 counts as 1 to avoid the division. With size 10, a point 5 units to
        // the side of the light lands at 5 * 0.1 + 0.5 = 1, the edge of the cookie, and the
        // light's own axis lands at 0.5.
        const float inverseSize = light.m_CookieSize != 0.0f ? 1.0f / light.m_CookieSize : 1.0f;
        // The factors apply from right to left: world to light space first, then the scale, and
        // the shift to the centre last.
        Matrix4x4f m = Translate(0.5f, 0.5f, 0.0f);
        m *= Scale(inverseSize, inverseSize, 0.0f);
        m *= light.m_WorldToLocal;
        return m;
    }
    Matrix4x4f projection;
    projection.SetPerspectiveCotan(light.m_SpotCotangent, 0.0f, light.m_Range);
    // The result is homogeneous. The shift adds half of w, so it becomes the centre 0.5 only after
    // the shader divides by w.
    Matrix4x4f m = Translate(0.5f, 0.5f, 0.0f);
    m *= Scale(-0.5f, -0.5f, 1.0f);
    m *= projection;
    m *= light.m_WorldToLocal;
    return m;
}

// The names every light sets, registered with the static set: a light then finds them ready
// instead of looking each text up again.
struct LightPropertyNames
{
    LightPropertyNames()
    {
        lightAsQuad.Init("_LightAsQuad");
        lightPos.Init("_LightPos");
        lightDir.Init("_LightDir");
        lightColor.Init("_LightColor");
        attenuation.Init("_LightTextureB0");
        cookie.Init("_LightTexture0");
        shadowMap.Init("_ShadowMapTexture");
        srcBlend.Init("_SrcBlend");
        dstBlend.Init("_DstBlend");
    }
    FastPropertyName lightAsQuad, lightPos, lightDir, lightColor, attenuation, cookie, shadowMap, srcBlend, dstBlend;
};
LightPropertyNames s_LightNames;

// Without a property sheet the value is dropped silently, so callers need no test of their own.
void SetContextVector(ShaderPassContext& context, FastPropertyName name, const Vector4f& value)
{
    if (context.properties != nullptr)
        context.properties->SetVector(name, &value, 0);
}

}

// Edits the material only on a change: a material edit rebuilds its shared data, and most lights
// of a frame bind the same textures.
void SetMaterialFloatIfChanged(Material& material, const char* name, float value)
{
    SetMaterialFloatIfChanged(material, FastPropertyName::FromName(name), value);
}

void SetMaterialFloatIfChanged(Material& material, FastPropertyName property, float value)
{
    if (material.GetFloat(property) != value)
        material.SetFloat(property, value);
}

namespace
{
void SetMaterialTexture(Material& material, FastPropertyName property, Texture* texture)
{
    if (material.GetTexture(property) != texture)
        material.SetTexture(property, texture);
}

// Vectors go into the property sheet, which is cheap to change per light, while the two textures
// go into the material and are written only when they differ. Must run before SetPass, which takes
// up these values.
void SetLightValues(const PrePassContext& context, const SharedLightData& light, Material& material, bool asQuad)
{
    ShaderPassContext& pass = *context.passContext;
    if (pass.properties != nullptr)
        pass.properties->SetFloat(s_LightNames.lightAsQuad, asQuad ? 1.0f : 0.0f, 0);
    const float range = RangeOf(light);
    const Vector3f position = PositionOf(light.m_LocalToWorld);
    // w holds the inverse squared range, for example 0.01 for range 10. HasDrawableLightRange has
    // already turned away non-directional lights for which this would not be finite.
    SetContextVector(pass, s_LightNames.lightPos, Vector4f(position.x, position.y, position.z, 1.0f / (range * range)));
    const Vector3f direction = AxisZOf(light.m_LocalToWorld);
    SetContextVector(pass, s_LightNames.lightDir, Vector4f(direction.x, direction.y, direction.z, 0.0f));
    // The final colour in the active colour space, as the forward passes get it, so that both
    // paths light alike.
    SetContextVector(pass, s_LightNames.lightColor, light.m_VertexLight.color);
    SetMaterialTexture(material, s_LightNames.attenuation, GetBuiltinAttenuationTexture());
    Texture* cookie = light.m_HasCookie ? PPtr<Texture>::FromInstanceID(light.m_Cookie).Get() : nullptr;
    // Any light without a usable cookie gets the spot cookie of the render settings, whatever its
    // type. Without settings the texture becomes null, which also removes the cookie of the light
    // before.
    if (cookie == nullptr)
        if (const RenderSettings* settings = GetRenderSettingsPtr())
            cookie = settings->GetSpotCookie();
    SetMaterialTexture(material, s_LightNames.cookie, cookie);
}

// What the shadow step leaves for the end of the light.
struct LightShadows
{
    CachedShadowRecord record;
    bool active = false;
    // The texture goes back to the pool when the light is done.
    bool release = false;
};

// Renders the map and copies the matrices, split spheres and cascade count into the record. `job`
// is handed back even on failure once it was made, and the caller must release it: the cascade
// setup still reads its split distances.
bool RenderNewShadowMap(const PrePassContext& context, const ActiveLight& light, const LightBufferState& state, int32_t shadowType,
                        LightShadows& out, ShadowMapJob*& job)
{
    job = PrepareShadowMapJob(*context.results, light, state.receivers != nullptr ? &state.receivers->bounds : nullptr);
    if (job == nullptr)
        return false;
    // Cleared as raw bytes, so cascades and fields not filled below hold zeros when the record is
    // stored in the cache.
    std::memset(static_cast<void*>(&out.record), 0, sizeof(out.record));
    (void)shadowType;
    out.record.shadowMap = RenderShadowMap(*job, *context.passContext, 0);
    for (int32_t k = 0; k < kMaxShadowCascades; ++k)
    {
        out.record.worldToShadow[k] = job->worldToShadow[k];
        out.record.splitSpheres[k] = job->splitSpheres[k];
    }
    out.record.cascadeCount = job->splits.count;
    return out.record.shadowMap != nullptr;
}

// Sets up the shadows of a shadowed light: its shadow keywords, its map (the cached one or a new
// one, with the screen-space mask of a directional light), the shadow values and offsets; false
// when it ends up without shadows.
bool SetupLightShadows(const PrePassContext& context, const ActiveLight& light, const CachedShadowRecord* cached, const LightBufferState& state,
                       LightShadows& out)
{
    const SharedLightData& data = *light.light;
    int32_t shadowType = data.m_Shadows.m_Type;
    // Mode 1 lowers shadow type 2 to type 1; other types pass unchanged.
    if (state.shadowsMode == 1 && shadowType == 2)
        shadowType = 1;
    GfxDevice& device = *context.device;
    ShaderPassContext& pass = *context.passContext;
    SetLightShadowKeywords(pass, data.m_Type, shadowType, state.shadowProjection, false, true);
    device.SetViewMatrix(context.viewMatrix);
    // The previous light's stencil test is still set and would cut holes into what is drawn for
    // the shadows.
    device.SetStencilState(state.disabledStencil, 0);

    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    ShadowMapJob* job = nullptr;
    bool madeNow = false;
    // With a cached record nothing is rendered and `job` stays null. A point light's position and
    // inverse range are set here, for example 0.2 for range 5.
    if (cached != nullptr)
    {
        out.record = *cached;
        if (data.m_Type == kLightPoint)
        {
            const Vector3f p = PositionOf(data.m_LocalToWorld);
            SetBuiltinVector(builtins, kBuiltinVecLightPositionRange, Vector4f(p.x, p.y, p.z, 1.0f / data.m_Range));
        }
    }
    else
    {
        madeNow = RenderNewShadowMap(context, light, state, shadowType, out, job);
        if (!madeNow)
        {
            ShadowMapJob::Release(job);
            return false;
        }
    }
    // Only a cached record can fail here, since a new map has just been checked.
    if (out.record.shadowMap == nullptr)
    {
        ShadowMapJob::Release(job);
        return false;
    }
    // x is the light that remains in full shadow: strength 0.8 leaves 0.2. The lighting passes set
    // this vector again with the fade values, so this one serves the work done before them.
    SetBuiltinVector(builtins, kBuiltinVecLightShadowData, Vector4f(1.0f - data.m_Shadows.m_Strength, 0.0f, 0.0f, 0.0f));
    if (data.m_Type == kLightDirectional)
    {
        builtins.GetMatrix(kBuiltinMatWorldToShadow0) = out.record.worldToShadow[0];
        if (job != nullptr)
            SetCascadeShaderParams(builtins, job->worldToShadow, job->splits.count, job->splits.distances, job->splitSpheres, pass);
        // Outside stereo a cached record already holds the finished mask, because the mask
        // replaces the map below before the record is stored. It is therefore made only along with
        // a new map. In stereo the record keeps the map itself, so the mask is drawn each time.
        if (madeNow || context.stereo)
        {
            // Outside stereo the mask gives the map back and takes its place in the record.
            RenderTexture* mask = RenderScreenSpaceShadowMask(*context.camera, *light.light, out.record.shadowMap, shadowType, state.shadowProjection, pass, 0);
            if (!context.stereo)
                out.record.shadowMap = mask;
            if (mask == nullptr)
            {
                ClearShadowKeywords(pass);
                ShadowMapJob::Release(job);
                return false;
            }
        }
    }
    else if (data.m_Type == kLightSpot)
        builtins.GetMatrix(kBuiltinMatWorldToShadow0) = out.record.worldToShadow[0];
    // The matrices above were written in place, which the device does not notice without this
    // mark.
    builtins.changed = 1;
    ShadowMapJob::Release(job);

    RenderTexture* texture = out.record.shadowMap;
    // Half a texel in texture coordinates, about 0.00049 for a width of 1024. The four vectors
    // below are the offsets to the corners of a texel, and a size of 0 counts as 1 to avoid
    // dividing by zero.
    const float u = 0.5f / float(texture->GetWidth() > 0 ? texture->GetWidth() : 1);
    const float v = 0.5f / float(texture->GetHeight() > 0 ? texture->GetHeight() : 1);
    SetBuiltinVector(builtins, kBuiltinVecShadowOffsets0 + 0, Vector4f(-u, -v, 0.0f, 0.0f));
    SetBuiltinVector(builtins, kBuiltinVecShadowOffsets0 + 1, Vector4f(u, -v, 0.0f, 0.0f));
    SetBuiltinVector(builtins, kBuiltinVecShadowOffsets0 + 2, Vector4f(-u, v, 0.0f, 0.0f));
    SetBuiltinVector(builtins, kBuiltinVecShadowOffsets0 + 3, Vector4f(u, v, 0.0f, 0.0f));
    SetMaterialTexture(*state.material, s_LightNames.shadowMap, texture);

    // A new map has exactly one owner from here on: the cache, if it will be read again, or this
    // light, which gives it back after its last pass. Maps that came from the cache are neither
    // stored nor released.
    if (madeNow)
    {
        const bool directionalWithoutCascades = data.m_Type == kLightDirectional && !state.cascadedShadowMaps;
        // Kept for stereo, or when a shadow receiver went to the forward loop, which reads the map
        // again. The exception outside stereo is a directional light without cascades, whose map
        // is not kept.
        const bool keep = context.stereo || (state.receivers != nullptr && state.receivers->present && !directionalWithoutCascades);
        if (keep)
            StoreShadowRecord(context.shadowCache, out.record, data.m_OwnerInstanceID);
        else
            out.release = true;
    }
    out.active = true;
    return true;
}

const DeviceStencilState* CreateLightStencilState(GfxDevice& device, uint32_t readMask, bool volumePrePass)
{
    GfxStencilStateDesc desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.enabled = 1;
    desc.readMask = uint8_t(readMask);
    // After its volume pre-pass the light clears the volume bit of what it lit.
    desc.writeMask = volumePrePass ? kStencilLightVolumeBit : 0xFF;
    // The same operation is used for all outcomes, so the volume bit is also cleared where the
    // stencil or depth test fails. Bits left there would count as marked for the next light.
    const uint8_t operation = volumePrePass ? kStencilZero : kStencilKeep;
    desc.front = {kCompareEqual, operation, operation, operation};
    desc.back = desc.front;
    return device.CreateStencilState(desc);
}

// Looks for a state with the same mask and mode before making one. When all slots are taken the
// new state is still returned, only not remembered, so further kinds cost a creation per draw but
// stay correct.
const DeviceStencilState* LightStencilState(GfxDevice& device, uint32_t readMask, bool volumePrePass, LightBufferState& state)
{
    for (int32_t i = 0; i < state.lightStencilCount; ++i)
    {
        const LightBufferState::LightStencil& known = state.lightStencils[i];
        if (known.readMask == readMask && known.volumePrePass == volumePrePass)
            return known.state;
    }
    const DeviceStencilState* made = CreateLightStencilState(device, readMask, volumePrePass);
    if (state.lightStencilCount < LightBufferState::kLightStencilSlots)
        state.lightStencils[state.lightStencilCount++] = LightBufferState::LightStencil{readMask, volumePrePass, made};
    return made;
}

// From outside, the front faces are drawn where they are not behind the scene. With the camera
// inside, the front faces may be clipped away, so the back faces are drawn instead, where they lie
// behind the scene. Depth is not written, as later lights test against the same scene depth. Quads
// use the outside pair. Each state is made on first use and kept in `state`.
void SetLightDepthAndRaster(GfxDevice& device, bool insideVolume, LightBufferState& state)
{
    const DeviceDepthState*& depthState = state.lightDepth[insideVolume ? 1 : 0];
    if (depthState == nullptr)
    {
        GfxDepthStateDesc depth;
        std::memset(&depth, 0, sizeof(depth));
        depth.write = 0;
        depth.compareFunction = insideVolume ? kCompareGreater : kCompareLessEqual;
        depthState = device.CreateDepthState(depth);
    }
    const DeviceRasterState*& rasterState = state.lightRaster[insideVolume ? 1 : 0];
    if (rasterState == nullptr)
    {
        GfxRasterStateDesc raster;
        std::memset(&raster, 0, sizeof(raster));
        raster.cullMode = insideVolume ? kCullFront : kCullBack;
        raster.depthClip = 1;
        rasterState = device.CreateRasterState(raster);
    }
    device.SetDepthState(depthState);
    device.SetRasterState(rasterState);
}

// A material without a shader gives sub-shader 0.
int32_t ActiveSubShaderOf(const Material& material)
{
    const Shader* shader = material.GetShader();
    return shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
}

void BindLightTarget(const PrePassContext& context, const LightBufferState& state)
{
    if (state.intoCameraTarget)
        BindCameraTarget(context);
    else
        BindColorWithDepth(state.lightBuffer, context.targetDepth, kRTBindColorDontCare);
}

// Called for the first light that needs the buffer, so a frame without such lights takes none from
// the pool. It is cleared to 0 in HDR and to 1 otherwise, the same values the final pass falls
// back to.
bool CreateLightBuffer(const PrePassContext& context, LightBufferState& state)
{
    GfxDevice& device = *context.device;
    const int32_t format = context.hdr ? device.GetDefaultHDRRTFormat() : kRTFormatARGB32;
    state.lightBuffer = TakeBuiltinTemporary(kBuiltinRTLightBuffer, -1, -1, 0, format, 0, "Light Buffer");
    if (state.lightBuffer == nullptr)
    {
        // Lights then go undrawn: the final pass reads the built-in white (black in HDR) instead.
        state.lightBufferRefused = true;
        WarningStringObject("The light pre-pass has no light buffer this frame; its lights are not drawn.",
                            context.camera != nullptr ? context.camera->GetInstanceID() : 0);
        return false;
    }
    BindColorWithDepth(state.lightBuffer, context.targetDepth, kRTBindColorDontCare);
    const float clear = context.hdr ? 0.0f : 1.0f;
    const float color[4] = {clear, clear, clear, clear};
    device.Clear(kClearColor, color, 1.0f, 0);
    return true;
}
}

// Cheap to call every frame: a mesh that still resolves is skipped. One that was unloaded, or
// could not be loaded because the resources were not available yet, is tried again on the next
// call.
void LoadLightVolumeMeshes()
{
    BuiltinResourceManager* manager = GetBuiltinResourceManagerPtr();
    for (int32_t i = 0; i < kLightVolumeMeshCount; ++i)
    {
        if (s_VolumeMeshes[i] != kInstanceIDNone && PPtr<Mesh>::FromInstanceID(s_VolumeMeshes[i]).Get() != nullptr)
            continue;
        // Forgets the stale id first, so that a failed reload leaves "no mesh" and not an id that
        // resolves to nothing.
        s_VolumeMeshes[i] = kInstanceIDNone;
        if (manager == nullptr || !manager->AreResourcesAvailable())
            continue;
        // Loaded by id rather than through the manager's request, which would report a missing
        // mesh every frame; the drawing reports it once.
        const InstanceID id = manager->FindInstanceID(Mesh::GetTypeStatic(), kLightVolumeMeshNames[i]);
        if (PPtr<Mesh>::FromInstanceID(id).Get() != nullptr)
            s_VolumeMeshes[i] = id;
    }
}

// Null when the mesh was not loaded or has been unloaded since; it does not try to load.
Mesh* GetLightVolumeMesh(LightVolumeMesh which)
{
    return PPtr<Mesh>::FromInstanceID(s_VolumeMeshes[which]).Get();
}

// Also clears the logged marks, so a mesh still missing afterwards is reported once more.
void ResetLightVolumeMeshes()
{
    for (int32_t i = 0; i < kLightVolumeMeshCount; ++i)
    {
        s_VolumeMeshes[i] = kInstanceIDNone;
        s_MissingMeshLogged[i] = false;
    }
}

// A directional light has no range to check. For the others the test also catches ranges too small
// to square: 1e-30 squared is 0 in a float, its inverse is infinite, and the light is skipped. A
// range that is not a number fails the first comparison.
bool HasDrawableLightRange(const ActiveLight& light)
{
    if (light.light == nullptr)
        return false;
    if (light.light->m_Type == kLightDirectional)
        return true;
    const float range = RangeOf(*light.light);
    return range > 0.0f && std::isfinite(1.0f / (range * range));
}

// A volume that crosses both the near and the far plane has its front and back faces clipped, so
// neither set of faces covers the lit pixels reliably.
bool IsLightDrawnAsQuad(const ActiveLight& light)
{
    return light.lightType == kLightDirectional || (light.intersectsNear && light.intersectsFar);
}

// True only for point and spot lights whose mesh is missing. It logs as a side effect, so it is
// asked after IsLightDrawnAsQuad: lights that are quads anyway then report nothing.
bool IsLightDrawnAsFallbackQuad(const ActiveLight& light)
{
    if (light.lightType != kLightPoint && light.lightType != kLightSpot)
        return false;
    const LightVolumeMesh which = VolumeMeshOf(light);
    if (GetLightVolumeMesh(which) != nullptr)
        return false;
    if (!s_MissingMeshLogged[which])
    {
        s_MissingMeshLogged[which] = true;
        ErrorStringFormat("The built-in light volume mesh '%s' is missing; lights that need it are drawn as screen quads.", kLightVolumeMeshNames[which]);
    }
    return true;
}

// Marking needs the whole closed volume on screen in depth; if a plane cuts it, some faces are
// missing and the marks would be wrong. Baked types are excluded as well.
bool UsesLightVolumeStencilPrePass(const ActiveLight& light)
{
    return !light.intersectsNear && !light.intersectsFar && light.lightmapBakeType == 0 && (light.lightType == kLightSpot || light.lightType == kLightPoint);
}

// Needs the full-screen ortho matrices that DrawLightShape loads. `depth` affects only the corner
// points sent as texture coordinates, which are in camera space and are interpolated across the
// quad to give each pixel its ray. The vertices themselves lie at z = 0.
void DrawLightQuad(Camera& camera, uint32_t channels, const Rectf& rect, float depth)
{
    GfxDevice& device = GetGfxDevice();
    const Vector3f corners[4] = {Vector3f(rect.x, rect.y, depth), Vector3f(rect.x, rect.y + rect.height, depth),
                                 Vector3f(rect.x + rect.width, rect.y + rect.height, depth), Vector3f(rect.x + rect.width, rect.y, depth)};
    Vector3f rays[4];
    camera.ViewportToCameraPoints(corners, 4, rays);
    device.ImmediateBegin(kPrimitiveQuads, channels);
    for (int i = 0; i < 4; ++i)
    {
        device.ImmediateTexCoord(0, rays[i].x, rays[i].y, rays[i].z);
        device.ImmediateVertex(corners[i].x, corners[i].y, 0.0f);
    }
    device.ImmediateEnd();
}

// Compares the height of the light's first screen rectangle: 0.3 takes the finer sphere, exactly
// 0.25 still the coarser one. The pre-pass and the lighting passes get the same answer and so draw
// the same shape.
LightVolumeMesh VolumeMeshOf(const ActiveLight& light)
{
    if (light.lightType == kLightSpot)
        return kLightVolumePyramid;
    return light.screenRect[0].height > kFineSphereScreenHeight ? kLightVolumeIcosphere : kLightVolumeIcosahedron;
}

// Draws the mesh if there is one and otherwise the quad. The mesh path leaves its world matrix
// set, so the caller has to restore it; the quad path restores its own matrices. `channels`
// matters only to the mesh, as the quad uses its fixed set.
void DrawLightShape(Camera& camera, const ActiveLight& light, bool asQuad, uint32_t channels)
{
    const SharedLightData& data = *light.light;
    Mesh* mesh = nullptr;
    Matrix4x4f world;
    if (!asQuad && light.lightType == kLightPoint)
    {
        const float range = RangeOf(data);
        // Scale and position only: the light's rotation and own scale make no difference to a
        // sphere of its range.
        world = Scale(range, range, range);
        const Vector3f p = PositionOf(data.m_LocalToWorld);
        world.Get(0, 3) = p.x;
        world.Get(1, 3) = p.y;
        world.Get(2, 3) = p.z;
        mesh = GetLightVolumeMesh(VolumeMeshOf(light));
    }
    else if (!asQuad && light.lightType == kLightSpot)
    {
        // The width at the far end of the cone follows from the cotangent: range 10 with cotangent
        // 2 gives 10 / 2 = 5.
        const float side = data.m_Range / data.m_SpotCotangent;
        world = data.m_LocalToWorld;
        world *= Scale(side, side, data.m_Range);
        mesh = GetLightVolumeMesh(kLightVolumePyramid);
    }
    // Without its mesh a volume light is the caller's fallback quad (IsLightDrawnAsFallbackQuad).
    if (mesh != nullptr)
    {
        DrawMeshNowWithMatrix(channels, *mesh, world, -1);
        return;
    }
    GfxDevice& device = GetGfxDevice();
    DeviceMatricesState saved(device);
    device.LoadFullScreenOrtho(0.0f, camera.GetProjectionFar());
    DrawLightQuad(camera, kQuadChannels, light.screenRect[0], kQuadDepthFactor * camera.GetProjectionNear());
}

// Shadows come first since they change target, viewport and matrices; then the optional volume
// marks, then the lighting passes that test them. A light that cannot be drawn returns early
// without touching the device.
void RenderPrePassLight(const PrePassContext& context, const ActiveLight& light, const CachedShadowRecord* cachedShadows, LightBufferState& state)
{
    if (!HasDrawableLightRange(light) || state.material == nullptr || state.lightBufferRefused)
        return;
    GfxDevice& device = *context.device;
    if (state.lightBuffer == nullptr && !state.intoCameraTarget)
    {
        // With blendFromMaterial the caller owns the target, so a null one means no lighting
        // rather than a buffer made here.
        if (state.blendFromMaterial || !CreateLightBuffer(context, state))
            return;
    }
    else
        BindLightTarget(context, state);

    const SharedLightData& data = *light.light;
    ShaderPassContext& pass = *context.passContext;
    SetLightKeywords(data, pass);
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    if (data.m_Type == kLightPoint || data.m_Type == kLightDirectional || data.m_Type == kLightSpot)
    {
        builtins.GetMatrix(kBuiltinMatWorldToLight) = WorldToLightMatrix(data);
        builtins.changed = 1;
    }
    // The light still reaches its pixels through the stencil and its own falloff as a quad.
    const bool asQuad = IsLightDrawnAsQuad(light) || IsLightDrawnAsFallbackQuad(light);
    SetLightValues(context, data, *state.material, asQuad);

    LightShadows shadows;
    // Needs a caster index or a cached record, a light that casts shadows, and shadows not
    // switched off by mode 0.
    const bool shadowed = (light.shadowCasterIndex != -1 || cachedShadows != nullptr) && light.castsShadows && state.shadowsMode != 0;
    if (shadowed)
    {
        // Read before the shadow work and set again after the target is bound, because both the
        // map rendering and a new binding can change the viewport.
        const RectInt viewport = device.GetViewport();
        DeviceMatricesState savedMatrices(device);
        (void)SetupLightShadows(context, light, cachedShadows, state, shadows);
        BindLightTarget(context, state);
        device.SetViewport(viewport);
    }
    // Also covers a shadow setup that failed halfway: its keywords would make the shader sample a
    // map that is not there.
    if (!shadows.active)
        ClearShadowKeywords(pass);

    // Without channels no layer bit is tested and the culling mask has no effect on the pixels.
    const uint32_t layerBits = state.channels != nullptr ? GetLightStencilLayerBits(light.cullingMask, *state.channels) : 0;
    // A quad cannot mark a volume.
    const bool volumePrePass = UsesLightVolumeStencilPrePass(light) && !asQuad;
    LightStencilPass passes[2];
    const int32_t passCount = GetLightStencilPasses(light.lightmapBakeType, layerBits, volumePrePass, passes);

    // A volume mesh leaves its world matrix behind; a quad puts back every matrix it loads, so
    // after a quad light's passes the matrices are already those saved here.
    std::optional<DeviceMatricesState> savedMatrices;
    if (!asQuad || volumePrePass || passCount == 0)
        savedMatrices.emplace(device);
    if (volumePrePass)
    {
        // This draw only marks the stencil; the lighting passes below then test the marked pixels.
        // One channel is assumed when the shader reports none.
        const int32_t channels = SetLightVolumeStencilState(device, pass, layerBits, kVolumeStencilReferenceBits);
        DrawLightShape(*context.camera, light, false, channels > 0 ? uint32_t(channels) : 1u);
    }
    // Chooses back faces for a volume that reaches through the near plane. Crossing both planes
    // cannot occur here except as a quad.
    const bool insideVolume = !asQuad && light.intersectsNear && !light.intersectsFar;
    const float strength = data.m_Shadows.m_Strength;
    const Vector4f& f = state.fade;
    for (int32_t i = 0; i < passCount; ++i)
    {
        const bool second = i == 1;
        // The two passes take the fade's z and w from different vectors. With fade (1, 2, 3, 4)
        // and strength 0.8 the first pass gets lightmap fade (1, 2, 0, 0) and shadow data (0.2, 2,
        // 3, 4), the second (1, 2, 3, 4) and (0.2, 2, 0, 0).
        SetBuiltinVector(builtins, kBuiltinVecLightmapFade, second ? f : Vector4f(f.x, f.y, 0.0f, 0.0f));
        SetBuiltinVector(builtins, kBuiltinVecLightShadowData, second ? Vector4f(1.0f - strength, f.y, 0.0f, 0.0f) : Vector4f(1.0f - strength, f.y, f.z, f.w));
        // The blend factors depend only on HDR, which is the same for all lights of a render, so
        // the first light sets them for the rest.
        if (state.blendFromMaterial && !state.materialBlendSet)
        {
            SetMaterialFloatIfChanged(*state.material, s_LightNames.srcBlend, context.hdr ? 1.0f : 2.0f);
            SetMaterialFloatIfChanged(*state.material, s_LightNames.dstBlend, context.hdr ? 1.0f : 0.0f);
            state.materialBlendSet = true;
        }
        // A negative lightPass leaves the choice to HDR: pass 1 with it, pass 0 without.
        const int32_t materialPass = state.lightPass >= 0 ? state.lightPass : (context.hdr ? 1 : 0);
        const int32_t channels = state.material->SetPass(materialPass, pass, ActiveSubShaderOf(*state.material), false);
        // Set after SetPass so that these states, and not those of the shader pass, apply to the
        // draw.
        device.SetStencilState(LightStencilState(device, passes[i].readMask, volumePrePass, state), int(passes[i].reference));
        SetLightDepthAndRaster(device, insideVolume, state);
        DrawLightShape(*context.camera, light, asQuad, channels > 0 ? uint32_t(channels) : kQuadChannels);
    }
    // Only now, after the last pass: the passes above still sample this texture, and the pool
    // could hand it out again.
    if (shadows.release)
        GiveShadowTextureBack(shadows.record.shadowMap);
}
