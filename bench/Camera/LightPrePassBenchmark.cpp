// The two deferred paths against the forward path through the whole camera road, on Mesa's
// software renderer with a fixed renderer thread count: N cubes (each a game object with a
// MeshFilter and a MeshRenderer sharing one material of the project's lit shader) seen by one
// camera with eight point lights on the 64 × 64 EGL target. A frame is the renderer update and the
// render manager's RenderCameras; the camera's rendering path is 2 (base pass, every light into
// the light buffer, final pass), 3 (every cube into the G-buffer, every light into G-buffer 3,
// the final pass) or 1 (the forward loop: base pass and one additive pass per light and cube).
// Blocks of 20 path-1 frames and 20 frames of the deferred path alternate, ten times, each block
// ended by glFinish; the figures are the medians of the per-frame block times (wall, process CPU
// and the submitting thread's CPU). The reference of each deferred path is a hand-written GL loop
// issuing the same draws with the same shaders and targets in blocks of its own between them.
// Path 2's: the base pass of every cube into the normals buffer with the camera's depth, the depth
// copied into a depth texture, one quad per light into the light buffer, the final pass of every
// cube, and the copy to the screen. Path 3's: every cube into the four G-buffers with the camera's
// depth and stencil, the depth copied, one quad per light into G-buffer 3 over the drawn pixels,
// the final quad into the target, and the copy to the screen. Goal: each deferred path at most 1.3
// times its loop's submitting-thread CPU time (the software renderer's threads draw the same pixels
// for both). For information: the deferred-to-forward ratio at N = 1,000.
// The motion vectors pass of N moving cubes (path 1, every cube shifted each frame) is measured as
// the difference of the submitting thread's CPU time of frames with and without the camera's
// motion-vector request, against a hand loop of its draws alone: the camera's full-screen quad
// and every cube through the lit shader's motion-vector program into a two-channel half-float
// texture with the camera's depth. For information (no goal).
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
#include "Runtime/GfxDevice/opengles/GLObjectConstants.h"
#include "Runtime/GfxDevice/opengles/GLProgramBufferConstants.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "bench/Graphics/HandGLProgram.h"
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
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"
#include "Runtime/Threads/ThreadId.h"
#include "bench/BenchRatioReporter.h"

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
        // Before any shader loads: a shader picks its sub-shader for each path by what the device
        // supports when it is loaded.
        GetGraphicsCaps().supportsLegacyDeferredPath = true;
        GetGraphicsCaps().supportsDeferredShadingPath = true;
        shader = glpixeltest::LoadPackedShader("SampleLitTexture.json");
        Shader* lighting = glpixeltest::LoadPackedShader("Internal-PrePassLighting.json");
        Shader* shading = glpixeltest::LoadPackedShader("Internal-DeferredShading.json");
        Shader* motion = glpixeltest::LoadPackedShader("Internal-MotionVectors.json");
        if (shader == nullptr || !shader->IsSupported() || lighting == nullptr || !lighting->IsSupported() || shading == nullptr || !shading->IsSupported() ||
            motion == nullptr || !motion->IsSupported())
            return Fail("the packed shaders are not supported");
        GraphicsSettings* graphics = NewObject<GraphicsSettings>();
        SetManagerInContext(kGraphicsSettingsSlot, graphics);
        for (const auto& [kind, builtin] : {std::pair<int32_t, Shader*>{kBuiltinShaderLegacyDeferred, lighting}, {kBuiltinShaderDeferred, shading}, {kBuiltinShaderMotionVectors, motion}})
        {
            BuiltinShaderSettings& setting = graphics->GetBuiltinShaderSettings(kind);
            setting.m_Shader = PPtr<Shader>::FromInstanceID(builtin->GetInstanceID());
            setting.m_Mode = 1;
        }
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
            lightPositions.push_back(Vector3f(-3.75f + 2.5f * float(i % 4), i < 4 ? -2.0f : 2.0f, 8.0f));
            lightObject->QueryComponent<Transform>()->SetPosition(lightPositions.back());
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

    // Shifts every cube sideways by a small step, alternating, so that each has moved since the
    // last frame.
    void MoveCubes()
    {
        moveSign = -moveSign;
        for (size_t i = 0; i < worlds.size(); ++i)
        {
            previousWorlds.resize(worlds.size());
            previousWorlds[i] = worlds[i];
            worlds[i].Get(0, 3) += 0.01f * moveSign;
            cubes[i]->SetPosition(Vector3f(worlds[i].Get(0, 3), worlds[i].Get(1, 3), worlds[i].Get(2, 3)));
        }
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

    // Seconds per frame of one block of frames, glFinish included. One untimed frame comes first:
    // the C library gives back the heap a block of the other kind grew at the first free after
    // it, which would otherwise land in whichever block follows (the forward blocks grow it).
    template <class Frame>
    BlockTime Block(Frame frame)
    {
        GLEntryPoints& gl = run.device->GetApi().gl;
        frame();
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
    std::vector<Vector3f> positions, normals;
    std::vector<uint16_t> indices;
    std::vector<Vector3f> lightPositions;
    std::vector<Transform*> cubes;
    std::vector<Matrix4x4f> worlds;
    std::vector<Matrix4x4f> previousWorlds;
    float moveSign = 1.0f;
    std::string error;
};

// GL values the loop needs beyond the device's constant header.
const uint32_t kGLColorBufferBit = 0x4000, kGLDepthBufferBit = 0x100, kGLStencilBufferBit = 0x400;
const uint32_t kGLNearest = 0x2600, kGLTriangles = 0x0004, kGLTriangleStrip = 0x0005, kGLStaticDraw = 0x88E4;
const uint32_t kGLTexture0 = 0x84C0, kGLDepthStencilAttachment = 0x821A, kGLDepthTest = 0x0B71, kGLBlend = 0x0BE2;

// The light pre-pass drawn by hand: the same programs the packer makes of the project's GLSL, the
// same buffers, the same draws in the same order.
struct RawPrePassLoop
{
    struct Program
    {
        uint32_t id = 0;
        int32_t objectToWorld = -1, matrixVP = -1, matrixV = -1, cameraToWorld = -1, mainTexST = -1, mainTex = -1, lightBuffer = -1, ambient = -1,
                screenParams = -1, zBufferParams = -1, projectionParams = -1, lightAsQuad = -1, lightPos = -1, lightDir = -1, lightColor = -1,
                depthTexture = -1, normalsTexture = -1, gbuffer0 = -1, previousVP = -1, previousM = -1, nonJitteredVP = -1, forceNoMotion = -1;
    };

    static Program Link(GLEntryPoints& gl, const char* file, const char* defines)
    {
        const std::string source = std::string(defines) + handgl::ReadShaderSource(file);
        Program p;
        p.id = gl.glCreateProgram();
        gl.glAttachShader(p.id, handgl::CompileStage(gl, handgl::kVertexShader, source, "VERTEX"));
        gl.glAttachShader(p.id, handgl::CompileStage(gl, handgl::kFragmentShader, source, "FRAGMENT"));
        gl.glBindAttribLocation(p.id, 0, "in_POSITION0");
        gl.glBindAttribLocation(p.id, 1, "in_NORMAL0");
        gl.glBindAttribLocation(p.id, 2, "in_TEXCOORD0");
        gl.glLinkProgram(p.id);
        auto at = [&](const char* name) { return gl.glGetUniformLocation(p.id, name); };
        p.objectToWorld = at("hlslcc_mtx4x4tovan_ObjectToWorld");
        p.matrixVP = at("hlslcc_mtx4x4tovan_MatrixVP");
        p.matrixV = at("hlslcc_mtx4x4tovan_MatrixV");
        p.cameraToWorld = at("hlslcc_mtx4x4tovan_CameraToWorld");
        p.mainTexST = at("_MainTex_ST");
        p.mainTex = at("_MainTex");
        p.lightBuffer = at("_LightBuffer");
        p.ambient = at("tovan_AmbientSky");
        p.screenParams = at("_ScreenParams");
        p.zBufferParams = at("_ZBufferParams");
        p.projectionParams = at("_ProjectionParams");
        p.lightAsQuad = at("_LightAsQuad");
        p.lightPos = at("_LightPos");
        p.lightDir = at("_LightDir");
        p.lightColor = at("_LightColor");
        p.depthTexture = at("_CameraDepthTexture");
        p.normalsTexture = at("_CameraNormalsTexture");
        p.gbuffer0 = at("_CameraGBufferTexture0");
        p.previousVP = at("hlslcc_mtx4x4_PreviousVP");
        p.previousM = at("hlslcc_mtx4x4_PreviousM");
        p.nonJitteredVP = at("hlslcc_mtx4x4_NonJitteredVP");
        p.forceNoMotion = at("_ForceNoMotion");
        return p;
    }

    static uint32_t Texture(GLEntryPoints& gl, uint32_t internalFormat, uint32_t format, uint32_t type)
    {
        uint32_t texture = 0;
        gl.glGenTextures(1, &texture);
        gl.glBindTexture(GL_TEXTURE_2D, texture);
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), kSize, kSize, 0, format, type, nullptr);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(kGLNearest));
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(kGLNearest));
        return texture;
    }

    static uint32_t Framebuffer(GLEntryPoints& gl, uint32_t colour, uint32_t depthBuffer, uint32_t depthTexture)
    {
        uint32_t framebuffer = 0;
        gl.glGenFramebuffers(1, &framebuffer);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        if (colour != 0)
            gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
        if (depthBuffer != 0)
            gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, kGLDepthStencilAttachment, GL_RENDERBUFFER, depthBuffer);
        if (depthTexture != 0)
            gl.glFramebufferTexture2D(GL_FRAMEBUFFER, kGLDepthStencilAttachment, GL_TEXTURE_2D, depthTexture, 0);
        return framebuffer;
    }

    void Build(GLEntryPoints& gl, Scene& scene);
    void Frame(GLEntryPoints& gl, Scene& scene);
    void DrawLightQuads(GLEntryPoints& gl, Scene& scene, const Program& light, uint32_t depthTexture, uint32_t normalsTexture, uint32_t albedoTexture);

    Program base, light, final;
    uint32_t cubeArray = 0, quadArray = 0, quadBuffer = 0, white = 0;
    uint32_t normals = 0, lightBuffer = 0, colour = 0, depthCopy = 0, depth = 0;
    uint32_t baseTarget = 0, lightTarget = 0, finalTarget = 0, depthTarget = 0;
    GLsizei indexCount = 0;
};

Scene* s_Scene = nullptr;
RawPrePassLoop s_Raw;


void RawPrePassLoop::Build(GLEntryPoints& gl, Scene& scene)
{
    base = Link(gl, "SampleLitPrePass.glsl", "#define PREPASS_BASE\n");
    light = Link(gl, "PrePassLighting.glsl", "#define POINT\n");
    final = Link(gl, "SampleLitPrePass.glsl", "");
    // The cube: positions, normals and texture coordinates in buffers of their own.
    gl.glGenVertexArrays(1, &cubeArray);
    gl.glBindVertexArray(cubeArray);
    const std::vector<Vector2f> uvs(scene.positions.size(), Vector2f(0.5f, 0.5f));
    const struct
    {
        const void* data;
        size_t bytes;
        int32_t components;
    } streams[3] = {{scene.positions.data(), scene.positions.size() * sizeof(Vector3f), 3},
                    {scene.normals.data(), scene.normals.size() * sizeof(Vector3f), 3},
                    {uvs.data(), uvs.size() * sizeof(Vector2f), 2}};
    for (uint32_t i = 0; i < 3; ++i)
    {
        uint32_t buffer = 0;
        gl.glGenBuffers(1, &buffer);
        gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
        gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(streams[i].bytes), streams[i].data, kGLStaticDraw);
        gl.glEnableVertexAttribArray(i);
        gl.glVertexAttribPointer(i, streams[i].components, GL_FLOAT, GL_FALSE, 0, nullptr);
    }
    uint32_t indexBuffer = 0;
    gl.glGenBuffers(1, &indexBuffer);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(scene.indices.size() * 2), scene.indices.data(), kGLStaticDraw);
    indexCount = GLsizei(scene.indices.size());
    // The light quad: viewport corners and their camera-space rays, written per light.
    gl.glGenVertexArrays(1, &quadArray);
    gl.glBindVertexArray(quadArray);
    gl.glGenBuffers(1, &quadBuffer);
    gl.glBindBuffer(GL_ARRAY_BUFFER, quadBuffer);
    gl.glBufferData(GL_ARRAY_BUFFER, 4 * 6 * sizeof(float), nullptr, GL_DYNAMIC_DRAW);
    gl.glEnableVertexAttribArray(0);
    gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
    gl.glEnableVertexAttribArray(2);
    gl.glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
    gl.glBindVertexArray(0);

    const uint32_t whiteTexel = 0xFFFFFFFFu;
    gl.glGenTextures(1, &white);
    gl.glBindTexture(GL_TEXTURE_2D, white);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &whiteTexel);
    normals = Texture(gl, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    lightBuffer = Texture(gl, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    colour = Texture(gl, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    depthCopy = Texture(gl, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8);
    gl.glGenRenderbuffers(1, &depth);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, depth);
    gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kSize, kSize);
    baseTarget = Framebuffer(gl, normals, depth, 0);
    lightTarget = Framebuffer(gl, lightBuffer, depth, 0);
    finalTarget = Framebuffer(gl, colour, depth, 0);
    depthTarget = Framebuffer(gl, 0, 0, depthCopy);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// The frame's camera values the hand loops' programs read.
struct RawCameraValues
{
    explicit RawCameraValues(Camera& camera)
    {
        const Matrix4x4f view = camera.GetWorldToCameraMatrix();
        viewProjection = camera.GetProjectionMatrix();
        viewProjection *= view;
        camera.GetCameraToWorldMatrix(cameraToWorld);
        n = camera.GetProjectionNear();
        f = camera.GetProjectionFar();
        const float zValues[4] = {1.0f - f / n, f / n, (1.0f - f / n) / f, (f / n) / f};
        const float projectionValues[4] = {1.0f, n, f, 1.0f / f};
        std::memcpy(zBuffer, zValues, sizeof(zBuffer));
        std::memcpy(projection, projectionValues, sizeof(projection));
        ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, f);
        identity.SetIdentity();
    }
    Matrix4x4f viewProjection, cameraToWorld, ortho, identity;
    float n, f;
    float zBuffer[4], projection[4];
    const float screen[4] = {float(kSize), float(kSize), 1.0f + 1.0f / float(kSize), 1.0f + 1.0f / float(kSize)};
};

// One full-screen quad per light with the light program, reading the depth texture, the normals
// and (deferred shading) the albedo of G-buffer 0; blending and stencil as the caller set them.
void RawPrePassLoop::DrawLightQuads(GLEntryPoints& gl, Scene& scene, const Program& light, uint32_t depthTexture, uint32_t normalsTexture,
                                    uint32_t albedoTexture)
{
    Camera& camera = *scene.camera;
    const RawCameraValues values(camera);
    const float n = values.n;
    gl.glUseProgram(light.id);
    gl.glUniform4fv(light.objectToWorld, 4, values.identity.m_Data);
    gl.glUniform4fv(light.matrixVP, 4, values.ortho.m_Data);
    gl.glUniform4fv(light.matrixV, 4, values.identity.m_Data);
    gl.glUniform4fv(light.cameraToWorld, 4, values.cameraToWorld.m_Data);
    gl.glUniform4fv(light.screenParams, 1, values.screen);
    gl.glUniform4fv(light.zBufferParams, 1, values.zBuffer);
    gl.glUniform4fv(light.projectionParams, 1, values.projection);
    const float asQuad[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    gl.glUniform1fv(light.lightAsQuad, 1, asQuad);
    gl.glActiveTexture(kGLTexture0);
    gl.glBindTexture(GL_TEXTURE_2D, depthTexture);
    gl.glUniform1i(light.depthTexture, 0);
    gl.glActiveTexture(kGLTexture0 + 1);
    gl.glBindTexture(GL_TEXTURE_2D, normalsTexture);
    gl.glUniform1i(light.normalsTexture, 1);
    if (albedoTexture != 0)
    {
        gl.glActiveTexture(kGLTexture0 + 2);
        gl.glBindTexture(GL_TEXTURE_2D, albedoTexture);
        gl.glUniform1i(light.gbuffer0, 2);
    }
    gl.glBindVertexArray(quadArray);
    gl.glBindBuffer(GL_ARRAY_BUFFER, quadBuffer);
    const float corners[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    float quad[4][6];
    for (int k = 0; k < 4; ++k)
    {
        const Vector3f ray = camera.ViewportToCameraPoint(Vector3f(corners[k][0], corners[k][1], 1.001f * n));
        const float vertex[6] = {corners[k][0], corners[k][1], 0.0f, ray.x, ray.y, ray.z};
        std::memcpy(quad[k], vertex, sizeof(vertex));
    }
    gl.glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_DYNAMIC_DRAW);
    for (const Vector3f& p : scene.lightPositions)
    {
        const float position[4] = {p.x, p.y, p.z, 1.0f / 16.0f};
        const float direction[4] = {0.0f, 0.0f, 1.0f, 0.0f};
        const float lightColour[4] = {1.0f, 0.8f, 0.6f, 1.0f};
        gl.glUniform4fv(light.lightPos, 1, position);
        gl.glUniform4fv(light.lightDir, 1, direction);
        gl.glUniform4fv(light.lightColor, 1, lightColour);
        gl.glDrawArrays(kGLTriangleStrip, 0, 4);
    }

}

void RawPrePassLoop::Frame(GLEntryPoints& gl, Scene& scene)
{
    const RawCameraValues values(*scene.camera);
    const Matrix4x4f& viewProjection = values.viewProjection;
    const float mainST[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    const float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    gl.glViewport(0, 0, kSize, kSize);
    gl.glDisable(GL_SCISSOR_TEST);
    gl.glEnable(GL_CULL_FACE);
    gl.glCullFace(GL_BACK);

    // Base pass: normals and the camera's depth.
    gl.glBindFramebuffer(GL_FRAMEBUFFER, baseTarget);
    gl.glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl.glClear(kGLColorBufferBit | kGLDepthBufferBit | kGLStencilBufferBit);
    gl.glDisable(kGLBlend);
    gl.glEnable(kGLDepthTest);
    gl.glDepthFunc(GL_LEQUAL);
    gl.glDepthMask(GL_TRUE);
    gl.glUseProgram(base.id);
    gl.glUniform4fv(base.matrixVP, 4, viewProjection.m_Data);
    gl.glUniform4fv(base.mainTexST, 1, mainST);
    gl.glBindVertexArray(cubeArray);
    const size_t cubes = scene.worlds.size();
    for (size_t i = 0; i < cubes; ++i)
    {
        gl.glUniform4fv(base.objectToWorld, 4, scene.worlds[i].m_Data);
        gl.glDrawElements(kGLTriangles, indexCount, GL_UNSIGNED_SHORT, nullptr);
    }

    // The camera's depth into the depth texture the lights read: depth alone, as the engine's
    // depth resolve copies it (the renderer's depth-only blit costs more than a depth-and-stencil one).
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, baseTarget);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, depthTarget);
    gl.glBlitFramebuffer(0, 0, kSize, kSize, 0, 0, kSize, kSize, kGLDepthBufferBit, kGLNearest);

    // Lights: one quad each, multiplied into the buffer.
    gl.glBindFramebuffer(GL_FRAMEBUFFER, lightTarget);
    gl.glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    gl.glClear(kGLColorBufferBit);
    gl.glDepthMask(GL_FALSE);
    gl.glEnable(kGLBlend);
    gl.glBlendFuncSeparate(GL_DST_COLOR, GL_ZERO, GL_DST_COLOR, GL_ZERO);
    DrawLightQuads(gl, scene, light, depthCopy, normals, 0);

    // Final pass: every cube again, reading the light buffer.
    gl.glBindFramebuffer(GL_FRAMEBUFFER, finalTarget);
    gl.glClearColor(kClear[0], kClear[1], kClear[2], kClear[3]);
    gl.glClear(kGLColorBufferBit);
    gl.glDisable(kGLBlend);
    gl.glDepthMask(GL_TRUE);
    gl.glUseProgram(final.id);
    gl.glUniform4fv(final.matrixVP, 4, viewProjection.m_Data);
    gl.glUniform4fv(final.mainTexST, 1, mainST);
    gl.glUniform4fv(final.ambient, 1, ambient);
    gl.glUniform4fv(final.screenParams, 1, values.screen);
    gl.glActiveTexture(kGLTexture0);
    gl.glBindTexture(GL_TEXTURE_2D, lightBuffer);
    gl.glUniform1i(final.lightBuffer, 0);
    gl.glActiveTexture(kGLTexture0 + 1);
    gl.glBindTexture(GL_TEXTURE_2D, white);
    gl.glUniform1i(final.mainTex, 1);
    gl.glBindVertexArray(cubeArray);
    for (size_t i = 0; i < cubes; ++i)
    {
        gl.glUniform4fv(final.objectToWorld, 4, scene.worlds[i].m_Data);
        gl.glDrawElements(kGLTriangles, indexCount, GL_UNSIGNED_SHORT, nullptr);
    }

    // The picture to the screen.
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, finalTarget);
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl.glBlitFramebuffer(0, 0, kSize, kSize, 0, 0, kSize, kSize, kGLColorBufferBit, kGLNearest);
    gl.glBindVertexArray(0);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Deferred shading drawn by hand: the G-buffer pass of every cube into four targets with the
// camera's depth and stencil (the stencil value the path writes for objects that are neither
// lightmapped nor within the shadow distance), the depth copy, every light into G-buffer 3 over
// the drawn pixels, and the final quad into the target over the same pixels.
struct RawDeferredLoop : RawPrePassLoop
{
    void BuildDeferred(GLEntryPoints& gl, Scene& scene)
    {
        Build(gl, scene);
        gbuffer = Link(gl, "SampleLitDeferred.glsl", "");
        deferredLight = Link(gl, "PrePassLighting.glsl", "#define POINT\n#define DEFERRED_SHADING\n");
        deferredFinal = Link(gl, "DeferredFinal.glsl", "");
        // The formats the path takes: 10-10-10-2 for normals and light where it can be drawn into.
        const bool wide = GetGraphicsCaps().renderTextureFormatSupport[8];
        for (int i = 0; i < 4; ++i)
            targets[i] = i < 2 || !wide ? Texture(gl, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE) : Texture(gl, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV);
        gbufferTarget = Framebuffer(gl, targets[0], depth, 0);
        for (uint32_t i = 1; i < 4; ++i)
            gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, targets[i], 0);
        const uint32_t buffers[4] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT0 + 1, GL_COLOR_ATTACHMENT0 + 2, GL_COLOR_ATTACHMENT0 + 3};
        gl.glDrawBuffers(4, buffers);
        deferredLightTarget = Framebuffer(gl, targets[3], depth, 0);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    void FrameDeferred(GLEntryPoints& gl, Scene& scene)
    {
        const RawCameraValues values(*scene.camera);
        const float mainST[4] = {1.0f, 1.0f, 0.0f, 0.0f};
        const float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
        const int32_t drawn = 128, unlitFar = 128 + 64 + 32;
        gl.glViewport(0, 0, kSize, kSize);
        gl.glDisable(GL_SCISSOR_TEST);
        gl.glEnable(GL_CULL_FACE);
        gl.glCullFace(GL_BACK);

        // The engine's frames leave write masks behind.
        gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.glDepthMask(GL_TRUE);

        // G-buffer pass.
        gl.glBindFramebuffer(GL_FRAMEBUFFER, gbufferTarget);
        gl.glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        gl.glStencilMask(0xFF);
        gl.glClear(kGLColorBufferBit | kGLDepthBufferBit | kGLStencilBufferBit);
        gl.glDisable(kGLBlend);
        gl.glEnable(kGLDepthTest);
        gl.glDepthFunc(GL_LEQUAL);
        gl.glDepthMask(GL_TRUE);
        gl.glEnable(GL_STENCIL_TEST);
        gl.glStencilFuncSeparate(GL_FRONT_AND_BACK, GL_ALWAYS, unlitFar, 0xFF);
        gl.glStencilOpSeparate(GL_FRONT_AND_BACK, GL_KEEP, GL_KEEP, GL_REPLACE);
        gl.glStencilMask(0xEF);
        gl.glUseProgram(gbuffer.id);
        gl.glUniform4fv(gbuffer.matrixVP, 4, values.viewProjection.m_Data);
        gl.glUniform4fv(gbuffer.mainTexST, 1, mainST);
        gl.glUniform4fv(gbuffer.ambient, 1, ambient);
        gl.glActiveTexture(kGLTexture0);
        gl.glBindTexture(GL_TEXTURE_2D, white);
        gl.glUniform1i(gbuffer.mainTex, 0);
        gl.glBindVertexArray(cubeArray);
        for (const Matrix4x4f& world : scene.worlds)
        {
            gl.glUniform4fv(gbuffer.objectToWorld, 4, world.m_Data);
            gl.glDrawElements(kGLTriangles, indexCount, GL_UNSIGNED_SHORT, nullptr);
        }

        // Depth alone, as the engine's depth resolve copies it.
        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, gbufferTarget);
        gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, depthTarget);
        gl.glBlitFramebuffer(0, 0, kSize, kSize, 0, 0, kSize, kSize, kGLDepthBufferBit, kGLNearest);

        // Lights multiplied into G-buffer 3 where the G-buffer pass drew.
        gl.glBindFramebuffer(GL_FRAMEBUFFER, deferredLightTarget);
        gl.glDepthMask(GL_FALSE);
        gl.glEnable(kGLBlend);
        gl.glBlendFuncSeparate(GL_DST_COLOR, GL_ZERO, GL_DST_COLOR, GL_ZERO);
        gl.glStencilFuncSeparate(GL_FRONT_AND_BACK, GL_EQUAL, drawn, uint32_t(drawn));
        gl.glStencilMask(0);
        DrawLightQuads(gl, scene, deferredLight, depthCopy, targets[2], targets[0]);

        // Final pass into the target over the same pixels, the rest keeping the clear.
        gl.glBindFramebuffer(GL_FRAMEBUFFER, finalTarget);
        gl.glClearColor(kClear[0], kClear[1], kClear[2], kClear[3]);
        gl.glClear(kGLColorBufferBit);
        gl.glDisable(kGLBlend);
        gl.glDisable(kGLDepthTest);
        gl.glUseProgram(deferredFinal.id);
        gl.glUniform4fv(deferredFinal.objectToWorld, 4, values.identity.m_Data);
        gl.glUniform4fv(deferredFinal.matrixVP, 4, values.ortho.m_Data);
        gl.glUniform4fv(deferredFinal.screenParams, 1, values.screen);
        gl.glActiveTexture(kGLTexture0);
        gl.glBindTexture(GL_TEXTURE_2D, targets[3]);
        gl.glUniform1i(deferredFinal.lightBuffer, 0);
        gl.glBindVertexArray(quadArray);
        gl.glDrawArrays(kGLTriangleStrip, 0, 4);
        gl.glDisable(GL_STENCIL_TEST);
        gl.glStencilMask(0xFF);

        gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, finalTarget);
        gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        gl.glBlitFramebuffer(0, 0, kSize, kSize, 0, 0, kSize, kSize, kGLColorBufferBit, kGLNearest);
        gl.glBindVertexArray(0);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    Program gbuffer, deferredLight, deferredFinal;
    uint32_t targets[4] = {};
    uint32_t gbufferTarget = 0, deferredLightTarget = 0;
};

RawDeferredLoop s_RawDeferred;

// The deferred path against path 1 and against its hand loop (built on first use, drawn by `frame`).
template <class BuildRaw, class RawFrame>
void MeasureDeferredPath(benchmark::State& state, int32_t path, BuildRaw buildRaw, RawFrame frame)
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
    const uint8_t clearBlue = uint8_t(std::lround(kClear[2] * 255.0f));
    const auto coveredPixels = [&] {
        const std::vector<uint8_t> picture = scene.Capture();
        int covered = 0;
        for (size_t p = 0; p + 3 < picture.size(); p += 4)
            covered += picture[p] != 0 || picture[p + 2] != clearBlue ? 1 : 0;
        return covered;
    };
    // Warm-up: programs, buffers, temporaries and caches of both paths.
    int covered[2] = {0, 0};
    for (int32_t drawn : {int32_t(kRenderingPathForward), path})
    {
        scene.SetPath(drawn);
        scene.EngineFrame();
        covered[drawn == kRenderingPathForward ? 0 : 1] = coveredPixels();
    }
    if (covered[0] == 0 || covered[1] == 0)
        return state.SkipWithError("a path drew nothing");
    // Every cube must be drawn by the path itself, not handed to the forward loop.
    const ParsedShader* parsed = scene.shader->GetParsedForm();
    const int32_t group = path == kRenderingPathDeferred ? kRenderPathDeferred : kRenderPathLegacyDeferred;
    if (parsed == nullptr || parsed->GetPathSubShaderIndex(group) < 0)
        return state.SkipWithError("the lit shader has no sub-shader for the path");
    GLEntryPoints& gl = scene.run.device->GetApi().gl;
    buildRaw(gl, scene);
    // The hand loop leaves GL state the device's mirror does not know: the mirror starts afresh
    // after each of its blocks.
    const auto rawBlock = [&] {
        const BlockTime time = scene.Block([&] { frame(gl, scene); });
        scene.run.device->InvalidateState();
        return time;
    };
    (void)rawBlock();
    // The loop draws what the path draws: the same pixels, to within an edge pixel in a hundred,
    // leave the clear colour.
    const int rawCovered = coveredPixels();
    if (std::abs(rawCovered - covered[1]) > covered[1] / 100 + 1)
        return state.SkipWithError("the raw GL loop covers other pixels than the path");
    std::vector<double> forwardWall, deferredWall, forwardCpu, deferredCpu, forwardThread, deferredThread, rawCpu, rawThread;
    for (auto _ : state)
    {
        for (int b = 0; b < kBlocks; ++b)
        {
            scene.SetPath(kRenderingPathForward);
            const BlockTime forward = scene.Block([&] { scene.EngineFrame(); });
            scene.SetPath(path);
            const BlockTime deferred = scene.Block([&] { scene.EngineFrame(); });
            const BlockTime raw = rawBlock();
            rawCpu.push_back(raw.cpu);
            rawThread.push_back(raw.mainThreadCpu);
            forwardWall.push_back(forward.wall);
            forwardCpu.push_back(forward.cpu);
            forwardThread.push_back(forward.mainThreadCpu);
            deferredWall.push_back(deferred.wall);
            deferredCpu.push_back(deferred.cpu);
            deferredThread.push_back(deferred.mainThreadCpu);
        }
    }
    const std::string name = "path" + std::to_string(path);
    state.counters[name + "_us"] = Median(deferredWall) * 1e6;
    state.counters["path1_us"] = Median(forwardWall) * 1e6;
    state.counters[name + "_to_path1"] = Median(deferredWall) / Median(forwardWall);
    state.counters[name + "_cpu_us"] = Median(deferredCpu) * 1e6;
    state.counters["path1_cpu_us"] = Median(forwardCpu) * 1e6;
    state.counters[name + "_to_path1_cpu"] = Median(deferredCpu) / Median(forwardCpu);
    state.counters[name + "_main_cpu_us"] = Median(deferredThread) * 1e6;
    state.counters["path1_main_cpu_us"] = Median(forwardThread) * 1e6;
    state.counters[name + "_covered_px"] = covered[1];
    state.counters["raw_covered_px"] = rawCovered;
    state.counters["raw_cpu_us"] = Median(rawCpu) * 1e6;
    state.counters["raw_main_cpu_us"] = Median(rawThread) * 1e6;
    state.counters["main_cpu_to_raw"] = Median(deferredThread) / Median(rawThread);
    state.counters["cpu_to_raw"] = Median(deferredCpu) / Median(rawCpu);
}

// The motion vectors pass drawn by hand: the camera's quad, then every cube with its last and
// current matrices, into a two-channel half-float texture with the camera's depth.
struct RawMotionLoop : RawPrePassLoop
{
    void BuildMotion(GLEntryPoints& gl, Scene& scene)
    {
        Build(gl, scene);
        cameraMotion = Link(gl, "MotionVectors.glsl", "");
        objectMotion = Link(gl, "MotionVectors.glsl", "#define OBJECT_MOTION\n");
        motion = Texture(gl, GL_RG16F, GL_RG, GL_HALF_FLOAT);
        motionTarget = Framebuffer(gl, motion, depth, 0);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    void FrameMotion(GLEntryPoints& gl, Scene& scene)
    {
        const RawCameraValues values(*scene.camera);
        gl.glViewport(0, 0, kSize, kSize);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, motionTarget);
        gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.glDisable(kGLBlend);
        gl.glDisable(GL_STENCIL_TEST);
        gl.glDisable(kGLDepthTest);
        gl.glDepthMask(GL_FALSE);
        gl.glDisable(GL_CULL_FACE);
        gl.glUseProgram(cameraMotion.id);
        gl.glUniform4fv(cameraMotion.objectToWorld, 4, values.identity.m_Data);
        gl.glUniform4fv(cameraMotion.matrixVP, 4, values.ortho.m_Data);
        gl.glUniform4fv(cameraMotion.cameraToWorld, 4, values.cameraToWorld.m_Data);
        gl.glUniform4fv(cameraMotion.previousVP, 4, values.viewProjection.m_Data);
        gl.glUniform4fv(cameraMotion.nonJitteredVP, 4, values.viewProjection.m_Data);
        gl.glUniform4fv(cameraMotion.screenParams, 1, values.screen);
        gl.glUniform4fv(cameraMotion.zBufferParams, 1, values.zBuffer);
        gl.glUniform4fv(cameraMotion.projectionParams, 1, values.projection);
        gl.glActiveTexture(kGLTexture0);
        gl.glBindTexture(GL_TEXTURE_2D, depthCopy);
        gl.glUniform1i(cameraMotion.depthTexture, 0);
        gl.glBindVertexArray(quadArray);
        gl.glDrawArrays(kGLTriangleStrip, 0, 4);

        gl.glEnable(kGLDepthTest);
        gl.glDepthFunc(GL_LEQUAL);
        gl.glEnable(GL_CULL_FACE);
        gl.glCullFace(GL_BACK);
        gl.glUseProgram(objectMotion.id);
        gl.glUniform4fv(objectMotion.matrixVP, 4, values.viewProjection.m_Data);
        gl.glUniform4fv(objectMotion.previousVP, 4, values.viewProjection.m_Data);
        gl.glUniform4fv(objectMotion.nonJitteredVP, 4, values.viewProjection.m_Data);
        const float none = 0.0f;
        gl.glUniform1fv(objectMotion.forceNoMotion, 1, &none);
        gl.glBindVertexArray(cubeArray);
        for (size_t i = 0; i < scene.worlds.size(); ++i)
        {
            gl.glUniform4fv(objectMotion.objectToWorld, 4, scene.worlds[i].m_Data);
            gl.glUniform4fv(objectMotion.previousM, 4, (i < scene.previousWorlds.size() ? scene.previousWorlds[i] : scene.worlds[i]).m_Data);
            gl.glDrawElements(kGLTriangles, indexCount, GL_UNSIGNED_SHORT, nullptr);
        }
        gl.glBindVertexArray(0);
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    Program cameraMotion, objectMotion;
    uint32_t motion = 0, motionTarget = 0;
};
RawMotionLoop s_RawMotion;

// Median per-frame seconds of the submitting thread: path-1 frames with motion vectors, without,
// and the hand loop of the pass.
void BM_MotionVectors(benchmark::State& state)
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
    scene.SetPath(kRenderingPathForward);
    GLEntryPoints& gl = scene.run.device->GetApi().gl;
    if (s_RawMotion.cameraMotion.id == 0)
        s_RawMotion.BuildMotion(gl, scene);
    const uint32_t withMotion = kDepthTextureModeMotionVectors | kDepthTextureModeDepth;
    const auto frames = [&](uint32_t mode) {
        scene.camera->SetDepthTextureMode(mode);
        return scene.Block([&] {
            scene.MoveCubes();
            scene.EngineFrame();
        });
    };
    const auto rawBlock = [&] {
        const BlockTime time = scene.Block([&] {
            scene.MoveCubes();
            s_RawMotion.FrameMotion(gl, scene);
        });
        scene.run.device->InvalidateState();
        return time;
    };
    (void)frames(withMotion);
    const ShaderPropertySheet* sheet = GetDefaultPassContext().properties;
    if (sheet == nullptr || sheet->Find(FastPropertyName::FromName("_CameraMotionVectorsTexture"), kShaderPropTexture) < 0)
        return state.SkipWithError("the camera drew no motion vectors");
    (void)frames(0);
    (void)rawBlock();
    std::vector<double> with, without, raw;
    for (auto _ : state)
        for (int b = 0; b < kBlocks; ++b)
        {
            with.push_back(frames(withMotion).mainThreadCpu);
            without.push_back(frames(0).mainThreadCpu);
            raw.push_back(rawBlock().mainThreadCpu);
        }
    scene.camera->SetDepthTextureMode(0);
    const double pass = Median(with) - Median(without);
    state.counters["frame_with_motion_main_cpu_us"] = Median(with) * 1e6;
    state.counters["frame_without_motion_main_cpu_us"] = Median(without) * 1e6;
    state.counters["motion_pass_main_cpu_us"] = pass * 1e6;
    state.counters["raw_main_cpu_us"] = Median(raw) * 1e6;
    state.counters["motion_pass_to_raw"] = pass / Median(raw);
}

void BM_LightPrePass(benchmark::State& state)
{
    MeasureDeferredPath(
        state, kRenderingPathLegacyDeferred,
        [](GLEntryPoints& gl, Scene& scene) {
            if (s_Raw.base.id == 0)
                s_Raw.Build(gl, scene);
        },
        [](GLEntryPoints& gl, Scene& scene) { s_Raw.Frame(gl, scene); });
}

void BM_DeferredShading(benchmark::State& state)
{
    MeasureDeferredPath(
        state, kRenderingPathDeferred,
        [](GLEntryPoints& gl, Scene& scene) {
            if (s_RawDeferred.gbuffer.id == 0)
                s_RawDeferred.BuildDeferred(gl, scene);
        },
        [](GLEntryPoints& gl, Scene& scene) { s_RawDeferred.FrameDeferred(gl, scene); });
}
}

BENCHMARK(BM_LightPrePass)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeferredShading)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MotionVectors)->Arg(1000)->Unit(benchmark::kMillisecond);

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
    BenchAddEnvironmentContext("LP_NUM_THREADS");
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* run : {"BM_LightPrePass/", "BM_DeferredShading/"})
    {
        reporter.EachCounterTimeRatio(run, "main_cpu_to_raw", "the raw GL loop (the submitting thread's CPU time)", TimeGoal::AtMost(1.3));
        reporter.EachCounterTimeRatio(run, "cpu_to_raw", "the raw GL loop (process CPU time)", TimeGoal::None("the software renderer's threads included"));
    }
    reporter.EachCounterTimeRatio("BM_LightPrePass/", "path2_to_path1", "path 1", TimeGoal::None("for information"));
    reporter.EachCounterTimeRatio("BM_DeferredShading/", "path3_to_path1", "path 1", TimeGoal::None("for information"));
    reporter.EachCounterTimeRatio("BM_MotionVectors/", "motion_pass_to_raw", "the raw GL loop (the submitting thread's CPU time)",
                                  TimeGoal::None("for information"));
    benchmark::Shutdown();
    // The scene, the device and the object model end with the process.
    fflush(stdout);
    _exit(0);
}
