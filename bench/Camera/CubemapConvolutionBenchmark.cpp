// On Mesa's software renderer: the convolution of a 128-pixel cube (all faces, every mip, with the
// finish) through the packed hidden cube shaders, against a hand-written GL loop making the same
// 108 face draws (same framebuffers, programs compiled from the same GLSL, same uniforms and
// filtering switches). Compared in CPU time, in one run; printed as our time over the
// reference's (goal: at most 1.3). Before timing, both are checked to carry a one-colour top mip
// down to the last mip. The hand loop moves GL state behind the device's back, so the device
// forgets its state after each hand run.
#include <benchmark/benchmark.h>
#include "bench/BenchRatioReporter.h"
#include "bench/Graphics/HandGLProgram.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "Runtime/Camera/CameraRender/CubemapFiltering.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Testing/Camera/CameraGLTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"

namespace
{
const int kSize = 128;
// The full chain of a 128-pixel face: 128, 64, 32, 16, 8, 4, 2, 1. A change of kSize needs a
// matching change here.
const int kMipCount = 8;
const uint32_t kGLFramebuffer = 0x8D40, kGLColorAttachment0 = 0x8CE0, kGLTextureCubeMap = 0x8513, kGLCubeFacePositiveX = 0x8515;
const uint32_t kGLRGBA8 = 0x8058, kGLRGBA = 0x1908, kGLUnsignedByte = 0x1401, kGLTriangles = 0x0004, kGLArrayBuffer = 0x8892;
const uint32_t kGLStaticDraw = 0x88E4, kGLFloat = 0x1406, kGLTexture0 = 0x84C0, kGLMinFilter = 0x2801, kGLMagFilter = 0x2800;
const uint32_t kGLColorBufferBit = 0x4000;
const int kGLNearest = 0x2600, kGLLinear = 0x2601, kGLNearestMipmapNearest = 0x2700, kGLLinearMipmapLinear = 0x2703;

GfxDeviceGLES* s_Device = nullptr;
RenderTexture* s_CubeA = nullptr;
RenderTexture* s_CubeB = nullptr;

// A linked program with its uniform locations. A location stays -1 when the program has no such
// uniform, and GL silently ignores uniform calls on -1, so the blur and copy programs can share
// this type.
struct HandProgram
{
    uint32_t program = 0;
    int texture = -1, level = -1, texel = -1, scale = -1, radius = -1, objectToWorld = -1, viewProjection = -1;
};

struct HandLoop
{
    HandProgram blur, copy;
    uint32_t cubes[2] = {};
    // Indexed by cube, mip and face: 2 * 8 * 6 = 96 framebuffers, made once so that the timed loop
    // just binds them.
    uint32_t framebuffers[2][kMipCount][6] = {};
    uint32_t vertexArray = 0;
};
HandLoop s_Hand;

// Both stages are compiled from one GLSL source, with the last argument of CompileStage choosing
// the stage.
HandProgram BuildProgram(GLEntryPoints& gl, const char* file, const char* texture)
{
    const std::string source = handgl::ReadShaderSource(file);
    HandProgram out;
    out.program = gl.glCreateProgram();
    gl.glAttachShader(out.program, handgl::CompileStage(gl, handgl::kVertexShader, source, "VERTEX"));
    gl.glAttachShader(out.program, handgl::CompileStage(gl, handgl::kFragmentShader, source, "FRAGMENT"));
    // Attribute bindings take effect at link time, so they come before glLinkProgram. Slots 0 and
    // 1 must agree with the vertex layout set in BuildHandLoop.
    gl.glBindAttribLocation(out.program, 0, "in_POSITION0");
    gl.glBindAttribLocation(out.program, 1, "in_TEXCOORD0");
    gl.glLinkProgram(out.program);
    out.texture = gl.glGetUniformLocation(out.program, texture);
    out.level = gl.glGetUniformLocation(out.program, "_Level");
    out.texel = gl.glGetUniformLocation(out.program, "_Texel");
    out.scale = gl.glGetUniformLocation(out.program, "_Scale");
    out.radius = gl.glGetUniformLocation(out.program, "_Radius");
    out.objectToWorld = gl.glGetUniformLocation(out.program, "hlslcc_mtx4x4tovan_ObjectToWorld");
    out.viewProjection = gl.glGetUniformLocation(out.program, "hlslcc_mtx4x4tovan_MatrixVP");
    return out;
}

// Makes everything the hand loop reuses: programs, two cubes with full mip chains, framebuffers
// and one static vertex buffer. It leaves GL bindings changed, so the caller must invalidate the
// device's state afterwards.
void BuildHandLoop(GLEntryPoints& gl)
{
    s_Hand.blur = BuildProgram(gl, "CubeBlur.glsl", "_MainTex");
    s_Hand.copy = BuildProgram(gl, "CubeCopy.glsl", "_MainTex");
    for (int c = 0; c < 2; ++c)
    {
        gl.glGenTextures(1, &s_Hand.cubes[c]);
        gl.glBindTexture(kGLTextureCubeMap, s_Hand.cubes[c]);
        // Storage for the whole chain is needed before drawing: the framebuffers attach these
        // levels, and a cube sampled with a mipmap filter must have all its levels to be complete.
        for (int mip = 0; mip < kMipCount; ++mip)
            for (int face = 0; face < 6; ++face)
                gl.glTexImage2D(kGLCubeFacePositiveX + face, mip, kGLRGBA8, kSize >> mip, kSize >> mip, 0, kGLRGBA, kGLUnsignedByte, nullptr);
        for (int mip = 0; mip < kMipCount; ++mip)
            for (int face = 0; face < 6; ++face)
            {
                gl.glGenFramebuffers(1, &s_Hand.framebuffers[c][mip][face]);
                gl.glBindFramebuffer(kGLFramebuffer, s_Hand.framebuffers[c][mip][face]);
                gl.glFramebufferTexture2D(kGLFramebuffer, kGLColorAttachment0, kGLCubeFacePositiveX + face, s_Hand.cubes[c], mip);
            }
    }
    // Two triangles per face: position, then the corner direction.
    static const float kCorners[6][2] = {{0, 0}, {0, 1}, {1, 1}, {0, 0}, {1, 1}, {1, 0}};
    // Picks the corner direction for each vertex in kCorners: (0,0) takes 0, (1,0) takes 1, (1,1)
    // takes 2 and (0,1) takes 3. The two tables must be kept in step.
    static const int kDirection[6] = {0, 3, 2, 0, 2, 1};
    std::vector<float> vertices;
    for (int face = 0; face < 6; ++face)
        for (int v = 0; v < 6; ++v)
        {
            const float* d = kCubeFaceCornerDirections[face][kDirection[v]];
            const float vertex[6] = {kCorners[v][0], kCorners[v][1], kCubeFaceFirstDepth, d[0], d[1], d[2]};
            vertices.insert(vertices.end(), vertex, vertex + 6);
        }
    uint32_t buffer = 0;
    gl.glGenVertexArrays(1, &s_Hand.vertexArray);
    gl.glBindVertexArray(s_Hand.vertexArray);
    gl.glGenBuffers(1, &buffer);
    gl.glBindBuffer(kGLArrayBuffer, buffer);
    // Six faces of six vertices with six floats each: 216 floats, or 864 bytes, in face order,
    // which is what lets DrawFaces find a face at face * 6.
    gl.glBufferData(kGLArrayBuffer, vertices.size() * sizeof(float), vertices.data(), kGLStaticDraw);
    gl.glEnableVertexAttribArray(0);
    gl.glVertexAttribPointer(0, 3, kGLFloat, 0, 6 * sizeof(float), nullptr);
    gl.glEnableVertexAttribArray(1);
    // The stride is 24 bytes, and the direction starts 12 bytes in, after the three position
    // floats.
    gl.glVertexAttribPointer(1, 3, kGLFloat, 0, 6 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
    gl.glBindVertexArray(0);
}

// Selects a program, sets its matrices and binds the source cube to unit 0. The matrices go up as
// four vec4 values each, because the shader declares them as vector arrays. Uniforms that differ
// between passes are left to the caller.
void UseProgram(GLEntryPoints& gl, const HandProgram& program, uint32_t source)
{
    // The full-screen orthographic projection of the unit square.
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Stored column by column: x becomes 2x - 1, so 0 lands on -1 and 1 on 1, and y likewise.
    // Depth becomes -0.0198z - 0.98, which takes z from 1 down to -100 into the clip range.
    static const float kOrtho[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, -0.0198f, 0, -1, -1, -0.98f, 1};
    gl.glUseProgram(program.program);
    gl.glUniform4fv(program.objectToWorld, 4, kIdentity);
    gl.glUniform4fv(program.viewProjection, 4, kOrtho);
    gl.glActiveTexture(kGLTexture0);
    gl.glBindTexture(kGLTextureCubeMap, source);
    gl.glUniform1i(program.texture, 0);
}

// Draws one mip of the target cube with the program, uniforms and vertex array already bound. The
// six faces of a mip share one size, so one viewport serves them; mip 3, for example, is 16 pixels
// wide.
void DrawFaces(GLEntryPoints& gl, int cube, int mip)
{
    gl.glViewport(0, 0, kSize >> mip, kSize >> mip);
    for (int face = 0; face < 6; ++face)
    {
        gl.glBindFramebuffer(kGLFramebuffer, s_Hand.framebuffers[cube][mip][face]);
        gl.glDrawArrays(kGLTriangles, face * 6, 6);
    }
}

// Filters belong to the texture, not to the program, so they hold until the next call for that
// cube. The cube stays bound on the active unit.
void SetFilter(GLEntryPoints& gl, uint32_t cube, int minFilter, int magFilter)
{
    gl.glBindTexture(kGLTextureCubeMap, cube);
    gl.glTexParameteri(kGLTextureCubeMap, kGLMinFilter, minFilter);
    gl.glTexParameteri(kGLTextureCubeMap, kGLMagFilter, magFilter);
}

// Three stages: blur down the chain, bouncing between the cubes; copy the even mips across so that
// cube 1 is whole; then resample cube 1 into mips 1 to 7 of cube 0. That is 42 + 24 + 42 = 108
// face draws. Mip 0 of cube 0 is read but not written, so repeated runs start from the same
// picture.
void HandConvolution(GLEntryPoints& gl)
{
    // Point sampling of the level the blur names, as the engine's point filter on a cube with
    // mips does: plain GL_NEAREST would read level 0 whatever the level, less raster work.
    SetFilter(gl, s_Hand.cubes[0], kGLNearestMipmapNearest, kGLNearest);
    SetFilter(gl, s_Hand.cubes[1], kGLNearestMipmapNearest, kGLNearest);
    gl.glBindVertexArray(s_Hand.vertexArray);
    for (int m = 1; m < kMipCount; ++m)
    {
        // An odd mip is drawn into cube 1 from cube 0, an even one the other way round: mip 1
        // reads level 0 of cube 0, mip 2 reads level 1 of cube 1. Reading and writing different
        // textures avoids a feedback loop, whose result GL leaves undefined.
        const int source = (m & 1) != 0 ? 0 : 1;
        UseProgram(gl, s_Hand.blur, s_Hand.cubes[source]);
        // The texel is that of the mip being drawn, 1/64 for mip 1, while the level sampled is the
        // one above it.
        gl.glUniform1fv(s_Hand.blur.texel, 1, std::vector<float>{1.0f / float(kSize >> m)}.data());
        const float one = 1.0f, three = 3.0f, level = float(m - 1);
        gl.glUniform1fv(s_Hand.blur.scale, 1, &one);
        gl.glUniform1fv(s_Hand.blur.radius, 1, &three);
        gl.glUniform1fv(s_Hand.blur.level, 1, &level);
        DrawFaces(gl, 1 - source, m);
    }
    UseProgram(gl, s_Hand.copy, s_Hand.cubes[0]);
    // The blur left the even mips in cube 0 alone; copying 0, 2, 4 and 6 fills the gaps in cube 1.
    for (int k = 0; k < kMipCount; k += 2)
    {
        const float level = float(k);
        gl.glUniform1fv(s_Hand.copy.level, 1, &level);
        DrawFaces(gl, 1, k);
    }
    // Cube 1 is now complete, and the last stage may ask for a level between two mips, which
    // trilinear filtering blends. Point sampling would snap to one of them.
    SetFilter(gl, s_Hand.cubes[1], kGLLinearMipmapLinear, kGLLinear);
    UseProgram(gl, s_Hand.copy, s_Hand.cubes[1]);
    for (int k = 1; k < kMipCount; ++k)
    {
        // The engine's own level function, so both sides sample the same levels.
        const float level = GetConvolutionSourceLevel(k, kMipCount - 1, kSize);
        gl.glUniform1fv(s_Hand.copy.level, 1, &level);
        DrawFaces(gl, 0, k);
    }
    SetFilter(gl, s_Hand.cubes[0], kGLLinearMipmapLinear, kGLLinear);
    gl.glBindVertexArray(0);
    gl.glBindFramebuffer(kGLFramebuffer, 0);
}

// Registers the two shaders with the script mapper and creates both cube targets. False means an
// unsupported shader or a failed creation, and the run stops before any timing.
bool BuildEngineCubes()
{
    ScriptMapper* mapper = NewObject<ScriptMapper>();
    SetManagerInContext(kScriptMapperSlot, mapper);
    for (const char* description : {"Internal-CubeBlur.json", "Internal-CubeCopy.json"})
    {
        Shader* shader = glpixeltest::LoadPackedShader(description);
        if (shader == nullptr || !shader->IsSupported())
            return false;
        mapper->AddShader(*shader);
    }
    // Both cubes have mips but no automatic generation, since the convolution draws the levels
    // itself. The settings are made before Create.
    for (RenderTexture** cube : {&s_CubeA, &s_CubeB})
    {
        *cube = NewObject<RenderTexture>();
        (*cube)->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        (*cube)->SetWidth(kSize);
        (*cube)->SetHeight(kSize);
        (*cube)->SetDimension(kTexDimCUBE);
        (*cube)->SetMipMap(true);
        (*cube)->SetAutoGenerateMips(false);
        if (!(*cube)->Create())
            return false;
    }
    return true;
}

void BM_ConvolveCubemap(benchmark::State& state)
{
    (void)ConvolveCubemap(s_CubeA, s_CubeB, false, 63, 0, 100, true);
    // One convolution a frame, as a player that presents between them: the dynamic buffer's
    // chunks are used again each frame instead of running out, and the buffer pool learns, as at a
    // present, which stores are free again (otherwise each wrap of the dynamic buffer makes and
    // zero-fills a new store and the pool's pending list grows for the whole run).
    for (auto _ : state)
    {
        AdvanceBufferManagerGLESFrame();
        GfxDeviceBeginDynamicGeometryFrame(*s_Device);
        (void)ConvolveCubemap(s_CubeA, s_CubeB, false, 63, 0, 100, true);
    }
    // Drains the work still queued, outside the timed loop, before another benchmark starts. The
    // hand run does the same.
    s_Device->GetApi().gl.glFinish();
}

void BM_HandConvolution(benchmark::State& state)
{
    GLEntryPoints& gl = s_Device->GetApi().gl;
    // One untimed run first, matching the engine's benchmark, so first-use costs stay out of the
    // timing.
    HandConvolution(gl);
    for (auto _ : state)
        HandConvolution(gl);
    gl.glFinish();
    s_Device->InvalidateState();
}

const float kSeed[4] = {0.2f, 0.6f, 0.4f, 1.0f};
// The seed colour as bytes: 0.2 * 255 = 51, 0.6 * 255 = 153, 0.4 * 255 = 102. Keep it in step with
// kSeed.
const int kSeedBytes[3] = {51, 153, 102};

// Allows a rounding error of one per channel and ignores alpha: a red of 52 passes, 53 does not.
bool SeedMatches(const uint8_t rgba[4])
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(rgba[c]) - kSeedBytes[c]) > 1)
            return false;
    return true;
}

// Both convolutions of a one-colour cube leave that colour in the middle and last mips of face 2.
bool BothConvolve(GfxDeviceGLES& device)
{
    GLEntryPoints& gl = device.GetApi().gl;
    // Mip 3 is 16 pixels wide and mip 7 is the single last pixel, so reading the pixel at 0, 0
    // works for both.
    const int checkedMips[2] = {3, kMipCount - 1};
    for (int face = 0; face < 6; ++face)
    {
        if (!RenderTexture::SetActive(s_CubeA, 0, face, 0))
            return false;
        device.Clear(kClearColor, kSeed, 1.0f, 0);
    }
    if (ConvolveCubemap(s_CubeA, s_CubeB, false, 63, 0, 100, true) != 1)
        return false;
    for (int mip : checkedMips)
    {
        uint8_t rgba[4] = {};
        ImageReference image(1, 1, 4, TextureFormat::RGBA32, rgba);
        if (!RenderTexture::SetActive(s_CubeA, mip, 2, 0) || !device.ReadbackImage(image, 0, 0, 1, 1, 0, 0) || !SeedMatches(rgba))
        {
            fprintf(stderr, "the engine's convolution left mip %d at %d %d %d\n", mip, rgba[0], rgba[1], rgba[2]);
            return false;
        }
    }
    // The engine's target is released before raw GL binds framebuffers of its own.
    RenderTexture::SetActive(nullptr);
    for (int face = 0; face < 6; ++face)
    {
        gl.glBindFramebuffer(kGLFramebuffer, s_Hand.framebuffers[0][0][face]);
        gl.glViewport(0, 0, kSize, kSize);
        gl.glClearColor(kSeed[0], kSeed[1], kSeed[2], kSeed[3]);
        gl.glClear(kGLColorBufferBit);
    }
    HandConvolution(gl);
    // A mismatch is recorded rather than returned at once, so that the framebuffer is unbound and
    // the device's state invalidated on failure too.
    bool handMatches = true;
    for (int mip : checkedMips)
    {
        uint8_t rgba[4] = {};
        gl.glBindFramebuffer(kGLFramebuffer, s_Hand.framebuffers[0][mip][2]);
        gl.glReadPixels(0, 0, 1, 1, kGLRGBA, kGLUnsignedByte, rgba);
        if (!SeedMatches(rgba))
        {
            fprintf(stderr, "the hand convolution left mip %d at %d %d %d\n", mip, rgba[0], rgba[1], rgba[2]);
            handMatches = false;
        }
    }
    gl.glBindFramebuffer(kGLFramebuffer, 0);
    device.InvalidateState();
    return handMatches;
}

// Prepares both sides, checks them, and then times them. The static device has to be set first,
// because benchmark functions receive nothing but their state. The result becomes the process's
// exit code.
int RunBenchmarks(GfxDeviceGLES& device)
{
    s_Device = &device;
    if (!BuildEngineCubes())
    {
        fprintf(stderr, "the packed cube shaders are not supported\n");
        return 1;
    }
    BuildHandLoop(device.GetApi().gl);
    device.InvalidateState();
    if (!BothConvolve(device))
        return 1;
    BenchRatioReporter reporter(BenchClock::kCpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_ConvolveCubemap", "BM_HandConvolution", TimeGoal::AtMost(1.3));
    return 0;
}
}

BENCHMARK(BM_ConvolveCubemap)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HandConvolution)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // Sets the software rasterizer's thread count before a GL context exists. The last argument,
    // 0, keeps a value already present in the environment.
    setenv("LP_NUM_THREADS", "2", 0);
    benchmark::Initialize(&argc, argv);
    shaderruntimetests::EnsureShaderObjectModel();
    cameragltest::InstallPackedShaderDrawing(kGammaColorSpace);
    cameragltest::SoftwareGLRun options;
    options.renderTextures = true;
    const int result = cameragltest::RunOnSoftwareGL(options, RunBenchmarks);
    benchmark::Shutdown();
    fflush(stdout);
    // _exit skips static destructors and exit handlers, and does not flush stdio, which is why
    // stdout is flushed just before.
    _exit(result);
}
