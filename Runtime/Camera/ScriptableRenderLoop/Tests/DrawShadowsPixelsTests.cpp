// A script pipeline's shadows on the OpenGL core device over Mesa's software renderer: a plane
// y = 0 and a unit cube spanning y 1 to 2 above it, the cube the light's only caster. The
// pipeline's steps run natively on a render context: the shadow map of a directional light's four
// cascades (each cascade's viewport and matrices from the cascade matrices through a command
// buffer, then DrawShadows of the cascade's split), or of a spot light shining down (its matrices
// and split from the spot shadow matrices); then the plane drawn by a receiver that samples the
// map. Every plane pixel at least 0.1 inside the cube's shadow keeps the ambient colour alone, every
// one at least 0.1 outside gets the light's colour too (± 3). Each case runs in a child (the
// device, the capabilities and the pass context are process-wide).
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ScriptableRenderLoop/LocalLightShadowMatrices.h"
#include "Runtime/Camera/ScriptableRenderLoop/RenderLoopCommands.h"
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/Camera/ShadowCascades.h"
#include "Runtime/Camera/ShadowMapJob.h"
#include "Runtime/Camera/ShadowMapSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Settings/ScreenManager.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"
#include "Runtime/Testing/Camera/CameraGLTestSupport.h"
#include "Runtime/Testing/Camera/ScriptShadowSceneTestSupport.h"
#include "Runtime/Testing/Camera/ShadowSceneTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/EglContext.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"

namespace shadowpixels
{
const int kSize = EglContext::kSurfaceSize;
const int kMapSize = 1024;
const int kCascades = 4;
const float kPlaneHalfSize = 6.0f;
const float kMargin = 0.1f;
const Vector3f kEye(0.0f, 7.0f, 5.0f);
const float kAmbient = 0.2f;
const float kLightTerm = 0.6f;
const float kShadowDistance = 20.0f;
// The map's sampling mode that compares depths (what sampler2DShadow reads).
const int32_t kShadowSamplingCompareDepths = 0;
const float kCascadeFractions[kCascades + 1] = {0.0f, 0.067f, 0.2f, 0.467f, 1.0f};
// The spot light shines straight down from above the cube, off its centre.
const Vector3f kSpotPosition(-0.8f, 4.5f, -1.0f);
const float kSpotRange = 20.0f;
const float kSpotAngle = 120.0f;

// False within the margin of the spot cone's edge and outside the cone.
bool InsideTheLight(int32_t lightType, const Vector2f& point)
{
    if (lightType != kLightSpot)
        return true;
    const float across = std::hypot(point.x - kSpotPosition.x, point.y - kSpotPosition.z);
    return across < kSpotPosition.y * std::tan(kSpotAngle * 0.5f * float(M_PI) / 180.0f) - kMargin;
}

Mesh* NewPlane()
{
    const float s = kPlaneHalfSize;
    std::vector<Vector3f> positions = {Vector3f(-s, 0, -s), Vector3f(-s, 0, s), Vector3f(s, 0, s), Vector3f(s, 0, -s)};
    std::vector<Vector3f> normals(4, Vector3f(0, 1, 0));
    std::vector<uint16_t> indices = {0, 1, 2, 0, 2, 3};
    return shadowscene::NewLitMesh(positions, normals, indices);
}

SharedLightData* NewLight(int32_t lightType)
{
    SharedLightData* light = SharedLightData::Create(kMemDefault);
    light->m_Type = lightType;
    const Vector3f forward = lightType == kLightSpot ? Vector3f(0.0f, -1.0f, 0.0f) : Normalize(Vector3f(1.0f, -2.0f, 0.5f));
    const Vector3f right = lightType == kLightSpot ? Vector3f(1.0f, 0.0f, 0.0f) : Normalize(Cross(Vector3f(0, 1, 0), forward));
    light->m_LocalToWorld.SetPositionAndBasis(lightType == kLightSpot ? kSpotPosition : Vector3f(0, 0, 0), right, Cross(forward, right), forward);
    (void)light->m_LocalToWorld.InvertGeneral(light->m_WorldToLocal);
    light->m_Range = kSpotRange;
    light->m_SpotAngle = kSpotAngle;
    light->m_Color = ColorRGBAf(kLightTerm, kLightTerm, kLightTerm, 1.0f);
    light->m_Intensity = 1.0f;
    light->m_Shadows.m_Type = 1;
    light->m_Shadows.m_Strength = 1.0f;
    light->m_Shadows.m_Bias = 0.05f;
    light->m_Shadows.m_NearPlane = 0.2f;
    light->ComputeDerived();
    return light;
}

// One shadow map pass of the pipeline: its viewport in the map, its matrices and its split.
struct ShadowPass
{
    RectInt viewport;
    Matrix4x4f view;
    Matrix4x4f projection;
    ShadowSplitData split;
    // World to the map's texture coordinates and window depth, as OpenGL draws.
    Matrix4x4f worldToShadow;
};

void ComposeWorldToShadow(ShadowPass& pass)
{
    Matrix4x4f texture;
    texture.SetIdentity();
    // Clip space to the pass's tile of the map: x and y into the viewport, depth into 0..1.
    texture.Get(0, 0) = 0.5f * float(pass.viewport.width) / float(kMapSize);
    texture.Get(1, 1) = 0.5f * float(pass.viewport.height) / float(kMapSize);
    texture.Get(0, 3) = (float(pass.viewport.x) + 0.5f * float(pass.viewport.width)) / float(kMapSize);
    texture.Get(1, 3) = (float(pass.viewport.y) + 0.5f * float(pass.viewport.height)) / float(kMapSize);
    texture.Get(2, 2) = 0.5f;
    texture.Get(2, 3) = 0.5f;
    pass.worldToShadow = texture;
    pass.worldToShadow *= pass.projection;
    pass.worldToShadow *= pass.view;
}

// The passes the pipeline asks the cull for. Exit code 50 when one is refused.
int ComputePasses(int32_t lightType, CullResults& cull, std::vector<ShadowPass>& passes)
{
    if (lightType == kLightSpot)
    {
        ShadowPass pass;
        pass.viewport = RectInt{0, 0, kMapSize, kMapSize};
        if (!ComputeSpotShadowMatricesAndCullingPrimitives(cull, 0, pass.view, pass.projection, pass.split))
            return 50;
        ComposeWorldToShadow(pass);
        passes.push_back(pass);
        return 0;
    }
    const Vector3f ratios(kCascadeFractions[1], kCascadeFractions[2], kCascadeFractions[3]);
    const int tile = kMapSize / 2;
    for (int k = 0; k < kCascades; ++k)
    {
        ShadowPass pass;
        pass.viewport = RectInt{(k % 2) * tile, (k / 2) * tile, tile, tile};
        if (!ComputeDirectionalShadowMatricesAndCullingPrimitives(cull, 0, k, kCascades, ratios, tile, 0.0f, pass.view, pass.projection, pass.split))
            return 50;
        ComposeWorldToShadow(pass);
        passes.push_back(pass);
    }
    return 0;
}

// The map drawn by the pipeline's DrawShadows, one per pass.
RenderTexture* RenderShadowMapWithDrawShadows(GfxDeviceGLES& device, CullResults& cull, const std::vector<ShadowPass>& passes)
{
    RenderTexture* map = GetTempRenderTexturePool()->GetTempBuffer(kMapSize, kMapSize, kDepthFormat16, kShadowMapFormatShadowMap, 0u, 1, 1, 0);
    if (map == nullptr)
        return nullptr;
    map->SetShadowSamplingMode(kShadowSamplingCompareDepths);
    if (!map->IsCreated() && !map->Create())
        return nullptr;
    RenderTexture::SetActive(map);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    device.Clear(kClearColor | kClearDepth, white, 1.0f, 0);
    ScriptableRenderContext context;
    for (const ShadowPass& pass : passes)
    {
        RenderingCommandBuffer* setup = RenderingCommandBuffer::Create(kMemRenderer);
        setup->SetViewport(pass.viewport);
        setup->SetViewProjectionMatrices(&pass.projection, &pass.view);
        context.ExecuteCommandBuffer(*setup);
        setup->Release();
        DrawShadowsSettings settings;
        settings.cullResults = &cull;
        settings.lightIndex = 0;
        settings.splitData = pass.split;
        context.DrawShadows(settings);
    }
    context.Submit();
    return map;
}

// The receiver's values: the ambient and light colours, each pass's matrix and sphere (a single
// pass's sphere holds every point).
Material* NewReceiver(Shader& shader, RenderTexture& map, const std::vector<ShadowPass>& passes)
{
    Material* material = Material::CreateMaterial(&shader, 0);
    material->SetVector(FastPropertyName::FromName("_Ambient"), Vector4f(kAmbient, kAmbient, kAmbient, 1.0f));
    material->SetVector(FastPropertyName::FromName("_LightTerm"), Vector4f(kLightTerm, kLightTerm, kLightTerm, 1.0f));
    material->SetTexture(FastPropertyName::FromName("_ShadowMap"), &map);
    for (int k = 0; k < kCascades; ++k)
    {
        const ShadowPass& pass = passes[std::min(size_t(k), passes.size() - 1)];
        for (int row = 0; row < 4; ++row)
        {
            const std::string name = "_Cascade" + std::to_string(k) + "Row" + std::to_string(row);
            const Matrix4x4f& m = pass.worldToShadow;
            material->SetVector(FastPropertyName::FromName(name.c_str()), Vector4f(m.Get(row, 0), m.Get(row, 1), m.Get(row, 2), m.Get(row, 3)));
        }
        if (k < kCascades - 1)
        {
            const Vector4f sphere = passes.size() == 1 ? Vector4f(0.0f, 0.0f, 0.0f, 1e12f)
                                                       : Vector4f(pass.split.cullingSphere.x, pass.split.cullingSphere.y, pass.split.cullingSphere.z,
                                                                  pass.split.cullingSphere.w * pass.split.cullingSphere.w);
            material->SetVector(FastPropertyName::FromName(("_Sphere" + std::to_string(k)).c_str()), sphere);
        }
    }
    return material;
}

// Exit codes: 40 a pixel off its value, 41 too few pixels on either side.
int CheckPlanePixels(const std::vector<uint8_t>& pixels, const shadowscene::LookAtCamera& camera, int32_t lightType, const Vector3f& direction)
{
    const std::vector<Vector2f> hull = lightType == kLightSpot ? shadowscene::CubeShadowFrom(kSpotPosition) : shadowscene::CubeShadowAlong(direction);
    int inside = 0, outside = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            Vector2f point;
            if (!shadowscene::PlanePointOfPixel(camera, kSize, kPlaneHalfSize, x, y, point) || !InsideTheLight(lightType, point))
                continue;
            const float distance = shadowscene::SignedDistanceInside(hull, point);
            if (std::fabs(distance) < kMargin)
                continue;
            const float expected = 255.0f * (distance > 0.0f ? kAmbient : kAmbient + kLightTerm);
            const uint8_t* pixel = &pixels[size_t((y * kSize + x) * 4)];
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(pixel[c]) - int(std::lround(expected))) > 3)
                {
                    fprintf(stderr, "pixel %d %d at (%.2f, %.2f), %.2f inside: %d %d %d, expected %.1f\n", x, y, point.x, point.y, distance, pixel[0],
                            pixel[1], pixel[2], expected);
                    return 40;
                }
            (distance > 0.0f ? inside : outside) += 1;
        }
    if (inside < 20 || outside < 200)
    {
        fprintf(stderr, "%d pixels inside and %d outside the shadow\n", inside, outside);
        return 41;
    }
    return 0;
}

// Exit codes: 30 to 39 the set-up, 50 the matrices, then CheckPlanePixels's.
int DrawShadowedPlane(GfxDeviceGLES& device, int32_t lightType)
{
    if (GetScriptMapperPtr() == nullptr)
        SetManagerInContext(kScriptMapperSlot, NewObject<ScriptMapper>());
    if (Shader* blit = glpixeltest::LoadPackedShader("Internal-BlitCopyWithDepth.json"))
        GetScriptMapper().AddShader(*blit);
    Shader* lit = glpixeltest::LoadPackedShader("SampleLitTexture.json");
    Shader* receiver = glpixeltest::LoadPackedShader("Test-PipelineShadowReceiver.json");
    if (lit == nullptr || receiver == nullptr || !lit->IsSupported() || !receiver->IsSupported())
        return 30;
    Material* casting = Material::CreateMaterial(lit, 0);
    RenderNodeMaterial slot = {casting->AcquireSharedMaterialData(), -1};
    std::vector<Vector3f> positions, normals;
    std::vector<uint16_t> indices;
    glpixeltest::UnitCubeGeometry(positions, normals, indices);
    Matrix4x4f cubeWorld;
    cubeWorld.SetTranslate(Vector3f(0, 1.5f, 0));
    const RenderNode cube =
        shadowscene::MeshNode(shadowscene::NewLitMesh(positions, normals, indices), cubeWorld, AABB(Vector3f(0, 1.5f, 0), Vector3f(0.5f, 0.5f, 0.5f)), &slot, true);

    SharedLightData* light = NewLight(lightType);
    const shadowscene::LookAtCamera camera = shadowscene::MakeLookAtCamera(kEye, 60.0f, 0.3f, 50.0f);
    int result = 0;
    {
        scriptshadowscene::CasterCull cull({cube}, *light, lightType);
        // The camera's culling input, which the cascades are fitted to.
        ShadowMapJob* view = TOVAN_NEW(ShadowMapJob, kMemTempJobAlloc)(kMemTempJobAlloc, *light);
        shadowscene::SetDirectionalShadowView(*view, camera, kShadowDistance, kCascades, kCascadeFractions);
        cull.SetShadowCullingInput(view->cullingInput);
        ShadowMapJob::Release(view);

        std::vector<ShadowPass> passes;
        result = ComputePasses(lightType, cull.Get(), passes);
        RenderTexture* map = result == 0 ? RenderShadowMapWithDrawShadows(device, cull.Get(), passes) : nullptr;
        if (result == 0 && map == nullptr)
            result = 31;
        if (result == 0)
        {
            // The plane through the same kind of context, into the window.
            Material* material = NewReceiver(*receiver, *map, passes);
            RenderTexture::SetActive(nullptr);
            device.SetViewport(RectInt{0, 0, kSize, kSize});
            device.SetProjectionMatrix(camera.projection);
            device.SetViewMatrix(camera.view);
            const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
            device.Clear(kClearColor | kClearDepth, blue, 1.0f, 0);
            Matrix4x4f identity;
            identity.SetIdentity();
            Mesh* plane = NewPlane();
            {
                ScriptableRenderContext context;
                RenderingCommandBuffer* draw = RenderingCommandBuffer::Create(kMemRenderer);
                draw->DrawMesh(plane->GetInstanceID(), identity, material->GetInstanceID(), 0, 0, nullptr);
                context.ExecuteCommandBuffer(*draw);
                draw->Release();
                context.Submit();
            }
            std::vector<uint8_t> pixels(size_t(kSize * kSize * 4));
            if (!device.CaptureScreenshot(0, 0, kSize, kSize, pixels.data()))
                result = 32;
            else
                result = CheckPlanePixels(pixels, camera, lightType, Normalize(Vector3f(1.0f, -2.0f, 0.5f)));
            RenderTexture::SetActive(nullptr);
            GetTempRenderTexturePool()->ReleaseTempBuffer(map);
        }
    }
    light->Release();
    slot.sharedMaterialData->Release();
    return result;
}

void ExpectPassesInChild(int32_t lightType)
{
    ChildResult result = RunInChild([lightType]() {
        EnsureShaderRuntime();
        testclasses::EnsureObjectModel();
        rendertest::EnsureRendererEnvironment();
        cameragltest::InstallPackedShaderDrawing(kGammaColorSpace);
        cameragltest::SoftwareGLRun options;
        options.renderTextures = true;
        return cameragltest::RunOnSoftwareGL(options, [lightType](GfxDeviceGLES& device) { return DrawShadowedPlane(device, lightType); });
    });
    EXPECT_EQ(result.exitCode, 0) << (lightType == kLightSpot ? "spot light: " : "directional light: ") << result.output;
}
}

TEST(DrawShadowsPixels, FourCascadesOfADirectionalLightShadowThePlaneUnderTheCube)
{
    shadowpixels::ExpectPassesInChild(kLightDirectional);
}

TEST(DrawShadowsPixels, ASpotLightsMapShadowsThePlaneUnderTheCube)
{
    shadowpixels::ExpectPassesInChild(kLightSpot);
}
