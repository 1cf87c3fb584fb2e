// Per-draw lightmap binding: BindLightmaps and BindShadowMask from an acquired snapshot on the
// recording device, against writing the same five built-in texture slots and keyword bits
// directly from the same table entries. Goal: at most 1.5 times the direct writes.
#include <benchmark/benchmark.h>
#include <cstdint>
#include <vector>
#include "Runtime/Camera/ForwardLighting/LightmapBindings.h"
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Scene/Lightmaps/SharedLightmapData.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Runtime/ShaderPassContext.h"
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
        LightmapTextureIDs baked[8], realtime[4];
        for (uint32_t i = 0; i < 8; ++i)
            baked[i] = LightmapTextureIDs{100 + i, 200 + i, i % 2 == 0 ? 300 + i : 0};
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

void BM_BindLightmapsAndShadowMask(benchmark::State& state)
{
    Frame& frame = TheFrame();
    for (auto _ : state)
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

void BM_DirectSlotAndKeywordWrites(benchmark::State& state)
{
    Frame& frame = TheFrame();
    BuiltinShaderParamValues& values = frame.device.GetBuiltinParamValues();
    ShaderKeywordSet& keywords = frame.context.keywords;
    const SharedLightmapData& data = *frame.snapshot;
    for (auto _ : state)
    {
        for (const Draw& draw : frame.draws)
            WriteSlotsDirectly(values, keywords, data, draw);
        benchmark::DoNotOptimize(values.textures);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_BindLightmapsAndShadowMask)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectSlotAndKeywordWrites)->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_BindLightmapsAndShadowMask", "BM_DirectSlotAndKeywordWrites", TimeGoal::AtMost(1.5));
    benchmark::Shutdown();
    return 0;
}
