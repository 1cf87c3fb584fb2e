// Particle lights: 1,000 lit particles placed for 100 frames, with the allocations counted after
// the first frame (goal 0) and the time per instance update reported. Particle triggers: 10^6
// particles packed into trigger chunks and answered by a query that touches nothing, against
// memcpy of the 36 bytes per particle the chunks carry (goal <= 2x).
#include <benchmark/benchmark.h>
#include <algorithm>
#include <atomic>
#include <string>
#include <cstring>
#include <malloc.h>
#include <vector>
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/Camera/Light/Light.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
// The interface names the hit record in an array: it must be complete first.
#include "Runtime/Geometry/RaycastHit.h"
#include "Runtime/Core/Modules/RaycastInterface.h"
#include "bench/BenchRatioReporter.h"

// Every heap allocation of the process passes here while counting is on.
namespace
{
// Both atomics are initialised at compile time, so malloc can consult them even when it is called
// before other static constructors have run.
std::atomic<bool> s_Counting{false};
std::atomic<int64_t> s_Allocations{0};
// -1 means the light benchmark has not run, for example because a filter left it out; main then
// prints no allocation line.
int64_t s_MostLightAllocations = -1;
// Must not allocate, since it is called from malloc itself and would recurse. Relaxed order is
// enough because the total is all that is used.
void Count()
{
    if (s_Counting.load(std::memory_order_relaxed))
        s_Allocations.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

// The C library's own entry points. Forwarding to these instead of to malloc keeps the
// replacements below from calling themselves.
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void* __libc_memalign(size_t, size_t);
// Defined in the executable, this takes the place of the library's malloc, so allocations through
// the standard operator new are counted as well.
extern "C" void* malloc(size_t size)
{
    Count();
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size)
{
    Count();
    return __libc_calloc(count, size);
}
// Counts as one allocation even if the block is resized in place.
extern "C" void* realloc(void* block, size_t size)
{
    Count();
    return __libc_realloc(block, size);
}
extern "C" int posix_memalign(void** out, size_t alignment, size_t size)
{
    Count();
    *out = __libc_memalign(alignment, size);
    // posix_memalign returns its error instead of setting errno; 12 is ENOMEM on Linux.
    return *out != nullptr ? 0 : 12;
}

namespace
{
constexpr size_t kLitParticles = 1000;
constexpr int kFrames = 100;
constexpr size_t kTriggerParticles = 1000000;

struct LightScene
{
    ParticleSystemModules modules;
    ParticleSystemParticles particles;
    Matrix4x4f simulation;
    LightScene()
    {
        rendertest::EnsureRendererEnvironment();
        playertests::EnsurePlayerObjectModel();
        GameObject* go = CreateGameObject("Template", "Transform", "Light", nullptr);
        Light& light = *go->QueryComponent<Light>();
        light.SetType(kLightSpot);
        LightsModule& lights = modules.m_LightsModule;
        lights.SetEnabled(true);
        // The module keeps a plain pointer to the template light, so that object has to live as
        // long as the scene; nothing here destroys it.
        lights.light = &light;
        simulation.SetIdentity();
        particles.Reserve(kLitParticles);
        particles.Resize(kLitParticles);
        // The light bits have to exist before SetLightBit is called in the loop.
        particles.EnableLightBits();
        for (size_t i = 0; i < RoundUpParticleCount(kLitParticles, 4); ++i)
        {
            // All present channels are cleared first, then the ones that matter get values, so
            // none is left with undefined contents.
            for (int c = 0; c < kParticleChannelCount; ++c)
                if (particles.HasChannel(ParticleChannel(c)))
                    particles.Channel(ParticleChannel(c))[i] = 0.0f;
            particles.Channel(kParticlePositionX)[i] = float(i % 32);
            particles.Channel(kParticleVelocityY)[i] = 1.0f + float(i % 7);
            particles.Channel(kParticleStartSizeX)[i] = 0.5f;
            particles.Channel(kParticleAge)[i] = float(i % 100);
            particles.Channel(kParticleInverseStartLifetime)[i] = 0.5f;
            particles.Colors()[i] = ColorRGBA32(200, 150, 100, 255);
            particles.RandomSeeds()[i] = uint32_t(i * 7919u);
            // The loop may run past the count to fill the last group of four, but light bits are
            // set for real particles alone.
            if (i < kLitParticles)
                particles.SetLightBit(i, true);
        }
    }
    void Frame()
    {
        LightsModule& lights = modules.m_LightsModule;
        // The template is read again before the lights are placed, so its cost is part of the
        // measured frame.
        lights.RefreshTemplate();
        lights.Update(particles, ParticleLightsFrame{&modules, &simulation, Vector3f(1, 1, 1), false});
    }
};

void BM_ParticleLights_Update(benchmark::State& run)
{
    // Static, so repeated entries by the library share one scene and its light instances.
    static LightScene scene;
    scene.Frame();  // warm-up: the instances are made here
    int64_t allocations = 0;
    for (auto _ : run)
    {
        // The counter is cleared before counting starts, and counting stops before anything is
        // reported, so just the 100 frames are covered.
        s_Allocations.store(0);
        s_Counting.store(true);
        for (int frame = 0; frame < kFrames; ++frame)
            scene.Frame();
        s_Counting.store(false);
        // Keeps the worst iteration; an average could hide a single stray allocation.
        allocations = std::max<int64_t>(allocations, s_Allocations.load());
        benchmark::DoNotOptimize(scene.modules.m_LightsModule.GetActiveLights().data());
    }
    run.counters["allocations"] = double(allocations);
    s_MostLightAllocations = std::max(s_MostLightAllocations, allocations);
    // An iteration updates 100 x 1,000 = 100,000 instances. The rate flag scales that by the
    // iterations and divides by the time, and the inversion turns it into time per instance: 5 ms
    // per iteration gives 50 ns.
    run.counters["ns_per_instance"] =
        benchmark::Counter(double(kFrames) * double(kLitParticles), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParticleLights_Update)->Unit(benchmark::kMillisecond);

// Answers no trigger test and leaves the chunks as they came, so the time measured is that of
// packing the particles and reading back the answers.
class SilentTriggerQuery : public RaycastInterface
{
public:
    void TestParticleTriggers(ParticleTriggerChunk* chunks, size_t, Collider* const*, size_t) override { benchmark::DoNotOptimize(chunks); }
    void CollideParticles(float, const ParticleCollisionChunk*, size_t, size_t, const ParticleCollisionSettings&, dynamic_array<ParticleCollisionRecord>&,
        dynamic_array<ParticleForceRecord>&) override {}
    void ApplyParticleForces(const dynamic_array<ParticleForceRecord>&) override {}
    bool Raycast(const Ray&, uint32_t, int, RaycastHit&, float) override { return false; }
    void RaycastAll(const Ray&, uint32_t, int, dynamic_array<RaycastHit>&, float) override {}
    GameObject* GetHitGameObject(const RaycastHit&) override { return nullptr; }
};

ParticleSystemParticles& TriggerParticles()
{
    static ParticleSystemParticles particles;
    // Filled on the first call and shared by later entries, which keeps the cost of a million
    // particles out of repeated set-ups.
    if (particles.GetCount() == 0)
    {
        particles.Reserve(kTriggerParticles);
        particles.Resize(kTriggerParticles);
        for (size_t i = 0; i < RoundUpParticleCount(kTriggerParticles, 4); ++i)
            for (int c = 0; c < kParticleChannelCount; ++c)
                if (particles.HasChannel(ParticleChannel(c)))
                    particles.Channel(ParticleChannel(c))[i] = float(i % 13) * 0.1f;
    }
    return particles;
}

void BM_TriggerChunks_Ours(benchmark::State& run)
{
    ParticleSystemParticles& particles = TriggerParticles();
    TriggerModule module;
    module.inside = kTriggerActionCallback;
    TriggerColliders colliders;
    // A made-up address that serves as a non-null collider. SilentTriggerQuery does not follow it,
    // and the benchmark depends on the module merely passing it along.
    colliders.colliders3D[0] = reinterpret_cast<Collider*>(uintptr_t(0x100));
    colliders.count3D = 1;
    Matrix4x4f identity;
    identity.SetIdentity();
    SilentTriggerQuery query;
    for (auto _ : run)
        module.Update(colliders, TriggerTestSpace{1, &identity}, &query, nullptr, particles, 0, 0.02f);
}
BENCHMARK(BM_TriggerChunks_Ours)->Unit(benchmark::kMillisecond);

void BM_TriggerChunks_Memcpy36(benchmark::State& run)
{
    // 36,000,000 bytes on each side, written once here so that the timed copy does not meet
    // untouched pages.
    std::vector<uint8_t> source(kTriggerParticles * 36, 1), target(kTriggerParticles * 36);
    for (auto _ : run)
    {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
    }
}
BENCHMARK(BM_TriggerChunks_Memcpy36)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_TriggerChunks_Ours", "BM_TriggerChunks_Memcpy36", TimeGoal::AtMost(2.0));
    // Timing has no part in this line: it prints the largest count seen in 100 frames, and the
    // goal is none at all.
    if (s_MostLightAllocations >= 0)
        BenchRatioReporter::PrintAmountLine("BM_ParticleLights_Update", double(s_MostLightAllocations),
                                            "allocations in " + std::to_string(kFrames) + " frames after warm-up", AmountGoal::AtMost(0.0));
    benchmark::Shutdown();
    return 0;
}
