// One frame of 100 particle systems of 1000 particles each (gravity, ageing, motion, about 5 % of
// the particles expiring and as many emitted) through UpdateStep, against a plain
// structure-of-arrays loop doing the same arithmetic, swap removal and start writes on the same
// channels, and against memcpy of 80 bytes per particle (the bytes the step reads and writes).
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstring>
#include <vector>
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemUpdateData.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "bench/BenchRatioReporter.h"

namespace
{
constexpr int kSystems = 100;
constexpr size_t kParticlesPerSystem = 1000;
constexpr float kFrame = 0.02f;
constexpr float kLifetime = 0.4f;  // 20 frames: one particle in 20 expires each frame
// Chosen so that births balance deaths: 1000 / 0.4 = 2500 particles per second, or 50 per 0.02 s
// frame, which is 1000 spread over 20 frames.
constexpr float kRate = float(kParticlesPerSystem) / kLifetime;
constexpr size_t kBytesPerParticle = 80;

std::vector<ParticleSystem*>& Systems()
{
    // Filled on the first call and handed back unchanged afterwards, so repeated runs of the
    // benchmark function go on with the same, already populated systems. The environment and
    // object model have to be set up before the first CreateGameObject.
    static std::vector<ParticleSystem*> systems;
    if (!systems.empty())
        return systems;
    rendertest::EnsureRendererEnvironment();
    playertests::EnsurePlayerObjectModel();
    for (int i = 0; i < kSystems; ++i)
    {
        GameObject* go = CreateGameObject("Particles", "Transform", "ParticleSystem", nullptr);
        ParticleSystem& system = *go->QueryComponent<ParticleSystem>();
        ParticleSystemModules& m = *system.GetModules();
        m.m_ShapeModule.SetEnabled(false);
        m.m_InitialModule.startLifetime.Reset(kCurveModeConstant, kLifetime);
        m.m_InitialModule.gravityModifier.Reset(kCurveModeConstant, 1.0f);
        // The cap equals the limit PlainSystem::Step puts on its own count; changing one without
        // the other would make the two sides carry different numbers of particles.
        m.m_InitialModule.maxNumParticles = int32_t(kParticlesPerSystem);
        m.m_EmissionModule.m_RateOverTime.Reset(kCurveModeConstant, kRate);
        system.GetMainSettings().startDelay.Reset(kCurveModeConstant, 0.0f);
        system.GetState().playState = kParticlePlaying;
        system.GetState().stopEmitting = false;
        system.GetState().supportsProcedural = false;
        systems.push_back(&system);
    }
    return systems;
}

void StepAll()
{
    for (ParticleSystem* system : Systems())
    {
        // The update data is built anew for each system and frame, so its construction is part of
        // the measured time.
        ParticleSystemUpdateData data(*system);
        ParticleSystem::UpdateStep(data, 0, 0, kFrame);
    }
}

void BM_UpdateStep_Ours(benchmark::State& state)
{
    // The warning that the player has no physics module is logged once, before timing.
    for (int frame = 0; frame < 60; ++frame)
        StepAll();
    size_t particles = 0;
    // Counted once after 60 frames (1.2 s, three lifetimes), when the population has settled. The
    // items processed multiply this one figure by the iterations, so they assume it stays level.
    for (ParticleSystem* system : Systems())
        particles += system->GetParticles()->GetCount();
    for (auto _ : state)
        StepAll();
    state.counters["particles"] = double(particles);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(particles));
}

// The same channels as plain arrays, with the same per-particle work.
struct PlainSystem
{
    // Step limits count to 1000, so the highest index written is 999 and the other 64 slots are
    // spare.
    static constexpr size_t kCapacity = kParticlesPerSystem + 64;
    std::vector<float> px, py, pz, vx, vy, vz, ax, ay, az, age, inverseLifetime, size, rotation;
    std::vector<uint32_t> colors, seeds;
    size_t count = 0;
    // Must not be zero: the shifts and xors in Step turn zero into zero, and all the seeds would
    // then be the same.
    uint32_t random = 1;
    float carried = 0.0f;

    PlainSystem()
    {
        for (std::vector<float>* c : {&px, &py, &pz, &vx, &vy, &vz, &ax, &ay, &az, &age, &inverseLifetime, &size, &rotation})
            c->assign(kCapacity, 0.0f);
        colors.assign(kCapacity, 0);
        seeds.assign(kCapacity, 0);
    }

    void Step(float dt)
    {
        const float gy = -9.81f * dt;
        // Age runs from 0 to 100 as a percentage of the lifetime. A frame adds 1 / 0.4 * 100 *
        // 0.02 = 5, so a particle stands at 100 after 20 steps.
        const float ageStep = 100.0f * dt;
        for (size_t i = 0; i < count; ++i)
        {
            vy[i] += gy;
            // The per-step velocity is cleared and then added as zero. It changes no position, but
            // keeps the loads and stores of these channels in the comparison.
            ax[i] = 0.0f;
            ay[i] = 0.0f;
            az[i] = 0.0f;
            // The upper bound has to lie just above 100, because the removal below keeps ages up
            // to and including 100. Clamped to 100 exactly, nothing would ever expire.
            age[i] = std::min(age[i] + inverseLifetime[i] * ageStep, 100.00001f);
            px[i] += (vx[i] + ax[i]) * dt;
            py[i] += (vy[i] + ay[i]) * dt;
            pz[i] += (vz[i] + az[i]) * dt;
        }
        // The index moves on only past a survivor. After a swap, slot i holds the former last
        // particle, which has not been tested yet and may have expired too.
        for (size_t i = 0; i < count;)
        {
            if (age[i] <= 100.0f)
            {
                ++i;
                continue;
            }
            // With count 3 and slot 0 expired, count becomes 2 and slot 2 is copied into slot 0.
            // If i is itself the last slot, it is copied onto itself and the loop ends. Order
            // among the particles is not kept.
            const size_t last = --count;
            for (std::vector<float>* c : {&px, &py, &pz, &vx, &vy, &vz, &ax, &ay, &az, &age, &inverseLifetime, &size, &rotation})
                (*c)[i] = (*c)[last];
            colors[i] = colors[last];
            seeds[i] = seeds[last];
        }
        carried += kRate * dt;
        size_t emit = size_t(carried);
        // The fraction below one particle is kept for the next step, so rates that don't divide
        // evenly still average out. Particles cut off by the cap on the next line are dropped, not
        // carried over.
        carried -= float(emit);
        // The subtraction cannot wrap around, since count starts at 0 and emission stops at
        // kParticlesPerSystem.
        emit = std::min(emit, kParticlesPerSystem - count);
        for (size_t k = 0; k < emit; ++k, ++count)
        {
            random ^= random << 13;
            random ^= random >> 17;
            random ^= random << 5;
            const size_t i = count;
            px[i] = py[i] = pz[i] = 0.0f;
            vx[i] = vy[i] = 0.0f;
            vz[i] = 5.0f;
            ax[i] = ay[i] = az[i] = 0.0f;
            age[i] = 0.0f;
            inverseLifetime[i] = 1.0f / kLifetime;
            size[i] = 1.0f;
            rotation[i] = 0.0f;
            colors[i] = 0xFFFFFFFFu;
            seeds[i] = random;
        }
    }
};

void BM_UpdateStep_PlainLoop(benchmark::State& state)
{
    std::vector<PlainSystem> systems(kSystems);
    for (int frame = 0; frame < 60; ++frame)
        for (PlainSystem& s : systems)
            s.Step(kFrame);
    size_t particles = 0;
    for (const PlainSystem& s : systems)
        particles += s.count;
    for (auto _ : state)
    {
        for (PlainSystem& s : systems)
            s.Step(kFrame);
        benchmark::ClobberMemory();
    }
    state.counters["particles"] = double(particles);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(particles));
}

// 40 bytes read and 40 written per particle.
void BM_UpdateStep_MemcpyBound(benchmark::State& state)
{
    // 100 * 1000 * 80 / 2 = 4,000,000 bytes. The copy reads and writes that amount once each,
    // which gives the full 80 bytes of traffic per particle.
    const size_t bytes = size_t(kSystems) * kParticlesPerSystem * kBytesPerParticle / 2;
    std::vector<char> source(bytes, 1), destination(bytes, 0);
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), bytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSystems * int64_t(kParticlesPerSystem));
}
} // namespace

BENCHMARK(BM_UpdateStep_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateStep_PlainLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateStep_MemcpyBound)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_UpdateStep_Ours", "BM_UpdateStep_PlainLoop", TimeGoal::AtMost(1.3));
    // The guard avoids a division by zero when there is no time to report. Dividing by 1000 turns
    // microseconds, the unit registered above, into milliseconds: 500 us would give 100,000 / 0.5
    // = 200,000 particles per ms.
    if (const double ours = reporter.Fastest("BM_UpdateStep_Ours"); ours > 0.0)
        BenchRatioReporter::PrintAmountLine("BM_UpdateStep_Ours", double(kSystems) * kParticlesPerSystem / (ours / 1000.0), "particles per ms",
                                            AmountGoal::None("for scale"));
    reporter.Bandwidth("BM_UpdateStep_Ours", "BM_UpdateStep_MemcpyBound", FractionGoal::None("the bandwidth bound"));
    benchmark::Shutdown();
    return 0;
}
