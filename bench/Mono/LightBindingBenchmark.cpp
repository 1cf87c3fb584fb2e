// A script setting a light's intensity and the render settings' fog colour, each against the same
// loop of an empty internal call of the same shape plus the engine's own setter in a C++ loop:
// what the bindings add over a bare crossing and the work itself.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include "Runtime/Camera/CameraBindingBlocks.h"
#include "Runtime/Camera/Environment/RenderSettings.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/NullGfxDevice.h"
#include "Runtime/Camera/Light/Light.h"
#include "Runtime/Mono/Bindings/CoreInternalCalls.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/Mono/ScriptTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// The program times four script loops and two C++ loops, then turns their fastest times into two
// ratios. SetUp fills the pointers below and the timed functions use them unchecked, so nothing
// may be timed until it has returned true. A script benchmark makes one managed call per iteration
// and leaves the kCalls repeats to the script, while a C++ benchmark repeats the setter itself.
// Both sides do the same number of calls per iteration, so their times can be added and divided
// directly.
const int32_t kCalls = 1000000;
ScriptingClassPtr s_BenchClass = nullptr;
Light* s_Light = nullptr;
ScriptingObjectPtr s_LightWrapper = nullptr;
RenderSettings* s_Settings = nullptr;

// These two are registered through a cast to const void*, so the compiler can't check their
// parameters against the script's declarations. A change to either side has to be made on both.
void EmptySetIntensity(ScriptingObjectPtr, float) {}
void EmptySetColor(const ColorRGBAf*) {}

// A null target selects the argument list without an object, which the fog colour loops need
// because their script methods take only the count.
void RunLoop(benchmark::State& state, const char* loop, ScriptingObjectPtr target)
{
    // The object is passed as it is and the integer by address, so count has to stay alive for as
    // long as the loop runs.
    int32_t count = kCalls;
    void* withTarget[] = { target, &count };
    void* withoutTarget[] = { &count };
    for (auto _ : state)
        benchmark::DoNotOptimize(InvokeStaticMethod(s_BenchClass, loop, target != nullptr ? withTarget : withoutTarget));
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_ScriptLightIntensity(benchmark::State& state) { RunLoop(state, "LoopIntensity", s_LightWrapper); }
void BM_ScriptEmptyIntensityCall(benchmark::State& state) { RunLoop(state, "LoopEmptyIntensity", s_LightWrapper); }
void BM_NativeLightIntensity(benchmark::State& state)
{
    for (auto _ : state)
    {
        // The mask cycles the value through 0 to 7, so i = 7 writes 7 and i = 8 writes 0 again.
        // Two writes in a row therefore never carry the same intensity.
        for (int32_t i = 0; i < kCalls; ++i)
            s_Light->SetIntensity(float(i & 7));
        // Reading the value back gives the writes a result the compiler must treat as used.
        benchmark::DoNotOptimize(s_Light->GetIntensity());
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_ScriptFogColor(benchmark::State& state) { RunLoop(state, "LoopFogColor", nullptr); }
void BM_ScriptEmptyFogColorCall(benchmark::State& state) { RunLoop(state, "LoopEmptyFogColor", nullptr); }
void BM_NativeFogColor(benchmark::State& state)
{
    ColorRGBAf color(0.0f, 0.0f, 0.0f, 1.0f);
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kCalls; ++i)
        {
            // Only red changes from call to call, and the colour object is reused, so the loop
            // measures the setter rather than building colours.
            color.r = float(i & 7);
            s_Settings->SetFogColor(color);
        }
        benchmark::DoNotOptimize(s_Settings->GetFogColor());
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}

bool SetUp()
{
    playertests::EnsurePlayerObjectModel();
    // The test is short-circuited: with no data folder, no script domain is started.
    if (MonoTestDataFolder() == nullptr || StartGameScriptDomain() == nullptr)
        return false;
    // The null device and a default pass context are in place before the settings and the light
    // are created. The context is made only if there is none yet.
    GfxDevice* device = CreateNullGfxDevice();
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    if (GetDefaultPassContextPtr() == nullptr)
        CreateDefaultPassContext();
    RegisterCoreInternalCalls();
    RegisterLightBindings();
    RegisterRenderSettingsBindings();
    RegisterInternalCall("LightBench::EmptySetIntensity", reinterpret_cast<const void*>(EmptySetIntensity));
    RegisterInternalCall("LightBench::EmptySetColor", reinterpret_cast<const void*>(EmptySetColor));
    s_BenchClass = FindGameClass("", "LightBench");
    // The fog loops pass no object from here. The script side has the settings in the manager slot
    // to work on, and the C++ loop writes to this same instance through s_Settings.
    s_Settings = NewObject<RenderSettings>();
    s_Settings->Reset();
    SetManagerInContext(kRenderSettingsSlot, s_Settings);
    GameObject* holder = MakeGameObject("Light", true);
    // A failed holder gives a null light, so the single check below covers both failures.
    Component* light = holder != nullptr ? AddComponentByName(*holder, "Light", nullptr) : nullptr;
    if (s_BenchClass == nullptr || light == nullptr)
        return false;
    s_Light = static_cast<Light*>(light);
    s_LightWrapper = GetScriptingWrapper(s_Light);
    // Each script loop runs once with a count of one before anything is timed. An exception then
    // ends the program early, and first-call work stays out of the measurements.
    int32_t one = 1;
    bool threw = false;
    for (const char* loop : { "LoopIntensity", "LoopEmptyIntensity" })
    {
        void* arguments[] = { s_LightWrapper, &one };
        // The comma operator discards the returned object and makes threw the condition, read
        // after the call has set it.
        if (InvokeStaticMethod(s_BenchClass, loop, arguments, &threw), threw)
        {
            printf("%s threw\n", loop);
            return false;
        }
    }
    for (const char* loop : { "LoopFogColor", "LoopEmptyFogColor" })
    {
        void* arguments[] = { &one };
        if (InvokeStaticMethod(s_BenchClass, loop, arguments, &threw), threw)
        {
            printf("%s threw\n", loop);
            return false;
        }
    }
    return true;
}

// With 13 ms for the script, 4 ms for the empty calls and 6 ms for the C++ loop, the ratio is 13 /
// 10 = 1.3, just at the goal.
void PrintAgainstEmptyPlusNative(BenchRatioReporter& reporter, const char* script, const char* empty, const char* native)
{
    const double measured = reporter.Fastest(script);
    const double reference = reporter.Fastest(empty) + reporter.Fastest(native);
    if (measured > 0.0 && reference > 0.0)
        BenchRatioReporter::PrintTimeLine(script, measured / reference, "x the time of the empty calls plus the C++ loop", TimeGoal::AtMost(1.3));
}
}

// The registered name is the function's own name, and main looks the times up by that text.
// Renaming a function means changing the strings in main too.
BENCHMARK(BM_ScriptLightIntensity)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptEmptyIntensityCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeLightIntensity)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptFogColor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptEmptyFogColorCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeFogColor)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // This comes before SetUp, which asks for the data folder. The last argument makes it replace
    // a value already in the environment.
    setenv("TOVAN_MONO_TEST_DATA", TOVAN_MONO_BENCH_DATA, 1);
    if (!SetUp())
    {
        printf("The scripting runtime could not be started from %s\n", TOVAN_MONO_BENCH_DATA);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    // The reporter collects the times during the run and is asked for them afterwards, so it has
    // to outlive RunSpecifiedBenchmarks.
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintAgainstEmptyPlusNative(reporter, "BM_ScriptLightIntensity", "BM_ScriptEmptyIntensityCall", "BM_NativeLightIntensity");
    PrintAgainstEmptyPlusNative(reporter, "BM_ScriptFogColor", "BM_ScriptEmptyFogColorCall", "BM_NativeFogColor");
    benchmark::Shutdown();
    return 0;
}
