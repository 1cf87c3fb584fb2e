// The light pre-pass path against the forward path through the whole camera road, on Mesa's
// software renderer with a fixed renderer thread count: N cubes (each a game object with a
// MeshFilter and a MeshRenderer sharing one material of the project's lit shader) seen by one
// camera with eight point lights on the 64 × 64 EGL target. A frame is the renderer update and the
// render manager's RenderCameras; the camera's rendering path is 2 (base pass, every light into
// the light buffer, final pass) or 1 (the forward loop: base pass and one additive pass per light
// and cube). Blocks of 20 path-1 frames and 20 path-2 frames alternate, ten times, each block ended
// by glFinish; the figures are the medians of the per-frame block times (wall, process CPU and the
// submitting thread's CPU). For information: the path-2 to path-1 ratio at N = 1,000.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>
#include <vector>
#include "Runtime/Camera/CameraRenderingWiring.h"
#include "Runtime/Camera/Deferred/DeferredLightingWiring.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Texture/RenderSurfaceMap.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/ConstantBuffersGLES.h"
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/GLDeviceConstants.h"
#include "Runtime/GfxDevice/opengles/GLProgramBufferConstants.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Graphics/Light/Light.h"
#include "Runtime/Graphics/Light/SharedLightData.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/Settings/ScreenManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Shaders/Runtime/Material.h"
#include "Runtime/Shaders/Runtime/ParsedShader.h"
#include "Runtime/Shaders/Runtime/ScriptMapper.h"
#include "Runtime/Shaders/Runtime/Shader.h"
#include "Runtime/Shaders/Runtime/SharedMaterialData.h"
#include "Runtime/Shaders/Runtime/ShaderPassContext.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Threads/ThreadId.h"

namespace
{
const int kSize = EglContext::kSurfaceSize;
const int kFramesPerBlock = 20;
const int kBlocks = 10;

const float kClear[4] = {0.0f, 0.0f, 0.25f, 1.0f};

double Now(clockid_t clock = CLOCK_MONOTONIC)
{
    timespec now = {};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Per-frame wall time and process CPU time (every thread: the job workers and the software
// renderer's own) and the submitting thread's CPU time of one block.
struct BlockTime
{
    double wall;
    double cpu;
    double mainThreadCpu;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t m = values.size() / 2;
    return values.size() % 2 == 1 ? values[m] : 0.5 * (values[m - 1] + values[m]);
}

class BenchScreen : public ScreenManager
{
public:
    int GetWidth() const override { return kSize; }
    int GetHeight() const override { return kSize; }
};
ScreenManager* CreateBenchScreen() { return new BenchScreen(); }
void DestroyBenchScreen(ScreenManager* screen) { delete screen; }

// Cube i of n on a square grid in the plane z = 10 filling the camera's view, scaled to its cell.
Vector3f CubePosition(int i, int n, float& scale)
{
    const int side = int(std::ceil(std::sqrt(double(n))));
    const float span = 10.0f;
    const float cell = span / float(side);
    scale = 0.6f * cell;
    return Vector3f(-0.5f * span + cell * (0.5f + float(i % side)), -0.5f * span + cell * (0.5f + float(i / side)), 10.0f);
}

const int kPointLights = 8;

struct Scene
{
    Scene() : run(EglContextApi::DesktopCore45) {}

    bool Build(int count)
    {
        if (!run.Ready() || !run.egl.HasSurface() || !run.device->Init(12))
            return Fail("no GL device on EGL");
        GfxDeviceGLES& device = *run.device;
        SetRealGfxDevice(&device);
        SetGfxDevice(&device);
        SetThreadGfxDevice(&device);
        CreateDefaultPassContext();
        shader = glpixeltest::LoadPackedShader("SampleLitTexture.json");
        Shader* lighting = glpixeltest::LoadPackedShader("Internal-PrePassLighting.json");
        if (shader == nullptr || !shader->IsSupported() || lighting == nullptr || !lighting->IsSupported())
            return Fail("the packed shaders are not supported");
        GraphicsSettings* graphics = NewObject<GraphicsSettings>();
        SetManagerInContext(kGraphicsSettingsSlot, graphics);
        BuiltinShaderSettings& setting = graphics->GetBuiltinShaderSettings(kBuiltinShaderLegacyDeferred);
        setting.m_Shader = PPtr<Shader>::FromInstanceID(lighting->GetInstanceID());
        setting.m_Mode = 1;
        GetGraphicsCaps().supportsLegacyDeferredPath = true;
        // The deferred camera renders into its stack's intermediate, copied to the screen at the
        // end; the stencil pre-pass of the point lights has its shader too.
        ScriptMapper* mapper = NewObject<ScriptMapper>();
        SetManagerInContext(kScriptMapperSlot, mapper);
        for (const char* description : {"Internal-BlitCopy.json", "Internal-StencilWrite.json"})
        {
            Shader* builtin = glpixeltest::LoadPackedShader(description);
            if (builtin == nullptr)
                return Fail("a built-in shader is not supported");
            mapper->AddShader(*builtin);
        }
        material = Material::CreateMaterial(shader, 0);
        material->UnshareMaterialData();
        material->GetSharedMaterialData()->m_Properties.SetTextureId(FastPropertyName::FromName("_MainTex"), glpixeltest::UploadWhiteTexel(device), 2, 0);
        std::vector<Vector3f> positions, normals;
        glpixeltest::UnitCubeGeometry(positions, normals, indices);
        mesh = NewObject<Mesh>();
        mesh->SetVertices(positions.data(), uint32_t(positions.size()));
        mesh->SetNormals(normals.data(), uint32_t(normals.size()));
        (void)mesh->SetIndices16(indices.data(), uint32_t(indices.size()), 0, kMeshTopologyTriangles);

        GameObject* cameraObject = NewGameObject("Camera");
        camera = NewObject<Camera>();
        camera->Reset();
        cameraObject->AppendComponent(camera);
        camera->SetClearFlags(kCameraClearSolidColor);
        camera->SetBackgroundColor(ColorRGBAf(kClear[0], kClear[1], kClear[2], kClear[3]));
        camera->SetRenderingPath(kRenderingPathLegacyDeferred);
        camera->SetFov(60.0f);
        camera->SetNear(0.3f);
        camera->SetFar(100.0f);
        camera->SetAllowHDR(false);
        camera->SetAllowMSAA(false);
        cameraObject->Activate();

        // Eight point lights in two rows in front of the cubes.
        for (int i = 0; i < kPointLights; ++i)
        {
            GameObject* lightObject = NewGameObject("Light");
            Light* light = NewObject<Light>();
            lightObject->AppendComponent(light);
            light->Reset();
            light->SetType(kLightPoint);
            light->SetColor(ColorRGBAf(1, 0.8f, 0.6f, 1));
            light->SetIntensity(1.0f);
            light->SetRange(4.0f);
            lightObject->QueryComponent<Transform>()->SetPosition(Vector3f(-3.75f + 2.5f * float(i % 4), i < 4 ? -2.0f : 2.0f, 8.0f));
            lightObject->Activate();
        }
        SetCubeCount(count);
        return true;
    }

    // Adds cubes up to the count and lays every cube out on the count's grid, for both loops.
    void SetCubeCount(int count)
    {
        while (int(cubes.size()) < count)
        {
            GameObject* cube = NewGameObject("Cube");
            MeshFilter* filter = NewObject<MeshFilter>();
            MeshRenderer* renderer = NewObject<MeshRenderer>();
            cube->AppendComponent(filter);
            cube->AppendComponent(renderer);
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(MaterialReference::FromInstanceID(material->GetInstanceID()), 0);
            filter->SetSharedMesh(mesh->GetInstanceID());
            cube->Activate();
            cubes.push_back(cube->QueryComponent<Transform>());
        }
        worlds.resize(size_t(count));
        for (int i = 0; i < count; ++i)
        {
            float scale = 1.0f;
            const Vector3f p = CubePosition(i, count, scale);
            cubes[size_t(i)]->SetPosition(p);
            cubes[size_t(i)]->SetLocalScale(Vector3f(scale, scale, scale));
            Matrix4x4f& m = worlds[size_t(i)];
            m.SetScale(Vector3f(scale, scale, scale));
            m.Get(0, 3) = p.x;
            m.Get(1, 3) = p.y;
            m.Get(2, 3) = p.z;
        }
    }

    GameObject* NewGameObject(const char* name)
    {
        GameObject* go = NewObject<GameObject>();
        go->SetName(name);
        go->AppendComponent(NewObject<Transform>());
        return go;
    }

    bool Fail(const char* why)
    {
        error = why;
        return false;
    }

    void SetPath(int32_t path)
    {
        camera->SetRenderingPath(path);
    }

    void EngineFrame()
    {
        // The render road does not yet mark its preparation jobs as such, and the node fill on the
        // job threads then asserts for every renderer; the frame is marked here instead, so that
        // the figure is not one of logging.
        BeginMaterialRenderPreparation();
        GetRendererUpdateManager().UpdateAll(GetRendererScene());
        GetRenderManager().RenderCameras(0);
        EndMaterialRenderPreparation();
    }

    // Seconds per frame of one block of frames, glFinish included.
    template <class Frame>
    BlockTime Block(Frame frame)
    {
        GLEntryPoints& gl = run.device->GetApi().gl;
        gl.glFinish();
        const double startWall = Now();
        const double startCpu = Now(CLOCK_PROCESS_CPUTIME_ID);
        const double startThread = Now(CLOCK_THREAD_CPUTIME_ID);
        for (int f = 0; f < kFramesPerBlock; ++f)
            frame();
        gl.glFinish();
        return BlockTime{(Now() - startWall) / kFramesPerBlock, (Now(CLOCK_PROCESS_CPUTIME_ID) - startCpu) / kFramesPerBlock,
                         (Now(CLOCK_THREAD_CPUTIME_ID) - startThread) / kFramesPerBlock};
    }

    std::vector<uint8_t> Capture()
    {
        std::vector<uint8_t> pixels(size_t(kSize * kSize * 4));
        if (!run.device->CaptureScreenshot(0, 0, kSize, kSize, pixels.data()))
            pixels.clear();
        return pixels;
    }

    DeviceOnEgl run;
    Shader* shader = nullptr;
    Material* material = nullptr;
    Mesh* mesh = nullptr;
    Camera* camera = nullptr;
    std::vector<uint16_t> indices;
    std::vector<Transform*> cubes;
    std::vector<Matrix4x4f> worlds;
    std::string error;
};

Scene* s_Scene = nullptr;

void BM_LightPrePass(benchmark::State& state)
{
    const int count = int(state.range(0));
    // One scene per process (the device and the object model are process-wide): a larger count
    // adds cubes, a smaller one is measured in a process of its own.
    if (s_Scene == nullptr)
    {
        s_Scene = new Scene();
        if (!s_Scene->Build(count))
            return state.SkipWithError(s_Scene->error.c_str());
    }
    if (count < int(s_Scene->cubes.size()))
        return state.SkipWithError("the scene already holds more cubes: measure this count alone with --benchmark_filter");
    Scene& scene = *s_Scene;
    scene.SetCubeCount(count);
    // Warm-up: programs, buffers, temporaries and caches of both paths.
    int covered[2] = {0, 0};
    for (int32_t path : {kRenderingPathForward, kRenderingPathLegacyDeferred})
    {
        scene.SetPath(path);
        scene.EngineFrame();
        const std::vector<uint8_t> picture = scene.Capture();
        const uint8_t clearBlue = uint8_t(std::lround(kClear[2] * 255.0f));
        for (size_t p = 0; p + 3 < picture.size(); p += 4)
            covered[path == kRenderingPathForward ? 0 : 1] += picture[p] != 0 || picture[p + 2] != clearBlue ? 1 : 0;
    }
    if (covered[0] == 0 || covered[1] == 0)
        return state.SkipWithError("a path drew nothing");
    std::vector<double> forwardWall, prePassWall, forwardCpu, prePassCpu, forwardThread, prePassThread;
    for (auto _ : state)
    {
        for (int b = 0; b < kBlocks; ++b)
        {
            scene.SetPath(kRenderingPathForward);
            const BlockTime forward = scene.Block([&] { scene.EngineFrame(); });
            scene.SetPath(kRenderingPathLegacyDeferred);
            const BlockTime prePass = scene.Block([&] { scene.EngineFrame(); });
            forwardWall.push_back(forward.wall);
            forwardCpu.push_back(forward.cpu);
            forwardThread.push_back(forward.mainThreadCpu);
            prePassWall.push_back(prePass.wall);
            prePassCpu.push_back(prePass.cpu);
            prePassThread.push_back(prePass.mainThreadCpu);
        }
    }
    state.counters["path2_us"] = Median(prePassWall) * 1e6;
    state.counters["path1_us"] = Median(forwardWall) * 1e6;
    state.counters["path2_to_path1"] = Median(prePassWall) / Median(forwardWall);
    state.counters["path2_cpu_us"] = Median(prePassCpu) * 1e6;
    state.counters["path1_cpu_us"] = Median(forwardCpu) * 1e6;
    state.counters["path2_to_path1_cpu"] = Median(prePassCpu) / Median(forwardCpu);
    state.counters["path2_main_cpu_us"] = Median(prePassThread) * 1e6;
    state.counters["path1_main_cpu_us"] = Median(forwardThread) * 1e6;
    state.counters["path2_covered_px"] = covered[1];
}
}

BENCHMARK(BM_LightPrePass)->Arg(100)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    setenv("LP_NUM_THREADS", "2", 0);
    SetMainThreadId();
    EnsureShaderRuntime();
    rendertest::EnsureRendererEnvironment();
    CreateGraphicsCapsInstance();
    if (!FastPropertyName::RegistryExists())
        FastPropertyName::InitializeRegistry();
    SetParsedShaderBuilder(nullptr);
    InstallPooledBufferLayerGLES();
    InstallGpuProgramGLESFactory();
    InstallProgramValuesWriter();
    InstallCameraRenderingWiring();
    InstallDeferredLightingWiring();
    // The path's buffers are temporary render textures of the camera's size.
    CreateRenderSurfaceMap();
    CreateTempRenderTexturePool();
    SetActiveColorSpaceQuery([] { return int32_t(kGammaColorSpace); });
    SetScreenManagerFactory({&CreateBenchScreen, &DestroyBenchScreen});
    if (!CreateScreenManager())
        return 1;
    if (!JobSystemExists())
        CreateJobSystem();
    benchmark::Initialize(&argc, argv);
    printf("LP_NUM_THREADS=%s\n", getenv("LP_NUM_THREADS"));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The scene, the device and the object model end with the process.
    fflush(stdout);
    _exit(0);
}
