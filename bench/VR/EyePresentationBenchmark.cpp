// On Mesa's software renderer: the device view of two 1024 x 1024 eye textures side by side (mode
// 3) into a 320 x 180 window target against a hand-written GL loop drawing the same two textured
// quads with a program compiled from the same copy shader, each frame finished on the GPU
// (goal: at most 1.2 in wall time). Beside it the carry of a double-wide 2048 x 1024 engine eye
// texture into two separate device textures (two scaled draws) against glCopyImageSubData of the
// same two halves, reported in ms per frame without a goal: a copy cannot stand in for the draws
// the layouts need, it only shows what the draws cost above the bare copy.
#include <benchmark/benchmark.h>
#include "bench/BenchRatioReporter.h"
#include "bench/Graphics/HandGLProgram.h"
#include <cstdio>
#include <cstdlib>
#include <string>
#include "Modules/VR/Rendering/VREyeTextureManager.h"
#include "Modules/VR/TovanVRDeviceRecords.h"
#include "Modules/VR/VRSinglePass.h"
#include "Runtime/GfxDevice/opengles/GLSurfaceConstants.h"
#include "Runtime/GfxDevice/opengles/GLTextureRecord.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Testing/Camera/CameraGLTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"

namespace
{
// Times two pairs of frames over textures that are built once. BuildScene makes the two eye
// texture managers and the window target and stores the GL names of the eye textures in s_Hand;
// BuildHandLoop then makes the program, quads and framebuffer of the hand-written side, so it has
// to run second. The raw GL loops use the same textures that the managers own. They also share the
// device's GL context, so code that changes bindings behind the device is followed by
// InvalidateState.
const int kEyeSize = 1024;
const int kWindowWidth = 320;
const int kWindowHeight = 180;
const uint32_t kGLFramebuffer = 0x8D40, kGLColorAttachment0 = 0x8CE0, kGLArrayBuffer = 0x8892, kGLStaticDraw = 0x88E4;
const uint32_t kGLFloat = 0x1406, kGLTriangles = 0x0004, kGLTexture0 = 0x84C0;

GfxDeviceGLES* s_Device = nullptr;
VREyeTextureManager* s_View = nullptr;
VREyeTextureManager* s_Carry = nullptr;
RenderTexture* s_Window = nullptr;
VRDeviceCallbacks s_Callbacks = {};

// GL names for the raw GL side. BuildHandLoop generates the program, vertex array, buffer and
// framebuffer; the eye and carry names are borrowed from the managers' textures and stay valid
// only as long as those do.
struct HandLoop
{
    uint32_t program = 0;
    uint32_t vertexArray = 0;
    uint32_t buffer = 0;
    uint32_t framebuffer = 0;
    uint32_t eyes[2] = {};
    uint32_t carrySource = 0;
    uint32_t carryTargets[2] = {};
};
HandLoop s_Hand;

// Goes from the engine's texture ID to the GL name through the device's record. A null texture and
// an ID without a record both give 0, which GL takes as no texture.
uint32_t GLName(RenderTexture* texture)
{
    const GLTextureRecord* record = texture != nullptr ? FindGLTextureRecord(texture->GetTextureID()) : nullptr;
    return record != nullptr ? record->name : 0;
}

// The same quads the device view draws for mode 3 with crop: each eye fills its half of the
// window, the source cropped to the half's aspect (160 x 180 of a square: 0.889 of its width).
void BuildHandLoop(GLEntryPoints& gl)
{
    // Both stages are compiled from this one text, told apart by the stage constant and the word
    // passed with it.
    const std::string source = handgl::ReadShaderSource("BlitCopy.glsl");
    s_Hand.program = gl.glCreateProgram();
    gl.glAttachShader(s_Hand.program, handgl::CompileStage(gl, handgl::kVertexShader, source, "VERTEX"));
    gl.glAttachShader(s_Hand.program, handgl::CompileStage(gl, handgl::kFragmentShader, source, "FRAGMENT"));
    // Attribute locations take effect at link time, so they are bound before glLinkProgram.
    // Locations 0 and 1 are the ones the attribute pointers below use.
    gl.glBindAttribLocation(s_Hand.program, 0, "in_POSITION0");
    gl.glBindAttribLocation(s_Hand.program, 1, "in_TEXCOORD0");
    gl.glLinkProgram(s_Hand.program);
    // glUniform calls write to the program in use, so it is made current before the uniforms are
    // set.
    gl.glUseProgram(s_Hand.program);
    // Identity object-to-world; view-projection maps 0..1 to clip space.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Stored as four columns with the translation last: x = 0 gives -1, 0.5 gives 0 and 1 gives 1,
    // and the quads' z of 0.1 gives 0.98 - 0.002 = 0.978, inside the clip range.
    const float ortho[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, -0.02f, 0, -1, -1, 0.98f, 1};
    gl.glUniform4fv(gl.glGetUniformLocation(s_Hand.program, "hlslcc_mtx4x4tovan_ObjectToWorld"), 4, identity);
    gl.glUniform4fv(gl.glGetUniformLocation(s_Hand.program, "hlslcc_mtx4x4tovan_MatrixVP"), 4, ortho);
    const float st[4] = {1, 1, 0, 0};
    gl.glUniform4fv(gl.glGetUniformLocation(s_Hand.program, "_MainTex_ST"), 1, st);
    // The sampler reads texture unit 0, the unit the hand loop makes active before binding each
    // eye.
    gl.glUniform1i(gl.glGetUniformLocation(s_Hand.program, "_MainTex"), 0);
    // 160 / 180 is 0.889, half of it 0.444, so the crop runs from u = 0.056 to u = 0.944, centred
    // on the eye texture.
    const float u0 = 0.5f - 0.5f * (160.0f / 180.0f), u1 = 0.5f + 0.5f * (160.0f / 180.0f);
    std::vector<float> vertices;
    for (int eye = 0; eye < 2; ++eye)
    {
        const float x0 = 0.5f * float(eye), x1 = x0 + 0.5f;
        // Two triangles as x, y, z, u, v. Six vertices per eye is what lets the hand loop draw an
        // eye from vertex 6 * eye.
        const float quad[6][5] = {{x0, 0, 0.1f, u0, 0}, {x0, 1, 0.1f, u0, 1}, {x1, 1, 0.1f, u1, 1},
                                  {x0, 0, 0.1f, u0, 0}, {x1, 1, 0.1f, u1, 1}, {x1, 0, 0.1f, u1, 0}};
        for (const auto& v : quad)
            vertices.insert(vertices.end(), v, v + 5);
    }
    gl.glGenVertexArrays(1, &s_Hand.vertexArray);
    gl.glBindVertexArray(s_Hand.vertexArray);
    gl.glGenBuffers(1, &s_Hand.buffer);
    gl.glBindBuffer(kGLArrayBuffer, s_Hand.buffer);
    gl.glBufferData(kGLArrayBuffer, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), kGLStaticDraw);
    gl.glEnableVertexAttribArray(0);
    // The stride is five floats, 20 bytes, with the texture coordinates starting at byte 12. The
    // pointers are offsets into the buffer bound at the time of the call, so the buffer must be
    // bound first.
    gl.glVertexAttribPointer(0, 3, kGLFloat, 0, 5 * sizeof(float), nullptr);
    gl.glEnableVertexAttribArray(1);
    gl.glVertexAttribPointer(1, 2, kGLFloat, 0, 5 * sizeof(float), reinterpret_cast<const void*>(3 * sizeof(float)));
    gl.glBindVertexArray(0);
    gl.glGenFramebuffers(1, &s_Hand.framebuffer);
    gl.glBindFramebuffer(kGLFramebuffer, s_Hand.framebuffer);
    // Attaches the window target's own texture, so both sides draw into the same storage. s_Window
    // must have been created by now.
    gl.glFramebufferTexture2D(kGLFramebuffer, kGLColorAttachment0, GL_TEXTURE_2D, GLName(s_Window), 0);
}

VREyeTextureDescription Description(uint32_t layouts)
{
    VREyeTextureDescription d = {};
    d.supportedLayouts = layouts;
    d.width = kEyeSize;
    d.height = kEyeSize;
    d.textureCount = 1;
    return d;
}

// Returns false as soon as the shader, the eye textures or the window target cannot be made. Both
// managers get the same device description and differ in their engine layout: separate for the
// device view, double-wide for the carry.
bool BuildScene()
{
    ScriptMapper* mapper = NewObject<ScriptMapper>();
    SetManagerInContext(kScriptMapperSlot, mapper);
    Shader* copy = glpixeltest::LoadPackedShader("Internal-BlitCopy.json");
    if (copy == nullptr || !copy->IsSupported())
        return false;
    mapper->AddShader(*copy);
    s_View = new VREyeTextureManager();
    s_View->SetRenderOptions(kVRLayoutSeparate, false, 1);
    s_View->SetDeviceDescription(Description(kVRLayoutSeparate));
    s_Carry = new VREyeTextureManager();
    // The engine layout differs from the device's on purpose: one double-wide texture has to be
    // split into two separate ones, which is the work CopyToDeviceTextures is timed for.
    s_Carry->SetRenderOptions(kVRLayoutDoubleWide, false, 1);
    s_Carry->SetDeviceDescription(Description(kVRLayoutSeparate));
    if (!s_View->CreateEyeTextures(1.0f) || !s_Carry->CreateEyeTextures(1.0f))
        return false;
    // Set 0 is the only one, since Description asks for a texture count of 1.
    s_View->SelectFrameTextures(0);
    s_Carry->SelectFrameTextures(0);
    s_Window = NewObject<RenderTexture>();
    s_Window->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    s_Window->SetWidth(kWindowWidth);
    s_Window->SetHeight(kWindowHeight);
    if (!s_Window->Create())
        return false;
    // The names are read once, after creation, so the eye textures must not be made anew or
    // released while the benchmarks run.
    for (int eye = 0; eye < 2; ++eye)
        s_Hand.eyes[eye] = GLName(s_View->GetDeviceSet(0).textures[eye]);
    // Only element 0 is read, because the double-wide layout keeps both eyes in one texture.
    s_Hand.carrySource = GLName(s_Carry->GetEngineSet().textures[0]);
    for (int eye = 0; eye < 2; ++eye)
        s_Hand.carryTargets[eye] = GLName(s_Carry->GetDeviceSet(0).textures[eye]);
    return true;
}

void BM_DeviceViewBothEyes(benchmark::State& state)
{
    GLEntryPoints& gl = s_Device->GetApi().gl;
    const Rectf whole(0.0f, 0.0f, 1.0f, 1.0f);
    for (auto _ : state)
    {
        s_View->DrawDeviceViewToTarget(s_Callbacks, 3, false, whole, whole, s_Window);
        // glFinish waits only for commands GL has already been given, so the device's pending jobs
        // are finished first.
        s_Device->FinishPendingJobs();
        gl.glFinish();
    }
}

void BM_HandTwoTexturedQuads(benchmark::State& state)
{
    GLEntryPoints& gl = s_Device->GetApi().gl;
    for (auto _ : state)
    {
        // Bindings and viewport are set in every iteration, so their cost counts towards the
        // measured frame.
        gl.glBindFramebuffer(kGLFramebuffer, s_Hand.framebuffer);
        gl.glViewport(0, 0, kWindowWidth, kWindowHeight);
        gl.glUseProgram(s_Hand.program);
        gl.glBindVertexArray(s_Hand.vertexArray);
        gl.glActiveTexture(kGLTexture0);
        for (int eye = 0; eye < 2; ++eye)
        {
            gl.glBindTexture(GL_TEXTURE_2D, s_Hand.eyes[eye]);
            gl.glDrawArrays(kGLTriangles, 6 * eye, 6);
        }
        gl.glFinish();
    }
    // Unbound so that attribute setup done later by the device cannot alter this vertex array.
    gl.glBindVertexArray(0);
    // The device's own state tracking must not believe its bindings survived the hand loop.
    s_Device->InvalidateState();
}

void BM_CarryDoubleWideIntoSeparate(benchmark::State& state)
{
    GLEntryPoints& gl = s_Device->GetApi().gl;
    for (auto _ : state)
    {
        s_Carry->CopyToDeviceTextures();
        gl.glFinish();
    }
}

void BM_CopyImageHalves(benchmark::State& state)
{
    GLEntryPoints& gl = s_Device->GetApi().gl;
    for (auto _ : state)
    {
        // Eye 0 is copied from x = 0 and eye 1 from x = 1024, each to the origin of its own
        // target. The call takes texture names directly and changes no bindings, so no
        // InvalidateState is needed afterwards.
        for (int eye = 0; eye < 2; ++eye)
            gl.glCopyImageSubData(s_Hand.carrySource, GL_TEXTURE_2D, 0, eye * kEyeSize, 0, 0, s_Hand.carryTargets[eye], GL_TEXTURE_2D, 0, 0, 0, 0,
                                  kEyeSize, kEyeSize, 1);
        gl.glFinish();
    }
}

int RunBenchmarks(GfxDeviceGLES& device)
{
    s_Device = &device;
    if (!BuildScene())
    {
        fprintf(stderr, "the eye textures or the copy shader could not be made\n");
        return 1;
    }
    BuildHandLoop(device.GetApi().gl);
    // BuildHandLoop left its program, buffer and framebuffer bound through raw GL, so the device
    // must forget its cached state before it draws.
    device.InvalidateState();
    // Wall time is compared because the software renderer rasterizes on its own threads, whose
    // work the calling thread's CPU time would leave out.
    BenchRatioReporter reporter(BenchClock::kReal);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_DeviceViewBothEyes", "BM_HandTwoTexturedQuads", TimeGoal::AtMost(1.2));
    reporter.TimeRatio("BM_CarryDoubleWideIntoSeparate", "BM_CopyImageHalves",
                       TimeGoal::None("the layouts need scaled draws; the copy only shows their cost above a bare copy"));
    // The textures are released here, while the device is still there to free them.
    s_View->ReleaseEyeTextures();
    s_Carry->ReleaseEyeTextures();
    return 0;
}
} // namespace

BENCHMARK(BM_DeviceViewBothEyes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandTwoTexturedQuads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CarryDoubleWideIntoSeparate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyImageHalves)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The last argument 0 keeps a thread count already set in the environment. This comes before
    // the GL context is made, since the renderer reads the variable when it starts.
    setenv("LP_NUM_THREADS", "2", 0);
    benchmark::Initialize(&argc, argv);
    shaderruntimetests::EnsureShaderObjectModel();
    cameragltest::InstallPackedShaderDrawing(kGammaColorSpace);
    cameragltest::SoftwareGLRun options;
    options.renderTextures = true;
    const int result = cameragltest::RunOnSoftwareGL(options, RunBenchmarks);
    benchmark::Shutdown();
    // _exit skips the flushing of stdio buffers and the static destructors, so the report must be
    // flushed by hand or it could be lost when stdout is a pipe or a file.
    fflush(stdout);
    _exit(result);
}
