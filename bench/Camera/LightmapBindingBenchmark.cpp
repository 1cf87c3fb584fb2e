// Per-draw lightmap binding: BindLightmaps and BindShadowMask from an acquired snapshot on the
// recording device, against writing the same five built-in texture slots and keyword bits
// directly from the same table entries. Goal: at most 1.5 times the direct writes, measured with
// the two interleaved in one run (the median of their per-frame times), which keeps the machine's
// other work from favouring either side; the separate runs are printed for information.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>
#include "Runtime/Camera/ForwardLighting/LightmapBindingsInline.h"
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Scene/Lightmaps/SharedLightmapData.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/TextureDimension.h"
#include "bench/BenchRatioReporter.h"

namespace
{
const int32_t kDraws = 4096;
const uint16_t kNoLightmapIndex = 0xFFFF;

struct Draw
{
    uint16_t staticIndex;
    uint16_t dynamicIndex;
};

struct Frame
{
    RecordingGfxDevice device;
    ShaderPassContext context;
    SharedLightmapData* snapshot = nullptr;
    std::vector<Draw> draws;

    Frame()
    {
        if (!FastPropertyName::RegistryExists())
            FastPropertyName::InitializeRegistry();
        snapshot = new SharedLightmapData(kMemDefault);
        // As the settings build them: a lightmap without a shadowmask holds the black texture's id.
        const uint32_t kBlackTextureID = 7;
        LightmapTextureIDs baked[8], realtime[4];
        for (uint32_t i = 0; i < 8; ++i)
            baked[i] = LightmapTextureIDs{100 + i, 200 + i, i % 2 == 0 ? 300 + i : kBlackTextureID};
        for (uint32_t i = 0; i < 4; ++i)
            realtime[i] = LightmapTextureIDs{400 + i, 500 + i, 0};
        snapshot->SetLightmapTextureIDs(baked, 8);
        snapshot->SetRealtimeLightmapTextureIDs(realtime, 4);
        // Shaders declare "any" for every lightmap parameter.
        for (int i = kBuiltinTexLightmap; i <= kBuiltinTexDynamicDirectionality; ++i)
            device.GetBuiltinParamValues().textures[i] = BuiltinTextureEnv{0, 0, kTexDimAny, 0, -1};
        for (int32_t i = 0; i < kDraws; ++i)
            draws.push_back(Draw{uint16_t(i % 9 == 8 ? kNoLightmapIndex : i % 8), uint16_t(i % 3 == 0 ? kNoLightmapIndex : i % 4)});
    }
};

Frame& TheFrame()
{
    static Frame s_Frame;
    return s_Frame;
}

// One frame of draws through the bindings.
void BindFrame(Frame& frame)
{
    // A frame holds the snapshot with one counted reference.
    frame.snapshot->AddRef();
    const SharedLightmapData& data = *frame.snapshot;
    for (const Draw& draw : frame.draws)
    {
        BindLightmaps(frame.device, data, draw.staticIndex, draw.dynamicIndex, frame.context);
        BindShadowMask(frame.device, true, data, draw.staticIndex, frame.context);
    }
    frame.snapshot->Release();
    benchmark::DoNotOptimize(frame.device.GetBuiltinParamValues().textures);
    benchmark::ClobberMemory();
}

void BM_BindLightmapsAndShadowMask(benchmark::State& state)
{
    Frame& frame = TheFrame();
    for (auto _ : state)
        BindFrame(frame);
}

void Write(BuiltinTextureEnv& slot, uint32_t texture)
{
    slot.textureID = int32_t(texture);
    slot.dimension = kTexDim2D;
    slot.reserved = 0;
}

// One draw's writes, called per draw as the bindings are (the compiler may not merge draws).
[[gnu::noinline]] void WriteSlotsDirectly(BuiltinShaderParamValues& values, ShaderKeywordSet& keywords, const SharedLightmapData& data, Draw draw)
{
    const bool baked = draw.staticIndex < data.GetLightmapCount();
    const bool realtime = draw.dynamicIndex < data.GetRealtimeLightmapCount();
    const LightmapTextureIDs b = baked ? data.GetLightmapTextureIDs()[draw.staticIndex] : LightmapTextureIDs{0, 0, 0};
    const LightmapTextureIDs r = realtime ? data.GetRealtimeLightmapTextureIDs()[draw.dynamicIndex] : LightmapTextureIDs{0, 0, 0};
    values.changed = 1;
    Write(values.textures[kBuiltinTexLightmap], b.color);
    Write(values.textures[kBuiltinTexLightmapInd], b.directional);
    Write(values.textures[kBuiltinTexShadowMask], b.shadowMask);
    Write(values.textures[kBuiltinTexDynamicLightmap], r.color);
    Write(values.textures[kBuiltinTexDynamicDirectionality], r.directional);
    if (baked)
        keywords.Enable(kKeywordLightmapOn);
    else
        keywords.Disable(kKeywordLightmapOn);
    keywords.Enable(kKeywordDirLightmapCombined);
    if (realtime)
        keywords.Enable(kKeywordDynamicLightmapOn);
    else
        keywords.Disable(kKeywordDynamicLightmapOn);
    keywords.Enable(kKeywordShadowsShadowmask);
}

// One frame of the same draws written directly.
void DirectFrame(Frame& frame)
{
    BuiltinShaderParamValues& values = frame.device.GetBuiltinParamValues();
    ShaderKeywordSet& keywords = frame.context.keywords;
    const SharedLightmapData& data = *frame.snapshot;
    for (const Draw& draw : frame.draws)
        WriteSlotsDirectly(values, keywords, data, draw);
    benchmark::DoNotOptimize(values.textures);
    benchmark::ClobberMemory();
}

void BM_DirectSlotAndKeywordWrites(benchmark::State& state)
{
    Frame& frame = TheFrame();
    for (auto _ : state)
        DirectFrame(frame);
}

// Both sides frame after frame in one loop; the ratio of their median frame times.
void BM_BindingAgainstDirectWrites(benchmark::State& state)
{
    Frame& frame = TheFrame();
    std::vector<double> ours, direct;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        BindFrame(frame);
        const auto middle = std::chrono::steady_clock::now();
        DirectFrame(frame);
        const auto end = std::chrono::steady_clock::now();
        ours.push_back(std::chrono::duration<double>(middle - start).count());
        direct.push_back(std::chrono::duration<double>(end - middle).count());
    }
    const double oursMedian = BenchMedian(ours), directMedian = BenchMedian(direct);
    state.counters["ours_us"] = oursMedian * 1e6;
    state.counters["direct_us"] = directMedian * 1e6;
    state.counters["ratio"] = directMedian > 0.0 ? oursMedian / directMedian : 0.0;
}

BENCHMARK(BM_BindLightmapsAndShadowMask)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectSlotAndKeywordWrites)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BindingAgainstDirectWrites)->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.CounterTimeRatio("BM_BindingAgainstDirectWrites", "ratio", "the direct writes (interleaved, median frame)", TimeGoal::AtMost(1.5));
    reporter.TimeRatio("BM_BindLightmapsAndShadowMask", "BM_DirectSlotAndKeywordWrites", TimeGoal::None("separate runs, for information"));
    benchmark::Shutdown();
    return 0;
}
