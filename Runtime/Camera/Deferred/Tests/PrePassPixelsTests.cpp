// The light pre-pass path on the GL device over Mesa's software renderer: a camera on path 2
// looks down at a white plane y = 0 lit by a directional light and a red point light beside the
// middle, with the project's packed lit shader and lighting shader. Every plane pixel must equal
// texel × (directional term + point term + ambient) as the lit shader's forward passes compute
// them, within 3 of 255 (the light buffer keeps 8 bits of exp2(-light) without HDR), for a camera
// with and without HDR. A camera asking for a depth texture gets the resolved camera depth, which
// a copy shader reads back as the depth the camera's projection gives a unit cube's top. Each case
// runs in a child (the device and the context are process-wide).
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>
#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/CameraRender/CameraRenderRoad.h"
#include "Runtime/Camera/CameraRender/CameraStacks.h"
#include "Runtime/Camera/CameraRender/ImageEffectBlits.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Deferred/PrePassRenderLoop.h"
#include "Runtime/Testing/Camera/ForwardLightingTestSupport.h"
#include "Runtime/Camera/PerObjectShaderState.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/GfxDeviceShared/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/RenderTextureHooks.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"
#include "Runtime/Testing/Camera/CameraGLTestSupport.h"
#include "Runtime/Testing/Camera/ShadowSceneTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/EglContext.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"

namespace prepasspixels
{
// The render target, the reported viewport and the pixel-to-ray arithmetic all use this one size;
// the image is square, so the aspect ratio is 1.
const int kSize = EglContext::kSurfaceSize;
const float kPlaneHalfSize = 6.0f;
const Vector3f kEye(0.0f, 7.0f, 5.0f);
const float kAmbient = 0.2f;
const float kSunColour = 0.5f;
const Vector3f kPointPosition(1.5f, 1.0f, 0.0f);
const float kPointRange = 4.0f;
// A unit vector along which the light travels. ExpectedLight takes -y as the cosine with the
// plane's normal without normalising, so a replacement must have length 1 and point downwards to
// light the plane.
const Vector3f kSunDirection(0.4364358f, -0.8728716f, 0.2182179f);

// UseLegacyDeferredShader installs this as the render textures' current-camera hook. It reports a
// camera that is rendering to the full viewport, with the same pixel size as the targets the
// scenarios create.
bool SquareCurrentCamera(CurrentCameraInfo& camera)
{
    camera.isRendering = true;
    camera.normalizedViewport = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    camera.pixelRect = Rectf(0.0f, 0.0f, float(kSize), float(kSize));
    camera.pixelWidth = camera.pixelHeight = kSize;
    return true;
}

// Builds an active camera at kEye that looks at the origin. The result is null when no rotation
// can be made from the view direction, and the scenarios turn that into an exit code.
Camera* NewPrePassCamera(RenderTexture& target, bool hdr)
{
    GameObject* go = NewObject<GameObject>();
    go->AppendComponent(NewObject<Transform>());
    Camera* camera = NewObject<Camera>();
    camera->Reset();
    go->AppendComponent(camera);
    go->Activate();
    Quaternionf rotation = Quaternionf::Identity();
    // The view direction (0, -7, -5) is not parallel to the up vector, so the rotation is well
    // defined. An eye straight above the origin would lose that.
    if (!LookRotationToQuaternion(-1.0f * kEye, Vector3f(0.0f, 1.0f, 0.0f), rotation))
        return nullptr;
    go->QueryComponent<Transform>()->SetPositionAndRotation(kEye, rotation);
    camera->SetFov(60.0f);
    camera->SetNear(0.3f);
    camera->SetFar(50.0f);
    // Without multisampling a pixel is shaded once at its centre, which is the point the expected
    // values are computed for.
    camera->SetAllowMSAA(false);
    camera->SetRenderingPath(kRenderingPathLegacyDeferred);
    camera->SetTargetTexture(&target);
    camera->SetAllowHDR(hdr);
    return camera;
}

// The plane y = 0 facing up.
Mesh* NewPlane()
{
    const float s = kPlaneHalfSize;
    std::vector<Vector3f> positions = {Vector3f(-s, 0, -s), Vector3f(-s, 0, s), Vector3f(s, 0, s), Vector3f(s, 0, -s)};
    std::vector<Vector3f> normals(4, Vector3f(0, 1, 0));
    // Both triangles are listed in both windings, so one copy of each survives whichever side is
    // culled. The normals point up for both copies.
    std::vector<uint16_t> indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    return shadowscene::NewLitMesh(positions, normals, indices);
}

// The light of the two at a plane point, by the lit shader's formulas: red, green, blue.
void ExpectedLight(const Vector3f& p, float out[3])
{
    // The plane's normal is (0, 1, 0), so the cosine is just -y: 0.5 * 0.8729 gives about 0.436 at
    // every plane point.
    const float sun = kSunColour * std::max(0.0f, -kSunDirection.y);
    const Vector3f toPoint = kPointPosition - p;
    // q is the squared distance over the squared range. The fade factor stays 1 up to q = 0.64,
    // 3.2 units from the light, and reaches 0 at q = 1, the full range of 4.
    const float q = Dot(toPoint, toPoint) / (kPointRange * kPointRange);
    const float attenuation = std::clamp(1.0f - (q - 0.64f) / 0.36f, 0.0f, 1.0f) / (1.0f + 25.0f * q);
    // The cosine between the normal and the direction to the light. The light hangs 1 above the
    // plane, so the length divided by cannot be zero for a plane point.
    const float facing = std::max(0.0f, toPoint.y / std::sqrt(Dot(toPoint, toPoint)));
    // The point light is red, so it adds to this channel alone. Right below it q is 0.0625 and the
    // attenuation 1 / 2.5625 = 0.39, so red is 0.436 + 0.39 + 0.2 = 1.03, while green and blue
    // stay at 0.636.
    out[0] = sun + facing * attenuation + kAmbient;
    out[1] = sun + kAmbient;
    out[2] = sun + kAmbient;
}

// Casts a ray from the eye through the pixel's centre and meets it with y = 0. False means that
// the pixel sees no usable plane point and must not be compared.
bool PlanePointOfPixel(const Matrix4x4f& clipToWorld, int x, int y, Vector3f& out)
{
    const float ndcX = (float(x) + 0.5f) / float(kSize) * 2.0f - 1.0f;
    const float ndcY = (float(y) + 0.5f) / float(kSize) * 2.0f - 1.0f;
    float world[4];
    // The third column is left out, which means a clip depth of 0. Any depth would do, as the
    // unprojected point merely gives the ray its direction from the eye.
    for (int r = 0; r < 4; ++r)
        world[r] = clipToWorld.Get(r, 0) * ndcX + clipToWorld.Get(r, 1) * ndcY + clipToWorld.Get(r, 3);
    const Vector3f target(world[0] / world[3], world[1] / world[3], world[2] / world[3]);
    const Vector3f direction = target - kEye;
    // A level or rising ray does not meet the plane below the eye; the test also keeps the
    // division that follows away from zero.
    if (direction.y >= 0.0f)
        return false;
    // The eye is 7 above the plane, so a direction with y = -0.5 needs t = 14 to get down to it.
    const float t = -kEye.y / direction.y;
    out = kEye + t * direction;
    // Away from the plane's edges.
    return std::fabs(out.x) < kPlaneHalfSize - 0.2f && std::fabs(out.z) < kPlaneHalfSize - 0.2f;
}

// Exit codes: 40 a pixel off its value, 41 too few plane pixels.
int CheckPixels(const std::vector<uint8_t>& pixels, Camera& camera)
{
    // Projection times view maps world to clip space; its inverse takes pixels back. The order
    // matters, since these matrices multiply column vectors.
    Matrix4x4f viewProjection = camera.GetProjectionMatrix();
    viewProjection *= camera.GetWorldToCameraMatrix();
    Matrix4x4f clipToWorld;
    (void)viewProjection.InvertGeneral(clipToWorld);
    int checked = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            Vector3f p;
            if (!PlanePointOfPixel(clipToWorld, x, y, p))
                continue;
            float expected[3];
            ExpectedLight(p, expected);
            // Four bytes per pixel with row 0 at the bottom of the view, matching the y of
            // PlanePointOfPixel, where row 0 lies near -1. Alpha is not compared.
            const uint8_t* pixel = &pixels[size_t((y * kSize + x) * 4)];
            for (int c = 0; c < 3; ++c)
            {
                // The read-back bytes cannot exceed 255, so the expected light is cut at 1 before
                // rounding. Close to the point light red reaches 1.03 and must read 255.
                const long value = std::lround(255.0f * std::min(expected[c], 1.0f));
                if (std::abs(int(pixel[c]) - int(value)) > 3)
                {
                    // On the first mismatch a coarse grid of every eighth pixel is printed, upper
                    // rows first so that it reads upright, and the check ends there.
                    for (int gy = kSize - 4; gy >= 0; gy -= 8)
                    {
                        for (int gx = 0; gx < kSize; gx += 8)
                            fprintf(stderr, "%3d,%3d,%3d ", pixels[size_t((gy * kSize + gx) * 4)], pixels[size_t((gy * kSize + gx) * 4 + 1)], pixels[size_t((gy * kSize + gx) * 4 + 2)]);
                        fprintf(stderr, "\n");
                    }
                    fprintf(stderr, "pixel %d %d at (%.2f, %.2f): %d %d %d, expected %.1f %.1f %.1f\n", x, y, p.x, p.z, pixel[0], pixel[1], pixel[2],
                            255.0f * expected[0], 255.0f * expected[1], 255.0f * expected[2]);
                    return 40;
                }
            }
            ++checked;
        }
    // Without this floor a wrong camera whose rays all miss the plane would compare nothing and
    // pass.
    if (checked < 500)
    {
        fprintf(stderr, "%d plane pixels\n", checked);
        return 41;
    }
    return 0;
}

// Both scenarios call this before drawing, so that the path finds the packed lighting shader in
// the graphics settings. The manager slot and the hook are process-wide and are not put back; the
// child process ends with the scenario.
void UseLegacyDeferredShader(Shader& lighting)
{
    GraphicsSettings* graphics = NewObject<GraphicsSettings>();
    SetManagerInContext(kGraphicsSettingsSlot, graphics);
    BuiltinShaderSettings& setting = graphics->GetBuiltinShaderSettings(kBuiltinShaderLegacyDeferred);
    setting.m_Shader = PPtr<Shader>::FromInstanceID(lighting.GetInstanceID());
    setting.m_Mode = 1;
    GetRenderTextureCameraHooks().getCurrentCamera = SquareCurrentCamera;
}

// Exit codes: 20 to 29 the set-up, then CheckPixels's.
int DrawPlane(GfxDeviceGLES& device, bool hdr)
{
    Shader* lit = glpixeltest::LoadPackedShader("SampleLitTexture.json");
    Shader* lighting = glpixeltest::LoadPackedShader("Internal-PrePassLighting.json");
    if (lit == nullptr || !lit->IsSupported() || lighting == nullptr || !lighting->IsSupported())
        return 20;
    UseLegacyDeferredShader(*lighting);

    RenderTexture* target = NewObject<RenderTexture>();
    target->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    target->SetWidth(kSize);
    target->SetHeight(kSize);
    // With sRGB conversion off, the target's bytes are the shader's output scaled by 255, which is
    // how CheckPixels compares them.
    target->SetSRGBReadWrite(false);
    // An HDR camera renders into a half-float target.
    const int32_t kHalfFloatFormat = 2;
    if (hdr)
        target->SetColorFormat(kHalfFloatFormat);
    if (!target->Create())
        return 21;
    Camera* camera = NewPrePassCamera(*target, hdr);
    if (camera == nullptr)
        return 22;

    Material* material = Material::CreateMaterial(lit, 0);
    material->UnshareMaterialData();
    // A white texel makes the texture factor 1, so a plane pixel shows the light sum alone.
    material->GetSharedMaterialData()->m_Properties.SetTextureId(FastPropertyName::FromName("_MainTex"), glpixeltest::UploadWhiteTexel(device), 2, 0);
    // The slot holds a reference to the material data, and the render node is given the slot's
    // address. Both must last until the loop is released; the reference is given back at the end.
    RenderNodeMaterial slot = {material->AcquireSharedMaterialData(), -1};
    CullResults* cull = CreateCullResults();
    CullResultsSharedData& shared = cull->GetOrCreateSharedData();
    Matrix4x4f planeWorld;
    planeWorld.SetIdentity();
    shared.nodeQueue.GetNodeArray().push_back(
        shadowscene::MeshNode(NewPlane(), planeWorld, AABB(Vector3f(0, 0, 0), Vector3f(kPlaneHalfSize, 0.01f, kPlaneHalfSize)), &slot, false));
    // The nodes are put into the array by hand, so the number of renderer nodes is set by hand as
    // well and must match what was pushed.
    shared.nodeQueue.SetRendererNodeCount(1);

    fwdtest::LightList lights;
    lights.Add({.type = kLightDirectional, .direction = kSunDirection, .colour = kSunColour});
    const uint32_t point = lights.Add({.type = kLightPoint, .position = kPointPosition, .range = kPointRange});
    lights[point].light->m_Color = ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f);
    // The colour was replaced after Add, so the values derived from it are computed again;
    // otherwise they could still describe the light's first colour.
    lights[point].light->ComputeDerived();
    for (uint32_t i = 0; i < 2; ++i)
    {
        ActiveLight light = lights[i];
        // The copy points at the same light data as the list's entry, so it takes a reference of
        // its own before it goes into the cull results.
        light.light->AddRef();
        light.isOnScreen = true;
        // All layers are lit, so neither light excludes a layer and no layer bits enter the
        // stencil tests.
        light.cullingMask = 0xFFFFFFFFu;
        // The point light is drawn as a screen quad over the whole view.
        light.intersectsNear = light.intersectsFar = true;
        light.screenRect[0] = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
        shared.lights.lights.push_back(light);
    }
    shared.lights.hasMainLight = true;

    // Once the loop exists, failures are stored here instead of returned, so that the clean-up
    // below still runs. Each later step is skipped when the result is no longer 0.
    int result = 0;
    {
        CameraStackScope stack(*camera);
        ShaderPassContext& context = GetDefaultPassContext();
        // The target has to be active before the viewport set-up and the clear, which act on the
        // active target.
        if (!RenderTexture::SetActive(target))
            return 23;
        SetupCameraRenderDefault(*camera, context, kCameraRenderSetupViewport);
        SetCameraMatricesOnDevice(*camera, true);
        // Makes sure that the camera really took the requested mode. Otherwise both plane tests
        // could run the same light encoding and still pass.
        if (camera->IsUsingHDRTarget() != hdr)
            return 27;
        int ambientSky = -1;
        if (!FindBuiltinVectorParam("tovan_AmbientSky", ambientSky))
            return 24;
        // Set by hand to the constant that ExpectedLight adds, and after the camera set-up so that
        // the draws below see it.
        SetBuiltinVector(device.GetBuiltinParamValues(), ambientSky, Vector4f(kAmbient, kAmbient, kAmbient, 1.0f));
        // Blue shows up gaps: a plane pixel left undrawn reads 0, 0, 255, where green and blue
        // should both be about 162.
        const float clear[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        device.Clear(kClearColor | kClearDepth | kClearStencil, clear, 1.0f, 0);

        ForwardRenderLoop* loop = CreateForwardRenderLoop(camera, shared);
        loop->SetupCamera(ReadForwardLoopCamera(*camera));
        // The lists are built for the camera handed over just before, and the opaque list passed
        // to the path is read after this call.
        loop->BuildObjectLists();
        dynamic_array<ForwardRenderObject> leftovers(kMemTempAlloc);
        PrePassOutputs outputs;
        DoPrePassRenderLoop(*loop, *cull, loop->GetOpaqueObjects(), leftovers, outputs);
        // The plane's shader is meant for this path, so an object handed back as a leftover was
        // not drawn by it and fails the run before any pixel is looked at.
        if (!leftovers.empty())
            result = 25;
        std::vector<uint8_t> frame(size_t(kSize * kSize * 4), 0);
        ImageReference image(kSize, kSize, kSize * 4, TextureFormat::RGBA32, frame.data());
        // The path binds targets of its own, so the camera's target is made active again before
        // the read-back, which takes its pixels from the active target.
        if (result == 0 && (!RenderTexture::SetActive(target) || !device.ReadbackImage(image, 0, 0, kSize, kSize, 0, 0)))
            result = 26;
        if (result == 0)
            result = CheckPixels(frame, *camera);
        // The loop was created over the cull results' shared data, so it goes first, while the
        // camera stack and the cull results still exist.
        ForwardRenderLoop::Release(loop);
    }
    ResetPrePassMaterials();
    RenderTexture::SetActive(nullptr);
    slot.sharedMaterialData->Release();
    DestroyCullResults(cull);
    return result;
}

// Size, format and sRGB mode are set before Create, which makes the surface from them. The result
// is null when creation fails.
RenderTexture* NewTarget(int32_t colorFormat)
{
    RenderTexture* target = NewObject<RenderTexture>();
    target->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    target->SetWidth(kSize);
    target->SetHeight(kSize);
    target->SetSRGBReadWrite(false);
    target->SetColorFormat(colorFormat);
    return target->Create() ? target : nullptr;
}

// The window depth the camera's projection gives the point that pixel (x, y) sees on the plane
// y = height, or -1 when the pixel's ray misses it.
float DepthOnPlaneAt(Camera& camera, int x, int y, float height)
{
    Matrix4x4f viewProjection = camera.GetProjectionMatrix();
    viewProjection *= camera.GetWorldToCameraMatrix();
    Matrix4x4f clipToWorld;
    (void)viewProjection.InvertGeneral(clipToWorld);
    const float ndcX = (float(x) + 0.5f) / float(kSize) * 2.0f - 1.0f;
    const float ndcY = (float(y) + 0.5f) / float(kSize) * 2.0f - 1.0f;
    float world[4];
    for (int r = 0; r < 4; ++r)
        world[r] = clipToWorld.Get(r, 0) * ndcX + clipToWorld.Get(r, 1) * ndcY + clipToWorld.Get(r, 3);
    const Vector3f direction = Vector3f(world[0] / world[3], world[1] / world[3], world[2] / world[3]) - kEye;
    // -1 lies outside the window range 0 to 1, so the caller can tell a miss from a depth.
    if (direction.y >= 0.0f)
        return -1.0f;
    // The factor stretches the ray to the wanted height: for height 2 and a direction with y =
    // -0.5 it is (2 - 7) / -0.5 = 10.
    const Vector3f p = kEye + ((height - kEye.y) / direction.y) * direction;
    float clip[4];
    for (int r = 0; r < 4; ++r)
        clip[r] = viewProjection.Get(r, 0) * p.x + viewProjection.Get(r, 1) * p.y + viewProjection.Get(r, 2) * p.z + viewProjection.Get(r, 3);
    // GL clip depth runs from -1 to 1 after the divide and window depth from 0 to 1, so 0 becomes
    // 0.5.
    return clip[2] / clip[3] * 0.5f + 0.5f;
}

// The pixel that sees a world point.
void PixelOf(Camera& camera, const Vector3f& p, int& x, int& y)
{
    Matrix4x4f viewProjection = camera.GetProjectionMatrix();
    viewProjection *= camera.GetWorldToCameraMatrix();
    float clip[4];
    for (int r = 0; r < 4; ++r)
        clip[r] = viewProjection.Get(r, 0) * p.x + viewProjection.Get(r, 1) * p.y + viewProjection.Get(r, 2) * p.z + viewProjection.Get(r, 3);
    // Floor, because pixel x covers the span from x to x + 1. Nothing is clamped and the caller
    // indexes the frame with the result, so the point must lie in view.
    x = int(std::floor((clip[0] / clip[3] * 0.5f + 0.5f) * float(kSize)));
    y = int(std::floor((clip[1] / clip[3] * 0.5f + 0.5f) * float(kSize)));
}

// Exit codes: 50 to 59 the set-up, 60 the depth texture's name or flag, 61 a depth off its value.
int DrawCubeDepth(GfxDeviceGLES& device)
{
    Shader* lit = glpixeltest::LoadPackedShader("SampleLitTexture.json");
    Shader* lighting = glpixeltest::LoadPackedShader("Internal-PrePassLighting.json");
    Shader* copy = glpixeltest::LoadPackedShader("Internal-BlitCopy.json");
    if (lit == nullptr || lighting == nullptr || copy == nullptr || !lit->IsSupported() || !lighting->IsSupported() || !copy->IsSupported())
        return 50;
    UseLegacyDeferredShader(*lighting);
    const int32_t kARGB32 = 0;
    RenderTexture* target = NewTarget(kARGB32);
    // The depth is copied into this second colour target, whose bytes the read-back then delivers;
    // the camera's own target stays untouched.
    RenderTexture* readBack = NewTarget(kARGB32);
    if (target == nullptr || readBack == nullptr)
        return 51;
    Camera* camera = NewPrePassCamera(*target, false);
    if (camera == nullptr)
        return 52;
    // Near and far close around the scene, so that the cube's top and the plane lie many 8-bit
    // steps apart in window depth.
    camera->SetNear(4.0f);
    // With 4 and 14 the cube's top centre lies at a depth of about 0.597, byte 152, and the plane
    // sample at 0.647, byte 165. With the camera's first range of 0.3 to 50 they would be less
    // than one step apart. The whole plane still fits between the two distances.
    camera->SetFar(14.0f);
    camera->SetDepthTextureMode(kDepthTextureModeDepth);

    Material* material = Material::CreateMaterial(lit, 0);
    material->UnshareMaterialData();
    material->GetSharedMaterialData()->m_Properties.SetTextureId(FastPropertyName::FromName("_MainTex"), glpixeltest::UploadWhiteTexel(device), 2, 0);
    RenderNodeMaterial slot = {material->AcquireSharedMaterialData(), -1};
    CullResults* cull = CreateCullResults();
    CullResultsSharedData& shared = cull->GetOrCreateSharedData();
    Matrix4x4f planeWorld;
    planeWorld.SetIdentity();
    shared.nodeQueue.GetNodeArray().push_back(
        shadowscene::MeshNode(NewPlane(), planeWorld, AABB(Vector3f(0, 0, 0), Vector3f(kPlaneHalfSize, 0.01f, kPlaneHalfSize)), &slot, false));
    // The unit cube spanning y 1 to 2.
    std::vector<Vector3f> positions, normals;
    std::vector<uint16_t> indices;
    glpixeltest::UnitCubeGeometry(positions, normals, indices);
    // The shared cube winds its faces counter-clockwise seen from outside; front faces here are
    // clockwise, so that the cube's back faces are the ones culled.
    for (size_t i = 0; i + 2 < indices.size(); i += 3)
        std::swap(indices[i + 1], indices[i + 2]);
    Matrix4x4f cubeWorld;
    // The shared cube is centred on its origin, so lifting it by 1.5 gives the span from 1 to 2.
    // The bounds passed with the node are in world space and repeat this centre.
    cubeWorld.SetTranslate(Vector3f(0.0f, 1.5f, 0.0f));
    shared.nodeQueue.GetNodeArray().push_back(shadowscene::MeshNode(shadowscene::NewLitMesh(positions, normals, indices), cubeWorld,
                                                                    AABB(Vector3f(0, 1.5f, 0), Vector3f(0.5f, 0.5f, 0.5f)), &slot, false));
    shared.nodeQueue.SetRendererNodeCount(2);

    int result = 0;
    {
        CameraStackScope stack(*camera);
        ShaderPassContext& context = GetDefaultPassContext();
        if (!RenderTexture::SetActive(target))
            return 53;
        SetupCameraRenderDefault(*camera, context, kCameraRenderSetupViewport);
        SetCameraMatricesOnDevice(*camera, true);
        int ambientSky = -1;
        if (!FindBuiltinVectorParam("tovan_AmbientSky", ambientSky))
            return 55;
        SetBuiltinVector(device.GetBuiltinParamValues(), ambientSky, Vector4f(kAmbient, kAmbient, kAmbient, 1.0f));
        const float clear[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        device.Clear(kClearColor | kClearDepth | kClearStencil, clear, 1.0f, 0);
        ForwardRenderLoop* loop = CreateForwardRenderLoop(camera, shared);
        loop->SetupCamera(ReadForwardLoopCamera(*camera));
        loop->BuildObjectLists();
        dynamic_array<ForwardRenderObject> leftovers(kMemTempAlloc);
        PrePassOutputs outputs;
        DoPrePassRenderLoop(*loop, *cull, loop->GetOpaqueObjects(), leftovers, outputs);
        // The null test comes first, as the name is read through the pointer. The flag must also
        // say that the depth came from this path.
        if (outputs.depthTexture == nullptr || strcmp(outputs.depthTexture->GetName(), "Deferred Depth") != 0 || !outputs.depthFromDeferred)
            result = 60;
        std::vector<uint8_t> frame(size_t(kSize * kSize * 4), 0);
        if (result == 0)
        {
            Material* copyMaterial = Material::CreateMaterial(copy, 0);
            const float scale[2] = {1.0f, 1.0f};
            const float offset[2] = {0.0f, 0.0f};
            // Scale 1 and offset 0 lay the whole depth texture over the whole target, so frame
            // pixel (x, y) holds the depth of the same pixel.
            BlitTextureWithMaterial(context, outputs.depthTexture, readBack, 0, *copyMaterial, 0, kBlitSetRenderTarget | kBlitSetMainTexture, -1, scale, offset);
            ImageReference image(kSize, kSize, kSize * 4, TextureFormat::RGBA32, frame.data());
            if (!RenderTexture::SetActive(readBack) || !device.ReadbackImage(image, 0, 0, kSize, kSize, 0, 0))
                result = 54;
        }
        // Pixels on the cube's top and on the plane in front of the cube.
        const struct
        {
            Vector3f point;
            // The height of the horizontal surface the sample lies on. It repeats the point's y
            // and tells DepthOnPlaneAt where to stop the pixel's ray.
            float height;
        } samples[] = {{Vector3f(0.0f, 2.0f, 0.0f), 2.0f}, {Vector3f(0.25f, 2.0f, -0.25f), 2.0f}, {Vector3f(-1.5f, 0.0f, 2.0f), 0.0f}};
        for (const auto& sample : samples)
        {
            // Also covers a failed set-up or read-back, after which the frame holds zeros and
            // there is nothing to compare.
            if (result != 0)
                break;
            int x = 0, y = 0;
            PixelOf(*camera, sample.point, x, y);
            // Taken where the pixel's centre ray meets the surface, not at the sample point
            // itself, since rasterised depth belongs to the centre.
            const float expected = DepthOnPlaneAt(*camera, x, y, sample.height);
            const int read = frame[size_t((y * kSize + x) * 4)];
            // One step of 255 is allowed for rounding. A depth texture without the cube would show
            // the plane behind its top centre, about 211 instead of 152, far outside that.
            if (expected < 0.0f || std::abs(read - int(std::lround(expected * 255.0f))) > 1)
            {
                fprintf(stderr, "depth at pixel %d %d: %d, expected %.4f (%ld)\n", x, y, read, expected, std::lround(expected * 255.0f));
                result = 61;
            }
        }
        ForwardRenderLoop::Release(loop);
    }
    ResetPrePassMaterials();
    RenderTexture::SetActive(nullptr);
    slot.sharedMaterialData->Release();
    DestroyCullResults(cull);
    return result;
}

// Runs a scenario in a child process and expects exit code 0; other codes point to the step that
// failed, and the child's output is printed with them.
void ExpectPassesInChild(int (*scenario)(GfxDeviceGLES&))
{
    ChildResult result = RunInChild([&]() {
        EnsureShaderRuntime();
        testclasses::EnsureObjectModel();
        rendertest::EnsureRendererEnvironment();
        RenderManager::Create();
        // Gamma colour space fits the expected values, which are compared without any conversion.
        // The drawing hooks are installed after the managers and before the device runs.
        cameragltest::InstallPackedShaderDrawing(kGammaColorSpace);
        cameragltest::SoftwareGLRun options;
        options.quiet = true;
        options.renderTextures = true;
        return cameragltest::RunOnSoftwareGL(options, [&](GfxDeviceGLES& device) { return scenario(device); });
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// The same set-up as above. DrawPlane needs the HDR flag as well, which a plain function pointer
// cannot carry, so the lambda captures it.
void ExpectPlaneInChild(bool hdr)
{
    ChildResult result = RunInChild([&]() {
        EnsureShaderRuntime();
        testclasses::EnsureObjectModel();
        rendertest::EnsureRendererEnvironment();
        RenderManager::Create();
        cameragltest::InstallPackedShaderDrawing(kGammaColorSpace);
        cameragltest::SoftwareGLRun options;
        options.quiet = true;
        options.renderTextures = true;
        return cameragltest::RunOnSoftwareGL(options, [&](GfxDeviceGLES& device) { return DrawPlane(device, hdr); });
    });
    EXPECT_EQ(result.exitCode, 0) << (hdr ? "HDR: " : "LDR: ") << result.output;
}
}

// The encoded light buffer is the coarser case: the sun's 0.436 is stored as exp2(-0.436) = 0.739,
// byte 188, and decodes to 0.440, about one output step off. The tolerance has to cover such
// errors.
TEST(PrePassPixels, ThePlaneGetsTheSunThePointLightAndTheAmbientAsForward)
{
    prepasspixels::ExpectPlaneInChild(false);
}

// The expected colours are those of the run without HDR; just the light buffer's encoding and the
// target's format differ.
TEST(PrePassPixels, AnHDRCameraAddsItsLightsUnencoded)
{
    prepasspixels::ExpectPlaneInChild(true);
}

TEST(PrePassPixels, TheResolvedCameraDepthHoldsTheCubesDepth)
{
    prepasspixels::ExpectPassesInChild(prepasspixels::DrawCubeDepth);
}
