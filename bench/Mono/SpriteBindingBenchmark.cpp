// A script setting and reading back a sprite renderer's colour through its internal calls, against
// the same loop over empty internal calls of the same shape: what the two bindings add over bare
// crossings.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Mono/Bindings/CoreInternalCalls.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Sprites/SpriteBindings.h"
#include "Runtime/Sprites/SpriteRenderer.h"
#include "Runtime/Testing/Mono/MonoTestSupport.h"
#include "Runtime/Testing/Mono/ScriptTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Steps of the script's loop in one benchmark iteration; the single call into managed code is
// spread over all five million.
const int32_t kCalls = 5000000;
ScriptingClassPtr s_BenchClass = nullptr;
ScriptingObjectPtr s_RendererWrapper = nullptr;

// These take the parameters a colour setter and getter need, so the script pays for the crossing
// and the argument passing but for no renderer work. The getter still stores a colour, since the
// pointer is how its result gets back.
void EmptySetColor(ScriptingObjectPtr, const ColorRGBAf*) {}
void EmptyGetColor(ScriptingObjectPtr, ColorRGBAf* out) { *out = ColorRGBAf(0, 0, 0, 0); }

void RunLoop(benchmark::State& state, const char* loop)
{
    int32_t count = kCalls;
    // The runtime takes an object argument as the pointer itself and a value argument by address,
    // hence the ampersand on count alone.
    void* arguments[] = { s_RendererWrapper, &count };
    for (auto _ : state)
        benchmark::DoNotOptimize(InvokeStaticMethod(s_BenchClass, loop, arguments));
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_ScriptSpriteRendererColor(benchmark::State& state) { RunLoop(state, "LoopColor"); }
void BM_ScriptEmptyColorCalls(benchmark::State& state) { RunLoop(state, "LoopEmptyColor"); }

// The object model and script domain come first, then the internal calls, which must be registered
// before a loop runs because the script's extern methods are bound to them by name. A false return
// ends the program before timing.
bool SetUp()
{
    playertests::EnsurePlayerObjectModel();
    if (MonoTestDataFolder() == nullptr || StartGameScriptDomain() == nullptr)
        return false;
    RegisterCoreInternalCalls();
    RegisterSpriteBindings();
    RegisterInternalCall("SpriteBench::EmptySetColor", reinterpret_cast<const void*>(EmptySetColor));
    RegisterInternalCall("SpriteBench::EmptyGetColor", reinterpret_cast<const void*>(EmptyGetColor));
    s_BenchClass = FindGameClass("", "SpriteBench");
    GameObject* drawn = MakeGameObject("Sprite", true);
    Component* renderer = drawn != nullptr ? AddComponentByName(*drawn, "SpriteRenderer", nullptr) : nullptr;
    if (s_BenchClass == nullptr || renderer == nullptr)
        return false;
    s_RendererWrapper = GetScriptingWrapper(renderer);
    // Each loop runs once with a count of one, so a script that throws is caught here and not
    // timed.
    int32_t one = 1;
    bool threw = false;
    for (const char* loop : { "LoopColor", "LoopEmptyColor" })
    {
        void* arguments[] = { s_RendererWrapper, &one };
        // The comma operator makes the call first and then tests the flag it set.
        if (InvokeStaticMethod(s_BenchClass, loop, arguments, &threw), threw)
        {
            printf("%s threw\n", loop);
            return false;
        }
    }
    return s_RendererWrapper != nullptr;
}
}

BENCHMARK(BM_ScriptSpriteRendererColor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptEmptyColorCalls)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    setenv("TOVAN_MONO_TEST_DATA", TOVAN_MONO_BENCH_DATA, 1);
    if (!SetUp())
    {
        printf("The scripting runtime could not be started from %s\n", TOVAN_MONO_BENCH_DATA);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Both loops get the same count, so the ratio of their times is also the ratio per step; no
    // limit is set on it.
    reporter.TimeRatio("BM_ScriptSpriteRendererColor", "BM_ScriptEmptyColorCalls", TimeGoal::None("reported: the colour bindings over bare crossings"));
    benchmark::Shutdown();
    return 0;
}
