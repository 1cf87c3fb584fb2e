// A shadow drawn on the GL device over Mesa's software renderer: a camera looks down at a plane
// y = 0 with a unit cube spanning y 1 to 2 above it, lit by a directional light with hard
// shadows. The cube's map is rendered by the shadow-map drawing into a temporary texture; the
// forward job then draws the plane with the project's lit shader, which samples the map. Every
// plane pixel well inside the cube's shadow keeps only the ambient term, every one well outside
// gets the light too; without the map the whole plane is lit. Each case runs in a child (the
// device, the capabilities and the context module are process-wide).
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Component/RenderingHelpers.h"
#include "Runtime/Camera/ForwardLighting/ForwardLightData.h"
#include "Runtime/Camera/ForwardLighting/ForwardRenderJobs.h"
#include "Runtime/Camera/ForwardLighting/Tests/ForwardLightingTestSupport.h"
#include "Runtime/Camera/MeshRendering/ImmediateDraws.h"
#include "Runtime/Camera/PerObjectShaderState.h"
#include "Runtime/Camera/RenderLoops/ForwardPrepareJob.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/ShadowCache.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowCasterCollection.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowMapRendering.h"
#include "Runtime/Camera/RenderNodeDrawArgs.h"
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Camera/ShadowMapJob.h"
#include "Runtime/Geometry/MinMaxAABB.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Light/SharedLightData.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Runtime/Material.h"
#include "Runtime/Shaders/Runtime/ParsedShader.h"
#include "Runtime/Shaders/Runtime/Shader.h"
#include "Runtime/Shaders/Runtime/ShaderPassContext.h"
#include "Runtime/Shaders/Runtime/SharedMaterialData.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Testing/Camera/CameraGLTestSupport.h"
#include "Runtime/Testing/Camera/ShadowSceneTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/EglContext.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"

namespace shadowpixels
{
const int kSize = EglContext::kSurfaceSize;
const float kPlaneHalfSize = 6.0f;
const float kMargin = 0.1f;
const Vector3f kEye(0.0f, 7.0f, 5.0f);
const float kAmbient = 0.2f;
const float kLightColour = 0.6f;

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

// The convex hull of points in the xz plane, counter-clockwise.
std::vector<Vector2f> ConvexHull(std::vector<Vector2f> points)
{
    std::sort(points.begin(), points.end(), [](const Vector2f& a, const Vector2f& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    auto cross = [](const Vector2f& o, const Vector2f& a, const Vector2f& b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    std::vector<Vector2f> hull(2 * points.size());
    size_t k = 0;
    for (size_t i = 0; i < points.size(); ++i)
    {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0.0f)
            --k;
        hull[k++] = points[i];
    }
    for (size_t i = points.size() - 1, t = k + 1; i-- > 0;)
    {
        while (k >= t && cross(hull[k - 2], hull[k - 1], points[i]) <= 0.0f)
            --k;
        hull[k++] = points[i];
    }
    hull.resize(k - 1);
    return hull;
}

// Positive inside: the distance to the nearest edge line; negative outside: at most minus the
// distance to the hull.
float SignedDistanceInside(const std::vector<Vector2f>& hull, const Vector2f& p)
{
    float inside = 1e9f;
    for (size_t i = 0; i < hull.size(); ++i)
    {
        const Vector2f a = hull[i];
        const Vector2f b = hull[(i + 1) % hull.size()];
        const Vector2f edge = b - a;
        const float length = std::sqrt(edge.x * edge.x + edge.y * edge.y);
        inside = std::min(inside, (edge.x * (p.y - a.y) - edge.y * (p.x - a.x)) / length);
    }
    return inside;
}

// The cube's eight corners projected along the light's direction onto the plane.
std::vector<Vector2f> ShadowHull(const Vector3f& direction)
{
    std::vector<Vector2f> corners;
    for (float x : {-0.5f, 0.5f})
        for (float y : {1.0f, 2.0f})
            for (float z : {-0.5f, 0.5f})
            {
                const float s = -y / direction.y;
                corners.push_back(Vector2f(x + direction.x * s, z + direction.z * s));
            }
    return ConvexHull(corners);
}

// Where the ray through the pixel's centre meets the plane; false when it first meets the cube,
// misses the plane or leaves its square.
bool PlanePointOfPixel(const shadowscene::LookAtCamera& camera, int x, int y, Vector2f& out)
{
    const float ndcX = (float(x) + 0.5f) / float(kSize) * 2.0f - 1.0f;
    const float ndcY = (float(y) + 0.5f) / float(kSize) * 2.0f - 1.0f;
    const Matrix4x4f& m = camera.clipToWorld;
    float world[4];
    for (int r = 0; r < 4; ++r)
        world[r] = m.Get(r, 0) * ndcX + m.Get(r, 1) * ndcY + m.Get(r, 3);
    const Vector3f target(world[0] / world[3], world[1] / world[3], world[2] / world[3]);
    const Vector3f direction = target - kEye;
    if (direction.y >= 0.0f)
        return false;
    // Slab test against the cube x, z in -0.5..0.5, y in 1..2.
    float enter = 0.0f, leave = 1e9f;
    const float lo[3] = {-0.5f, 1.0f, -0.5f}, hi[3] = {0.5f, 2.0f, 0.5f};
    for (int axis = 0; axis < 3; ++axis)
    {
        const float o = kEye[axis], d = direction[axis];
        if (std::fabs(d) < 1e-9f)
        {
            if (o < lo[axis] || o > hi[axis])
                enter = 1e9f;
            continue;
        }
        float t0 = (lo[axis] - o) / d, t1 = (hi[axis] - o) / d;
        if (t0 > t1)
            std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
    }
    // A small margin keeps the cube's silhouette pixels out.
    if (enter <= leave + 0.05f)
        return false;
    const float t = -kEye.y / direction.y;
    const Vector3f p = kEye + direction * t;
    if (std::fabs(p.x) > kPlaneHalfSize - 0.2f || std::fabs(p.z) > kPlaneHalfSize - 0.2f)
        return false;
    out = Vector2f(p.x, p.z);
    return true;
}

// The map of the light's casters, fitted to the camera's view of the receivers. The caster node
// gets a material slot of its own: the map's node queue releases its nodes' materials.
RenderTexture* RenderDirectionalShadowMap(GfxDeviceGLES& device, const shadowscene::LookAtCamera& camera, SharedLightData& light, RenderNode casterNode,
                                          const MinMaxAABB& receivers, CachedShadowRecord& record)
{
    RenderNodeMaterial slot = {casterNode.materials[0].sharedMaterialData, -1};
    slot.sharedMaterialData->Retain();
    casterNode.materials = &slot;
    ShadowMapJob* job = TOVAN_NEW(ShadowMapJob, kMemTempJobAlloc)(kMemTempJobAlloc, light);
    job->width = job->height = 1024;
    job->format = kShadowMapFormatShadowMap;
    job->receiverBounds = &receivers;
    job->shadowProjection = 0;
    const float fractions[2] = {0.0f, 1.0f};
    shadowscene::SetDirectionalShadowView(*job, camera, 20.0f, 1, fractions);
    job->nodeQueue.GetNodeArray().push_back(casterNode);
    job->nodeQueue.SetRendererNodeCount(1);
    CollectShadowCasters(*job);
    RenderTexture* map = RenderShadowMap(device, *job, GetDefaultPassContext(), 0);
    std::memset(static_cast<void*>(&record), 0, sizeof(record));
    record.shadowMap = map;
    for (int32_t k = 0; k < kMaxShadowCascades; ++k)
        record.worldToShadow[k] = job->worldToShadow[k];
    record.cascadeCount = job->splits.count;
    const bool enabled = job->cascades[0].enabled;
    ShadowMapJob::Release(job);
    if (!enabled)
        fprintf(stderr, "the cascade was not fitted\n");
    return enabled ? map : nullptr;
}

// Exit codes: 20 and up the set-up, 40 a plane pixel off its expected value, 41 too few pixels.
int DrawShadowedPlane(GfxDeviceGLES& device, bool withShadowMap)
{
    Shader* shader = glpixeltest::LoadPackedShader("SampleLitTexture.json");
    if (shader == nullptr || !shader->IsSupported())
        return 20;
    Material* material = Material::CreateMaterial(shader, 0);
    material->UnshareMaterialData();
    material->GetSharedMaterialData()->m_Properties.SetTextureId(FastPropertyName::FromName("_MainTex"), glpixeltest::UploadWhiteTexel(device), 2, 0);
    Mesh* plane = NewPlane();
    Mesh* cube = NewUnitCube();
    RenderNodeMaterial slots[2] = {{material->AcquireSharedMaterialData(), -1}, {material->AcquireSharedMaterialData(), -1}};

    CullResultsSharedData* shared = TOVAN_NEW(CullResultsSharedData, kMemRenderer)(kMemRenderer);
    Matrix4x4f planeWorld, cubeWorld;
    planeWorld.SetIdentity();
    cubeWorld.SetTranslate(Vector3f(0, 1.5f, 0));
    shared->nodeQueue.GetNodeArray().push_back(
        shadowscene::MeshNode(plane, planeWorld, AABB(Vector3f(0, 0, 0), Vector3f(kPlaneHalfSize, 0.01f, kPlaneHalfSize)), &slots[0], false));
    shared->nodeQueue.GetNodeArray().push_back(shadowscene::MeshNode(cube, cubeWorld, AABB(Vector3f(0, 1.5f, 0), Vector3f(0.5f, 0.5f, 0.5f)), &slots[1], true));
    shared->nodeQueue.SetRendererNodeCount(2);

    const Vector3f direction = Normalize(Vector3f(1.0f, -2.0f, 0.5f));
    fwdtest::LightList lights;
    lights.Add({.type = kLightDirectional, .direction = direction});
    SharedLightData& sun = *lights[0].light;
    sun.m_Color = ColorRGBAf(kLightColour, kLightColour, kLightColour, 1.0f);
    sun.m_Shadows.m_Type = 1;
    sun.m_Shadows.m_Strength = 1.0f;
    sun.m_Shadows.m_Bias = 0.05f;
    sun.m_Shadows.m_NormalBias = 0.0f;
    sun.ComputeDerived();
    lights[0].castsShadows = true;
    for (ActiveLight& light : lights.lights.lights)
    {
        light.light->AddRef();
        light.luminance = 1.0f;
        shared->lights.lights.push_back(light);
    }
    shared->lights.hasMainLight = true;

    const shadowscene::LookAtCamera camera = shadowscene::MakeLookAtCamera(kEye, 60.0f, 0.3f, 50.0f);
    const MinMaxAABB receivers(Vector3f(-kPlaneHalfSize, -0.01f, -kPlaneHalfSize), Vector3f(kPlaneHalfSize, 0.01f, kPlaneHalfSize));
    CachedShadowRecord record;
    std::memset(static_cast<void*>(&record), 0, sizeof(record));
    if (withShadowMap && RenderDirectionalShadowMap(device, camera, sun, shared->nodeQueue.GetNode(1), receivers, record) == nullptr)
        return 21;
    RenderTexture::SetActive(nullptr);

    ForwardRenderLoop* loop = CreateForwardRenderLoop(nullptr, *shared);
    dynamic_array<ForwardRenderObject> objects(kMemTempAlloc);
    for (int32_t i = 0; i < 2; ++i)
    {
        ForwardRenderObject object;
        std::memset(static_cast<void*>(&object), 0, sizeof(object));
        object.shader = shader;
        object.nodeIndex = i;
        object.renderQueue = 2000;
        objects.push_back(object);
    }
    ForwardPrepareJob* job = TOVAN_NEW(ForwardPrepareJob, kMemTempJobAlloc)(*loop, objects);
    for (uint32_t i = 0; i < 2; ++i)
        FillForwardLightData(*job, ForwardLightRequest{i, i, false, false, 1, 1.0f});
    job->GetObjectLights()[0].receivesShadows = true;
    job->AddReceiver(0, shared->nodeQueue.GetNode(0).rendererData.worldBounds);
    job->GetMainShadowLight().cacheEntry = withShadowMap ? &record : nullptr;
    ShaderPass* base = shader->GetParsedForm()->GetSubShader(0).GetPass(0);
    for (int32_t i = 0; i < 2; ++i)
        job->GetDrawRecords().push_back(ForwardDrawRecord{base, i, uint32_t(kForwardFirstPass) | (uint32_t(kPassTypeForwardBase) << kForwardLightModeShift)});

    SetCameraOnDevice(device, camera);
    const float clearColour[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    device.Clear(kClearColor | kClearDepth, clearColour, 1.0f, 0);
    int ambientSky = -1;
    if (!FindBuiltinVector("tovan_AmbientSky", &ambientSky))
        return 23;
    SetBuiltinVector(device.GetBuiltinParamValues(), ambientSky, Vector4f(kAmbient, kAmbient, kAmbient, 1.0f));
    ForwardRenderSetup setup;
    setup.job = job;
    setup.blocks = &GetForwardLightBlocks();
    setup.queue = &shared->nodeQueue;
    RunForwardRenderJobs(setup, 1, GetDefaultPassContext());

    std::vector<uint8_t> pixels(size_t(kSize * kSize * 4));
    if (!device.CaptureScreenshot(0, 0, kSize, kSize, pixels.data()))
        return 22;
    const std::vector<Vector2f> hull = ShadowHull(direction);
    const float lit = 255.0f * (kLightColour * std::max(0.0f, -direction.y) + kAmbient);
    const float shadowed = 255.0f * kAmbient;
    int inside = 0, outside = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            Vector2f point;
            if (!PlanePointOfPixel(camera, x, y, point))
                continue;
            const float distance = SignedDistanceInside(hull, point);
            if (std::fabs(distance) < kMargin)
                continue;
            const bool inShadow = withShadowMap && distance > 0.0f;
            const float expected = inShadow ? shadowed : lit;
            const int tolerance = withShadowMap ? 3 : 2;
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

    ReleaseForwardLightBlocks();
    ForwardPrepareJob::Release(job);
    ForwardRenderLoop::Release(loop);
    shared->lights.Release();
    for (RenderNodeMaterial& slot : slots)
        slot.sharedMaterialData->Release();
    shared->nodeQueue.GetNodeArray().clear();
    CullResultsSharedData::Release(shared);
    return 0;
}

void ExpectPassesInChild(bool withShadowMap)
{
    ChildResult result = RunInChild([withShadowMap]() {
        EnsureShaderRuntime();
        testclasses::EnsureObjectModel();
        cameragltest::InstallPackedShaderDrawing(kGammaColorSpace);
        cameragltest::SoftwareGLRun options;
        options.quiet = false;
        options.renderTextures = true;
        return cameragltest::RunOnSoftwareGL(options, [withShadowMap](GfxDeviceGLES& device) { return DrawShadowedPlane(device, withShadowMap); });
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
}

TEST(ShadowReceiverPixels, TheCubesShadowKeepsOnlyTheAmbientTermOnThePlane)
{
    shadowpixels::ExpectPassesInChild(true);
}

TEST(ShadowReceiverPixels, WithoutAShadowMapThePlaneIsLitEverywhere)
{
    shadowpixels::ExpectPassesInChild(false);
}
