// On Mesa's software renderer: uploading a 2048 x 2048 RGBA32 Texture2D through its own upload
// (the device takes the size, so the record's bytes go to the GL as they are) against
// glTexImage2D called directly with the same bytes. Compared in CPU time, in one run (goal: at
// most 1.05x the direct call's time, i.e. a speed of at least 0.95).
#include <benchmark/benchmark.h>
#include "bench/BenchRatioReporter.h"
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/opengles/GLSurfaceConstants.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
const int kUploadSize = 2048;

struct UploadScene
{
    UploadScene()
    {
        testclasses::EnsureObjectModel();
        CreateGraphicsCapsInstance();
        run = new DeviceOnEgl(EglContextApi::DesktopCore45);
        if (!run->Ready() || !run->device->Init(12))
            return;
        SetGfxDevice(run->device);
        SetRealGfxDevice(run->device);
        texture = NewObject<Texture2D>();
        if (!texture->InitTexture(kUploadSize, kUploadSize, TextureFormat::RGBA32, 0, 1, -1))
            return;
        SharedTextureData* data = texture->GetWritableTextureData();
        for (size_t i = 0; i < data->data.size(); ++i)
            data->data[i] = uint8_t(i * 13);
        ready = true;
    }

    DeviceOnEgl* run = nullptr;
    Texture2D* texture = nullptr;
    bool ready = false;
};
UploadScene* s_UploadScene;

void BM_Texture2DUploadTexture(benchmark::State& state)
{
    if (!s_UploadScene->ready)
        return state.SkipWithError("no GL device");
    Texture2D& texture = *s_UploadScene->texture;
    for (auto _ : state)
        texture.UploadTexture();
    s_UploadScene->run->device->GetApi().gl.glFinish();
}

void BM_DirectTexImage2D(benchmark::State& state)
{
    if (!s_UploadScene->ready)
        return state.SkipWithError("no GL device");
    GLEntryPoints& gl = s_UploadScene->run->device->GetApi().gl;
    const uint8_t* pixels = s_UploadScene->texture->GetTextureData()->data.data();
    GLuint name = 0;
    gl.glGenTextures(1, &name);
    gl.glBindTexture(GL_TEXTURE_2D, name);
    for (auto _ : state)
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kUploadSize, kUploadSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    gl.glFinish();
    gl.glDeleteTextures(1, &name);
    // The direct calls went around the device's texture-unit record: they run last.
}

}

BENCHMARK(BM_Texture2DUploadTexture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectTexImage2D)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    setenv("LP_NUM_THREADS", "2", 0);
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
    benchmark::Initialize(&argc, argv);
    s_UploadScene = new UploadScene();
    BenchRatioReporter reporter(BenchClock::kCpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_Texture2DUploadTexture", "BM_DirectTexImage2D", TimeGoal::AtMost(1.05));
    benchmark::Shutdown();
    return 0;
}
