// World collision of 10,000 particles over a field of 200 static boxes through the physics scene:
// at High quality every particle casts every step; at Medium a budget of 1,000 casts per step and
// the rest are answered from the surface cache. Each side reports microseconds per 1,000 particles
// and step; Medium is also given as a share of High's time.
#include <benchmark/benchmark.h>
#include <vector>
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Modules/Physics/PrimitiveColliders.h"
#include "Runtime/Testing/Physics/PhysicsStartStop.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Times how long a particle system takes to step while its particles fall onto boxes in a physics
// scene. One shared field holds the scene, the starting particle records and one system per
// quality, each system built on first request. A run fetches its system, restores the records with
// the clock paused, then times a fixed number of steps. The main function compares the two results
// by name once both have run, so the strings there must match the registered functions.
constexpr int kParticles = 10000;
constexpr int kBoxesX = 20, kBoxesZ = 10;  // 200 boxes
constexpr int kStepsPerRun = 10;
constexpr float kStep = 0.02f;
constexpr int64_t kMediumBudget = 1000;

struct Field
{
    // The environment, the object model and the physics scene are set up before the first game
    // object is created.
    Field()
    {
        rendertest::EnsureRendererEnvironment();
        playertests::EnsurePlayerObjectModel();
        PhysicsManager* manager = StartFreshPhysics();
        // With automatic syncing off, the box positions reach the scene through the one
        // SyncTransforms call below, which must therefore follow the last box.
        manager->SetAutoSyncTransforms(false);
        SetIsWorldPlaying(false);
        for (int x = 0; x < kBoxesX; ++x)
            for (int z = 0; z < kBoxesZ; ++z)
            {
                GameObject* go = CreateGameObject("Box", "Transform", nullptr);
                // Centres are 2 apart and the boxes 1.5 wide, which leaves gaps of 0.5 where a
                // particle can fall past.
                go->QueryComponent<Transform>()->SetPosition(Vector3f(float(x) * 2.0f, 0.0f, float(z) * 2.0f));
                core::string error;
                static_cast<BoxCollider*>(AddComponentWithRequirements(*go, BoxCollider::GetTypeStatic(), &error))->SetSize(Vector3f(1.5f, 1.0f, 1.5f));
            }
        manager->SyncTransforms();
        // Particles over the field at heights 0.6 to 3.6, falling; some reach a box in the run.
        records.resize(kParticles);
        for (int i = 0; i < kParticles; ++i)
        {
            Particle& p = records[size_t(i)];
            p = Particle();
            // The multipliers scatter particles in a repeatable pattern: x spans -0.5 to 39.4 and
            // z -0.5 to 19.4. Particle 1 starts at (3.2, 0.7, 8.6).
            p.position = Vector3f(float((i * 37) % 400) * 0.1f - 0.5f, 0.6f + float(i % 31) * 0.1f, float((i * 91) % 200) * 0.1f - 0.5f);
            // Speeds run from 3 to 9, so in ten steps of 0.02 an unhindered particle falls between
            // 0.6 and 1.8.
            p.velocity = Vector3f(0.0f, -3.0f - float(i % 7), 0.0f);
            p.startSize = Vector3f(0.1f, 0.1f, 0.1f);
            p.color = ColorRGBA32(255, 255, 255, 255);
            // The lifetime far exceeds the 0.2 seconds of a run, so no particle expires and the
            // count stays fixed.
            p.remainingLifetime = p.startLifetime = 1000.0f;
            p.randomSeed = uint32_t(i) * 2654435761u;
        }
    }

    ParticleSystem& System(int quality)
    {
        // A reference to the pointer, so the assignment below fills the cache. Every quality other
        // than High shares the medium slot and would get the system first built there.
        ParticleSystem*& system = quality == kCollisionQualityHigh ? high : medium;
        if (system != nullptr)
            return *system;
        GameObject* go = CreateGameObject("Particles", "Transform", "ParticleSystem", nullptr);
        system = go->QueryComponent<ParticleSystem>();
        ParticleSystemModules& m = *system->GetModules();
        // Shape and emission are off, so the particles come from SetParticles alone.
        m.m_ShapeModule.SetEnabled(false);
        m.m_EmissionModule.SetEnabled(false);
        m.m_InitialModule.maxNumParticles = kParticles;
        m.m_InitialModule.gravityModifier.Reset(kCurveModeConstant, 0.0f);
        system->GetMainSettings().moveWithTransform = 1;
        system->GetMainSettings().looping = true;
        system->GetState().playState = kParticlePlaying;
        system->GetState().stopEmitting = false;
        system->GetState().supportsProcedural = false;
        CollisionModule& collision = m.m_CollisionModule;
        collision.SetEnabled(true);
        collision.type = kCollisionTypeWorld;
        collision.quality = quality;
        collision.m_Bounce.Reset(kCurveModeConstant, 0.5f);
        CollisionPlane unused[kCollisionPlaneSlots];
        collision.PreparePlanes(unused);
        return *system;
    }

    std::vector<Particle> records;
    ParticleSystem* high = nullptr;
    ParticleSystem* medium = nullptr;
};

Field& GetField()
{
    static Field field;
    return field;
}

void Run(benchmark::State& state, int quality, int64_t budget)
{
    Field& field = GetField();
    ParticleSystem& system = field.System(quality);
    for (auto _ : state)
    {
        state.PauseTiming();
        // Stepping moves the particles, so each iteration starts again from the same records; the
        // copy stays outside the measured time.
        system.SetParticles(field.records.data(), field.records.size());
        state.ResumeTiming();
        for (int step = 0; step < kStepsPerRun; ++step)
            system.StepWithBudget(0, budget, kStep);
    }
    // One iteration counts as 10 * 10000 / 1000 = 100 units. The inverted rate gives time per
    // unit: an iteration of 5 ms reports 50 microseconds.
    state.counters["per_1000_particles_and_step"] =
        benchmark::Counter(double(kStepsPerRun) * double(kParticles) / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_WorldCollision_High(benchmark::State& state) { Run(state, kCollisionQualityHigh, 0); }
void BM_WorldCollision_Medium(benchmark::State& state) { Run(state, kCollisionQualityMedium, kMediumBudget); }
} // namespace

BENCHMARK(BM_WorldCollision_High)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorldCollision_Medium)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_WorldCollision_Medium", "BM_WorldCollision_High", TimeGoal::None("Medium with a budget of 1000 against High, reported"));
    benchmark::Shutdown();
    return 0;
}
