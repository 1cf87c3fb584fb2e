// On Mesa's software renderer with a fixed renderer thread count: a script pipeline's shadow map
// of a directional light with four cascades over 1,000 cube casters (a render context with, per
// cascade, a command buffer setting the cascade's viewport and matrices and one DrawShadows of
// the cascade's split, then Submit) against the built-in shadow-map pass of the same light and
// casters (their caster nodes prepared from the same cull, collected, and the map drawn). Both
// draw into a pooled 1,024 x 1,024 map; each frame ends with glFinish, so that its rendering is
// counted in it. Compared in CPU time (every thread's) in one run (goal: at most 1.2x). The draw
// calls of one frame of each are printed first: the script split culling keeps a caster wholly
// inside a nearer cascade's sphere out of the farther ones, the built-in cascade masks do not.
#include <benchmark/benchmark.h>
#include <string>
#include "bench/BenchRatioReporter.h"
#include <cstdio>
#include <cstdlib>
#include <vector>
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowBuiltins.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowCasterCollection.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowMapRendering.h"
#include "Runtime/Camera/RenderNodePrepare.h"
#include "Runtime/Camera/ScriptableRenderLoop/RenderLoopCommands.h"
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/Camera/ShadowMapJob.h"
#include "Runtime/Geometry/MinMaxAABB.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Testing/Camera/CameraGLTestSupport.h"
#include "Runtime/Testing/Camera/ScriptShadowSceneTestSupport.h"
#include "Runtime/Testing/Camera/ShadowSceneTestSupport.h"
#include "Runtime/Testing/EglContext.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"

namespace
{
const int kCasterCount = 1000;
const int kMapSize = 1024;
const int kCascades = 4;
const float kShadowDistance = 80.0f;
const float kFractions[kCascades + 1] = {0.0f, 0.067f, 0.2f, 0.467f, 1.0f};
const Vector3f kEye(0.0f, 30.0f, 30.0f);

GfxDeviceGLES* s_Device = nullptr;

struct Scene
{
    Shader* shader = nullptr;
    Mesh* cube = nullptr;
    SharedLightData* sun = nullptr;
    std::vector<RenderNodeMaterial> slots;
    std::vector<RenderNode> casterNodes;
    MinMaxAABB receivers;
    shadowscene::LookAtCamera camera;
    scriptshadowscene::CasterCull* cull = nullptr;
    // What the pipeline reads from the cascade matrices once: each cascade's viewport, matrices
    // and split.
    bool enabled[kCascades] = {};
    RectInt viewports[kCascades] = {};
    Matrix4x4f views[kCascades];
    Matrix4x4f projections[kCascades];
    ShadowSplitData splits[kCascades];
};
Scene s_Scene;

// Cube i of the 32-wide grid, scaled to 0.8, one unit above the ground.
RenderNode CubeNode(Mesh* cube, int i, RenderNodeMaterial* slot)
{
    const Vector3f centre(-24.0f + 1.5f * float(i % 32), 1.5f, -24.0f + 1.5f * float(i / 32));
    Matrix4x4f world;
    world.SetScale(Vector3f(0.8f, 0.8f, 0.8f));
    world.Get(0, 3) = centre.x;
    world.Get(1, 3) = centre.y;
    world.Get(2, 3) = centre.z;
    return shadowscene::MeshNode(cube, world, AABB(centre, Vector3f(0.4f, 0.4f, 0.4f)), slot, true);
}

// The built-in pass's record of the sun, its casters prepared from the cull and collected.
ShadowMapJob* NewBuiltinJob(Scene& scene)
{
    ShadowMapJob* job = TOVAN_NEW(ShadowMapJob, kMemTempJobAlloc)(kMemTempJobAlloc, *scene.sun);
    job->width = job->height = kMapSize;
    job->format = kShadowMapFormatShadowMap;
    job->receiverBounds = &scene.receivers;
    shadowscene::SetDirectionalShadowView(*job, scene.camera, kShadowDistance, kCascades, kFractions);
    CullResults& cull = scene.cull->Get();
    if (RenderNodePrepareData* preparation = BeginCasterNodes(cull, cull.shadowCasters[0].casters, job->nodeQueue))
        (void)EndPrepareRenderNodes(preparation);
    CollectShadowCasters(*job);
    return job;
}

bool BuildScene(Scene& scene)
{
    // Every render context makes its blit material from the shader of that name.
    if (GetScriptMapperPtr() == nullptr)
        SetManagerInContext(kScriptMapperSlot, NewObject<ScriptMapper>());
    if (Shader* blit = glpixeltest::LoadPackedShader("Internal-BlitCopyWithDepth.json"))
        GetScriptMapper().AddShader(*blit);
    scene.shader = glpixeltest::LoadPackedShader("SampleLitTexture.json");
    if (scene.shader == nullptr || !scene.shader->IsSupported())
        return false;
    Material* material = Material::CreateMaterial(scene.shader, 0);
    material->UnshareMaterialData();
    material->GetSharedMaterialData()->m_Properties.SetTextureId(FastPropertyName::FromName("_MainTex"), glpixeltest::UploadWhiteTexel(*s_Device), 2, 0);
    std::vector<Vector3f> positions, normals;
    std::vector<uint16_t> indices;
    glpixeltest::UnitCubeGeometry(positions, normals, indices);
    scene.cube = shadowscene::NewLitMesh(positions, normals, indices);

    scene.sun = SharedLightData::Create(kMemDefault);
    scene.sun->m_Type = kLightDirectional;
    const Vector3f forward = Normalize(Vector3f(1.0f, -2.0f, 0.5f));
    const Vector3f right = Normalize(Cross(Vector3f(0, 1, 0), forward));
    scene.sun->m_LocalToWorld.SetPositionAndBasis(Vector3f(0, 0, 0), right, Cross(forward, right), forward);
    (void)scene.sun->m_LocalToWorld.InvertGeneral(scene.sun->m_WorldToLocal);
    scene.sun->m_Color = ColorRGBAf(0.6f, 0.6f, 0.6f, 1.0f);
    scene.sun->m_Intensity = 1.0f;
    scene.sun->m_Shadows.m_Type = 1;
    scene.sun->m_Shadows.m_Strength = 1.0f;
    scene.sun->m_Shadows.m_Bias = 0.05f;
    scene.sun->ComputeDerived();

    scene.slots.resize(kCasterCount);
    for (int i = 0; i < kCasterCount; ++i)
    {
        scene.slots[size_t(i)] = {material->AcquireSharedMaterialData(), -1};
        scene.casterNodes.push_back(CubeNode(scene.cube, i, &scene.slots[size_t(i)]));
    }
    const float s = 30.0f;
    scene.receivers = MinMaxAABB(Vector3f(-s, -0.01f, -s), Vector3f(s, 0.01f, s));
    scene.camera = shadowscene::MakeLookAtCamera(kEye, 60.0f, 0.3f, 200.0f);
    scene.cull = new scriptshadowscene::CasterCull(scene.casterNodes, *scene.sun, kLightDirectional);

    // The pipeline's cascades: the viewports, matrices and culling spheres the built-in record
    // computes for the same view.
    ShadowMapJob* job = NewBuiltinJob(scene);
    for (int k = 0; k < kCascades; ++k)
    {
        const ShadowCascadeInfo& cascade = job->cascades[k];
        scene.enabled[k] = cascade.enabled;
        scene.viewports[k] = RectInt{(k % job->cascadeColumns) * job->cascadeWidth, (k / job->cascadeColumns) * job->cascadeHeight, job->cascadeWidth,
                                     job->cascadeHeight};
        scene.views[k] = cascade.view;
        scene.projections[k] = cascade.projection;
        scene.splits[k].Clear();
        scene.splits[k].cullingSphere = job->splitSpheres[k];
    }
    benchmark::AddCustomContext("caster parts in the built-in record", std::to_string(job->casterParts.size()));
    ShadowMapJob::Release(job);
    return true;
}

void BuiltinFrame()
{
    ShadowMapJob* job = NewBuiltinJob(s_Scene);
    RenderTexture* map = RenderShadowMap(*s_Device, *job, GetDefaultPassContext(), 0);
    RenderTexture::SetActive(nullptr);
    GiveShadowTextureBack(map);
    ShadowMapJob::Release(job);
    s_Device->GetApi().gl.glFinish();
}

void PipelineFrame()
{
    Scene& scene = s_Scene;
    const float clear[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    RenderTexture* map = GetTempRenderTexturePool()->GetTempBuffer(kMapSize, kMapSize, kDepthFormat16, kShadowMapFormatShadowMap, 0u, 1, 1, 0);
    RenderTexture::SetActive(map);
    s_Device->Clear(kClearColor | kClearDepth, clear, 1.0f, 0);
    {
        ScriptableRenderContext context;
        for (int k = 0; k < kCascades; ++k)
        {
            if (!scene.enabled[k])
                continue;
            RenderingCommandBuffer* cascade = RenderingCommandBuffer::Create(kMemRenderer);
            cascade->SetViewport(scene.viewports[k]);
            cascade->SetViewProjectionMatrices(&scene.projections[k], &scene.views[k]);
            context.ExecuteCommandBuffer(*cascade);
            cascade->Release();
            DrawShadowsSettings settings;
            settings.cullResults = &scene.cull->Get();
            settings.lightIndex = 0;
            settings.splitData = scene.splits[k];
            context.DrawShadows(settings);
        }
        context.Submit();
    }
    RenderTexture::SetActive(nullptr);
    GiveShadowTextureBack(map);
    s_Device->GetApi().gl.glFinish();
}

// The draws and triangles of one frame, so that both sides are seen to draw the same.
void AddFrameCountersToContext(const char* name, void (*frame)())
{
    s_Device->GetFrameStats().ResetCounters();
    frame();
    const GfxDeviceCounters& counters = s_Device->GetFrameStats().counters;
    benchmark::AddCustomContext(std::string(name) + " draw calls, triangles", std::to_string(counters.drawCalls) + ", " + std::to_string(counters.triangles));
}

void BM_BuiltinShadowMapPass(benchmark::State& state)
{
    for (auto _ : state)
        BuiltinFrame();
}

void BM_DrawShadows(benchmark::State& state)
{
    for (auto _ : state)
        PipelineFrame();
}

int RunBenchmarks(GfxDeviceGLES& device)
{
    s_Device = &device;
    if (!BuildScene(s_Scene))
    {
        fprintf(stderr, "the project's lit shader is not supported\n");
        return 1;
    }
    AddFrameCountersToContext("built-in pass", &BuiltinFrame);
    AddFrameCountersToContext("DrawShadows", &PipelineFrame);
    BenchAddEnvironmentContext("LP_NUM_THREADS");
    BenchRatioReporter reporter(BenchClock::kCpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_DrawShadows", "BM_BuiltinShadowMapPass", TimeGoal::AtMost(1.2));
    return 0;
}
}

BENCHMARK(BM_BuiltinShadowMapPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawShadows)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    setenv("LP_NUM_THREADS", "2", 0);
    benchmark::Initialize(&argc, argv);
    shaderruntimetests::EnsureShaderObjectModel();
    cameragltest::InstallPackedShaderDrawing(kGammaColorSpace);
    cameragltest::SoftwareGLRun options;
    options.renderTextures = true;
    const int result = cameragltest::RunOnSoftwareGL(options, RunBenchmarks);
    benchmark::Shutdown();
    fflush(stdout);
    _exit(result);
}
