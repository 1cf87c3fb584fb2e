// A shadow drawn on the GL device over Mesa's software renderer: a camera looks down at a plane
// y = 0 with a unit cube spanning y 1 to 2 above it, lit by a directional light or a spot light
// above the cube, with hard shadows. The cube's map is rendered by the shadow-map drawing into a
// temporary texture; the forward job then draws the plane with the project's lit shader, which
// samples the map (the directional light in the base pass, the spot light in the add pass). Every
// plane pixel well inside the cube's shadow keeps only the ambient term, every one well outside
// gets the light too; without the map the whole plane is lit. A forward camera goes the
// screen-space road for the directional light: its depth texture, one or four cascades resolved
// into the mask by the graphics settings' shader, the plane reading the mask; the spot light's
// map is read directly; a quality level without shadows lights the whole plane. Each case runs in
// a child (the device, the capabilities and the context module are process-wide).
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Camera/CameraRender/CameraRenderRoad.h"
#include "Runtime/Camera/CameraRender/CameraTargetBuffers.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Component/RenderingHelpers.h"
#include "Runtime/Camera/ForwardLighting/ForwardLightData.h"
#include "Runtime/Camera/ForwardLighting/ForwardRenderJobs.h"
#include "Runtime/Camera/ForwardLighting/LightShaderData.h"
#include "Runtime/Testing/Camera/ForwardLightingTestSupport.h"
#include "Runtime/Camera/MeshRendering/ImmediateDraws.h"
#include "Runtime/Camera/PerObjectShaderState.h"
#include "Runtime/Camera/RenderLoops/ForwardPrepareJob.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/ShadowCache.h"
#include "Runtime/Camera/RenderLoops/Shadows/ScreenSpaceShadowMask.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowBuiltins.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowCasterCollection.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowKeywords.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowMapRendering.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowReceivers.h"
#include "Runtime/Camera/RenderNodeDrawArgs.h"
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Camera/ShadowMapJob.h"
#include "Runtime/Camera/ShadowMapSetup.h"
#include "Runtime/Geometry/MinMaxAABB.h"
#include "Runtime/GfxDeviceShared/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/RenderTextureHooks.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"
#include "Runtime/Testing/Camera/CameraGLTestSupport.h"
#include "Runtime/Testing/Camera/ShadowSceneTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/EglContext.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace shadowpixels
{
const int kSize = EglContext::kSurfaceSize;
const float kPlaneHalfSize = 6.0f;
const float kMargin = 0.1f;
const Vector3f kEye(0.0f, 7.0f, 5.0f);
const float kAmbient = 0.2f;
const float kLightColour = 0.6f;
const float kShadowDistance = 20.0f;
// The spot light shines straight down from above the cube, off its centre so that the shadow
// reaches out towards the camera; its cone leaves the plane's far corners dark.
const Vector3f kSpotPosition(-0.8f, 4.5f, -1.0f);
const float kSpotRange = 20.0f;
const float kSpotAngle = 120.0f;

void SetCameraOnDevice(GfxDeviceGLES& device, const shadowscene::LookAtCamera& camera)
{
    RectInt viewport;
    viewport.width = kSize;
    viewport.height = kSize;
    device.SetViewport(viewport);
    device.SetProjectionMatrix(camera.projection);
    device.SetViewMatrix(camera.view);
}

// The plane y = 0, facing up, with both windings so that culling keeps one.
Mesh* NewPlane()
{
    const float s = kPlaneHalfSize;
    std::vector<Vector3f> positions = {Vector3f(-s, 0, -s), Vector3f(-s, 0, s), Vector3f(s, 0, s), Vector3f(s, 0, -s)};
    std::vector<Vector3f> normals(4, Vector3f(0, 1, 0));
    std::vector<uint16_t> indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    return shadowscene::NewLitMesh(positions, normals, indices);
}

Mesh* NewUnitCube()
{
    std::vector<Vector3f> positions, normals;
    std::vector<uint16_t> indices;
    glpixeltest::UnitCubeGeometry(positions, normals, indices);
    return shadowscene::NewLitMesh(positions, normals, indices);
}

// The cube's shadow on the plane along the directional light's direction, or from the spot light.
std::vector<Vector2f> ShadowHull(int32_t lightType, const Vector3f& direction)
{
    return lightType == kLightSpot ? shadowscene::CubeShadowFrom(kSpotPosition) : shadowscene::CubeShadowAlong(direction);
}

// The lit shader's light term at a plane point, before the texel (white here): the directional
// light's colour × max(0, -d_y); the spot light's colour × max(0, n · towards it) × the
// attenuation law at the squared distance over the squared range, 0 outside its cone. False
// within the margin of the cone's edge, where the term jumps.
bool LightTermAt(int32_t lightType, const Vector3f& direction, const Vector2f& point, float& term)
{
    if (lightType != kLightSpot)
    {
        term = kLightColour * std::max(0.0f, -direction.y);
        return true;
    }
    const Vector3f towards = kSpotPosition - Vector3f(point.x, 0.0f, point.y);
    const float across = std::sqrt(towards.x * towards.x + towards.z * towards.z);
    // Shining straight down, the cone meets the plane in a circle around the light's foot.
    const float coneRadius = kSpotPosition.y * std::tan(kSpotAngle * 0.5f * float(M_PI) / 180.0f);
    if (std::fabs(across - coneRadius) < kMargin)
        return false;
    const float distanceSquared = SqrMagnitude(towards);
    const float facing = std::max(0.0f, towards.y / std::sqrt(distanceSquared));
    term = across < coneRadius ? kLightColour * facing * EvaluateLightAttenuation(distanceSquared / (kSpotRange * kSpotRange)) : 0.0f;
    return true;
}

bool PlanePointOfPixel(const shadowscene::LookAtCamera& camera, int x, int y, Vector2f& out)
{
    return shadowscene::PlanePointOfPixel(camera, kSize, kPlaneHalfSize, x, y, out);
}

// The map of the light's casters, fitted to the camera's view of the receivers. The caster node
// gets a material slot of its own: the map's node queue releases its nodes' materials.
RenderTexture* RenderDirectionalShadowMap(GfxDevice& device, const shadowscene::LookAtCamera& camera, SharedLightData& light, RenderNode casterNode,
                                          const MinMaxAABB& receivers, int32_t cascadeCount, CachedShadowRecord& record, float splitDistances[5])
{
    RenderNodeMaterial slot = {casterNode.materials[0].sharedMaterialData, -1};
    slot.sharedMaterialData->Retain();
    casterNode.materials = &slot;
    ShadowMapJob* job = TOVAN_NEW(ShadowMapJob, kMemTempJobAlloc)(kMemTempJobAlloc, light);
    job->width = job->height = 1024;
    job->format = kShadowMapFormatShadowMap;
    job->receiverBounds = &receivers;
    job->shadowProjection = 0;
    // One cascade over the whole shadowed range, or four split as a quality level splits them.
    const float single[2] = {0.0f, 1.0f};
    const float four[5] = {0.0f, 0.067f, 0.2f, 0.467f, 1.0f};
    shadowscene::SetDirectionalShadowView(*job, camera, kShadowDistance, cascadeCount, cascadeCount == 4 ? four : single);
    job->nodeQueue.GetNodeArray().push_back(casterNode);
    job->nodeQueue.SetRendererNodeCount(1);
    CollectShadowCasters(*job);
    RenderTexture* map = RenderShadowMap(device, *job, GetDefaultPassContext(), 0);
    std::memset(static_cast<void*>(&record), 0, sizeof(record));
    record.shadowMap = map;
    int32_t enabledCount = 0;
    for (int32_t k = 0; k < kMaxShadowCascades; ++k)
    {
        record.worldToShadow[k] = job->worldToShadow[k];
        record.splitSpheres[k] = job->splitSpheres[k];
        enabledCount += k < cascadeCount && job->cascades[k].enabled ? 1 : 0;
    }
    // The plane spans at least two of four cascades (the nearest ones see only the air above it).
    const bool enabled = enabledCount >= std::min(cascadeCount, 2);
    for (int32_t k = 0; k <= kMaxShadowCascades; ++k)
        splitDistances[k] = job->splits.distances[k];
    record.cascadeCount = job->splits.count;
    ShadowMapJob::Release(job);
    if (!enabled)
        fprintf(stderr, "%d of %d cascades fitted\n", enabledCount, cascadeCount);
    return enabled ? map : nullptr;
}

// The spot light's map of the cube, its depth compared as the device converts clip depth. Null
// when nothing was rendered.
RenderTexture* RenderSpotShadowMap(GfxDevice& device, SharedLightData& light, RenderNode casterNode, const MinMaxAABB& receivers, CachedShadowRecord& record)
{
    RenderNodeMaterial slot = {casterNode.materials[0].sharedMaterialData, -1};
    slot.sharedMaterialData->Retain();
    casterNode.materials = &slot;
    ShadowMapJob* job = TOVAN_NEW(ShadowMapJob, kMemTempJobAlloc)(kMemTempJobAlloc, light);
    job->width = job->height = 1024;
    job->format = kShadowMapFormatShadowMap;
    job->receiverBounds = &receivers;
    job->openGLClipDepth = GetGraphicsCaps().usesOpenGLClipDepth ? 1 : 0;
    job->nodeQueue.GetNodeArray().push_back(casterNode);
    job->nodeQueue.SetRendererNodeCount(1);
    CollectShadowCasters(*job);
    RenderTexture* map = RenderShadowMap(device, *job, GetDefaultPassContext(), 0);
    std::memset(static_cast<void*>(&record), 0, sizeof(record));
    record.shadowMap = map;
    record.worldToShadow[0] = job->worldToShadow[0];
    ShadowMapJob::Release(job);
    return map;
}

// The plane and the cube drawn with the project's lit shader, both casting into one queue (the
// cube only casts), and the directional light with hard shadows.
struct PlaneScene
{
    // Exit code 20 when the lit shader cannot be loaded.
    int Build(GfxDevice& device)
    {
        shader = glpixeltest::LoadPackedShader("SampleLitTexture.json");
        if (shader == nullptr || !shader->IsSupported())
            return 20;
        Material* material = Material::CreateMaterial(shader, 0);
        material->UnshareMaterialData();
        material->GetSharedMaterialData()->m_Properties.SetTextureId(FastPropertyName::FromName("_MainTex"), glpixeltest::UploadWhiteTexel(device), 2, 0);
        slots[0] = {material->AcquireSharedMaterialData(), -1};
        slots[1] = {material->AcquireSharedMaterialData(), -1};
        shared = TOVAN_NEW(CullResultsSharedData, kMemRenderer)(kMemRenderer);
        Matrix4x4f planeWorld, cubeWorld;
        planeWorld.SetIdentity();
        cubeWorld.SetTranslate(Vector3f(0, 1.5f, 0));
        shared->nodeQueue.GetNodeArray().push_back(
            shadowscene::MeshNode(NewPlane(), planeWorld, AABB(Vector3f(0, 0, 0), Vector3f(kPlaneHalfSize, 0.01f, kPlaneHalfSize)), &slots[0], false));
        shared->nodeQueue.GetNodeArray().push_back(
            shadowscene::MeshNode(NewUnitCube(), cubeWorld, AABB(Vector3f(0, 1.5f, 0), Vector3f(0.5f, 0.5f, 0.5f)), &slots[1], true));
        shared->nodeQueue.SetRendererNodeCount(2);

        if (lightType == kLightSpot)
        {
            const uint32_t spot = lights.Add({.type = kLightSpot, .position = kSpotPosition, .direction = Vector3f(0.0f, -1.0f, 0.0f), .range = kSpotRange,
                                              .spotAngle = kSpotAngle});
            lights[spot].worldPosition = kSpotPosition;
            // Its add pass is scissored to its screen rectangle: the whole view.
            lights[spot].screenRect[0] = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
        }
        else
            lights.Add({.type = kLightDirectional, .direction = direction});
        SharedLightData& light = Light();
        light.m_Color = ColorRGBAf(kLightColour, kLightColour, kLightColour, 1.0f);
        light.m_Shadows.m_Type = 1;
        light.m_Shadows.m_Strength = 1.0f;
        light.m_Shadows.m_Bias = 0.05f;
        light.m_Shadows.m_NormalBias = 0.0f;
        light.ComputeDerived();
        return 0;
    }
    // Hands the lights to the queue's light list; castsShadows as the caller decided.
    void PublishLights(bool castsShadows)
    {
        lights[0].castsShadows = castsShadows;
        for (ActiveLight& light : lights.lights.lights)
        {
            light.light->AddRef();
            light.luminance = 1.0f;
            shared->lights.lights.push_back(light);
        }
        // Only a directional light is the base pass's main light.
        shared->lights.hasMainLight = lightType == kLightDirectional;
    }
    SharedLightData& Light() { return *lights[0].light; }
    void Release()
    {
        shared->lights.Release();
        for (RenderNodeMaterial& slot : slots)
            slot.sharedMaterialData->Release();
        shared->nodeQueue.GetNodeArray().clear();
        CullResultsSharedData::Release(shared);
    }

    int32_t lightType = kLightDirectional;
    Shader* shader = nullptr;
    RenderNodeMaterial slots[2] = {};
    CullResultsSharedData* shared = nullptr;
    fwdtest::LightList lights;
    const Vector3f direction = Normalize(Vector3f(1.0f, -2.0f, 0.5f));
    const MinMaxAABB receivers = MinMaxAABB(Vector3f(-kPlaneHalfSize, -0.01f, -kPlaneHalfSize), Vector3f(kPlaneHalfSize, 0.01f, kPlaneHalfSize));
};

// Draws both nodes through the forward job of the loop, the plane receiving the light's record
// (none: no shadow). Exit code 23 when the add pass or the ambient value has no place.
int DrawWithForwardJob(GfxDevice& device, PlaneScene& scene, ForwardRenderLoop& loop, CachedShadowRecord* record)
{
    dynamic_array<ForwardRenderObject> objects(kMemTempAlloc);
    for (int32_t i = 0; i < 2; ++i)
    {
        ForwardRenderObject object;
        std::memset(static_cast<void*>(&object), 0, sizeof(object));
        object.shader = scene.shader;
        object.nodeIndex = i;
        object.renderQueue = 2000;
        objects.push_back(object);
    }
    ForwardPrepareJob* job = TOVAN_NEW(ForwardPrepareJob, kMemTempJobAlloc)(loop, objects);
    fwdtest::BuildLightLists(*scene.shared, scene.lights.lights);
    for (uint32_t i = 0; i < 2; ++i)
        FillForwardLightData(*job, ForwardLightRequest{i, i, false, false, 1, 1.0f});
    job->GetObjectLights()[0].receivesShadows = true;
    job->AddReceiver(0, scene.shared->nodeQueue.GetNode(0).rendererData.worldBounds);
    job->GetMainShadowLight().cacheEntry = record;
    // Each object's base pass, then its add pass (drawn once per pixel light of the object).
    const SubShader& subShader = scene.shader->GetParsedForm()->GetSubShader(0);
    int32_t addPass = 0;
    while (addPass < subShader.GetPassCount() && subShader.GetPass(addPass)->GetLightMode() != kPassTypeForwardAdd)
        ++addPass;
    if (addPass == subShader.GetPassCount())
        return 23;
    for (int32_t i = 0; i < 2; ++i)
    {
        job->GetDrawRecords().push_back(
            ForwardDrawRecord{subShader.GetPass(0), i, uint32_t(kForwardFirstPass) | (uint32_t(kPassTypeForwardBase) << kForwardLightModeShift)});
        job->GetDrawRecords().push_back(
            ForwardDrawRecord{subShader.GetPass(addPass), i, uint32_t(addPass) | (uint32_t(kPassTypeForwardAdd) << kForwardLightModeShift)});
    }

    const float clearColour[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    device.Clear(kClearColor | kClearDepth, clearColour, 1.0f, 0);
    int ambientSky = -1;
    if (!FindBuiltinVector("tovan_AmbientSky", &ambientSky))
        return 23;
    SetBuiltinVector(device.GetBuiltinParamValues(), ambientSky, Vector4f(kAmbient, kAmbient, kAmbient, 1.0f));
    ForwardRenderSetup setup;
    setup.job = job;
    setup.blocks = &GetForwardLightBlocks();
    setup.queue = &scene.shared->nodeQueue;
    RunForwardRenderJobs(setup, 1, GetDefaultPassContext());
    ReleaseForwardLightBlocks();
    ForwardPrepareJob::Release(job);
    return 0;
}

// Every plane pixel well inside the cube's shadow keeps the ambient term alone (± 3), every one
// well outside is lit (± 3); without shadows every one is lit (± 2). Exit codes: 40 a pixel off its
// value, 41 too few pixels on either side.
int CheckPlanePixels(const std::vector<uint8_t>& pixels, const shadowscene::LookAtCamera& camera, const PlaneScene& scene, bool shadowed)
{
    const std::vector<Vector2f> hull = ShadowHull(scene.lightType, scene.direction);
    const float dark = 255.0f * kAmbient;
    int inside = 0, outside = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            Vector2f point;
            float term = 0.0f;
            if (!PlanePointOfPixel(camera, x, y, point) || !LightTermAt(scene.lightType, scene.direction, point, term))
                continue;
            const float distance = shadowscene::SignedDistanceInside(hull, point);
            if (std::fabs(distance) < kMargin)
                continue;
            const float expected = shadowed && distance > 0.0f ? dark : 255.0f * (term + kAmbient);
            const int tolerance = shadowed ? 3 : 2;
            const uint8_t* pixel = &pixels[size_t((y * kSize + x) * 4)];
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(pixel[c]) - int(std::lround(expected))) > tolerance)
                {
                    fprintf(stderr, "pixel %d %d at (%.2f, %.2f), %.2f inside: %d %d %d, expected %.1f\n", x, y, point.x, point.y, distance, pixel[0],
                            pixel[1], pixel[2], expected);
                    return 40;
                }
            (distance > 0.0f ? inside : outside) += 1;
        }
    // The shadow and the lit plane both cover a fair share of the surface.
    if (inside < 20 || outside < 200)
    {
        fprintf(stderr, "%d pixels inside and %d outside the shadow\n", inside, outside);
        return 41;
    }
    return 0;
}

// The map sampled by the plane directly, with the device's own matrices. Exit codes: 20 and up
// the set-up, then CheckPlanePixels's.
int DrawShadowedPlane(GfxDeviceGLES& device, int32_t lightType, bool withShadowMap)
{
    PlaneScene scene;
    scene.lightType = lightType;
    if (const int failed = scene.Build(device); failed != 0)
        return failed;
    scene.PublishLights(true);
    const shadowscene::LookAtCamera camera = shadowscene::MakeLookAtCamera(kEye, 60.0f, 0.3f, 50.0f);
    CachedShadowRecord record;
    std::memset(static_cast<void*>(&record), 0, sizeof(record));
    float splitDistances[5];
    const RenderNode& caster = scene.shared->nodeQueue.GetNode(1);
    if (withShadowMap && lightType == kLightSpot && RenderSpotShadowMap(device, scene.Light(), caster, scene.receivers, record) == nullptr)
        return 21;
    if (withShadowMap && lightType != kLightSpot &&
        RenderDirectionalShadowMap(device, camera, scene.Light(), caster, scene.receivers, 1, record, splitDistances) == nullptr)
        return 21;
    RenderTexture::SetActive(nullptr);

    ForwardRenderLoop* loop = CreateForwardRenderLoop(nullptr, *scene.shared);
    SetCameraOnDevice(device, camera);
    if (const int failed = DrawWithForwardJob(device, scene, *loop, withShadowMap ? &record : nullptr); failed != 0)
        return failed;
    std::vector<uint8_t> pixels(size_t(kSize * kSize * 4));
    if (!device.CaptureScreenshot(0, 0, kSize, kSize, pixels.data()))
        return 22;
    const int result = CheckPlanePixels(pixels, camera, scene, withShadowMap);
    ForwardRenderLoop::Release(loop);
    scene.Release();
    return result;
}

void ExpectPassesInChild(int32_t lightType, bool withShadowMap)
{
    ChildResult result = RunInChild([lightType, withShadowMap]() {
        EnsureShaderRuntime();
        testclasses::EnsureObjectModel();
        cameragltest::InstallPackedShaderDrawing(kGammaColorSpace);
        cameragltest::SoftwareGLRun options;
        options.quiet = false;
        options.renderTextures = true;
        return cameragltest::RunOnSoftwareGL(options,
                                             [lightType, withShadowMap](GfxDeviceGLES& device) { return DrawShadowedPlane(device, lightType, withShadowMap); });
    });
    EXPECT_EQ(result.exitCode, 0) << (lightType == kLightSpot ? "spot light: " : "directional light: ") << result.output;
}

// The forward camera's road: a camera rendering into a square texture, its depth texture, the
// light's cascaded map, the screen-space mask resolved by the graphics settings' shader, and the
// plane reading the mask; a spot light's map is read by the add pass directly. Quality level
// "shadows" 0 leaves the light without shadows.
struct CameraCase
{
    const char* name;
    int32_t cascades;
    int32_t qualityShadows;
    int32_t lightType = kLightDirectional;
};

// The managers the shadow road reads: a build with shadows, one quality level, a tier with
// cascaded maps whose screen-space shadows shader is the project's.
void InstallShadowSettings(const CameraCase& c, Shader& maskShader)
{
    BuildSettings* build = NewObject<BuildSettings>();
    build->hasShadows = true;
    SetManagerInContext(kBuildSettingsSlot, build);
    QualitySettings* quality = NewObject<QualitySettings>();
    if (quality->GetLevelsForEditing().empty())
        quality->GetLevelsForEditing().push_back(QualitySetting());
    quality->SetCurrentIndexForEditing(0);
    SetManagerInContext(kQualitySettingsSlot, quality);
    QualitySetting& level = quality->GetLevelsForEditing()[0];
    level.shadows = c.qualityShadows;
    level.shadowDistance = kShadowDistance;
    level.shadowCascades = c.cascades;
    level.shadowProjection = 0;
    GraphicsSettings* graphics = NewObject<GraphicsSettings>();
    SetManagerInContext(kGraphicsSettingsSlot, graphics);
    for (int32_t tier = 0; tier < 3; ++tier)
        graphics->GetTierSettings(tier).useCascadedShadowMaps = true;
    BuiltinShaderSettings& setting = graphics->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows);
    setting.m_Shader = PPtr<Shader>::FromInstanceID(maskShader.GetInstanceID());
    setting.m_Mode = 1;
}

// Camera-relative temporary textures (the depth texture, the mask) take the target's size.
bool SquareCurrentCamera(CurrentCameraInfo& camera)
{
    camera.isRendering = true;
    camera.normalizedViewport = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    camera.pixelRect = Rectf(0.0f, 0.0f, float(kSize), float(kSize));
    camera.pixelWidth = camera.pixelHeight = kSize;
    return true;
}

Camera* NewSceneCamera(RenderTexture& target)
{
    GameObject* go = NewObject<GameObject>();
    go->AppendComponent(NewObject<Transform>());
    Camera* camera = NewObject<Camera>();
    camera->Reset();
    go->AppendComponent(camera);
    go->Activate();
    Quaternionf rotation = Quaternionf::Identity();
    if (!LookRotationToQuaternion(-1.0f * kEye, Vector3f(0.0f, 1.0f, 0.0f), rotation))
        return nullptr;
    go->QueryComponent<Transform>()->SetPositionAndRotation(kEye, rotation);
    camera->SetFov(60.0f);
    camera->SetNear(0.3f);
    camera->SetFar(50.0f);
    camera->SetAllowHDR(false);
    camera->SetAllowMSAA(false);
    camera->SetRenderingPath(kRenderingPathForward);
    camera->SetTargetTexture(&target);
    camera->SetDepthTextureMode(kDepthTextureModeDepth);
    return camera;
}

// The expected pixels are computed from the camera's own matrices.
shadowscene::LookAtCamera ViewOf(Camera& camera)
{
    shadowscene::LookAtCamera view = shadowscene::MakeLookAtCamera(kEye, 60.0f, 0.3f, 50.0f);
    view.view = camera.GetWorldToCameraMatrix();
    view.projection = camera.GetProjectionMatrix();
    view.viewProjection = view.projection;
    view.viewProjection *= view.view;
    (void)view.viewProjection.InvertGeneral(view.clipToWorld);
    return view;
}

// The light's map and then its screen-space mask, as the forward loop's shadow step draws them.
// Exit codes: 24 the map, 25 the mask.
int RenderShadowMask(GfxDevice& device, Camera& camera, PlaneScene& scene, const shadowscene::LookAtCamera& view, int32_t cascades,
                     CachedShadowRecord& record)
{
    ShaderPassContext& context = GetDefaultPassContext();
    CullResults* cull = CreateCullResults();
    (void)RenderCameraDepthTextures(camera, *cull, scene.shared, 0);
    DestroyCullResults(cull);
    SharedLightData& sun = scene.Light();
    SetLightShadowKeywords(context, sun.m_Type, sun.m_Shadows.m_Type, 0, false, true);
    float splitDistances[5];
    RenderTexture* map = RenderDirectionalShadowMap(device, view, sun, scene.shared->nodeQueue.GetNode(1), scene.receivers, cascades, record, splitDistances);
    if (map == nullptr)
        return 24;
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    builtins.GetMatrix(kBuiltinMatWorldToShadow0) = record.worldToShadow[0];
    SetCascadeShaderParams(builtins, record.worldToShadow, record.cascadeCount, splitDistances, record.splitSpheres, context);
    // No fading inside the shadow distance: the plane lies well within it.
    ShadowReceiverSettings noFade;
    noFade.fadeW = 0.0f;
    SetShadowStrengthAndFade(builtins, sun.m_Shadows.m_Strength, noFade);
    record.shadowMap = RenderScreenSpaceShadowMask(camera, sun, map, sun.m_Shadows.m_Type, 0, context, 0);
    ClearShadowKeywords(context);
    return record.shadowMap != nullptr ? 0 : 25;
}

// Exit codes: 20 to 29 the set-up, then CheckPlanePixels's. The frame's pixels go to `frame`.
int DrawThroughTheCamera(GfxDevice& device, const CameraCase& c, std::vector<uint8_t>& frame)
{
    Shader* maskShader = glpixeltest::LoadPackedShader("Internal-ScreenSpaceShadows.json");
    if (maskShader == nullptr || !maskShader->IsSupported())
        return 26;
    InstallShadowSettings(c, *maskShader);
    ResetScreenSpaceShadowMaterial();
    GetRenderTextureCameraHooks().getCurrentCamera = SquareCurrentCamera;
    RenderTexture* target = NewObject<RenderTexture>();
    target->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    target->SetWidth(kSize);
    target->SetHeight(kSize);
    target->SetSRGBReadWrite(false);
    if (!target->Create())
        return 27;
    Camera* camera = NewSceneCamera(*target);
    if (camera == nullptr)
        return 28;
    const shadowscene::LookAtCamera view = ViewOf(*camera);

    PlaneScene scene;
    scene.lightType = c.lightType;
    if (const int failed = scene.Build(device); failed != 0)
        return failed;
    // As the light culling decides: no shadow casters unless the quality level has shadows.
    const bool shadows = AreShadowsEnabled(true);
    scene.PublishLights(shadows);
    CachedShadowRecord record;
    std::memset(static_cast<void*>(&record), 0, sizeof(record));
    if (shadows)
    {
        // A spot light's receivers read its map directly.
        if (c.lightType == kLightSpot && RenderSpotShadowMap(device, scene.Light(), scene.shared->nodeQueue.GetNode(1), scene.receivers, record) == nullptr)
            return 24;
        if (c.lightType != kLightSpot)
            if (const int failed = RenderShadowMask(device, *camera, scene, view, c.cascades, record); failed != 0)
                return failed;
    }

    ShaderPassContext& context = GetDefaultPassContext();
    if (!RenderTexture::SetActive(target))
        return 29;
    SetupCameraRenderDefault(*camera, context, kCameraRenderSetupViewport);
    SetCameraMatricesOnDevice(*camera, true);
    ForwardRenderLoop* loop = CreateForwardRenderLoop(camera, *scene.shared);
    if (const int failed = DrawWithForwardJob(device, scene, *loop, shadows ? &record : nullptr); failed != 0)
        return failed;
    frame.assign(size_t(kSize * kSize * 4), 0);
    if (!RenderTexture::SetActive(target) || !device.CaptureScreenshot(0, 0, kSize, kSize, frame.data()))
        return 22;
    const int result = CheckPlanePixels(frame, view, scene, shadows);
    ForwardRenderLoop::Release(loop);
    GiveShadowTextureBack(record.shadowMap);
    scene.Release();
    RenderTexture::SetActive(nullptr);
    return result;
}

// The frame goes to `framePath` when one is given (exit code 30 when it cannot be written).
int DrawAndKeepFrame(GfxDevice& device, const CameraCase& c, const std::string& framePath)
{
    std::vector<uint8_t> frame;
    const int result = DrawThroughTheCamera(device, c, frame);
    if (result != 0 || framePath.empty())
        return result;
    FILE* file = fopen(framePath.c_str(), "wb");
    const bool written = file != nullptr && fwrite(frame.data(), 1, frame.size(), file) == frame.size();
    if (file != nullptr)
        fclose(file);
    return written ? 0 : 30;
}

void ExpectCameraCaseInChild(const CameraCase& c, bool threadedClient = false, const std::string& framePath = std::string())
{
    ChildResult result = RunInChild([&]() {
        EnsureShaderRuntime();
        testclasses::EnsureObjectModel();
        rendertest::EnsureRendererEnvironment();
        cameragltest::InstallPackedShaderDrawing(kGammaColorSpace);
        cameragltest::SoftwareGLRun options;
        options.quiet = true;
        options.renderTextures = true;
        if (threadedClient)
            return cameragltest::RunOnSoftwareGLClient(options, [&](GfxDevice& device) { return DrawAndKeepFrame(device, c, framePath); });
        return cameragltest::RunOnSoftwareGL(options, [&](GfxDeviceGLES& device) { return DrawAndKeepFrame(device, c, framePath); });
    });
    EXPECT_EQ(result.exitCode, 0) << c.name << (threadedClient ? " (threaded client): " : ": ") << result.output;
}

std::vector<uint8_t> ReadFrame(const std::string& path)
{
    std::vector<uint8_t> frame;
    if (FILE* file = fopen(path.c_str(), "rb"))
    {
        frame.resize(size_t(kSize * kSize * 4));
        frame.resize(fread(frame.data(), 1, frame.size(), file));
        fclose(file);
    }
    return frame;
}
}

TEST(ShadowReceiverPixels, TheCubesShadowKeepsOnlyTheAmbientTermOnThePlane)
{
    shadowpixels::ExpectPassesInChild(kLightDirectional, true);
}

// The spot light's add pass compares with its perspective map: the shadow is the hull of the
// corners projected from the light's position, and the cone leaves the far corners unlit.
TEST(ShadowReceiverPixels, ASpotLightsShadowIsTheHullOfTheCornersProjectedFromItsPosition)
{
    for (const bool withShadowMap : {true, false})
        shadowpixels::ExpectPassesInChild(kLightSpot, withShadowMap);
}

TEST(ShadowReceiverPixels, WithoutAShadowMapThePlaneIsLitEverywhere)
{
    shadowpixels::ExpectPassesInChild(kLightDirectional, false);
}

// The mask rebuilds positions from the camera's depth texture: the device's depth range and the
// depth texture's decoding must agree, or the shadow lands away from the hull.
TEST(ShadowReceiverPixels, AForwardCameraDrawsTheShadowThroughItsScreenSpaceMask)
{
    const shadowpixels::CameraCase cases[] = {
        {"one cascade", 1, 1},
        {"four cascades", 4, 1},
        {"quality level without shadows", 4, 0},
        {"spot light", 1, 1, kLightSpot},
        {"spot light, quality level without shadows", 1, 0, kLightSpot},
    };
    for (const shadowpixels::CameraCase& c : cases)
        shadowpixels::ExpectCameraCaseInChild(c);
}

// The four-cascade frame reads the mask, the spot light's frame its map in the add pass.
TEST(ShadowReceiverPixels, TheThreadedDeviceClientDrawsTheSameShadowedFrameWithinOne)
{
    const shadowpixels::CameraCase cases[] = {
        {"four cascades", 4, 1},
        {"spot light", 1, 1, kLightSpot},
    };
    for (const shadowpixels::CameraCase& c : cases)
    {
        TemporaryFolder folder;
        const std::string direct = folder.Path() + "/direct.rgba";
        const std::string threaded = folder.Path() + "/threaded.rgba";
        shadowpixels::ExpectCameraCaseInChild(c, false, direct);
        shadowpixels::ExpectCameraCaseInChild(c, true, threaded);
        const std::vector<uint8_t> a = shadowpixels::ReadFrame(direct);
        const std::vector<uint8_t> b = shadowpixels::ReadFrame(threaded);
        // No pbuffer to draw on: neither child kept a frame.
        if (a.empty() && b.empty())
            continue;
        ASSERT_EQ(a.size(), b.size()) << c.name;
        int worst = 0;
        for (size_t i = 0; i < a.size(); ++i)
            worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
        EXPECT_LE(worst, 1) << c.name;
    }
}
