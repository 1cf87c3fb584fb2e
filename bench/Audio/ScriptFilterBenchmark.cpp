// Mixing blocks through a chain of 1, 8 and 32 script filters (each calling a script's
// "OnAudioFilterRead" through the shared array) against the same chain of native units that copy
// their block, in the kit's offline mode. Reported as blocks per second and as the time ratio of
// the script chain to the native one.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "External/SoundKit/SoundKit.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/scripting/AudioCustomFilter.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/Mono/ScriptTestSupport.h"
#include "bench/BenchRatioReporter.h"

// Times the mixing of single blocks with either script units or native units chained on the master
// group. SetUp makes 32 units of each kind once, and both lists last for the whole run. Both
// benchmarks share one sound system, so each run first has Chain take all units off and add the
// first ones of its own list; only then does MixBlocks start its timed loop.
void RegisterAudioModule();

namespace
{
// Must be at least the largest Arg registered below, as Chain indexes the lists without checking
// the count.
constexpr int kMaxFilters = 32;
AudioManager* s_Audio = nullptr;
std::vector<SoundKit::DSP*> s_ScriptUnits;
std::vector<SoundKit::DSP*> s_NativeUnits;

SoundKit::Result CopyBlock(SoundKit::DSPState*, float* in, float* out, unsigned int length, int inChannels, int)
{
    // The length counts frames, so the channel count multiplies it: 1,024 stereo frames are 8,192
    // bytes.
    std::memcpy(out, in, sizeof(float) * length * unsigned(inChannels));
    return SoundKit::OK;
}

// Puts the first `count` units of `units` alone on the master group.
void Chain(const std::vector<SoundKit::DSP*>& units, int count)
{
    // The units of the previous run are still attached and may be from either list, so both are
    // cleared.
    for (SoundKit::DSP* unit : s_ScriptUnits)
        unit->remove();
    for (SoundKit::DSP* unit : s_NativeUnits)
        unit->remove();
    SoundKit::ChannelGroup* master = nullptr;
    s_Audio->GetFMODSystem()->getMasterChannelGroup(&master);
    for (int i = 0; i < count; ++i)
        master->addDSP(units[size_t(i)], nullptr);
}

void MixBlocks(benchmark::State& state, const std::vector<SoundKit::DSP*>& units)
{
    Chain(units, int(state.range(0)));
    for (auto _ : state)
        s_Audio->GetFMODSystem()->mixBlocks(1, nullptr);
    state.SetItemsProcessed(state.iterations());
    state.counters["blocks/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ScriptFilters(benchmark::State& state)
{
    MixBlocks(state, s_ScriptUnits);
}

void BM_NativeUnits(benchmark::State& state)
{
    MixBlocks(state, s_NativeUnits);
}

bool SetUp()
{
    if (MonoTestDataFolder() == nullptr || StartGameScriptDomain() == nullptr)
        return false;
    // The audio module's interface, through which behaviours make and drive their filters.
    CallbackArray<>& started = GetEngineLifecycleCallbacks().afterEngineInitialized;
    // Registration appends its callback, so the count taken beforehand is the index of the new
    // entry: with three entries already there, it is entry 3.
    const uint32_t first = started.GetCount();
    ::RegisterAudioModule();
    // Runs just that entry by hand; the stored pointer is cast to a function without arguments
    // before the call.
    reinterpret_cast<void (*)()>(started.GetEntry(first).function)();
    AudioManager::SetOutputTypeForNewSystems(SoundKit::OUTPUT_OFFLINE);
    s_Audio = NewObject<AudioManager>();
    s_Audio->Reset();
    SetManagerInContext(kAudioManagerSlot, s_Audio);
    s_Audio->AwakeFromLoad(kDefaultAwakeFromLoad);
    if (!s_Audio->GetFMODSystem())
        return false;
    MonoScript* script = MakeGameScript("FilterBench");
    for (int i = 0; i < kMaxFilters; ++i)
    {
        MonoBehaviour* behaviour = AddScriptBehaviour(*MakeGameObject("Filter", true), script);
        SoundKit::DSP* unit = GetScriptFilterDSP(*behaviour, true);
        if (!unit)
            return false;
        s_ScriptUnits.push_back(unit);
        // The braces zero the whole description, so only the read callback is set.
        SoundKit::DSPDescription description{};
        description.read = CopyBlock;
        SoundKit::DSP* native = nullptr;
        if (s_Audio->GetFMODSystem()->createDSP(&description, &native) != SoundKit::OK)
            return false;
        // One unit joins each list per turn, so both lists stay equally long and a given count
        // chains as many of each kind.
        s_NativeUnits.push_back(native);
    }
    return true;
}
} // namespace

BENCHMARK(BM_ScriptFilters)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NativeUnits)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    setenv("TOVAN_MONO_TEST_DATA", TOVAN_MONO_BENCH_DATA, 1);
    if (!SetUp())
    {
        printf("The scripting runtime or the offline sound system could not be started from %s\n", TOVAN_MONO_BENCH_DATA);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // These must match the Arg values above, which the library appends to the benchmark names, as
    // in BM_ScriptFilters/8.
    for (const char* count : {"1", "8", "32"})
        reporter.TimeRatio(std::string("BM_ScriptFilters/") + count, std::string("BM_NativeUnits/") + count, TimeGoal::None("reported"));
    benchmark::Shutdown();
    return 0;
}
