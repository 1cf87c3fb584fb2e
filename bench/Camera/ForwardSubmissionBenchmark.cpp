// Forward submission through the whole camera road against a hand-written GL loop, on Mesa's
// software renderer with a fixed renderer thread count: N cubes (each a game object with a
// MeshFilter and a MeshRenderer sharing one lit material) seen by one camera with one directional
// light on the 64 × 64 EGL target. An engine frame is the renderer update and the render manager's
// RenderCameras (culling, the forward loop's preparation and its render jobs, the clear, one draw
// per cube); a hand frame clears and sets the same uniforms and draws the same cubes with a
// program compiled from the same GLSL. Blocks of 20 hand frames and 20 engine frames alternate, ten
// times, each block ended by glFinish; the figures are the medians of the per-frame block times
// (wall time, the process's CPU time over all its threads, and the submitting thread's CPU time).
// Goal: the engine within 1.3× of the hand loop at N = 1,000.
// The same cubes through a scriptable pipeline's native steps (a render context that culls the
// camera, sets it up, clears with a command buffer, draws the opaque renderers' "ForwardBase"
// passes and submits) against the forward loop's engine frame, in process CPU time per frame:
// goal within 1.2× at N = 1,000. The pipeline sets no per-object light values, so only the cost
// is compared, not the picture.
#include <benchmark/benchmark.h>
#include "bench/BenchRatioReporter.h"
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
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/ScriptCull.h"
#include "Runtime/Camera/ScriptableRenderLoop/DrawRenderers.h"
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/Shaders/ShaderTags.h"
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
#include "Runtime/Camera/Light/Light.h"
#include "Runtime/Camera/Light/SharedLightData.h"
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
#include "Runtime/Settings/ScreenManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"
#include "Runtime/Threads/ThreadId.h"
#include "tools/shaderpack/ShaderPack.h"

namespace
{
const int kSize = EglContext::kSurfaceSize;
const int kFramesPerBlock = 20;
const int kBlocks = 10;

const char kDescription[] = R"({
    "name": "Bench/ForwardLit",
    "properties": [{"name": "_Color", "description": "Albedo", "type": "color", "value": [1, 1, 1, 1]}],
    "subShaders": [{"tags": {"RenderType": "Opaque", "Queue": "Geometry"}, "passes": [
        {"name": "BASE", "tags": {"LightMode": "ForwardBase"}, "program": "Base.glsl", "state": {"zTest": 4, "zWrite": 1, "cull": 2}}]}]
})";

// Albedo × light colour × max(0, n · towards the light): the forward base pass of one sun.
const char kBaseSource[] =
    "uniform vec4 hlslcc_mtx4x4tovan_ObjectToWorld[4];\n"
    "uniform vec4 hlslcc_mtx4x4tovan_MatrixVP[4];\n"
    "uniform vec4 _Color;\n"
    "uniform vec4 _LightColor0;\n"
    "uniform vec4 _WorldSpaceLightPos0;\n"
    "#ifdef VERTEX\n"
    "in vec4 in_POSITION0;\n"
    "in vec3 in_NORMAL0;\n"
    "out vec3 vs_NORMAL0;\n"
    "void main()\n"
    "{\n"
    "    vec4 world = hlslcc_mtx4x4tovan_ObjectToWorld[0] * in_POSITION0.x + hlslcc_mtx4x4tovan_ObjectToWorld[1] * in_POSITION0.y +\n"
    "                 hlslcc_mtx4x4tovan_ObjectToWorld[2] * in_POSITION0.z + hlslcc_mtx4x4tovan_ObjectToWorld[3];\n"
    "    vs_NORMAL0 = hlslcc_mtx4x4tovan_ObjectToWorld[0].xyz * in_NORMAL0.x + hlslcc_mtx4x4tovan_ObjectToWorld[1].xyz * in_NORMAL0.y +\n"
    "                 hlslcc_mtx4x4tovan_ObjectToWorld[2].xyz * in_NORMAL0.z;\n"
    "    gl_Position = hlslcc_mtx4x4tovan_MatrixVP[0] * world.x + hlslcc_mtx4x4tovan_MatrixVP[1] * world.y +\n"
    "                  hlslcc_mtx4x4tovan_MatrixVP[2] * world.z + hlslcc_mtx4x4tovan_MatrixVP[3] * world.w;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "in vec3 vs_NORMAL0;\n"
    "out vec4 SV_Target0;\n"
    "void main() { SV_Target0 = vec4(_Color.rgb * _LightColor0.rgb * max(0.0, dot(normalize(vs_NORMAL0), _WorldSpaceLightPos0.xyz)), 1.0); }\n"
    "#endif\n";

const float kClear[4] = {0.0f, 0.0f, 0.25f, 1.0f};
const float kAlbedo[4] = {0.8f, 0.6f, 0.4f, 1.0f};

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

class BenchScreen : public ScreenManager
{
public:
    int GetWidth() const override { return kSize; }
    int GetHeight() const override { return kSize; }
};
ScreenManager* CreateBenchScreen() { return new BenchScreen(); }
void DestroyBenchScreen(ScreenManager* screen) { delete screen; }

// Packed and read back through the engine's writer and reader, as a player reads a shader.
Shader* LoadPackedShader()
{
    char folder[] = "/tmp/forward-submission-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return nullptr;
    const std::string path = std::string(folder) + "/Base.glsl";
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return nullptr;
    fwrite(kBaseSource, 1, strlen(kBaseSource), file);
    fclose(file);
    shaderpack::PackedShader packed;
    const bool ok = shaderpack::PackShaderDescription(kDescription, folder, packed);
    remove(path.c_str());
    rmdir(folder);
    if (!ok)
        return nullptr;
    return glpixeltest::ReadBackPackedShader(packed);
}

// Cube i of n on a square grid in the plane z = 10 filling the camera's view, scaled to its cell.
Vector3f CubePosition(int i, int n, float& scale)
{
    const int side = int(std::ceil(std::sqrt(double(n))));
    const float span = 10.0f;
    const float cell = span / float(side);
    scale = 0.6f * cell;
    return Vector3f(-0.5f * span + cell * (0.5f + float(i % side)), -0.5f * span + cell * (0.5f + float(i / side)), 10.0f);
}

const Vector3f kTowardsLight = Vector3f(1.0f, 2.0f, -3.0f) * (1.0f / std::sqrt(14.0f));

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
        shader = LoadPackedShader();
        if (shader == nullptr || !shader->IsSupported())
            return Fail("the packed shader is not supported");
        material = Material::CreateMaterial(shader, 0);
        material->SetColor(FastPropertyName::FromName("_Color"), Vector4f(kAlbedo[0], kAlbedo[1], kAlbedo[2], 1.0f));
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
        camera->SetRenderingPath(kRenderingPathForward);
        camera->SetFov(60.0f);
        camera->SetNear(0.3f);
        camera->SetFar(100.0f);
        camera->SetAllowHDR(false);
        camera->SetAllowMSAA(false);
        cameraObject->Activate();

        GameObject* lightObject = NewGameObject("Light");
        Light* light = NewObject<Light>();
        lightObject->AppendComponent(light);
        light->Reset();
        light->SetType(kLightDirectional);
        light->SetColor(ColorRGBAf(1, 1, 1, 1));
        light->SetIntensity(1.0f);
        Quaternionf rotation = Quaternionf::Identity();
        (void)LookRotationToQuaternion(-1.0f * kTowardsLight, Vector3f(0, 1, 0), rotation);
        lightObject->QueryComponent<Transform>()->SetRotation(rotation);
        lightObject->Activate();

        if (!BuildHandProgram())
            return false;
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

    // The hand loop's program and buffers; the view-projection is the camera's.
    bool BuildHandProgram()
    {
        GLEntryPoints& gl = run.device->GetApi().gl;
        const DeviceBindings saved = SaveBindings();
        const std::string vertex = std::string("#version 150\n#define VERTEX\n") + kBaseSource;
        const std::string fragment = std::string("#version 150\n#define FRAGMENT\n") + kBaseSource;
        program = LinkTestProgram(run.device->GetApi(), vertex.c_str(), fragment.c_str());
        if (program == 0)
            return Fail("the hand program does not link");
        objectToWorld = gl.glGetUniformLocation(program, "hlslcc_mtx4x4tovan_ObjectToWorld");
        matrixVP = gl.glGetUniformLocation(program, "hlslcc_mtx4x4tovan_MatrixVP");
        colour = gl.glGetUniformLocation(program, "_Color");
        lightColour = gl.glGetUniformLocation(program, "_LightColor0");
        lightPosition = gl.glGetUniformLocation(program, "_WorldSpaceLightPos0");
        std::vector<Vector3f> positions, normals;
        std::vector<uint16_t> cubeIndices;
        glpixeltest::UnitCubeGeometry(positions, normals, cubeIndices);
        std::vector<float> interleaved;
        for (size_t v = 0; v < positions.size(); ++v)
            interleaved.insert(interleaved.end(), {positions[v].x, positions[v].y, positions[v].z, normals[v].x, normals[v].y, normals[v].z});
        gl.glGenVertexArrays(1, &vao);
        gl.glBindVertexArray(vao);
        gl.glGenBuffers(2, buffers);
        gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(interleaved.size() * sizeof(float)), interleaved.data(), GL_STATIC_DRAW);
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(cubeIndices.size() * sizeof(uint16_t)), cubeIndices.data(), GL_STATIC_DRAW);
        const GLint positionInput = gl.glGetAttribLocation(program, "in_POSITION0");
        const GLint normalInput = gl.glGetAttribLocation(program, "in_NORMAL0");
        gl.glEnableVertexAttribArray(GLuint(positionInput));
        gl.glVertexAttribPointer(GLuint(positionInput), 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
        gl.glEnableVertexAttribArray(GLuint(normalInput));
        gl.glVertexAttribPointer(GLuint(normalInput), 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
        RestoreBindings(saved);
        return true;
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

    // One camera through the render context, as a script pipeline's render call records it.
    void PipelineFrame()
    {
        BeginMaterialRenderPreparation();
        GetRendererUpdateManager().UpdateAll(GetRendererScene());
        {
            ScriptableRenderContext context;
            ScriptableCullingParameters parameters;
            if (GetCullingParameters(*camera, parameters))
            {
                ScriptCullResults result;
                ScriptCull(parameters, context.GetCullResults(), nullptr, nullptr, result);
                CullResultsHandleStatus status;
                CullResults* cull = ResolveCullResultsHandle(result.handle, status);
                context.SetupCameraProperties(camera->GetInstanceID());
                RenderingCommandBuffer* clear = RenderingCommandBuffer::Create(kMemRenderer);
                clear->ClearRenderTarget(true, true, kClear, 1.0f);
                context.ExecuteCommandBuffer(*clear);
                clear->Release();
                DrawRenderersRecord settings;
                std::memset(static_cast<void*>(&settings), 0, sizeof(settings));
                InitializeSortSettings(*camera, settings);
                settings.sortFlags = kSortBySortingLayer | kSortByRenderQueue | kSortQuantizedFrontToBack | kSortOptimizeStateChanges | kSortByCanvasOrder;
                settings.shaderPassName = ShaderTagNameToID("ForwardBase");
                settings.renderQueueMin = 0;
                settings.renderQueueMax = 2500;
                settings.layerMask = ~0u;
                settings.drawFlags = kDrawEnableDynamicBatching;
                settings.cullResults = cull;
                context.DrawRenderers(settings);
                context.Submit();
            }
        }
        EndMaterialRenderPreparation();
    }

    void HandFrame()
    {
        GLEntryPoints& gl = run.device->GetApi().gl;
        gl.glViewport(0, 0, kSize, kSize);
        gl.glEnable(GL_DEPTH_TEST);
        gl.glDepthFunc(GL_LEQUAL);
        gl.glDepthMask(GL_TRUE);
        gl.glEnable(GL_CULL_FACE);
        gl.glCullFace(GL_BACK);
        gl.glFrontFace(GL_CW);
        gl.glDisable(GL_BLEND);
        gl.glClearColor(kClear[0], kClear[1], kClear[2], kClear[3]);
        gl.glClearDepthf(1.0f);
        gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.glUseProgram(program);
        const Matrix4x4f& viewProjection = camera->GetWorldToClipMatrix();
        gl.glUniform4fv(matrixVP, 4, viewProjection.m_Data);
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        const float towardsLight[4] = {kTowardsLight.x, kTowardsLight.y, kTowardsLight.z, 0.0f};
        gl.glUniform4fv(colour, 1, kAlbedo);
        gl.glUniform4fv(lightColour, 1, white);
        gl.glUniform4fv(lightPosition, 1, towardsLight);
        gl.glBindVertexArray(vao);
        for (const Matrix4x4f& world : worlds)
        {
            gl.glUniform4fv(objectToWorld, 4, world.m_Data);
            gl.glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_SHORT, nullptr);
        }
    }

    // The device keeps one vertex array bound for good and mirrors GL's state: the hand loop puts
    // back the bindings it changed and has the device forget the rest of its mirror.
    struct DeviceBindings
    {
        GLint vertexArray = 0;
        GLint program = 0;
        GLint arrayBuffer = 0;
    };
    DeviceBindings SaveBindings()
    {
        GLEntryPoints& gl = run.device->GetApi().gl;
        DeviceBindings saved;
        gl.glGetIntegerv(0x85B5 /* vertex array binding */, &saved.vertexArray);
        gl.glGetIntegerv(0x8B8D /* current program */, &saved.program);
        gl.glGetIntegerv(0x8894 /* array buffer binding */, &saved.arrayBuffer);
        return saved;
    }
    void RestoreBindings(const DeviceBindings& saved)
    {
        GLEntryPoints& gl = run.device->GetApi().gl;
        gl.glBindVertexArray(GLuint(saved.vertexArray));
        gl.glUseProgram(GLuint(saved.program));
        gl.glBindBuffer(GL_ARRAY_BUFFER, GLuint(saved.arrayBuffer));
        run.device->InvalidateState();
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
    uint32_t program = 0;
    GLuint vao = 0;
    GLuint buffers[2] = {};
    GLint objectToWorld = -1, matrixVP = -1, colour = -1, lightColour = -1, lightPosition = -1;
    std::string error;
};

Scene* s_Scene = nullptr;

void BM_ForwardSubmission(benchmark::State& state)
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
    // Warm-up: programs, buffers and caches of both loops.
    scene.EngineFrame();
    const std::vector<uint8_t> enginePicture = scene.Capture();
    Scene::DeviceBindings saved = scene.SaveBindings();
    scene.HandFrame();
    const std::vector<uint8_t> handPicture = scene.Capture();
    scene.RestoreBindings(saved);
    // Both loops must draw the same picture, or the comparison means nothing.
    int covered = 0, largestDifference = enginePicture.size() == handPicture.size() && !handPicture.empty() ? 0 : 255;
    const uint8_t clearBlue = uint8_t(std::lround(kClear[2] * 255.0f));
    for (size_t p = 0; p + 3 < handPicture.size() && p + 3 < enginePicture.size(); p += 4)
    {
        covered += handPicture[p] != 0 || handPicture[p + 2] != clearBlue ? 1 : 0;
        for (size_t c = 0; c < 3; ++c)
            largestDifference = std::max(largestDifference, std::abs(int(enginePicture[p + c]) - int(handPicture[p + c])));
    }
    if (covered == 0 || largestDifference > 2)
        return state.SkipWithError("the engine and the hand loop draw different pictures");
    std::vector<double> engineWall, handWall, engineCpu, handCpu, engineThread, handThread;
    for (auto _ : state)
    {
        for (int b = 0; b < kBlocks; ++b)
        {
            saved = scene.SaveBindings();
            const BlockTime hand = scene.Block([&] { scene.HandFrame(); });
            scene.RestoreBindings(saved);
            const BlockTime engine = scene.Block([&] { scene.EngineFrame(); });
            handWall.push_back(hand.wall);
            handCpu.push_back(hand.cpu);
            engineWall.push_back(engine.wall);
            engineCpu.push_back(engine.cpu);
            handThread.push_back(hand.mainThreadCpu);
            engineThread.push_back(engine.mainThreadCpu);
        }
    }
    state.counters["engine_us"] = BenchMedian(engineWall) * 1e6;
    state.counters["hand_us"] = BenchMedian(handWall) * 1e6;
    state.counters["ratio"] = BenchMedian(engineWall) / BenchMedian(handWall);
    state.counters["engine_cpu_us"] = BenchMedian(engineCpu) * 1e6;
    state.counters["hand_cpu_us"] = BenchMedian(handCpu) * 1e6;
    state.counters["cpu_ratio"] = BenchMedian(engineCpu) / BenchMedian(handCpu);
    state.counters["engine_main_cpu_us"] = BenchMedian(engineThread) * 1e6;
    state.counters["hand_main_cpu_us"] = BenchMedian(handThread) * 1e6;
    state.counters["covered_px"] = covered;
    state.counters["largest_channel_difference"] = largestDifference;
}
}

BENCHMARK(BM_ForwardSubmission)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// The pipeline's frame against the forward loop's, blocks alternating as above.
void BM_PipelineSubmission(benchmark::State& state)
{
    const int count = int(state.range(0));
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
    scene.EngineFrame();
    scene.PipelineFrame();
    std::vector<double> forwardCpu, pipelineCpu;
    for (auto _ : state)
    {
        for (int b = 0; b < kBlocks; ++b)
        {
            forwardCpu.push_back(scene.Block([&] { scene.EngineFrame(); }).cpu);
            pipelineCpu.push_back(scene.Block([&] { scene.PipelineFrame(); }).cpu);
        }
    }
    state.counters["forward_cpu_us"] = BenchMedian(forwardCpu) * 1e6;
    state.counters["pipeline_cpu_us"] = BenchMedian(pipelineCpu) * 1e6;
    state.counters["cpu_ratio"] = BenchMedian(pipelineCpu) / BenchMedian(forwardCpu);
}
BENCHMARK(BM_PipelineSubmission)->Arg(1000)->Unit(benchmark::kMillisecond);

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
    SetActiveColorSpaceQuery([] { return int32_t(kGammaColorSpace); });
    SetScreenManagerFactory({&CreateBenchScreen, &DestroyBenchScreen});
    if (!CreateScreenManager())
        return 1;
    if (!JobSystemExists())
        CreateJobSystem();
    benchmark::Initialize(&argc, argv);
    BenchAddEnvironmentContext("LP_NUM_THREADS");
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.CounterTimeRatio("BM_ForwardSubmission/1000", "ratio", "the hand loop (median wall time per frame)", TimeGoal::AtMost(1.3));
    reporter.CounterTimeRatio("BM_ForwardSubmission/1000", "cpu_ratio", "the hand loop (process CPU time)", TimeGoal::None("for information"),
                              "BM_ForwardSubmission/1000 CPU");
    reporter.CounterTimeRatio("BM_PipelineSubmission/1000", "cpu_ratio", "the forward loop (process CPU time per frame)", TimeGoal::AtMost(1.2));
    reporter.CounterTimeRatio("BM_ForwardSubmission/100", "ratio", "the hand loop (median wall time per frame)", TimeGoal::None("for scale"));
    benchmark::Shutdown();
    // The scene, the device and the object model end with the process.
    fflush(stdout);
    _exit(0);
}
