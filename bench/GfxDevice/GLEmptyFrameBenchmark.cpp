// The GL device's empty frame on Mesa's software renderer, for comparison with the Vulkan
// device's (VulkanFrameBenchmarks): begin the frame, clear a 320 x 240 colour target, end and
// present the frame, and wait for the renderer to finish it; against the hand-written loop of
// glBindFramebuffer, glViewport, glClear and glFinish on the same framebuffer. The context has no
// window here (an EGL pbuffer stands in), so present costs no copy to a screen.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GLSurfaceConstants.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "bench/BenchRatioReporter.h"

namespace
{
const int kWidth = 320;
const int kHeight = 240;

struct FrameScene
{
    FrameScene() : run(EglContextApi::DesktopCore45)
    {
        if (!run.Ready() || !run.device->Init(12))
            return;
        target = run.device->CreateRenderColorSurface(run.device->CreateTextureID(), kWidth, kHeight, 1, 1, 2, 0, 0);
        InitRenderSurfaceSetup(setup, target, nullptr);
        ready = target != nullptr;
    }
    ~FrameScene()
    {
        if (!ready)
            return;
        RenderSurfaceSetup backBuffer;
        InitRenderSurfaceSetup(backBuffer, run.device->GetBackBufferColorSurface(), run.device->GetBackBufferDepthSurface());
        run.device->SetRenderTargets(backBuffer);
        run.device->DestroyRenderSurface(target);
    }

    DeviceOnEgl run;
    RenderSurfaceBase* target = nullptr;
    RenderSurfaceSetup setup;
    bool ready = false;
};
FrameScene* s_Scene = nullptr;

void BM_GLDeviceEmptyFrame(benchmark::State& state)
{
    if (!s_Scene->ready)
        return state.SkipWithError("no GL device");
    GfxDeviceGLES& device = *s_Scene->run.device;
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    for (auto _ : state)
    {
        device.BeginFrame();
        device.SetRenderTargets(s_Scene->setup);
        device.Clear(kClearColor | kClearDepth | kClearStencil, red, 1.0f, 0);
        device.EndFrame();
        device.PresentFrame();
        device.FinishRendering();
    }
}

void BM_HandGLEmptyFrame(benchmark::State& state)
{
    if (!s_Scene->ready)
        return state.SkipWithError("no GL device");
    GfxDeviceGLES& device = *s_Scene->run.device;
    const GLuint name = device.GetFramebufferManager().GetFramebuffer(s_Scene->setup).name;
    GLEntryPoints& gl = device.GetApi().gl;
    for (auto _ : state)
    {
        gl.glBindFramebuffer(GL_FRAMEBUFFER, name);
        gl.glViewport(0, 0, kWidth, kHeight);
        gl.glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        gl.glFinish();
    }
}

BENCHMARK(BM_GLDeviceEmptyFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HandGLEmptyFrame)->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
    setenv("LP_NUM_THREADS", "2", 0);
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
    benchmark::Initialize(&argc, argv);
    s_Scene = new FrameScene();
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_GLDeviceEmptyFrame", "BM_HandGLEmptyFrame",
                       TimeGoal::None("the GL device's empty frame, reported beside the Vulkan device's"));
    delete s_Scene;
    benchmark::Shutdown();
    return 0;
}
