/*
 * Draws the reflections of a deferred frame in two steps. The first clears a temporary texture,
 * fills the pixels whose stencil has bit 128 with the default reflection and alpha-blends the
 * valid probes over it; the second combines that texture with the light target. Values reach the
 * shader through the shared property sheet and the built-in parameters, so they are set before the
 * pass or draw that uses them. Each probe becomes a screen quad or a cube, depending on whether
 * its bounding sphere reaches the near or far plane. Stencil states are bound here by hand, which
 * relies on the caller having cleared passSetsStencil.
 */
#include "Runtime/Camera/Deferred/DeferredReflections.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/Camera/Component/RenderingHelpers.h"
#include "Runtime/Camera/CameraRender/CameraTargetBuffers.h"
#include "Runtime/Camera/CameraRender/CameraStacks.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Deferred/DeferredPathCommon.h"
#include "Runtime/Camera/Deferred/DeferredShadingContext.h"
#include "Runtime/Camera/Deferred/LightBufferLights.h"
#include "Runtime/Camera/MeshRendering/ImmediateDraws.h"
#include "Runtime/Camera/PerObjectShaderState.h"
#include "Runtime/Camera/RenderLoops/LightVolumeStencil.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxRenderStateDesc.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture.h"
#include "Runtime/Graphics/Texture/TextureSettings.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
using namespace prepass;

const int32_t kDrawPass = 0;
const int32_t kComposePass = 1;
const int32_t kCameraEventBeforeReflections = 21;
const int32_t kCameraEventAfterReflections = 22;
const uint32_t kDrawnStencilBit = 128;
// The drawn bit and the volume bit together, 128 + 16, so that one equality test demands both.
const uint32_t kVolumeStencilReference = 144;
const float kMinimumBlendDistance = 0.001f;
// The near plane is pushed out and the far plane pulled in by a thousandth, so a quad placed at
// the near value is not clipped by rounding. A near plane of 0.3 becomes 0.3003 and a far plane of
// 1000 becomes 999.
const float kNearFactor = 1.001f;
const float kFarFactor = 0.999f;
const float kMinimumAxisLength = 1e-5f;
const char* const kCubeMeshName = "Cube.fbx";
const char* const kSpecCubeName = "tovan_SpecCube0";
// Offsets of the probe vectors from "tovan_SpecCube0_HDR".
const int32_t kBoxMax = 1;
const int32_t kBoxMin = 2;
const int32_t kProbePosition = 3;
const int32_t kSecondProbePosition = 7;
const uint8_t kBlendSrcAlpha = 5;
const uint8_t kBlendOneMinusSrcAlpha = 10;

// Keeps a missing cube from being reported again on later frames.
bool s_MissingCubeLogged = false;

// Looks the cube up on each call and keeps no pointer. While the built-in resources are
// unavailable the result is null as well, and the first such call logs the error.
Mesh* FindCubeMesh()
{
    BuiltinResourceManager* manager = GetBuiltinResourceManagerPtr();
    if (manager != nullptr && manager->AreResourcesAvailable())
        if (Mesh* mesh = PPtr<Mesh>::FromInstanceID(manager->FindInstanceID(Mesh::GetTypeStatic(), kCubeMeshName)).Get())
            return mesh;
    if (!s_MissingCubeLogged)
    {
        s_MissingCubeLogged = true;
        ErrorStringFormat("The built-in mesh '%s' is missing; deferred reflections draw only the default reflection.", kCubeMeshName);
    }
    return nullptr;
}

// Binds the cube as the probe texture; a texture of another dimension is reported and not bound.
void BindSpecCube(BuiltinShaderParamValues& builtins, TextureID id)
{
    // An id of 0, or one with no texture behind it, passes the dimension check and is still handed
    // on. Only a found texture of another dimension returns early, which leaves the previously
    // bound cube in place.
    const Texture* texture = id != 0 ? Texture::FindTextureByID(id) : nullptr;
    if (texture != nullptr && texture->GetDimension() != kTexDimCUBE)
    {
        static const char* const kDimensionNames[] = {"None", "Any", "2D", "3D", "Cube", "2DArray", "CubeArray"};
        const int32_t names = int32_t(sizeof(kDimensionNames) / sizeof(kDimensionNames[0]));
        const int32_t dimension = texture->GetDimension();
        const char* name = dimension >= 0 && dimension < names ? kDimensionNames[dimension] : "Unknown";
        ErrorStringFormat("Error assigning %s texture to %s texture property '%s': Dimensions must match", name, kDimensionNames[kTexDimCUBE], kSpecCubeName);
        return;
    }
    SetBuiltinTexture(builtins, kBuiltinTexSpecCube0, uint32_t(id), kTexDimCUBE);
}

void SetProbeVector(BuiltinShaderParamValues& builtins, int32_t offset, const Vector4f& value)
{
    SetBuiltinVector(builtins, kBuiltinVecSpecCube0HDR + offset, value);
}

// Reads bit 128 alone, so with reference 128 a pixel holding 128 or 144 passes and one holding 16
// fails. The operations keep the stencil, so several probes can test the same pixels.
const DeviceStencilState* CreateDrawnPixelsStencil(GfxDevice& device)
{
    GfxStencilStateDesc desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.enabled = 1;
    desc.readMask = uint8_t(kDrawnStencilBit);
    desc.writeMask = 0xFF;
    desc.front = {kCompareEqual, kStencilKeep, kStencilKeep, kStencilKeep};
    desc.back = desc.front;
    return device.CreateStencilState(desc);
}

// After the volume marked bit 16: only drawn pixels inside the box, clearing the bit again.
const DeviceStencilState* CreateInsideVolumeStencil(GfxDevice& device)
{
    GfxStencilStateDesc desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.enabled = 1;
    desc.readMask = uint8_t(kVolumeStencilReference);
    desc.writeMask = kLightVolumeStencilBit;
    // Zero is written whether the test passes or fails, but the write mask limits it to the volume
    // bit. The drawn bit therefore survives, and the next probe starts with no mark left under
    // this box.
    desc.front = {kCompareEqual, kStencilZero, kStencilZero, kStencilZero};
    desc.back = desc.front;
    return device.CreateStencilState(desc);
}

// Depth writing stays off, because the target shares the scene depth that later lighting still
// tests against.
const DeviceDepthState* CreateDepthState(GfxDevice& device, uint8_t compare)
{
    GfxDepthStateDesc desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.write = 0;
    desc.compareFunction = compare;
    return device.CreateDepthState(desc);
}

// Turns colour writing on for all four channels of each target, with source factor 1 and
// destination factor 0.
void ResetBlendState(GfxDevice& device)
{
    GfxBlendStateDesc desc;
    std::memset(&desc, 0, sizeof(desc));
    for (GfxBlendTargetDesc& target : desc.targets)
    {
        target.writeMask = 15;
        target.sourceColor = target.sourceAlpha = 1;
        target.destinationColor = target.destinationAlpha = 0;
    }
    device.SetBlendState(device.CreateBlendState(desc));
}

void SetBlend(Material& material, float src, float dst)
{
    SetMaterialFloatIfChanged(material, "_SrcBlend", src);
    SetMaterialFloatIfChanged(material, "_DstBlend", dst);
}

void SetLightAsQuad(ShaderPassContext& pass, float value)
{
    // Without a property sheet the value is silently not set, and drawing continues.
    if (pass.properties != nullptr)
        pass.properties->SetFloat(FastPropertyName::FromName("_LightAsQuad"), value, 0);
}

// Applies pass 0 and returns the vertex channels it wants. A result of zero or less is replaced by
// the quad's channels, so callers get a usable mask and draw in any case.
int32_t ApplyDrawPass(Material& material, ShaderPassContext& pass)
{
    const Shader* shader = material.GetShader();
    const int32_t channels = material.SetPass(kDrawPass, pass, shader != nullptr ? shader->GetActiveSubShaderIndex() : 0, false);
    return channels > 0 ? channels : int32_t(kLightQuadChannels);
}

void DrawFullScreen(const PrePassContext& context, Material& material, const DeviceStencilState* stencil, const DeviceDepthState* always, float near)
{
    GfxDevice& device = *context.device;
    DeviceMatricesState saved(device);
    device.LoadFullScreenOrtho(0.0f, context.camera->GetProjectionFar());
    const int32_t channels = ApplyDrawPass(material, *context.passContext);
    // Set after the pass has been applied, so that these states replace the ones the pass brings.
    // Depth compares as passed everywhere, which leaves the stencil alone to choose the pixels.
    device.SetDepthState(always);
    device.SetStencilState(stencil, int(kDrawnStencilBit));
    DrawLightQuad(*context.camera, uint32_t(channels), Rectf(0.0f, 0.0f, 1.0f, 1.0f), near);
}
}

// What is drawn later lies on top, so a probe of importance 2 covers one of importance 1, and of
// two equally important probes the smaller box wins where they overlap.
bool DeferredProbeDrawnBefore(const DeferredProbeEntry& a, const DeferredProbeEntry& b)
{
    if (a.importance != b.importance)
        return a.importance < b.importance;
    return ReflectionProbeSizeGreater(a.bounds, b.bounds);
}

void ResetDeferredReflectionsState()
{
    // The logged note is the one thing kept between frames here; clearing it lets a missing cube
    // be reported once more.
    s_MissingCubeLogged = false;
}

RenderTexture* RenderDeferredReflections(DeferredShadingContext& context)
{
    const PrePassContext& pass = context.pass;
    GfxDevice& device = *pass.device;
    Material& material = *context.reflectionsMaterial;
    Camera& camera = *pass.camera;
    const int32_t format = ChooseCameraTargetFormat(pass.hdr, true, false);
    RenderTexture* texture = TakeBuiltinTemporary(kBuiltinRTReflections, -1, -1, 0, format, 0, "Deferred Reflections");
    // Leaves before any target or state has been changed, so the caller can carry on with
    // lighting.
    if (texture == nullptr)
    {
        WarningStringObject("Deferred shading has no reflections texture this frame; reflections are not drawn.", camera.GetInstanceID());
        return nullptr;
    }
    BindColorWithDepth(texture, pass.targetDepth, kRTBindKeepViewport);
    // The texture comes from a pool and may hold an older image. Pixels that neither the default
    // reflection nor a probe reaches must read as zero.
    const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    device.Clear(kClearColor, zero, 1.0f, 0);
    device.SetInvertProjectionMatrix(false);
    RunPrePassCameraEvent(pass, kCameraEventBeforeReflections);

    const float near = camera.GetProjectionNear() * kNearFactor;
    const float far = camera.GetProjectionFar() * kFarFactor;
    Matrix4x4f cameraToWorld;
    camera.GetCameraToWorldMatrix(cameraToWorld);
    // The camera looks along its negative z axis, so the negated third column is the view
    // direction in world space. It is normalised because a scaled matrix would distort the
    // distances measured along it; a nearly zero column falls back to (0, 0, 1).
    Vector3f axis(-cameraToWorld.Get(0, 2), -cameraToWorld.Get(1, 2), -cameraToWorld.Get(2, 2));
    const float axisLength = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    axis = axisLength > kMinimumAxisLength ? Vector3f(axis.x / axisLength, axis.y / axisLength, axis.z / axisLength) : Vector3f(0.0f, 0.0f, 1.0f);
    const Vector3f eye = camera.GetPosition();
    // The eye's own position along the axis. Subtracting it from a box centre's projection gives
    // that centre's distance in front of the camera.
    const float d = axis.x * eye.x + axis.y * eye.y + axis.z * eye.z;

    GfxRasterStateDesc rasterDesc;
    std::memset(&rasterDesc, 0, sizeof(rasterDesc));
    rasterDesc.cullMode = kCullFront;
    rasterDesc.depthClip = 1;
    const DeviceRasterState* cullFront = device.CreateRasterState(rasterDesc);
    const DeviceDepthState* greater = CreateDepthState(device, kCompareGreater);
    const DeviceDepthState* always = CreateDepthState(device, kCompareAlways);
    const DeviceStencilState* disabled = CreateDisabledStencilState(device);
    const DeviceStencilState* drawn = CreateDrawnPixelsStencil(device);
    const DeviceStencilState* inside = CreateInsideVolumeStencil(device);
    // Starts from a known state, since the passes do not set the stencil themselves at this point
    // of the path.
    device.SetStencilState(disabled, 0);

    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    const ReflectionProbesContext& probes = pass.shared->reflectionProbes;
    const ReflectionProbeSample& fallback = probes.defaultBlend.probes[0];
    const float inf = std::numeric_limits<float>::infinity();
    BindSpecCube(builtins, fallback.textureID);
    SetProbeVector(builtins, 0, fallback.hdr);
    // The default reflection has no box: infinite limits take in every position, and the zero in
    // the fourth component of the position turns box projection off.
    SetProbeVector(builtins, kBoxMax, Vector4f(inf, inf, inf, 1.0f));
    SetProbeVector(builtins, kBoxMin, Vector4f(-inf, -inf, -inf, 1.0f));
    SetProbeVector(builtins, kProbePosition, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    SetProbeVector(builtins, kSecondProbePosition, Vector4f(0.0f, 0.0f, 0.0f, 1.0f));
    SetLightAsQuad(*pass.passContext, 1.0f);
    SetBlend(material, 1.0f, 0.0f);
    SetSHConstants(builtins, pass.shared->lightProbeContext.ambientProbe);
    // No default reflection texture at all: nothing to draw under the probes.
    if (fallback.textureID != 0)
        DrawFullScreen(pass, material, drawn, always, near);

    dynamic_array<DeferredProbeEntry> order(kMemTempAlloc);
    // Stops at the shorter of the two arrays and skips invalid probes. The entries point into the
    // bounds array, which must therefore stay unchanged until the drawing is done.
    for (uint32_t i = 0; i < probes.data.size() && i < probes.bounds.size(); ++i)
        if (probes.data[i].valid != 0)
            order.push_back({probes.data[i].importance, &probes.bounds[i], i});
    // A stable sort keeps probes of equal importance and size in their culling order, so their
    // overlap does not flicker between frames.
    std::stable_sort(order.begin(), order.end(), DeferredProbeDrawnBefore);
    // Probes fade over what is already in the texture, unlike the default reflection, which was
    // drawn with factors 1 and 0.
    SetBlend(material, float(kBlendSrcAlpha), float(kBlendOneMinusSrcAlpha));

    Mesh* cube = order.empty() ? nullptr : FindCubeMesh();
    for (const DeferredProbeEntry& entry : order)
    {
        // Without the cube no probe is drawn, not even one that would need just the quad.
        if (cube == nullptr)
            break;
        const ReflectionProbeData& data = probes.data[entry.slot];
        const AABB& bounds = *entry.bounds;
        const float b = data.blendDistance;
        const Vector3f grown(bounds.m_Extent.x + b, bounds.m_Extent.y + b, bounds.m_Extent.z + b);
        Matrix4x4f world;
        // The built-in cube has sides of length 1, so the scale is twice the half extent. A half
        // extent of 2 with a blend distance of 1 gives 3, hence a side of 6.
        world.SetScale(Vector3f(2.0f * grown.x, 2.0f * grown.y, 2.0f * grown.z));
        world.Get(0, 3) = bounds.m_Center.x;
        world.Get(1, 3) = bounds.m_Center.y;
        world.Get(2, 3) = bounds.m_Center.z;

        BindSpecCube(builtins, data.textureID);
        SetProbeVector(builtins, 0, data.hdrDecodeValues);
        const Vector3f& c = bounds.m_Center;
        const Vector3f& e = bounds.m_Extent;
        // The shader receives the box without the blend distance, while the drawn volume includes
        // it, so the border where the probe fades out is covered too.
        SetProbeVector(builtins, kBoxMax, Vector4f(c.x + e.x, c.y + e.y, c.z + e.z, 1.0f));
        SetProbeVector(builtins, kBoxMin, Vector4f(c.x - e.x, c.y - e.y, c.z - e.z, 1.0f));
        // The probe's own position comes from its matrix and may differ from the centre of its
        // box.
        const Vector3f position(data.localToWorld.Get(0, 3), data.localToWorld.Get(1, 3), data.localToWorld.Get(2, 3));
        SetProbeVector(builtins, kProbePosition, Vector4f(position.x, position.y, position.z, data.boxProjection != 0 ? 1.0f : 0.0f));
        // The lower limit keeps the blend distance above zero for probes that have none.
        SetProbeVector(builtins, kSecondProbePosition, Vector4f(0.0f, 0.0f, 0.0f, std::max(b, kMinimumBlendDistance)));

        // The sphere around the grown box is a cheap, cautious test against the planes. Half
        // extents of 3, 4 and 12 give r = 13; with the centre at s = 10 the sphere runs from -3 to
        // 23, so a near plane of 0.3 is reached and a far plane of 999 is not.
        const float r = std::sqrt(grown.x * grown.x + grown.y * grown.y + grown.z * grown.z);
        const float s = axis.x * c.x + axis.y * c.y + axis.z * c.z - d;
        const bool reachesNear = near >= s - r;
        const bool reachesFar = far <= s + r;
        DeviceMatricesState saved(device);
        // Both planes may cut the box, so neither its front nor its back faces can be relied on to
        // cover the pixels; a full-screen quad replaces them.
        if (reachesNear && reachesFar)
        {
            SetLightAsQuad(*pass.passContext, 1.0f);
            DrawFullScreen(pass, material, drawn, always, near);
            continue;
        }
        SetLightAsQuad(*pass.passContext, 0.0f);
        if (reachesNear)
        {
            // The near plane may cut away the front faces, so the back faces are drawn instead and
            // kept where they lie behind the scene's surface. These states have to follow the
            // pass, which would otherwise replace them.
            const int32_t channels = ApplyDrawPass(material, *pass.passContext);
            device.SetRasterState(cullFront);
            device.SetDepthState(greater);
            device.SetStencilState(drawn, int(kDrawnStencilBit));
            DrawMeshNowWithMatrix(uint32_t(channels), *cube, world, -1);
        }
        else if (reachesFar)
        {
            // The far plane may cut away the back faces, so the cube is drawn with the raster and
            // depth states of the pass itself; only the stencil is added.
            const int32_t channels = ApplyDrawPass(material, *pass.passContext);
            device.SetStencilState(drawn, int(kDrawnStencilBit));
            DrawMeshNowWithMatrix(uint32_t(channels), *cube, world, -1);
        }
        else
        {
            // The box lies wholly between the planes, so two draws can limit the work to surfaces
            // inside it: the first marks them in the stencil, the second shades the marked pixels
            // and removes the mark.
            const int32_t marked = SetLightVolumeStencilState(device, *pass.passContext, 0, kDrawnStencilBit);
            DrawMeshNowWithMatrix(marked > 0 ? uint32_t(marked) : 1u, *cube, world, -1);
            // Restores plain colour writing after the marking draw, before pass 0 is applied for
            // shading.
            ResetBlendState(device);
            const int32_t channels = ApplyDrawPass(material, *pass.passContext);
            device.SetStencilState(inside, int(kVolumeStencilReference));
            DrawMeshNowWithMatrix(uint32_t(channels), *cube, world, -1);
        }
    }
    // Commands attached to the closing camera event must not run under the last probe's stencil
    // test.
    device.SetStencilState(disabled, 0);
    RunPrePassCameraEvent(pass, kCameraEventAfterReflections);
    return texture;
}

void BlendDeferredReflections(DeferredShadingContext& context, RenderTexture* reflections)
{
    Material& material = *context.reflectionsMaterial;
    const Shader* shader = material.GetShader();
    // Pass 1 is optional in the reflections shader; with a single pass the count of 1 ends the
    // method here and the light target stays as it was.
    if (reflections == nullptr || shader == nullptr || material.GetPassCount() <= kComposePass)
        return;
    const PrePassContext& pass = context.pass;
    GfxDevice& device = *pass.device;
    // HDR and non-HDR light targets are combined with different blend factors, so the choice is
    // made here rather than fixed in the shader.
    SetBlend(material, pass.hdr ? 1.0f : 2.0f, pass.hdr ? 1.0f : 0.0f);
    // Must be set before the pass is applied below, which takes its values from this sheet.
    if (pass.passContext->properties != nullptr)
        pass.passContext->properties->SetTextureByName(FastPropertyName::FromName("_CameraReflectionsTexture"), reflections);
    SetLightAsQuad(*pass.passContext, 1.0f);
    // Without a separate light texture the lighting is gathered in the camera target, so the
    // reflections go there.
    RenderTexture* light = context.gbuffer[kGBufferLight];
    if (light != nullptr)
        BindColorWithDepth(light, pass.targetDepth, kRTBindKeepViewport);
    else
        BindCameraTarget(pass);
    DeviceMatricesState saved(device);
    device.LoadFullScreenOrtho(0.0f, pass.camera->GetProjectionFar());
    const int32_t channels = material.SetPass(kComposePass, *pass.passContext, shader->GetActiveSubShaderIndex(), false);
    DrawLightQuad(*pass.camera, channels > 0 ? uint32_t(channels) : kLightQuadChannels, Rectf(0.0f, 0.0f, 1.0f, 1.0f),
                  pass.camera->GetProjectionNear() * kNearFactor);
}
