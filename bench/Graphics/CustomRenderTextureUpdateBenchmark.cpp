// On Mesa's software renderer: one frame of the custom render texture manager updating 64 realtime
// 64 x 64 textures with 20 zones each (two draws per texture through the packed update shader)
// against a hand-written GL loop making the same binds, uniform-array uploads and draws with a
// program compiled from the same GLSL. Compared in CPU time, in one run; printed as our time over
// the reference's (goal: at most 2).
#include <benchmark/benchmark.h>
#include "bench/BenchRatioReporter.h"
#include "bench/Graphics/HandGLProgram.h"
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/opengles/GLSurfaceConstants.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Texture/CustomRenderTexture.h"
#include "Runtime/Graphics/Texture/CustomRenderTextureManager.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Testing/Camera/CameraGLTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"
#include "tools/shaderpack/ShaderPack.h"

namespace
{
// Times two ways of filling the same zones of 64 textures and prints their ratio. main starts a
// software GL run, which hands the device to RunBenchmarks; that function fills s_Device,
// s_Textures and s_Hand before the benchmarks start, because a benchmark function receives nothing
// but its State. BuildTextures has to succeed before BuildHandLoop runs, and both lay out the
// zones with the same formula, so a change to one layout has to be made in the other as well.
const int kTextureCount = 64;
const int kZoneCount = 20;
const int kSize = 64;
const uint32_t kGLFramebuffer = 0x8D40, kGLColorAttachment0 = 0x8CE0;
const uint32_t kGLRGBA8 = 0x8058, kGLRGBA = 0x1908, kGLUnsignedByte = 0x1401, kGLTriangles = 0x0004;

GfxDeviceGLES* s_Device = nullptr;
std::vector<CustomRenderTexture*> s_Textures;

// The hand loop's own GL objects.
struct HandLoop
{
    uint32_t program = 0;
    // GL silently ignores an upload to location -1, so a uniform name that is not found would
    // leave the loop running without that data.
    int centers = -1, sizes = -1, primitiveIDs = -1;
    std::vector<uint32_t> framebuffers;
    // Centres and sizes take four floats per zone and ids take one, which is why the draw loop
    // offsets them by first * 4 and by first.
    std::vector<float> centerValues, sizeValues, idValues;
};
HandLoop s_Hand;

// Compiles both stages from one source text, then gives each texture a framebuffer of its own. The
// texture names are dropped once attached, since the draw loop binds framebuffers alone.
void BuildHandLoop(GLEntryPoints& gl)
{
    const std::string source = handgl::ReadShaderSource("TestCustomRenderTextureUpdate.glsl");
    s_Hand.program = gl.glCreateProgram();
    gl.glAttachShader(s_Hand.program, handgl::CompileStage(gl, handgl::kVertexShader, source, "VERTEX"));
    gl.glAttachShader(s_Hand.program, handgl::CompileStage(gl, handgl::kFragmentShader, source, "FRAGMENT"));
    gl.glLinkProgram(s_Hand.program);
    // Locations exist only after linking. The bare name of a uniform array gives the location of
    // its first element, from which the whole batch is uploaded.
    s_Hand.centers = gl.glGetUniformLocation(s_Hand.program, "CustomRenderTextureCenters");
    s_Hand.sizes = gl.glGetUniformLocation(s_Hand.program, "CustomRenderTextureSizesAndRotations");
    s_Hand.primitiveIDs = gl.glGetUniformLocation(s_Hand.program, "CustomRenderTexturePrimitiveIDs");
    for (int t = 0; t < kTextureCount; ++t)
    {
        uint32_t texture = 0, framebuffer = 0;
        gl.glGenTextures(1, &texture);
        gl.glBindTexture(GL_TEXTURE_2D, texture);
        // The null pointer reserves storage without uploading texels.
        gl.glTexImage2D(GL_TEXTURE_2D, 0, kGLRGBA8, kSize, kSize, 0, kGLRGBA, kGLUnsignedByte, nullptr);
        gl.glGenFramebuffers(1, &framebuffer);
        gl.glBindFramebuffer(kGLFramebuffer, framebuffer);
        gl.glFramebufferTexture2D(kGLFramebuffer, kGLColorAttachment0, GL_TEXTURE_2D, texture, 0);
        s_Hand.framebuffers.push_back(framebuffer);
    }
    for (int z = 0; z < kZoneCount; ++z)
    {
        // The zones stand side by side across the texture: zone 0 is centred at 0.025 and zone 19
        // at 0.975, each 0.05 wide, so together they span 0 to 1. With a height of 0.5 around 0.5
        // they cover the range 0.25 to 0.75 vertically.
        const float values[4] = {0.05f * float(z) + 0.025f, 0.5f, 0.5f, 0.0f};
        const float size[4] = {0.05f, 0.5f, 1.0f, 0.0f};
        s_Hand.centerValues.insert(s_Hand.centerValues.end(), values, values + 4);
        s_Hand.sizeValues.insert(s_Hand.sizeValues.end(), size, size + 4);
        s_Hand.idValues.push_back(float(z));
    }
}

// Returns false before the manager or any texture exists if the shader is missing or unsupported,
// and RunBenchmarks then gives up with exit code 1.
bool BuildTextures()
{
    Shader* shader = glpixeltest::LoadPackedShader("Test-CustomRenderTextureUpdate.json");
    if (shader == nullptr || !shader->IsSupported())
        return false;
    CreateCustomRenderTextureManager();
    std::vector<UpdateZoneInfo> zones(kZoneCount);
    for (int z = 0; z < kZoneCount; ++z)
        zones[z] = UpdateZoneInfo{Vector3f(0.05f * float(z) + 0.025f, 0.5f, 0.5f), Vector3f(0.05f, 0.5f, 1.0f), 0.0f, -1, false};
    for (int t = 0; t < kTextureCount; ++t)
    {
        CustomRenderTexture* texture = NewObject<CustomRenderTexture>();
        texture->SetWidth(kSize);
        texture->SetHeight(kSize);
        // Every texture gets a material of its own, so the manager cannot treat the 64 updates as
        // one material's work.
        texture->SetMaterial(Material::CreateMaterial(shader, 0));
        texture->SetUpdateMode(kCRTUpdateRealtime);
        texture->SetUpdateZones(zones.data(), kZoneCount);
        // Comes after the setters, so that the call finds size, material, mode and zones in place.
        texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        s_Textures.push_back(texture);
    }
    return true;
}

void BM_ManagerFrame(benchmark::State& state)
{
    CustomRenderTextureManager& manager = *GetCustomRenderTextureManager();
    // Runs before the timed loop, so that work needed by the first update alone stays out of the
    // measurement.
    manager.Update(true);
    for (auto _ : state)
        manager.Update(true);
    // The timer has stopped by now. Waiting here keeps rendering still queued from spilling into
    // the next measurement.
    s_Device->GetApi().gl.glFinish();
}

void BM_HandLoopFrame(benchmark::State& state)
{
    GLEntryPoints& gl = s_Device->GetApi().gl;
    for (auto _ : state)
    {
        for (int t = 0; t < kTextureCount; ++t)
        {
            gl.glBindFramebuffer(kGLFramebuffer, s_Hand.framebuffers[t]);
            gl.glViewport(0, 0, kSize, kSize);
            gl.glUseProgram(s_Hand.program);
            for (int first = 0; first < kZoneCount; first += kMaxZonesPerBatch)
            {
                // The last batch takes what is left: with a limit of 16, for example, 20 zones
                // would go out as 16 and then 4.
                const int count = std::min(kMaxZonesPerBatch, kZoneCount - first);
                gl.glUniform4fv(s_Hand.centers, count, s_Hand.centerValues.data() + first * 4);
                gl.glUniform4fv(s_Hand.sizes, count, s_Hand.sizeValues.data() + first * 4);
                gl.glUniform1fv(s_Hand.primitiveIDs, count, s_Hand.idValues.data() + first);
                // Six vertices make the two triangles of one zone, so a texture's 20 zones come to
                // 120 vertices over its batches.
                gl.glDrawArrays(kGLTriangles, 0, 6 * count);
            }
        }
    }
    gl.glFinish();
}


int RunBenchmarks(GfxDeviceGLES& device)
{
    s_Device = &device;
    if (!BuildTextures())
    {
        fprintf(stderr, "the packed update shader is not supported\n");
        return 1;
    }
    BuildHandLoop(device.GetApi().gl);
    BenchRatioReporter reporter(BenchClock::kCpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names must match the registered functions; the first is divided by the second.
    reporter.TimeRatio("BM_ManagerFrame", "BM_HandLoopFrame", TimeGoal::AtMost(2.0));
    return 0;
}
}

BENCHMARK(BM_ManagerFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HandLoopFrame)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // The final 0 keeps a value already set in the environment. Mesa reads the variable when its
    // renderer starts, so it has to be set before the GL run.
    setenv("LP_NUM_THREADS", "2", 0);
    benchmark::Initialize(&argc, argv);
    shaderruntimetests::EnsureShaderObjectModel();
    cameragltest::InstallPackedShaderDrawing(kGammaColorSpace);
    cameragltest::SoftwareGLRun options;
    options.renderTextures = true;
    const int result = cameragltest::RunOnSoftwareGL(options, RunBenchmarks);
    benchmark::Shutdown();
    fflush(stdout);
    // _exit skips static destructors and exit handlers, and does not flush stdio either, hence the
    // fflush before it.
    _exit(result);
}
