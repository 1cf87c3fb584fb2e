// A script clip's reader path for one 4,096-float block (the kit's request, the managed call
// through the shared array, the copy into the kit's buffer) against the same values written and
// copied natively. Reported as blocks per second and as the time ratio of the script path to the
// native one.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "External/SoundKit/SoundKit.h"
#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioManager.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "bench/BenchRatioReporter.h"

namespace
{
constexpr unsigned int kBlockFloats = 4096;
AudioClip* s_Clip = nullptr;
// Both benchmarks write their block here, so they have the same destination memory.
std::vector<float> s_Out(kBlockFloats);

void BM_ScriptReader(benchmark::State& state)
{
    // The inner GetSound gives the kit's own sound, which the callback takes. It is looked up
    // once, outside the timed loop.
    SoundKit::Sound* sound = s_Clip->GetSound()->GetSound();
    for (auto _ : state)
    {
        // Calls the read callback directly, without any mixing, so only the script path is timed.
        // The size is in bytes: 4,096 floats are 16,384.
        AudioClip::ScriptPCMReadCallback(sound, s_Out.data(), kBlockFloats * sizeof(float));
        benchmark::DoNotOptimize(s_Out.data());
    }
    // One iteration is one block, and kIsRate divides the count by the measured time: 500
    // iterations in 0.25 s show as 2,000.
    state.counters["blocks/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The same values made in a block of our own and copied into the kit's buffer.
void BM_NativeReader(benchmark::State& state)
{
    std::vector<float> block(kBlockFloats);
    for (auto _ : state)
    {
        for (unsigned int i = 0; i < kBlockFloats; ++i)
            block[i] = float(i) * 0.001f;
        // Makes the compiler finish the values in the block before the copy; otherwise it could
        // write them straight into s_Out and drop the memcpy.
        benchmark::DoNotOptimize(block.data());
        std::memcpy(s_Out.data(), block.data(), kBlockFloats * sizeof(float));
        benchmark::ClobberMemory();
    }
    state.counters["blocks/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

bool SetUp()
{
    // The call below passes the lengths of these two lists as the literals 4 and 1, so a new entry
    // needs its count changed too.
    const char* const engineAssemblies[] = {"TovanEngine.dll", "TovanEngine.CoreModule.dll", "TovanEngine.TilemapModule.dll", "TovanEngine.AudioModule.dll"};
    const char* const userAssemblies[] = {"ClipReaderBenchScripts.dll"};
    MonoManager* mono = StartTestMonoManagerWithUserAssemblies(engineAssemblies, 4, userAssemblies, 1);
    if (!mono)
        return false;
    GetMessageHandler().Initialize(TypeManager::Get(), Object::GetTypeStatic());
    TypeManager::Get()->InitializeAllClasses();
    TypeManager::Get()->PostInitializeAllClasses();
    mono->ReloadAssembly();
    // The user image is fetched by index next, so the list must be longer than that index.
    if (mono->GetAssemblyImages().size() <= size_t(kFirstUserAssemblyIndex))
        return false;
    ScriptingClassPtr reader = FindScriptingClassInImage(mono->GetAssemblyImages()[kFirstUserAssemblyIndex], "AudioBench", "ClipReader");
    AudioManager::SetOutputTypeForNewSystems(SoundKit::OUTPUT_OFFLINE);
    AudioManager* audio = NewObject<AudioManager>();
    audio->Reset();
    SetManagerInContext(kAudioManagerSlot, audio);
    audio->AwakeFromLoad(kDefaultAwakeFromLoad);
    // A reader class that was not found is caught only here, before Attach is invoked on it.
    if (!reader || !audio->GetFMODSystem())
        return false;
    s_Clip = NewObject<AudioClip>();
    // Attach takes the clip's managed wrapper as its one argument and runs before the sound is
    // created.
    void* arguments[] = {GetScriptingWrapper(s_Clip)};
    InvokeStaticMethod(reader, "Attach", arguments);
    return s_Clip->CreateUserSound("bench", 48000, 2, 48000, true) && s_Clip->GetSound().IsValid();
}
} // namespace

BENCHMARK(BM_ScriptReader)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NativeReader)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // Set before SetUp starts the runtime; the final 1 replaces a value already in the
    // environment.
    setenv("TOVAN_MONO_TEST_DATA", TOVAN_MONO_BENCH_DATA, 1);
    if (!SetUp())
    {
        printf("The scripting runtime or the offline sound system could not be started from %s\n", TOVAN_MONO_BENCH_DATA);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_ScriptReader", "BM_NativeReader", TimeGoal::None("reported: a managed call per block"));
    benchmark::Shutdown();
    return 0;
}
