// AudioSource.volume set and read from C# 1,000,000 times, against the same loop over internal
// calls that do nothing. Reported as the time ratio of the property to the empty calls.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "External/SoundKit/SoundKit.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioSource.h"
#include "Modules/Audio/scripting/AudioBindingSupport.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Times a script method that works on a real AudioSource against one that goes through two empty
// native functions, to show what the property costs beyond the call itself. SetUp starts the
// scripting runtime, registers the native calls, loads the assemblies, and leaves the script class
// and the source's wrapper in two globals. RunLoop hands both to whichever static method is named,
// so the two benchmarks differ only in that name. SetUp must succeed before the benchmarks run, as
// RunLoop checks neither global.
constexpr int32_t kCalls = 1000000;
ScriptingClassPtr s_Script = nullptr;
ScriptingObjectPtr s_Source = nullptr;

// The cast to const void* at registration drops the signature, so nothing in C++ checks that these
// parameters agree with the script's declarations.
void NothingSet(ScriptingObjectPtr, float) {}
float NothingGet(ScriptingObjectPtr) { return 0.0f; }

void RunLoop(benchmark::State& state, const char* method)
{
    int32_t count = kCalls;
    // The object goes in as itself and the integer by address, so count must outlive the calls.
    void* arguments[] = {s_Source, &count};
    for (auto _ : state)
        benchmark::DoNotOptimize(InvokeStaticMethod(s_Script, method, arguments));
    // One iteration is a single invocation that is told to loop kCalls times, hence the product:
    // 100 iterations in 2 seconds report 50,000,000 a second.
    state.counters["calls/s"] = benchmark::Counter(double(state.iterations()) * kCalls, benchmark::Counter::kIsRate);
}

void BM_SourceVolume(benchmark::State& state) { RunLoop(state, "SetAndRead"); }
void BM_EmptyInternalCalls(benchmark::State& state) { RunLoop(state, "CallNothing"); }

bool SetUp()
{
    const char* const engineAssemblies[] = {"TovanEngine.dll", "TovanEngine.CoreModule.dll", "TovanEngine.TilemapModule.dll", "TovanEngine.AudioModule.dll"};
    const char* const userAssemblies[] = {"SourceVolumeBenchScripts.dll"};
    // The 4 and the 1 are the lengths of the arrays above and must change with them.
    MonoManager* mono = StartTestMonoManagerWithUserAssemblies(engineAssemblies, 4, userAssemblies, 1);
    if (!mono)
        return false;
    RegisterAudioMainCalls();
    RegisterInternalCall("AudioBench.SourceVolume::NothingSet", reinterpret_cast<const void*>(&NothingSet));
    RegisterInternalCall("AudioBench.SourceVolume::NothingGet", reinterpret_cast<const void*>(&NothingGet));
    GetMessageHandler().Initialize(TypeManager::Get(), Object::GetTypeStatic());
    TypeManager::Get()->InitializeAllClasses();
    TypeManager::Get()->PostInitializeAllClasses();
    mono->ReloadAssembly();
    // Guards the index used below: without a user assembly loaded there is no image at that
    // position.
    if (mono->GetAssemblyImages().size() <= size_t(kFirstUserAssemblyIndex))
        return false;
    s_Script = FindScriptingClassInImage(mono->GetAssemblyImages()[kFirstUserAssemblyIndex], "AudioBench", "SourceVolume");
    AudioManager::SetOutputTypeForNewSystems(SoundKit::OUTPUT_OFFLINE);
    AudioManager* audio = NewObject<AudioManager>();
    audio->Reset();
    SetManagerInContext(kAudioManagerSlot, audio);
    audio->AwakeFromLoad(kDefaultAwakeFromLoad);
    GameObject* go = CreateGameObject("Source", "Transform", "AudioSource", nullptr);
    s_Source = GetScriptingWrapper(go->QueryComponent<AudioSource>());
    // A class that was not found is caught only here, together with a missing wrapper.
    return s_Script != nullptr && s_Source != nullptr;
}
} // namespace

BENCHMARK(BM_SourceVolume)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyInternalCalls)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The last argument replaces any value the caller's environment already had, and it is set
    // before SetUp starts the runtime.
    setenv("TOVAN_MONO_TEST_DATA", TOVAN_MONO_BENCH_DATA, 1);
    if (!SetUp())
    {
        printf("The scripting runtime or the audio source could not be set up from %s\n", TOVAN_MONO_BENCH_DATA);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // With no goal the ratio is printed beside this reason and is neither met nor missed: 30 ms
    // against 10 ms shows as 3.000x.
    reporter.TimeRatio("BM_SourceVolume", "BM_EmptyInternalCalls", TimeGoal::None("reported: receiver lookup and setter above the call itself"));
    benchmark::Shutdown();
    return 0;
}
