// On Mesa's software renderer with a fixed renderer thread count: the halo pass of one camera
// (10,000 halos in front of it, culled, faded, filled by geometry jobs and drawn once with the
// packed halo shader into a 256 x 256 render texture) against a hand-written GL loop that copies
// the same vertex bytes into a buffer and draws them once as one triangle strip with a program
// compiled from the same GLSL. Each frame ends with glFinish. Compared in CPU time (every
// thread's) in one run; reported, no goal.
#include <benchmark/benchmark.h>
#include "bench/BenchRatioReporter.h"
#include "bench/Graphics/HandGLProgram.h"
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/HalosAndFlares/HaloManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/GLDeviceConstants.h"
#include "Runtime/GfxDevice/opengles/GLObjectConstants.h"
#include "Runtime/GfxDevice/opengles/GLProgramBufferConstants.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/ScreenManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/Camera/CameraGLTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"

namespace
{
// MakeScene lays these out as 100 columns (i % 100) by 100 rows (i / 100), so x and y each run
// from -10 to 9.8. A larger count adds rows upwards and leaves the columns as they are.
const int kHalos = 10000;
const int kTarget = 256;

GfxDeviceGLES* s_Device = nullptr;
Camera* s_Camera = nullptr;
// No cull fills this: both RenderHalos calls get it as it was default-constructed.
CullResults s_Results;

// Reports the render target's size as the screen's, so that code asking the screen manager sees
// the same 256 x 256 as the viewport set in RunBenchmarks.
class TargetScreen : public ScreenManager
{
public:
    int GetWidth() const override { return kTarget; }
    int GetHeight() const override { return kTarget; }
};
ScreenManager* CreateScreen() { return new TargetScreen(); }
void DestroyScreen(ScreenManager* screen) { delete screen; }

// The GL objects and vertex bytes of the hand-written side. BuildHandVertices must fill the bytes
// before BuildHandLoop creates the objects, because the buffer's size is taken from them;
// BM_RawGLHaloStrip then only reads the struct. The objects live until the process ends.
struct HandLoop
{
    uint32_t program = 0;
    uint32_t framebuffer = 0;
    uint32_t falloff = 0;
    uint32_t vao = 0;
    uint32_t buffer = 0;
    // -1 is GL's location for a uniform that was not found, and glUniform calls on it are ignored
    // without an error. A changed name in the shader source would therefore show as a wrong
    // picture, not as a failure.
    int objectToWorld = -1, matrixVP = -1, haloFalloff = -1;
    std::vector<uint8_t> vertices;
};
HandLoop s_Hand;

// A white falloff texture with a radial alpha.
std::vector<ColorRGBA32> FalloffTexels()
{
    std::vector<ColorRGBA32> texels(32 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
        {
            const int dx = x - 16, dy = y - 16;
            const int d = dx * dx + dy * dy;
            // The alpha falls with the squared distance from texel (16, 16): 255 at the centre,
            // 155 ten texels away, 0 from a squared distance of 255 on. Without the test, the edge
            // texel (0, 16) with d = 256 would give -1, which wraps to 255 in a byte.
            texels[size_t(y * 32 + x)] = ColorRGBA32(255, 255, 255, uint8_t(d >= 256 ? 0 : 255 - d));
        }
    return texels;
}

bool MakeScene()
{
    if (!JobSystemExists())
        CreateJobSystem(2);
    // The factory has to be in place before CreateScreenManager, so that the manager it makes is a
    // TargetScreen.
    SetScreenManagerFactory({&CreateScreen, &DestroyScreen});
    if (!CreateScreenManager())
        return false;
    GraphicsSettings* graphics = NewObject<GraphicsSettings>();
    SetManagerInContext(kGraphicsSettingsSlot, graphics);
    Shader* shader = glpixeltest::LoadPackedShader("Internal-Halo.json");
    if (shader == nullptr || !shader->IsSupported())
        return false;
    graphics->GetBuiltinShaderSettings(kBuiltinShaderLightHalo).m_Shader = PPtr<Shader>(shader);
    RenderManager::Create();
    CreateHaloManager();

    Texture2D* falloff = NewObject<Texture2D>();
    // BuildHandLoop uploads the result of the same function, so both sides sample equal texels.
    const std::vector<ColorRGBA32> texels = FalloffTexels();
    if (!falloff->InitTexture(32, 32, TextureFormat::RGBA32, 0, 1, -1))
        return false;
    falloff->SetAllPixels32(0, texels.data(), int64_t(texels.size()));
    falloff->Apply(false, false);
    // The falloff goes into the property sheet of the default pass context, the same context that
    // is handed to RenderHalos.
    GetDefaultPassContext().properties->SetTextureByName(FastPropertyName::FromName("_HaloFalloff"), falloff);

    GameObject* cameraObject = NewObject<GameObject>();
    cameraObject->AppendComponent(NewObject<Transform>());
    s_Camera = NewObject<Camera>();
    s_Camera->Reset();
    cameraObject->AppendComponent(s_Camera);
    cameraObject->Activate();
    GetRenderManager().SetCurrentCameraOnly(s_Camera);

    HaloManager& halos = *GetHaloManager();
    for (int i = 0; i < kHalos; ++i)
    {
        GameObject* go = NewObject<GameObject>();
        Transform* transform = NewObject<Transform>();
        go->AppendComponent(transform);
        // A grid in front of the camera, some inside the fade band.
        transform->SetPosition(Vector3f(float(i % 100) * 0.2f - 10.0f, float(i / 100) * 0.2f - 10.0f, 12.0f + float(i % 13)));
        const int32_t handle = halos.Add();
        // The byte casts wrap, so red climbs and blue falls every 256 halos. Halo 257 stands at
        // (1.4, -9.6, 22) with red 1 and blue 254, and its last argument is 0.4 + 2 * 0.1 = 0.6.
        halos.Update(handle, transform, ColorRGBA32(uint8_t(i), 128, uint8_t(255 - i % 256), 255), 1, 0.4f + float(i % 5) * 0.1f);
    }
    return true;
}

void BM_HaloPass(benchmark::State& state)
{
    const float clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Taken once outside the loop, since nothing moves the camera between iterations.
    const Matrix4x4f view = s_Camera->GetWorldToCameraMatrix();
    for (auto _ : state)
    {
        GfxDeviceBeginDynamicGeometryFrame(*s_Device);
        s_Device->Clear(kClearColor, clear, 1.0f, 0);
        GetHaloManager()->RenderHalos(s_Results, GetDefaultPassContext(), view);
        // Waits until the renderer has finished drawing, so the work of its threads falls inside
        // the iteration that caused it. The hand loop ends the same way.
        s_Device->GetApi().gl.glFinish();
        AdvanceBufferManagerGLESFrame();
    }
}

// The bytes the pass's fill jobs write, from the entries' view positions the pass left.
void BuildHandVertices()
{
    HaloManager& halos = *GetHaloManager();
    HaloBatch batch;
    // The entries are filled from their view positions, not from world space. That is why the hand
    // loop draws with an identity object matrix and the projection alone.
    batch.worldSpace = 0;
    batch.cameraPosition = s_Camera->GetPosition();
    batch.count = 0;
    auto flush = [&]() {
        const size_t at = s_Hand.vertices.size();
        // The vector grows by exactly this batch's bytes, and the write pointer is taken
        // afterwards because a resize may move the storage.
        s_Hand.vertices.resize(at + size_t(batch.count) * kHaloVertexCount * kHaloVertexStride);
        FillHaloBatchVertices(batch, s_Hand.vertices.data() + at, false, false);
        batch.count = 0;
    };
    for (size_t i = 0; i < halos.GetEntryCount(); ++i)
    {
        const HaloEntry& entry = halos.GetEntry(i);
        // Keeps an entry only if it lies at least its own size in front of the camera, which looks
        // down -z. With size 0.6, z = -22 passes and z = -0.5 is skipped. Written as a negated
        // comparison, the test also skips a NaN depth.
        if (!(entry.viewPosition.z <= -entry.size))
            continue;
        batch.entries[batch.count++] = entry;
        // Flushing as soon as the batch is full keeps the next index below kHalosPerBatch.
        if (batch.count == kHalosPerBatch)
            flush();
    }
    // The last batch is usually partial: if all 10,000 halos pass, 156 batches of 64 leave 16 for
    // this call.
    if (batch.count > 0)
        flush();
}

void BuildHandLoop(GLEntryPoints& gl, const std::vector<ColorRGBA32>& falloff)
{
    // The device keeps its own mirror of GL state, so the bindings this set-up changes are read
    // first and put back at the end. The active texture unit is left alone, so the saved 2D
    // binding returns to the unit it came from.
    GLint savedVertexArray = 0, savedProgram = 0, savedArrayBuffer = 0, savedFramebuffer = 0, savedTexture = 0;
    gl.glGetIntegerv(0x85B5 /* vertex array binding */, &savedVertexArray);
    gl.glGetIntegerv(0x8B8D /* current program */, &savedProgram);
    gl.glGetIntegerv(0x8894 /* array buffer binding */, &savedArrayBuffer);
    gl.glGetIntegerv(0x8CA6 /* draw framebuffer binding */, &savedFramebuffer);
    gl.glGetIntegerv(0x8069 /* texture binding 2D */, &savedTexture);
    const std::string source = handgl::ReadShaderSource("LightHalo.glsl");
    s_Hand.program = gl.glCreateProgram();
    gl.glAttachShader(s_Hand.program, handgl::CompileStage(gl, handgl::kVertexShader, source, "VERTEX"));
    gl.glAttachShader(s_Hand.program, handgl::CompileStage(gl, handgl::kFragmentShader, source, "FRAGMENT"));
    // Attribute locations take effect only when the program is linked, so they are bound before
    // glLinkProgram. The numbers 0, 1 and 2 must match the vertex attribute pointers set further
    // down.
    gl.glBindAttribLocation(s_Hand.program, 0, "in_POSITION0");
    gl.glBindAttribLocation(s_Hand.program, 1, "in_COLOR0");
    gl.glBindAttribLocation(s_Hand.program, 2, "in_TEXCOORD0");
    gl.glLinkProgram(s_Hand.program);
    s_Hand.objectToWorld = gl.glGetUniformLocation(s_Hand.program, "hlslcc_mtx4x4tovan_ObjectToWorld");
    s_Hand.matrixVP = gl.glGetUniformLocation(s_Hand.program, "hlslcc_mtx4x4tovan_MatrixVP");
    s_Hand.haloFalloff = gl.glGetUniformLocation(s_Hand.program, "_HaloFalloff");

    gl.glGenTextures(1, &s_Hand.falloff);
    gl.glBindTexture(GL_TEXTURE_2D, s_Hand.falloff);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 32, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, falloff.data());
    // Only level 0 is uploaded, and GL's default minifying filter expects mipmaps. Without a plain
    // linear filter the texture would be incomplete and could not be sampled properly.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    uint32_t colour = 0;
    gl.glGenTextures(1, &colour);
    gl.glBindTexture(GL_TEXTURE_2D, colour);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTarget, kTarget, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.glGenFramebuffers(1, &s_Hand.framebuffer);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, s_Hand.framebuffer);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);

    gl.glGenVertexArrays(1, &s_Hand.vao);
    gl.glBindVertexArray(s_Hand.vao);
    gl.glGenBuffers(1, &s_Hand.buffer);
    gl.glBindBuffer(GL_ARRAY_BUFFER, s_Hand.buffer);
    // Allocates the storage without contents; each iteration writes the whole of it through a
    // mapping.
    gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(s_Hand.vertices.size()), nullptr, GL_DYNAMIC_DRAW);
    gl.glEnableVertexAttribArray(0);
    // Each pointer call records the buffer bound at that moment into the vertex array. A vertex is
    // three position floats at byte 0, four colour bytes at 12 and two texture coordinate floats
    // at 16, 24 bytes in all.
    gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kHaloVertexStride, nullptr);
    gl.glEnableVertexAttribArray(1);
    // GL_TRUE normalises the bytes, so a colour value of 128 reaches the shader as 128 / 255,
    // about 0.5.
    gl.glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, kHaloVertexStride, reinterpret_cast<void*>(12));
    gl.glEnableVertexAttribArray(2);
    gl.glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, kHaloVertexStride, reinterpret_cast<void*>(16));

    gl.glBindVertexArray(GLuint(savedVertexArray));
    gl.glUseProgram(GLuint(savedProgram));
    gl.glBindBuffer(GL_ARRAY_BUFFER, GLuint(savedArrayBuffer));
    gl.glBindFramebuffer(GL_FRAMEBUFFER, GLuint(savedFramebuffer));
    gl.glBindTexture(GL_TEXTURE_2D, GLuint(savedTexture));
}

void BM_RawGLHaloStrip(benchmark::State& state)
{
    GLEntryPoints& gl = s_Device->GetApi().gl;
    Matrix4x4f identity;
    identity.SetIdentity();
    const Matrix4x4f projection = s_Camera->GetProjectionMatrix();
    // The stride divides the byte count exactly, as the vertices were appended in whole batches.
    // If every halo passes, this is 10,000 * 21 = 210,000.
    const GLsizei vertexCount = GLsizei(s_Hand.vertices.size() / kHaloVertexStride);
    for (auto _ : state)
    {
        gl.glBindFramebuffer(GL_FRAMEBUFFER, s_Hand.framebuffer);
        gl.glViewport(0, 0, kTarget, kTarget);
        // Scissoring also limits glClear, so it is turned off before the clear to cover the whole
        // target.
        gl.glDisable(GL_SCISSOR_TEST);
        gl.glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        gl.glDisable(GL_DEPTH_TEST);
        gl.glDepthMask(GL_FALSE);
        gl.glDisable(GL_CULL_FACE);
        gl.glEnable(GL_BLEND);
        // Source and destination are simply added in colour and alpha, so overlapping halos
        // brighten each other and their order does not matter much beyond the clamp at 1.
        gl.glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ONE);
        gl.glUseProgram(s_Hand.program);
        gl.glActiveTexture(GL_TEXTURE0);
        gl.glBindTexture(GL_TEXTURE_2D, s_Hand.falloff);
        gl.glUniform1i(s_Hand.haloFalloff, 0);
        gl.glUniform4fv(s_Hand.objectToWorld, 4, identity.m_Data);
        // Uploaded as four vec4 columns. No view matrix is multiplied in, because the vertices are
        // already in view space.
        gl.glUniform4fv(s_Hand.matrixVP, 4, projection.m_Data);
        gl.glBindVertexArray(s_Hand.vao);
        gl.glBindBuffer(GL_ARRAY_BUFFER, s_Hand.buffer);
        // The whole buffer is overwritten each time, so its old contents may be discarded and the
        // driver need not preserve them.
        void* vertices = gl.glMapBufferRange(GL_ARRAY_BUFFER, 0, GLsizeiptr(s_Hand.vertices.size()), GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
        std::memcpy(vertices, s_Hand.vertices.data(), s_Hand.vertices.size());
        // The buffer must be unmapped before a draw may read from it.
        gl.glUnmapBuffer(GL_ARRAY_BUFFER);
        gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, vertexCount);
        gl.glFinish();
    }
}

int RunBenchmarks(GfxDeviceGLES& device)
{
    s_Device = &device;
    if (!MakeScene())
    {
        fprintf(stderr, "the halo scene could not be made (shader or screen)\n");
        return 1;
    }
    RenderTexture* target = NewObject<RenderTexture>();
    target->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    target->SetWidth(kTarget);
    target->SetHeight(kTarget);
    // The target stays active for the whole engine benchmark, which never binds one itself.
    if (!target->Create() || !RenderTexture::SetActive(target))
    {
        fprintf(stderr, "the render target was not created\n");
        return 1;
    }
    device.SetViewport(RectInt{0, 0, kTarget, kTarget});
    // The benchmark calls the halo pass directly, so the viewport and projection are set on the
    // device here. The hand loop loads the same projection.
    device.SetProjectionMatrix(s_Camera->GetProjectionMatrix());
    // One pass leaves the entries' view positions, from which the hand loop's bytes are made.
    GetHaloManager()->RenderHalos(s_Results, GetDefaultPassContext(), s_Camera->GetWorldToCameraMatrix());
    device.GetApi().gl.glFinish();
    BuildHandVertices();
    BuildHandLoop(device.GetApi().gl, FalloffTexels());
    // BuildHandLoop called GL behind the device's back; this makes the device drop what it
    // believes about the current state before the engine's frames run.
    device.InvalidateState();
    BenchAddEnvironmentContext("LP_NUM_THREADS");
    benchmark::AddCustomContext("halos, vertices in one strip", std::to_string(kHalos) + ", " + std::to_string(s_Hand.vertices.size() / kHaloVertexStride));
    BenchRatioReporter reporter(BenchClock::kCpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The two names are looked up among the finished runs, so they must match the functions
    // registered below.
    reporter.TimeRatio("BM_HaloPass", "BM_RawGLHaloStrip", TimeGoal::None("reported"));
    return 0;
}
}

// The engine's run comes first: the hand loop leaves GL state the device's mirror does not know.
BENCHMARK(BM_HaloPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawGLHaloStrip)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // The final 0 keeps a value the caller already exported. It has to be set before the GL
    // context exists, since Mesa's llvmpipe reads it when it starts its threads.
    setenv("LP_NUM_THREADS", "2", 0);
    benchmark::Initialize(&argc, argv);
    shaderruntimetests::EnsureShaderObjectModel();
    cameragltest::InstallPackedShaderDrawing(kGammaColorSpace);
    cameragltest::SoftwareGLRun options;
    options.renderTextures = true;
    const int result = cameragltest::RunOnSoftwareGL(options, RunBenchmarks);
    benchmark::Shutdown();
    // _exit skips the flushing of stdio as well as static destructors and exit handlers, so the
    // report is flushed by hand first.
    fflush(stdout);
    _exit(result);
}
