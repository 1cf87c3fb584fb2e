// 1,000 parent particles driving one birth sub-emitter at 50 particles per second for 100 steps of
// 0.02 s, against emitting the same number of particles with the same start values straight into
// the sub-emitter through EmitParticles. Both sides step the parent system the same way; only the
// reference's parent has no sub-emitters.
#include <benchmark/benchmark.h>
#include <algorithm>
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemUpdateData.h"
#include "Modules/ParticleSystem/Events/SubEmitterTriggering.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "bench/BenchRatioReporter.h"

namespace
{
constexpr size_t kParents = 1000;
constexpr int kSteps = 100;
constexpr float kStep = 0.02f;
constexpr float kChildRate = 50.0f;

ParticleSystem& MakeSystem()
{
    GameObject* go = CreateGameObject("Particles", "Transform", "ParticleSystem", nullptr);
    ParticleSystem& system = *go->QueryComponent<ParticleSystem>();
    ParticleSystemModules& m = *system.GetModules();
    m.m_ShapeModule.SetEnabled(false);
    // No emission by rate: the parents are put in place by ResetParents, and the sub-emitter gets
    // its own rate in GetScene.
    m.m_EmissionModule.m_RateOverTime.Reset(kCurveModeConstant, 0.0f);
    m.m_InitialModule.gravityModifier.Reset(kCurveModeConstant, 0.0f);
    // Far longer than the 2 s that a run simulates, so nothing expires and the count at the end is
    // the number emitted.
    m.m_InitialModule.startLifetime.Reset(kCurveModeConstant, 100.0f);
    // Well above the 1000 * 50 * 0.02 * 100 = 100,000 children expected from a run, so the cap
    // does not cut emission short.
    m.m_InitialModule.maxNumParticles = 1000000;
    system.GetMainSettings().startDelay.Reset(kCurveModeConstant, 0.0f);
    system.GetMainSettings().moveWithTransform = 1;
    system.GetState().playState = kParticlePlaying;
    system.GetState().stopEmitting = false;
    system.GetState().supportsProcedural = false;
    return system;
}

struct Scene
{
    ParticleSystem* parent;
    ParticleSystem* child;
};

Scene& GetScene()
{
    static Scene scene{};
    // The parent pointer marks the scene as built. Google Benchmark may call a benchmark function
    // several times, and all those calls share this one pair.
    if (scene.parent != nullptr)
        return scene;
    rendertest::EnsureRendererEnvironment();
    playertests::EnsurePlayerObjectModel();
    SetIsWorldPlaying(false);
    scene.parent = &MakeSystem();
    scene.child = &MakeSystem();
    // Replaces the zero rate that MakeSystem set; this has to follow the call that creates the
    // child.
    scene.child->GetModules()->m_EmissionModule.m_RateOverTime.Reset(kCurveModeConstant, kChildRate);
    scene.child->GetMainSettings().looping = true;
    scene.parent->GetModules()->m_SubModule.AddSubEmitter(scene.child, kSubEmitterBirth, 0);
    return scene;
}

// Fresh parents at rest, each at its own place, and an empty sub-emitter.
void ResetParents(ParticleSystem& parent, ParticleSystem& child)
{
    ParticleSystemParticles& p = *parent.GetParticles();
    p.Reserve(kParents);
    p.Resize(kParents);
    for (size_t i = 0; i < kParents; ++i)
    {
        for (ParticleChannel c : {kParticleVelocityX, kParticleVelocityY, kParticleVelocityZ, kParticleAnimatedVelocityX, kParticleAnimatedVelocityY,
                 kParticleAnimatedVelocityZ, kParticleRotationZ, kParticleAge, kParticlePositionY, kParticlePositionZ})
            p.Channel(c)[i] = 0.0f;
        // Clears the fraction of a particle each parent carries between steps, so that runs start
        // alike and emit the same number. The count of these channels is read from the buffer, as
        // it can differ before the first sub-emitter step.
        for (int a = 0; a < p.GetEmissionAccumulatorCount(); ++a)
            p.Channel(ParticleChannel(kParticleEmissionAccumulator0 + a))[i] = 0.0f;
        p.Channel(kParticlePositionX)[i] = float(i);
        // 1 / 100, in line with the start lifetime of 100 set in MakeSystem.
        p.Channel(kParticleInverseStartLifetime)[i] = 0.01f;
        p.Channel(kParticleStartSizeX)[i] = 1.0f;
        p.Colors()[i] = ColorRGBA32(255, 255, 255, 255);
        p.RandomSeeds()[i] = uint32_t(i * 2654435761u);
    }
    parent.GetState().timeToSimulate = 0.0f;
    child.GetParticles()->Resize(0);
}

void StepParent(ParticleSystem& parent, bool withSubEmitters)
{
    ParticleSystemUpdateData data(parent);
    // The sub-emitters have to be gathered into the update data before UpdateStep receives it.
    if (withSubEmitters)
        GatherSubEmitters(data, parent);
    ParticleSystem::UpdateStep(data, 0, 0, kStep);
}

// Passes the number of children from the first benchmark to the second, so that the reference
// emits as many.
size_t s_ChildrenPerRun = 0;

void BM_BirthSubEmitter_Ours(benchmark::State& state)
{
    Scene& scene = GetScene();
    scene.parent->GetModules()->m_SubModule.SetEnabled(true);
    // One untimed run sizes the parents' carried fractions and grows the sub-emitter's buffer, as
    // the frames before would have; the reference then finds the same capacity.
    StepParent(*scene.parent, true);
    // Undoes the sizing step, then a complete untimed run brings the child's buffer to its final
    // size.
    ResetParents(*scene.parent, *scene.child);
    for (int step = 0; step < kSteps; ++step)
        StepParent(*scene.parent, true);
    for (auto _ : state)
    {
        // Resetting happens outside the timing, leaving the 100 steps as the measured part.
        state.PauseTiming();
        ResetParents(*scene.parent, *scene.child);
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step)
            StepParent(*scene.parent, true);
    }
    // Each iteration starts from an empty child, so this is the output of the last run alone, not
    // a sum.
    s_ChildrenPerRun = scene.child->GetParticles()->GetCount();
    state.counters["children"] = double(s_ChildrenPerRun);
}

void BM_BirthSubEmitter_DirectEmit(benchmark::State& state)
{
    Scene& scene = GetScene();
    // The scene is shared with the other benchmark, which switched the module on; left on, it
    // would let the parents' step emit children as well.
    scene.parent->GetModules()->m_SubModule.SetEnabled(false);
    // Falls back on the expected 100,000 when the other benchmark has not run, for instance
    // because of a filter. Divided by 100 steps this gives 1000 a step, one per parent; the
    // integer division drops any remainder.
    const uint64_t perStep = uint64_t(s_ChildrenPerRun != 0 ? s_ChildrenPerRun : size_t(kParents * kChildRate * kStep * kSteps)) / kSteps;
    for (auto _ : state)
    {
        state.PauseTiming();
        ResetParents(*scene.parent, *scene.child);
        state.ResumeTiming();
        for (int step = 0; step < kSteps; ++step)
        {
            StepParent(*scene.parent, false);
            ParticleSystemUpdateData data(*scene.child);
            data.EmitParticles(*scene.child->GetParticles(), perStep, perStep, 0.0f, kStep, 0.0f);
        }
    }
    // Shown beside the same counter of the other benchmark, so that a difference in the amount of
    // work can be seen.
    state.counters["children"] = double(scene.child->GetParticles()->GetCount());
}
} // namespace

// Registered first because benchmarks run in this order by default, and the second one reads the
// child count the first one stores.
BENCHMARK(BM_BirthSubEmitter_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BirthSubEmitter_DirectEmit)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const char* ours = "BM_BirthSubEmitter_Ours";
    const char* direct = "BM_BirthSubEmitter_DirectEmit";
    // Emitting through the sub-emitter may take up to twice as long as emitting directly.
    reporter.TimeRatio(ours, direct, TimeGoal::AtMost(2.0));
    benchmark::Shutdown();
    return 0;
}
