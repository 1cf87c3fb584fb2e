// Pass application with a cached state key on the recording device, against handing the same
// programs and state objects to that device directly; and the keyword-cache hit of variant
// selection against std::unordered_map of the 32-byte key hashed with XXH32.
#include <benchmark/benchmark.h>
#include <cstring>
#include <unordered_map>
#include <xxhash.h>
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/GfxDeviceShared/PassProgramValues.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Compares a repeated pass application with the bare device calls it boils down to, and a repeated
// variant lookup with a hash map lookup. PassSetup builds one pass whose stages each hold eight
// variants, with state objects stored under keys 0 to 3, and makes the recording device current
// for as long as it lives. The reference loops take their inputs from the same setup or the same
// keyword sets, so both sides of a pair work on equal data. Where a cache is measured, it is
// filled before the loop starts.
const int kCallsPerClear = 1024;

ShaderKeywordSet BenchKeywords(int a, int b)
{
    ShaderKeywordSet set;
    set.Enable(a);
    set.Enable(b);
    return set;
}

struct PassSetup
{
    PassSetup()
    {
        SetGfxDevice(&device);
        SetThreadGfxDevice(&device);
        global = TOVAN_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
        material = TOVAN_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
        context.properties = global;
        // Keywords 3 and 40 are exactly those of variant 3 below, so each stage has one variant
        // that matches the request in full.
        context.keywords = BenchKeywords(3, 40);
        pass = TOVAN_NEW(ShaderPass, kMemShader)(kShaderPassNormal);
        const uint8_t code[4] = {1, 2, 3, 4};
        for (int kind = kPassProgramVertex; kind < kPassProgramSlotCount; ++kind)
        {
            ShaderProgram* program = TOVAN_NEW(ShaderProgram, kMemShader)(kMemShader, 8, kind);
            // Variant v carries keywords v and 40. As v stays below 8, the two never coincide and
            // the eight sets all differ.
            for (int v = 0; v < 8; ++v)
                program->AddVariant(TOVAN_NEW(ShaderSubProgram, kMemShader)("Bench", 5, code, sizeof(code), nullptr, BenchKeywords(v, 40)));
            pass->m_State.SetStageProgram(kind, program, nullptr);
            // Gives up the local reference. The pass goes on using the program after this, so it
            // is the pass that keeps it alive.
            program->Release();
        }
        // The benchmarks apply the pass with key 2, which has to be among the keys added here for
        // the lookup to hit.
        for (int32_t key = 0; key < 4; ++key)
            pass->m_State.AddStateObjects(key, global, global);
    }
    // The pass is released before the sheets, as its state objects were made from the global one.
    // The context also holds a bare pointer to that sheet and must not be used afterwards.
    ~PassSetup()
    {
        pass->Release();
        material->Release();
        global->Release();
        SetThreadGfxDevice(nullptr);
        SetGfxDevice(nullptr);
    }
    RecordingGfxDevice device;
    ShaderPropertySheet* global;
    ShaderPropertySheet* material;
    ShaderPassContext context;
    ShaderPass* pass;
};

void BM_ApplyPassCachedKey(benchmark::State& state)
{
    PassSetup setup;
    int calls = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(setup.pass->ApplyPass(2, setup.material, setup.context, nullptr, nullptr, nullptr, nullptr));
        if (++calls == kCallsPerClear)
        {
            setup.device.ClearCalls();
            calls = 0;
        }
    }
}
BENCHMARK(BM_ApplyPassCachedKey);

void BM_DirectDeviceCalls(benchmark::State& state)
{
    PassSetup setup;
    ShaderSubProgram* programs[kPassProgramSlotCount] = {};
    // One real application outside the timing, which writes the chosen variant of each stage into
    // programs; the device calls below then use the same choice.
    setup.pass->ApplyPass(2, setup.material, setup.context, nullptr, nullptr, programs, nullptr);
    PassProgramValues values = {};
    // Starts at 1, so slot 0 keeps the null from the initialiser. Every other slot is dereferenced
    // and must have been filled by the call above.
    for (int k = 1; k < kPassProgramSlotCount; ++k)
        values.programs[k] = programs[k]->GetGpuProgram();
    // Points into the pass's own cache, so it is valid only while the setup lives. Dereferencing
    // the result relies on key 2 having been added there.
    const PassStateObjects& objects = *setup.pass->m_State.GetStateObjectCache().Find(2);
    int calls = 0;
    for (auto _ : state)
    {
        setup.device.AddSetPassStat();
        setup.device.SetShadersPrepared(values);
        setup.device.SetBlendState(objects.blend);
        setup.device.SetDepthState(objects.depth);
        setup.device.SetRasterState(objects.raster);
        setup.device.SetStencilState(objects.stencil, 0);
        // Keeps the compiler from carrying memory contents over from one iteration to the next.
        benchmark::ClobberMemory();
        if (++calls == kCallsPerClear)
        {
            setup.device.ClearCalls();
            calls = 0;
        }
    }
}
BENCHMARK(BM_DirectDeviceCalls);

void BM_FindVariantCacheHit(benchmark::State& state)
{
    PassSetup setup;
    ShaderProgram* program = setup.pass->m_State.GetStageProgram(kPassProgramVertex);
    const ShaderKeywordSet request = setup.context.keywords;
    int32_t status = 0;
    // The first lookup does the full selection; the loop then repeats the identical request and so
    // times the cached answer.
    program->FindVariant(nullptr, nullptr, request, 0, nullptr, status);
    for (auto _ : state)
        benchmark::DoNotOptimize(program->FindVariant(nullptr, nullptr, request, 0, nullptr, status));
}
BENCHMARK(BM_FindVariantCacheHit);

struct KeywordSetHash
{
    // Hashes the raw words of the set, so two equal sets always give the same hash, as the map
    // requires.
    size_t operator()(const ShaderKeywordSet& set) const { return XXH32(set.words, sizeof(set.words), 0x8F37154B); }
};

void BM_UnorderedMapHit(benchmark::State& state)
{
    std::unordered_map<ShaderKeywordSet, ShaderSubProgram*, KeywordSetHash> map;
    // The same eight keyword sets as the program's variants. The values can be null, since only
    // finding the key is timed.
    for (int v = 0; v < 8; ++v)
        map[BenchKeywords(v, 40)] = nullptr;
    const ShaderKeywordSet request = BenchKeywords(3, 40);
    for (auto _ : state)
        benchmark::DoNotOptimize(map.find(request));
}
BENCHMARK(BM_UnorderedMapHit);
}

int main(int argc, char** argv)
{
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Twice the time of the direct calls is allowed for a pass, while the variant cache has to be
    // at least as fast as the map.
    reporter.TimeRatio("BM_ApplyPassCachedKey", "BM_DirectDeviceCalls", TimeGoal::AtMost(2.0));
    reporter.TimeRatio("BM_FindVariantCacheHit", "BM_UnorderedMapHit", TimeGoal::AtMost(1.0));
    benchmark::Shutdown();
    return 0;
}
