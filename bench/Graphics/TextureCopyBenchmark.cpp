// On Mesa's software renderer: Graphics.CopyTexture of a readable 2048 x 2048 RGBA32 texture into
// another (the device copy plus the copy of the readable bytes) against glCopyImageSubData and
// memcpy called directly on the same textures and bytes. Compared in CPU time, in one run; printed
// as our time over the reference's (goal: at most 1.2).
#include <benchmark/benchmark.h>
#include "bench/BenchRatioReporter.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/opengles/GLSurfaceConstants.h"
#include "Runtime/GfxDevice/opengles/GLTextureRecord.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureCopy.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"

namespace
{
// Copies one texture over another in two ways, through CopyTexture and through a memcpy paired
// with one glCopyImageSubData, and compares the times. main builds a single CopyScene before the
// run, and both benchmarks work on its two textures, so creating and uploading them is never
// timed. If the scene cannot be set up, its ready flag stays false and both benchmarks report an
// error instead of running.
const int kCopySize = 2048;

// Returns a filled and uploaded texture, or null when InitTexture fails. The seed shifts the byte
// pattern, so source and destination start out different. Values wrap at 256: index 20 with seed 1
// gives 261, stored as 5.
Texture2D* NewUploaded(uint8_t seed)
{
    Texture2D* texture = NewObject<Texture2D>();
    if (!texture->InitTexture(kCopySize, kCopySize, TextureFormat::RGBA32, 0, 1, -1))
        return nullptr;
    SharedTextureData* data = texture->GetWritableTextureData();
    for (size_t i = 0; i < data->data.size(); ++i)
        data->data[i] = uint8_t(i * 13 + seed);
    texture->UploadTexture();
    return texture;
}

struct CopyScene
{
    CopyScene()
    {
        testclasses::EnsureObjectModel();
        CreateGraphicsCapsInstance();
        run = new DeviceOnEgl(EglContextApi::DesktopCore45);
        if (!run->Ready() || !run->device->Init(12))
            return;
        // The device must be set before NewUploaded runs, since UploadTexture is given no device
        // of its own.
        SetGfxDevice(run->device);
        SetThreadGfxDevice(run->device);
        SetRealGfxDevice(run->device);
        source = NewUploaded(1);
        destination = NewUploaded(2);
        ready = source != nullptr && destination != nullptr && GetGraphicsCaps().copyTextureSupport != 0;
    }

    DeviceOnEgl* run = nullptr;
    Texture2D* source = nullptr;
    Texture2D* destination = nullptr;
    bool ready = false;
};
CopyScene* s_Scene;

void BM_CopyTexture(benchmark::State& state)
{
    if (!s_Scene->ready)
        return state.SkipWithError("no GL device with image copies");
    for (auto _ : state)
    {
        if (!CopyTexture(s_Scene->source, s_Scene->destination))
            return state.SkipWithError("copy refused");
    }
    // Waits for copies still queued in GL after timing has ended, so they do not run into the next
    // benchmark.
    s_Scene->run->device->GetApi().gl.glFinish();
}

void BM_DirectCopyImageAndMemcpy(benchmark::State& state)
{
    if (!s_Scene->ready)
        return state.SkipWithError("no GL device with image copies");
    GLEntryPoints& gl = s_Scene->run->device->GetApi().gl;
    // Names and byte pointers are fetched before the loop to keep the lookups out of the timing.
    // Both textures need their GL records by now, which is why the scene uploads them first.
    const GLuint source = FindGLTextureRecord(s_Scene->source->GetTextureID())->name;
    const GLuint destination = FindGLTextureRecord(s_Scene->destination->GetTextureID())->name;
    const SharedTextureData* sourceBytes = s_Scene->source->GetTextureData();
    SharedTextureData* destinationBytes = s_Scene->destination->GetWritableTextureData();
    const size_t bytes = size_t(sourceBytes->imageSize);
    for (auto _ : state)
    {
        memcpy(destinationBytes->data.data(), sourceBytes->data.data(), bytes);
        gl.glCopyImageSubData(source, GL_TEXTURE_2D, 0, 0, 0, 0, destination, GL_TEXTURE_2D, 0, 0, 0, 0, kCopySize, kCopySize, 1);
        // Makes the compiler treat the copied bytes as read, so the memcpy cannot be dropped.
        benchmark::ClobberMemory();
    }
    gl.glFinish();
}

}

BENCHMARK(BM_CopyTexture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectCopyImageAndMemcpy)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The final 0 keeps a thread count already set in the environment. This must precede the
    // scene, whose GL context starts the renderer that reads it.
    setenv("LP_NUM_THREADS", "2", 0);
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
    benchmark::Initialize(&argc, argv);
    s_Scene = new CopyScene();
    BenchRatioReporter reporter(BenchClock::kCpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_CopyTexture", "BM_DirectCopyImageAndMemcpy", TimeGoal::AtMost(1.2));
    benchmark::Shutdown();
    return 0;
}
