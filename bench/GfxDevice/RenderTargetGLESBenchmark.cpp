// On Mesa's software renderer: the device's whole-texture upload of a 1024 x 1024 RGBA8 texture
// with its full mip chain against glTexImage2D of the same levels (goal: within 1.1x), and
// alternating SetRenderTargets plus Clear between two render textures against a hand loop of
// glBindFramebuffer, glViewport and glClear on the same framebuffers (goal: within 1.5x).
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <vector>
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GLSurfaceConstants.h"
#include "Runtime/GfxDevice/opengles/GLTextureRecord.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Image/GfxFormat.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Compares a GLES device's texture uploads and render target switches with the same work done by
// direct GL calls. All benchmarks share one scene, which owns the device, the pixel data and two
// small render targets, and is created before they run and deleted after. Each benchmark first
// checks that the scene is ready and otherwise skips itself with an error. Setup and the final
// glFinish stay outside the timed loops.
const int kUploadSize = 1024;
// A full chain from 1024 down to 1 has 11 levels, since 1024 is 2 to the power 10.
const int kUploadLevels = 11;
const int32_t kRGBA8 = 8;
// A clear covers only 256 pixels, so the cost of switching targets is not buried under filling
// them.
const int kTargetSize = 16;

struct TargetScene
{
    TargetScene() : run(EglContextApi::DesktopCore45)
    {
        // Init is tried only when the context came up. Either failure leaves ready false, which
        // makes the benchmarks skip and the destructor do nothing.
        if (!run.Ready() || !run.device->Init(12))
            return;
        pixels.resize(size_t(ComputeMipChainSize(kUploadSize, kUploadSize, 1, GfxFormat(kRGBA8), kUploadLevels, 1, false)), 0x7F);
        GfxDeviceGLES& device = *run.device;
        for (RenderSurfaceBase*& target : targets)
            target = device.CreateRenderColorSurface(device.CreateTextureID(), kTargetSize, kTargetSize, 1, 1, 2, 0, 0);
        ready = true;
    }
    ~TargetScene()
    {
        if (!ready)
            return;
        // Moves the device back to the back buffer first, so that neither target is still bound
        // when it is destroyed. The device is alive here because members are destroyed only after
        // this body has run.
        run.device->SetRenderTargets(BackBufferSetup());
        for (RenderSurfaceBase*& target : targets)
            run.device->DestroyRenderSurface(target);
    }
    RenderSurfaceSetup Setup(int index) const
    {
        RenderSurfaceSetup setup;
        InitRenderSurfaceSetup(setup, targets[index], nullptr);
        return setup;
    }
    RenderSurfaceSetup BackBufferSetup() const
    {
        RenderSurfaceSetup setup;
        InitRenderSurfaceSetup(setup, run.device->GetBackBufferColorSurface(), run.device->GetBackBufferDepthSurface());
        return setup;
    }

    DeviceOnEgl run;
    std::vector<uint8_t> pixels;
    RenderSurfaceBase* targets[2] = {};
    bool ready = false;
};
// Benchmark functions receive only their state, so they reach the shared scene through this
// pointer, which main sets before running them.
TargetScene* s_TargetScene;

void BM_DeviceUploadTexture2D(benchmark::State& state)
{
    if (!s_TargetScene->ready)
        return state.SkipWithError("no GL device");
    GfxDeviceGLES& device = *s_TargetScene->run.device;
    TextureUploadDesc desc = TextureUploadDesc();
    desc.dimension = 2;
    desc.data = s_TargetScene->pixels.data();
    desc.dataSize = s_TargetScene->pixels.size();
    desc.width = desc.height = kUploadSize;
    desc.graphicsFormat = kRGBA8;
    desc.mipCount = kUploadLevels;
    desc.depth = 1;
    desc.imageSize = desc.dataSize;
    // One texture is reused, so each iteration uploads the whole chain again to the same id.
    const TextureID id = device.CreateTextureID();
    for (auto _ : state)
        device.UploadTexture2D(id, desc);
    // Waits for queued GL work after timing has stopped, so that it does not run on into the next
    // benchmark.
    device.GetApi().gl.glFinish();
    device.DeleteTexture(id);
}

void BM_HandTexImage2D(benchmark::State& state)
{
    if (!s_TargetScene->ready)
        return state.SkipWithError("no GL device");
    GLEntryPoints& gl = s_TargetScene->run.device->GetApi().gl;
    GLuint name = 0;
    gl.glGenTextures(1, &name);
    gl.glBindTexture(GL_TEXTURE_2D, name);
    for (auto _ : state)
    {
        const uint8_t* level = s_TargetScene->pixels.data();
        for (int mip = 0; mip < kUploadLevels; ++mip)
        {
            const int size = std::max(kUploadSize >> mip, 1);
            // Specifies the level anew in every iteration, its storage included, unlike the
            // sub-image variant below.
            gl.glTexImage2D(GL_TEXTURE_2D, mip, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, level);
            // Levels lie back to back at 4 bytes a pixel: level 0 takes 4,194,304 bytes, level 1
            // takes 1,048,576, and all eleven take 5,592,404.
            level += size_t(size) * size * 4;
        }
    }
    gl.glFinish();
    gl.glDeleteTextures(1, &name);
    // The hand loop went around the device's texture-unit record: it runs last.
}

// The same levels into immutable storage, as the device stores RGBA8 where GL has texture storage:
// tells the driver's cost of sub-image uploads apart from the device's own.
void BM_HandTexSubImage2D(benchmark::State& state)
{
    if (!s_TargetScene->ready)
        return state.SkipWithError("no GL device");
    GLEntryPoints& gl = s_TargetScene->run.device->GetApi().gl;
    GLuint name = 0;
    gl.glGenTextures(1, &name);
    gl.glBindTexture(GL_TEXTURE_2D, name);
    // Allocates all levels once, before timing starts. Immutable storage cannot be specified
    // again, so the loop only replaces its contents.
    gl.glTexStorage2D(GL_TEXTURE_2D, kUploadLevels, GL_RGBA8, kUploadSize, kUploadSize);
    for (auto _ : state)
    {
        const uint8_t* level = s_TargetScene->pixels.data();
        for (int mip = 0; mip < kUploadLevels; ++mip)
        {
            const int size = std::max(kUploadSize >> mip, 1);
            gl.glTexSubImage2D(GL_TEXTURE_2D, mip, 0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, level);
            level += size_t(size) * size * 4;
        }
    }
    gl.glFinish();
    gl.glDeleteTextures(1, &name);
}

void BM_DeviceSetRenderTargetsAndClear(benchmark::State& state)
{
    if (!s_TargetScene->ready)
        return state.SkipWithError("no GL device");
    GfxDeviceGLES& device = *s_TargetScene->run.device;
    // Both setups are built beforehand, so the loop times only the switch and the clear.
    const RenderSurfaceSetup setups[2] = {s_TargetScene->Setup(0), s_TargetScene->Setup(1)};
    const float colors[2][4] = {{1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}};
    int index = 0;
    for (auto _ : state)
    {
        device.SetRenderTargets(setups[index]);
        device.Clear(kClearColor, colors[index], 1.0f, 0);
        // Flips between 0 and 1, so each iteration asks for a different target from the one before
        // and the switch can never be skipped as redundant.
        index ^= 1;
    }
    device.GetApi().gl.glFinish();
}

void BM_HandBindViewportClear(benchmark::State& state)
{
    if (!s_TargetScene->ready)
        return state.SkipWithError("no GL device");
    GfxDeviceGLES& device = *s_TargetScene->run.device;
    FramebufferManagerGLES& manager = device.GetFramebufferManager();
    // Takes the framebuffer names from the device's own manager, so both loops draw to the same
    // objects, and looks them up before timing starts.
    const GLuint names[2] = {manager.GetFramebuffer(s_TargetScene->Setup(0)).name, manager.GetFramebuffer(s_TargetScene->Setup(1)).name};
    GLEntryPoints& gl = device.GetApi().gl;
    int index = 0;
    for (auto _ : state)
    {
        gl.glBindFramebuffer(GL_FRAMEBUFFER, names[index]);
        gl.glViewport(0, 0, kTargetSize, kTargetSize);
        // Gives red for index 0 and blue for index 1, the same colors as the device benchmark
        // uses.
        gl.glClearColor(float(index ^ 1), 0.0f, float(index), 1.0f);
        gl.glClear(GL_COLOR_BUFFER_BIT);
        index ^= 1;
    }
    gl.glFinish();
}

// Benchmarks run in the order they are registered. The device's own come first, before the hand
// loops change bindings directly through GL.
BENCHMARK(BM_DeviceUploadTexture2D);
BENCHMARK(BM_DeviceSetRenderTargetsAndClear);
BENCHMARK(BM_HandTexImage2D);
BENCHMARK(BM_HandTexSubImage2D);
BENCHMARK(BM_HandBindViewportClear);
}

int main(int argc, char** argv)
{
    // The final 0 keeps a value already set in the environment. This has to happen before the
    // scene creates its context, because the software driver reads the variable when it starts up.
    setenv("LP_NUM_THREADS", "2", 0);
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
    benchmark::Initialize(&argc, argv);
    s_TargetScene = new TargetScene();
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_DeviceUploadTexture2D", "BM_HandTexImage2D", TimeGoal::AtMost(1.1));
    // This ratio has no goal. Read beside the one above, it shows how much of the upload time
    // belongs to the driver's sub-image path.
    reporter.TimeRatio("BM_DeviceUploadTexture2D", "BM_HandTexSubImage2D", TimeGoal::None("the driver's sub-image path, for comparison"));
    reporter.TimeRatio("BM_DeviceSetRenderTargetsAndClear", "BM_HandBindViewportClear", TimeGoal::AtMost(1.5));
    // Deleted only after the last benchmark has run, as every one of them uses the scene's device.
    delete s_TargetScene;
    benchmark::Shutdown();
    return 0;
}
