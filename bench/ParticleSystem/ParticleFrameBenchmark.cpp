// One frame of 1,000 listed particle systems of 10 particles each through the per-frame update and
// the end of the frame on two workers, against scheduling and completing 1,000 empty jobs through
// the same job batch. The difference per system is what the driver and a small system's step
// cost above the job system itself.
#include <benchmark/benchmark.h>
#include <vector>
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "bench/BenchRatioReporter.h"

namespace
{
constexpr int kSystems = 1000;
constexpr int kParticles = 10;

void SetUpWorld()
{
    // Both benchmarks call this, and the library may enter a benchmark function several times
    // while it settles the iteration count. Without the flag each entry would list another 1,000
    // systems.
    static bool done = false;
    if (done)
        return;
    done = true;
    rendertest::EnsureRendererEnvironment();
    playertests::EnsurePlayerObjectModel();
    SetIsWorldPlaying(false);
    // An existing job system is kept with the worker count it has; otherwise one with two workers
    // is made.
    if (!JobSystemExists())
        CreateJobSystem(2);
    // Fixed steps of 0.02 s make the simulated time per frame independent of how fast the
    // benchmark runs.
    GetParticleSystemManagerPtr()->SetFrameDeltaTimes(0.02f, 0.02f);
    for (int i = 0; i < kSystems; ++i)
    {
        GameObject* go = CreateGameObject("Particles", "Transform", "ParticleSystem", nullptr);
        ParticleSystem& system = *go->QueryComponent<ParticleSystem>();
        ParticleSystemModules& m = *system.GetModules();
        m.m_ShapeModule.SetEnabled(false);
        // Ten particles living ten seconds: a steady ten while nothing new is emitted.
        m.m_EmissionModule.m_RateOverTime.Reset(kCurveModeConstant, 0.0f);
        // A lifetime of a million seconds, matched by the inverse of 1e-6 stored per particle
        // further down. A 0.02 s frame uses up 2e-8 of it, so the ten particles hardly age.
        m.m_InitialModule.startLifetime.Reset(kCurveModeConstant, 1e6f);
        system.GetMainSettings().startDelay.Reset(kCurveModeConstant, 0.0f);
        system.GetMainSettings().looping = true;
        // The playing state is written directly instead of going through a play call, so the
        // system keeps the particles placed by hand below.
        system.GetState().playState = kParticlePlaying;
        system.GetState().stopEmitting = false;
        ParticleSystemParticles& p = *system.GetParticles();
        p.Reserve(kParticles);
        p.Resize(kParticles);
        for (int k = 0; k < kParticles; ++k)
        {
            // These channels are zeroed explicitly rather than relying on what Resize leaves in
            // new slots.
            for (ParticleChannel c : {kParticlePositionX, kParticlePositionY, kParticlePositionZ, kParticleVelocityX, kParticleVelocityY, kParticleVelocityZ,
                     kParticleAnimatedVelocityX, kParticleAnimatedVelocityY, kParticleAnimatedVelocityZ, kParticleRotationZ, kParticleAge})
                p.Channel(c)[k] = 0.0f;
            p.Channel(kParticleInverseStartLifetime)[k] = 1e-6f;
            p.Channel(kParticleStartSizeX)[k] = 1.0f;
            p.Colors()[k] = ColorRGBA32(255, 255, 255, 255);
            p.RandomSeeds()[k] = uint32_t(k);
        }
        // Listed last, when the settings, state and particles are complete, so the manager's
        // update does not meet a half-built system.
        system.AddToManager();
    }
}

void BM_ParticleFrame_Ours(benchmark::State& state)
{
    SetUpWorld();
    for (auto _ : state)
    {
        // The update and the end of the frame are timed together, so work that the first leaves to
        // the second is still counted.
        ParticleSystem::UpdateLiveSystems(0.0);
        ParticleSystem::EndOfFrameAll();
    }
}

void EmptyJob(void*) {}

void BM_ParticleFrame_EmptyJobs(benchmark::State& state)
{
    // Needed here too: if a filter selects this benchmark alone, nothing else has created the job
    // system.
    SetUpWorld();
    // One fence per job, reused by the next iteration once all of them have been waited for.
    std::vector<JobFence> fences(kSystems);
    for (auto _ : state)
    {
        {
            // The inner scope destroys the batch before the waits begin. KickJobs comes ahead of
            // them as well, so the jobs have been released to the workers by the time this thread
            // blocks on a fence.
            JobBatch batch(0, 100);
            for (JobFence& fence : fences)
                batch.ScheduleJob(fence, &EmptyJob, nullptr, JobFence());
            batch.KickJobs();
        }
        for (JobFence& fence : fences)
            SyncJobFence(fence);
    }
}
} // namespace

BENCHMARK(BM_ParticleFrame_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParticleFrame_EmptyJobs)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const char* ours = "BM_ParticleFrame_Ours";
    const char* empty = "BM_ParticleFrame_EmptyJobs";
    reporter.TimeRatio(ours, empty, TimeGoal::None("the goal is the time per system above an empty job, below"));
    // The factor spreads the difference over the systems: a frame 1,500 us longer than the empty
    // jobs gives 1.5 us per system, within the goal of 2.
    reporter.AddedTime(ours, empty, 1.0 / kSystems, "us per system", AmountGoal::AtMost(2.0));
    benchmark::Shutdown();
    return 0;
}
