// A sprite's first upload on the GL device (Mesa's software renderer): the render data creates
// its vertex and index buffers from its geometry, against memcpy of the same vertex and index
// bytes, in the same run. A quad and the tight mesh of a 256² noisy-alpha sprite (detail 1, some
// thousands of vertices); each iteration drops the previous buffers first, as invalidation does.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Sprites/SpriteRenderData.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "bench/BenchRatioReporter.h"
#include "bench/Sprites/NoisyAlphaTexture.h"

namespace
{
// Times the creation of a sprite's GPU buffers beside a plain copy of the same bytes. One
// UploadScene, built by main before the benchmarks run, holds the device, the texture and both
// sprites, and the benchmarks reach it through s_Scene. Argument 0 picks the quad and 1 the tight
// mesh. When the scene could not be set up, both benchmarks report an error instead of timing
// anything.
const int kTightSize = 256;

struct UploadScene
{
    UploadScene()
    {
        testclasses::EnsureObjectModel();
        CreateGraphicsCapsInstance();
        run = new DeviceOnEgl(EglContextApi::DesktopCore45);
        // The device is touched only after Ready has succeeded. Any early return here leaves ready
        // false.
        if (!run->Ready() || !run->device->Init(12))
            return;
        SetGfxDevice(run->device);
        SetRealGfxDevice(run->device);
        texture = NewObject<Texture2D>();
        if (!texture->InitTexture(kTightSize, kTightSize, TextureFormat::RGBA32, 0, 1, -1))
            return;
        FillNoisyAlpha(*texture, kTightSize, 7u);
        quad.texture = PPtr<Texture2D>(texture);
        quad.GenerateQuadMesh(Rectf(0, 0, float(kTightSize), float(kTightSize)), Vector2f(0, 0), 100.0f);
        tight.texture = PPtr<Texture2D>(texture);
        Rectf trimmed;
        tight.GenerateTightMesh(Rectf(0, 0, float(kTightSize), float(kTightSize)), Vector2f(0, 0), 0, trimmed, false, 100.0f, 1.0f, nullptr);
        // Set last, so it is true only when the device, the texture and both meshes have been
        // through every step above.
        ready = true;
    }

    DeviceOnEgl* run = nullptr;
    Texture2D* texture = nullptr;
    SpriteRenderData quad;
    SpriteRenderData tight;
    bool ready = false;
};
UploadScene* s_Scene;

SpriteRenderData& Sprite(int64_t which)
{
    return which == 0 ? s_Scene->quad : s_Scene->tight;
}

void BM_SpriteFirstUpload(benchmark::State& state)
{
    if (!s_Scene->ready)
        return state.SkipWithError("no GL device");
    SpriteRenderData& data = Sprite(state.range(0));
    // Acquired just to report the vertex count, and released before the loop so that this function
    // holds no reference of its own while the mesh is invalidated.
    SharedMeshData* shared = data.AcquireSharedData();
    state.counters["vertices"] = double(shared->m_VertexData.GetVertexCount());
    ReleaseSharedMeshData(shared);
    for (auto _ : state)
    {
        // Dropping the old buffers is part of the measured time; it makes every turn a first
        // upload.
        data.InvalidateMesh();
        data.UploadMesh();
    }
    // Waits until the GL has finished the queued commands, after the timed loop, so leftover work
    // does not run into the next benchmark.
    s_Scene->run->device->GetApi().gl.glFinish();
}

void BM_SpriteFirstUpload_Memcpy(benchmark::State& state)
{
    if (!s_Scene->ready)
        return state.SkipWithError("no GL device");
    // This reference is kept until after the loop, because the copies read directly from the
    // shared vertex and index storage.
    SharedMeshData* shared = Sprite(state.range(0)).AcquireSharedData();
    const VertexData& vertices = shared->m_VertexData;
    // Allocated once, before the loop, so the turns time the copying and not the allocation.
    std::vector<uint8_t> vertexCopy(vertices.GetDataSize()), indexCopy(shared->m_IndexBuffer.size());
    for (auto _ : state)
    {
        std::memcpy(vertexCopy.data(), vertices.GetData(), vertexCopy.size());
        std::memcpy(indexCopy.data(), shared->m_IndexBuffer.data(), indexCopy.size());
        benchmark::DoNotOptimize(vertexCopy.data());
        benchmark::DoNotOptimize(indexCopy.data());
        // Makes the compiler assume the copied bytes are read, so it cannot drop the memcpy calls.
        benchmark::ClobberMemory();
    }
    ReleaseSharedMeshData(shared);
}
}

BENCHMARK(BM_SpriteFirstUpload)->Arg(0)->Arg(1);
BENCHMARK(BM_SpriteFirstUpload_Memcpy)->Arg(0)->Arg(1);

int main(int argc, char** argv)
{
    // Limits the software renderer's worker threads. The last argument 0 keeps a value already set
    // in the environment, and the call has to come before the scene creates the device.
    setenv("LP_NUM_THREADS", "2", 0);
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
    benchmark::Initialize(&argc, argv);
    s_Scene = new UploadScene();
    BenchRatioReporter reporter(BenchClock::kCpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* which : {"/0", "/1"})
        reporter.TimeRatio(std::string("BM_SpriteFirstUpload") + which, std::string("BM_SpriteFirstUpload_Memcpy") + which,
            TimeGoal::None("the device's buffer creation against copying the bytes alone; /0 the quad, /1 the 256² tight mesh"));
    benchmark::Shutdown();
    return 0;
}
