// On Mesa's software renderer: a frame of the GI box as the player draws it (its six quads with
// the realtime-GI lit shader sampling an 8 x 8 lightmap, seen through the box's open side into a
// 320 x 240 target, the player's window size) with the GI debug overlay drawn over it (a wall's
// 8 x 8 irradiance image at scale 1, its border, its UV layout and bounds), against the same
// frame without the overlay. Each frame ends by reading one pixel back, which waits for the
// drawing. Wall time; printed as the overlay frame's time over the plain one's (goal: at most
// 1.1).
#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>
#include "Runtime/Camera/MeshRendering/ImmediateDraws.h"
#include "Runtime/GI/Enlighten/Debug/GIDebugDrawing.h"
#include "Runtime/GI/Enlighten/Runtime/GITextures.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "bench/BenchRatioReporter.h"
#include "bench/GI/GISoftwareGLBenchMain.h"

namespace
{
const int kWidth = 320, kHeight = 240;

struct Wall
{
    Vector3f origin, u, v;
};
// The box's five walls and the panel below its ceiling.
const Wall kWalls[] = {
    {Vector3f(0, 0, 0), Vector3f(4, 0, 0), Vector3f(0, 0, 4)},     {Vector3f(0, 4, 0), Vector3f(4, 0, 0), Vector3f(0, 0, 4)},
    {Vector3f(0, 0, 4), Vector3f(4, 0, 0), Vector3f(0, 4, 0)},     {Vector3f(0, 0, 0), Vector3f(0, 0, 4), Vector3f(0, 4, 0)},
    {Vector3f(4, 0, 0), Vector3f(0, 0, 4), Vector3f(0, 4, 0)},     {Vector3f(1.5f, 3.9f, 1.5f), Vector3f(1, 0, 0), Vector3f(0, 0, 1)},
};

GfxDeviceGLES* s_Device = nullptr;
RenderTexture* s_Target = nullptr;
Material* s_Lit = nullptr;
std::vector<Mesh*> s_Meshes;
MeshRenderer* s_BackWall = nullptr;
Texture2D* s_Irradiance = nullptr;
Matrix4x4f s_View, s_Projection;

Mesh* WallMesh(const Wall& wall)
{
    Mesh* mesh = NewObject<Mesh>();
    const Vector3f positions[4] = {wall.origin, wall.origin + wall.u, wall.origin + wall.u + wall.v, wall.origin + wall.v};
    const Vector2f uvs[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    mesh->SetVertices(positions, 4);
    mesh->SetUVs(0, uvs, 4);
    mesh->SetUVs(2, uvs, 4);
    return mesh->SetIndices16(indices, 6, 0, kMeshTopologyTriangles) ? mesh : nullptr;
}

bool BuildScene(GfxDeviceGLES& device)
{
    ScriptMapper* mapper = NewObject<ScriptMapper>();
    SetManagerInContext(kScriptMapperSlot, mapper);
    for (const char* description : {"Unlit-Color.json", "Hidden-GIDebug-TextureUV.json", "Hidden-GIDebug-UV1sAsPositions.json"})
    {
        Shader* shader = glpixeltest::LoadPackedShader(description);
        if (shader == nullptr || !shader->IsSupported())
            return false;
        mapper->AddShader(*shader);
    }
    Shader* lit = glpixeltest::LoadPackedShader("Test-RealtimeGILit.json");
    if (lit == nullptr || !lit->IsSupported())
        return false;
    s_Lit = Material::CreateMaterial(lit, 0);
    s_Lit->EnableKeyword("DYNAMICLIGHTMAP_ON");
    s_Irradiance = CreateGITexture(8, 8, kGITextureIrradiance);
    SharedTextureData* texels = s_Irradiance != nullptr ? s_Irradiance->GetWritableTextureData() : nullptr;
    if (texels == nullptr)
        return false;
    for (size_t i = 0; i < texels->data.size(); ++i)
        texels->data[i] = uint8_t(i * 37);
    s_Irradiance->Apply(false, false);
    s_Lit->SetTexture(FastPropertyName::FromName("tovan_DynamicLightmap"), s_Irradiance);
    s_Lit->SetTexture(FastPropertyName::FromName("_MainTex"), s_Irradiance);
    for (const Wall& wall : kWalls)
    {
        Mesh* mesh = WallMesh(wall);
        if (mesh == nullptr)
            return false;
        s_Meshes.push_back(mesh);
    }
    // The back wall as a renderer: the overlay draws its UV layout and bounds.
    GameObject* go = NewObject<GameObject>();
    go->AppendComponent(NewObject<Transform>());
    MeshFilter* filter = NewObject<MeshFilter>();
    s_BackWall = NewObject<MeshRenderer>();
    go->AppendComponent(filter);
    go->AppendComponent(s_BackWall);
    s_BackWall->SetMaterialCount(1);
    s_BackWall->SetMaterial(MaterialReference::FromInstanceID(s_Lit->GetInstanceID()), 0);
    filter->SetSharedMesh(s_Meshes[2]->GetInstanceID());
    s_Target = GetTempRenderTexturePool()->GetTempBuffer(kWidth, kHeight, kDepthFormat24Stencil, kRTFormatARGB32, 0, 1, 1, 0);
    // The camera at (2, 2, -3.5) looking along +z with a 60 degree field of view.
    s_Projection.SetPerspective(60.0f, float(kWidth) / float(kHeight), 0.3f, 50.0f);
    // World to camera, the camera looking along its -z: z flipped, then moved to the camera.
    s_View.SetScale(Vector3f(1, 1, -1));
    Matrix4x4f translate;
    translate.SetTranslate(Vector3f(-2.0f, -2.0f, 3.5f));
    s_View *= translate;
    return s_Target != nullptr && device.IsInsideFrame() == false;
}

void DrawFrame(bool overlay)
{
    GfxDevice& device = *s_Device;
    device.BeginFrame();
    RenderTexture::SetActive(s_Target, 0, -1, 0);
    device.SetViewport(RectInt{0, 0, kWidth, kHeight});
    const float black[4] = {0, 0, 0, 1};
    device.Clear(kClearColor | kClearDepth, black, 1.0f, 0);
    device.SetProjectionMatrix(s_Projection);
    device.SetViewMatrix(s_View);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrix(identity);
    const int32_t channels = s_Lit->SetPass(0, GetDefaultPassContext(), 0, true);
    for (Mesh* mesh : s_Meshes)
        DrawMeshRaw(uint32_t(channels), *mesh, 0, nullptr);
    if (overlay)
    {
        DrawSystemBounds(s_BackWall->GetWorldBounds());
        DrawGITextureOverlay(s_Irradiance, 1, s_BackWall, kGITextureIrradiance, 1.0f);
    }
    // One pixel read back: the frame is finished.
    uint8_t pixel[4];
    ImageReference image(1, 1, 4, TextureFormat::ARGB32, pixel);
    benchmark::DoNotOptimize(device.ReadbackImage(image, kWidth / 2, kHeight / 2, 1, 1, 0, 0));
    device.EndFrame();
    RenderTexture::SetActive(nullptr);
}

void BM_BoxFrame(benchmark::State& state)
{
    for (auto _ : state)
        DrawFrame(false);
}

void BM_BoxFrameWithDebugOverlay(benchmark::State& state)
{
    for (auto _ : state)
        DrawFrame(true);
}

int RunBenchmarks(GfxDeviceGLES& device)
{
    s_Device = &device;
    if (!BuildScene(device))
    {
        fprintf(stderr, "the box scene or the debug shaders could not be made\n");
        return 1;
    }
    BenchRatioReporter reporter(BenchClock::kReal);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_BoxFrameWithDebugOverlay", "BM_BoxFrame", TimeGoal::AtMost(1.1));
    GetTempRenderTexturePool()->ReleaseTempBuffer(s_Target);
    return 0;
}
}  // namespace

BENCHMARK(BM_BoxFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoxFrameWithDebugOverlay)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    RunGISoftwareGLBenchmarks(argc, argv, kGammaColorSpace, RunBenchmarks);
}
