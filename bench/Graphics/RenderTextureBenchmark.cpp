// Render textures on the null device. Printed: surface-map lookups (ns each) alone and with eight
// readers beside one writer that registers and removes surfaces; borrowing a temporary render
// texture and giving it back every frame against creating and destroying one every frame.
#include <benchmark/benchmark.h>
#include <atomic>
#include <thread>
#include "bench/BenchRatioReporter.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/NullGfxDevice.h"
#include "Runtime/Graphics/Texture/RenderSurfaceMap.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// Numbers 1 to 64 stay registered for the whole run, so a lookup of number i % 64 + 1 asks for a
// registered surface. The writer's numbers start at 1000 and cannot collide with them.
const uintptr_t kRegisteredSurfaces = 64;

// Handles and texture pointers are made-up addresses that nothing here dereferences: number 3
// becomes address 192 as a surface. Counting starts at 1 because number 0 would give a null
// handle.
RenderSurfaceHandle BenchSurface(uintptr_t n) { return reinterpret_cast<RenderSurfaceHandle>(n * 64); }
RenderTexture* BenchTexture(uintptr_t n) { return reinterpret_cast<RenderTexture*>(n * 128); }

void EnsureSurfaceMap()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    CreateRenderSurfaceMap();
    for (uintptr_t i = 1; i <= kRegisteredSurfaces; ++i)
        RegisterRenderSurface(BenchSurface(i), BenchTexture(i));
}

void EnsureDevice()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    testclasses::EnsureObjectModel();
    // The caps instance has to exist before the two GetGraphicsCaps() writes below. The 4096 limit
    // leaves room for the 256 by 256 requests of the pool benchmark.
    CreateGraphicsCapsInstance();
    GfxDevice* device = TOVAN_NEW(NullGfxDevice, kMemGfxDevice)();
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    GetGraphicsCaps().maxRenderTextureSize = 4096;
    GetGraphicsCaps().renderTextureFormatSupport[0] = true;
    EnsureSurfaceMap();
    CreateTempRenderTexturePool();
}

void BM_SurfaceMapLookup(benchmark::State& state)
{
    EnsureSurfaceMap();
    uintptr_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(FindRenderTextureOfSurface(BenchSurface(i % kRegisteredSurfaces + 1)));
        ++i;
    }
}

std::atomic<bool> s_WriterRunning{false};
std::thread* s_Writer = nullptr;

void BM_SurfaceMapLookupBesideWriter(benchmark::State& state)
{
    EnsureSurfaceMap();
    // Each of the eight threads runs this whole function. The library holds them at the start of
    // the loop until all have arrived, so thread 0 has the writer started before a reader is
    // timed.
    if (state.thread_index() == 0)
    {
        s_WriterRunning.store(true);
        s_Writer = new std::thread([] {
            for (uintptr_t n = 0; s_WriterRunning.load(std::memory_order_relaxed); ++n)
            {
                // The removed number lies half a ring away from the added one: round 0 adds 1000
                // and removes 1128, round 128 adds 1128 and removes 1000. After the first 128
                // rounds the ring therefore holds 128 surfaces between rounds.
                RegisterRenderSurface(BenchSurface(1000 + n % 256), BenchTexture(1));
                UnregisterRenderSurface(BenchSurface(1000 + (n + 128) % 256));
            }
        });
    }
    // Each reader starts at its own thread index, so the eight begin on different surfaces.
    uintptr_t i = uintptr_t(state.thread_index());
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(FindRenderTextureOfSurface(BenchSurface(i % kRegisteredSurfaces + 1)));
        ++i;
    }
    if (state.thread_index() == 0)
    {
        // The flag must be cleared before the join, because the writer loops until it reads false
        // and the join would otherwise not return.
        s_WriterRunning.store(false);
        s_Writer->join();
        delete s_Writer;
        s_Writer = nullptr;
    }
}

void BM_BorrowAndGiveBackPerFrame(benchmark::State& state)
{
    EnsureDevice();
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    for (auto _ : state)
    {
        RenderTexture* rt = pool.GetTempBuffer(256, 256, 2, 0, 0, 1, 1, 0);
        benchmark::DoNotOptimize(rt);
        pool.ReleaseTempBuffer(rt);
        // Collection belongs to the measured frame and comes after the buffer has gone back to the
        // pool.
        pool.GarbageCollect(15);
    }
    pool.ReleaseAllTempBuffers();
}

void BM_CreateAndDestroyPerFrame(benchmark::State& state)
{
    EnsureDevice();
    for (auto _ : state)
    {
        // No size or format is set here, so the texture is created with the values a new object
        // has.
        RenderTexture* rt = NewObject<RenderTexture>();
        rt->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        if (!rt->Create())
            state.SkipWithError("create failed");
        DestroySingleObject(rt);
    }
}
}

BENCHMARK(BM_SurfaceMapLookup);
BENCHMARK(BM_SurfaceMapLookupBesideWriter)->Threads(8)->UseRealTime();
BENCHMARK(BM_BorrowAndGiveBackPerFrame);
BENCHMARK(BM_CreateAndDestroyPerFrame);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Both names must match the registered ones. No goal is attached to this ratio.
    reporter.TimeRatio("BM_BorrowAndGiveBackPerFrame", "BM_CreateAndDestroyPerFrame", TimeGoal::None("for information"));
    benchmark::Shutdown();
    return 0;
}
