// 1,000,000 SetFloat and GetFloat by id on a controller playable of 50 float parameters, against
// a plain loop that finds the same ids in the same value constant and stores the floats.
#include <benchmark/benchmark.h>
#include <vector>
#include "Modules/Animation/Animator/AnimatorController.h"
#include "Modules/Animation/Animator/AnimatorControllerPlayable.h"
#include "Runtime/Testing/Animation/ControllerStoredForm.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Testing/Animation/ControllerTestHelpers.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Objects/TestManagers.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Measures what the playable's SetFloat and GetFloat cost over the bare work of finding an id and
// touching a float. ParameterScene builds a controller constant, passes it through its stored form
// into an AnimatorController, binds that to a playable in a graph, and keeps pointers to the
// layout and values the playable ended up with. Both benchmarks share this one static scene, so
// they look up the same ids and write the same value array. A scene that did not bind leaves
// values null, and both benchmarks check that before their loop.
const uint32_t kParameters = 50;
const int kCalls = 1000000;

struct ParameterScene
{
    // Declared before graph, so it outlives the graph when the scene is destroyed.
    ChainedBlockAllocator pool{kMemAnimation};
    PlayableGraph graph;
    AnimatorControllerPlayable* playable = nullptr;
    const ValueArrayConstant* layout = nullptr;
    ValueArray* values = nullptr;
    std::vector<int32_t> ids;

    ParameterScene()
    {
        using namespace controller_test;
        rendertest::EnsureRendererEnvironment();
        testmanagers::EnsureManagerContext();
        std::vector<uint32_t> types(kParameters, kFloatType);
        ValueArrayConstant* parameters = CreateValueArrayConstantFromTypes(types.data(), kParameters, pool);
        for (uint32_t i = 0; i < kParameters; ++i)
        {
            // The multiplier is odd, so modulo 2^32 different i always give different ids:
            // 0x9E3779B1 for i = 0, 0x3C6EF362 for i = 1. The ids are spread out and not in
            // ascending order.
            parameters->m_ValueArray[i].m_ID = 0x9E3779B1u * (i + 1);
            ids.push_back(int32_t(parameters->m_ValueArray[i].m_ID));
        }
        ControllerConstant* made = MakeController(pool);
        made->m_Values.Set(parameters);
        // Sized from the parameter layout, so it comes after the layout has been created and its
        // ids filled in.
        made->m_DefaultValues.Set(CreateValueArray(*parameters, pool));
        controllertest::StoredController stored;
        stored.m_Name = "Fifty";
        stored.constant = made;
        AnimatorController* controller = NewObject<AnimatorController>();
        // On failure playable, layout and values all stay null, which the benchmarks report as an
        // error instead of running.
        if (!ReadObjectFromByteArray(*controller, controllertest::WriteStored(stored, pool)))
            return;
        controller->AwakeFromLoad(kDefaultAwakeFromLoad);
        playable = TOVAN_NEW(AnimatorControllerPlayable, kMemDirector)();
        graph.AddPlayable(*playable);
        playable->SetController(controller);
        // Taken from the playable and not from `made`, so the plain loop searches the constant
        // that the playable really uses. The pointers are read once, after SetController; neither
        // benchmark sets a controller again, which would call for reading them anew.
        layout = playable->GetControllerConstant() != nullptr ? playable->GetControllerConstant()->m_Values.Get() : nullptr;
        values = playable->GetControllerMemory() != nullptr ? playable->GetControllerMemory()->m_Values.Get() : nullptr;
    }
};

ParameterScene& Scene()
{
    static ParameterScene scene;
    return scene;
}

void BM_ControllerParameters_SetGetFloat(benchmark::State& state)
{
    ParameterScene& scene = Scene();
    if (scene.values == nullptr)
    {
        state.SkipWithError("the controller did not bind");
        return;
    }
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int c = 0; c < kCalls; ++c)
        {
            // Cycles through the ids, so each of the 50 is set and read 20,000 times per
            // iteration.
            const int32_t id = scene.ids[uint32_t(c) % kParameters];
            // float(c) is exact here, as every integer below 2^24 fits a float and c stays under
            // 1,000,000.
            scene.playable->SetFloat(id, float(c));
            float read = 0.0f;
            scene.playable->GetFloat(id, read);
            sum += read;
        }
        benchmark::DoNotOptimize(sum);
    }
}

// The same lookups and stores written out: the id found in the constant, the float stored and
// read back.
void BM_ControllerParameters_PlainLoop(benchmark::State& state)
{
    ParameterScene& scene = Scene();
    if (scene.values == nullptr)
    {
        state.SkipWithError("the controller did not bind");
        return;
    }
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int c = 0; c < kCalls; ++c)
        {
            // The ids are kept signed for the playable's interface; casting back restores the same
            // 32 bits that the constant holds.
            const uint32_t id = uint32_t(scene.ids[uint32_t(c) % kParameters]);
            const int32_t set = FindValueIndex(scene.layout, id);
            // Two steps lead to the float: the search gives the parameter's position in the
            // layout, and m_Index there gives its position in m_FloatValues. The type check must
            // come first, since m_Index is used here only as an index into the float array.
            if (set >= 0 && scene.layout->m_ValueArray[set].m_Type == kFloatType)
                scene.values->m_FloatValues[scene.layout->m_ValueArray[set].m_Index] = float(c);
            // Searched a second time on purpose, because the other benchmark makes two separate
            // calls that each start from the id.
            const int32_t get = FindValueIndex(scene.layout, id);
            if (get >= 0 && scene.layout->m_ValueArray[get].m_Type == kFloatType)
                sum += scene.values->m_FloatValues[scene.layout->m_ValueArray[get].m_Index];
        }
        benchmark::DoNotOptimize(sum);
    }
}
} // namespace

BENCHMARK(BM_ControllerParameters_PlainLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ControllerParameters_SetGetFloat)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Reads the times collected by the run above: the playable calls may take up to 1.5 times as
    // long as the plain loop.
    reporter.TimeRatio("BM_ControllerParameters_SetGetFloat", "BM_ControllerParameters_PlainLoop", TimeGoal::AtMost(1.5));
    benchmark::Shutdown();
    return 0;
}
