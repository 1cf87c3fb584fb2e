// Particle script calls as the runtime calls them: a module getter and a module setter (which waits
// for an idle system's jobs) against an empty call through the same kind of pointer, and the
// particle copies of 10,000 particles against memcpy of the same bytes.
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ScriptBindings/ParticleSystemBindingRegistration.h"
#include "Runtime/Mono/ScriptingObjectLayout.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "bench/BenchRatioReporter.h"

namespace
{
constexpr int32_t kParticles = 10000;

// Stands in for a script object in memory: two pointers of header, then the native pointer. The
// bindings are handed its address, so the order and size of the fields matter.
struct FakeScriptObject
{
    void* header[2] = {nullptr, nullptr};
    void* native = nullptr;
};

// One stopped system with its script object, made once.
struct Scene
{
    Scene()
    {
        // The renderer environment and object model are put in place before the game object is
        // created.
        rendertest::EnsureRendererEnvironment();
        playertests::EnsurePlayerObjectModel();
        SetIsWorldPlaying(false);
        GameObject* go = CreateGameObject("Bench", "Transform", "ParticleSystem", nullptr);
        system = go->QueryComponent<ParticleSystem>();
        // The cap equals the length of the script arrays, leaving room for every record that
        // SetParticles passes in.
        system->GetModules()->m_InitialModule.maxNumParticles = kParticles;
        system->GetModules()->m_ShapeModule.SetEnabled(false);
        script.native = system;
    }
    // The pointer refers to a member of this Scene, so it holds only while the Scene stays where
    // it is; the static in GetScene sees to that.
    ScriptingObjectPtr Script() { return reinterpret_cast<ScriptingObjectPtr>(&script); }
    ParticleSystem* system = nullptr;
    FakeScriptObject script;
};

// The scene is made on first use, inside a benchmark and after main has started. Callers fetch it
// before their timed loop, so its construction is not measured.
Scene& GetScene()
{
    static Scene scene;
    return scene;
}

// Looks a binding up by its full script name and casts it to the requested type. Nothing checks
// the signature, so the caller must spell out the exact parameters and return type.
template<class Function>
Function Bound(const char* name)
{
    return reinterpret_cast<Function>(const_cast<void*>(FindParticleSystemBinding(name)));
}

// The empty call goes through a pointer the compiler cannot see through, as the runtime's does.
__attribute__((noinline)) float EmptyCall(ScriptingObjectPtr) { return 0.0f; }
float (*volatile s_EmptyCall)(ScriptingObjectPtr) = &EmptyCall;

void BM_EmptyInternalCall(benchmark::State& state)
{
    ScriptingObjectPtr script = GetScene().Script();
    for (auto _ : state)
        benchmark::DoNotOptimize(s_EmptyCall(script));
}

void BM_ModuleGetter(benchmark::State& state)
{
    ScriptingObjectPtr script = GetScene().Script();
    // The pointer itself is volatile, so each iteration loads it again and calls through it, just
    // as the empty call does; the difference is then the getter's own work.
    float (*volatile get)(ScriptingObjectPtr) = Bound<float (*)(ScriptingObjectPtr)>("TovanEngine.ParticleSystem/MainModule::GetStartSpeedMultiplier");
    for (auto _ : state)
        benchmark::DoNotOptimize(get(script));
}

void BM_ModuleSetter(benchmark::State& state)
{
    ScriptingObjectPtr script = GetScene().Script();
    void (*volatile set)(ScriptingObjectPtr, float) = Bound<void (*)(ScriptingObjectPtr, float)>("TovanEngine.ParticleSystem/MainModule::SetStartSpeedMultiplier");
    float value = 1.0f;
    for (auto _ : state)
    {
        set(script, value);
        // Successive calls pass different values until 16777216, where adding 1 no longer changes
        // a float.
        value += 1.0f;
    }
}

// A script array of particle records.
std::vector<char> MakeArray(int32_t length)
{
    // Laid out as a script array: header, length field, then the records. The bytes start at zero,
    // so record fields not set below stay zero.
    std::vector<char> bytes(kScriptingArrayElementsOffset + size_t(length) * sizeof(Particle), 0);
    std::memcpy(bytes.data() + kScriptingArrayLengthOffset, &length, sizeof(length));
    Particle* records = reinterpret_cast<Particle*>(bytes.data() + kScriptingArrayElementsOffset);
    for (int32_t i = 0; i < length; ++i)
    {
        records[i].startSize = Vector3f(1.0f, 1.0f, 1.0f);
        // With 4 of 5 seconds left, each particle is alive and a fifth of the way through its
        // life.
        records[i].remainingLifetime = 4.0f;
        records[i].startLifetime = 5.0f;
        records[i].color = ColorRGBA32(255, 255, 255, 255);
    }
    return bytes;
}

void BM_SetParticles(benchmark::State& state)
{
    Scene& scene = GetScene();
    std::vector<char> array = MakeArray(kParticles);
    auto set = Bound<void (*)(ScriptingObjectPtr, ScriptingArrayPtr, int32_t)>("TovanEngine.ParticleSystem::SetParticles");
    for (auto _ : state)
        set(scene.Script(), reinterpret_cast<ScriptingArrayPtr>(array.data()), -1);
    // Counts all 10,000 records for each call, the same bytes as the memcpy run, so the bandwidths
    // can be compared directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * kParticles * int64_t(sizeof(Particle)));
}

void BM_GetParticles(benchmark::State& state)
{
    Scene& scene = GetScene();
    std::vector<char> in = MakeArray(kParticles), out = MakeArray(kParticles);
    // The system is filled once before timing, so this benchmark has particles to read even when
    // BM_SetParticles is filtered out.
    Bound<void (*)(ScriptingObjectPtr, ScriptingArrayPtr, int32_t)>("TovanEngine.ParticleSystem::SetParticles")(
        scene.Script(), reinterpret_cast<ScriptingArrayPtr>(in.data()), -1);
    auto get = Bound<int32_t (*)(ScriptingObjectPtr, ScriptingArrayPtr)>("TovanEngine.ParticleSystem::GetParticles");
    for (auto _ : state)
        benchmark::DoNotOptimize(get(scene.Script(), reinterpret_cast<ScriptingArrayPtr>(out.data())));
    state.SetBytesProcessed(int64_t(state.iterations()) * kParticles * int64_t(sizeof(Particle)));
}

void BM_ParticlesMemcpy(benchmark::State& state)
{
    const size_t bytes = size_t(kParticles) * sizeof(Particle);
    std::vector<char> from(bytes, 1), to(bytes, 0);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
} // namespace

// The three single-call benchmarks keep the library's default unit, nanoseconds; the array copies
// report microseconds.
BENCHMARK(BM_EmptyInternalCall);
BENCHMARK(BM_ModuleGetter);
BENCHMARK(BM_ModuleSetter);
BENCHMARK(BM_ParticlesMemcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetParticles)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetParticles)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Limits relative to the empty call: if that takes 2 ns, the getter may take 3 ns and the
    // setter 6 ns.
    reporter.TimeRatio("BM_ModuleGetter", "BM_EmptyInternalCall", TimeGoal::AtMost(1.5));
    reporter.TimeRatio("BM_ModuleSetter", "BM_EmptyInternalCall", TimeGoal::AtMost(3.0));
    // A bandwidth goal, so higher is better: each copy must move its bytes at 0.3 of memcpy's rate
    // or more, which is at most about 3.3 times its time.
    reporter.Bandwidth("BM_GetParticles", "BM_ParticlesMemcpy", FractionGoal::AtLeast(0.3));
    reporter.Bandwidth("BM_SetParticles", "BM_ParticlesMemcpy", FractionGoal::AtLeast(0.3));
    benchmark::Shutdown();
    return 0;
}
