// The motion modules inside a system's update: their per-step terms between the main module's
// clears and the movement, and their closed forms when a fast-forward rebuilds the particles.
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemUpdateData.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include <gtest/gtest.h>
#include <vector>

namespace
{
// Runs whole particle system updates and reads single particle channels afterwards. Make builds a
// system whose one burst supplies the particles and whose own settings leave them motionless, so
// that any movement comes from the module a test switches on. Frame advances such a system by one
// call, and At reads one value of one particle. The systems belong to game objects listed in
// m_Made, so references from Make hold until TearDown.
class MotionModulesStep : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rendertest::EnsureRendererEnvironment();
        playertests::EnsurePlayerObjectModel();
        // The 0.02 second frames used in the tests stay below this limit.
        if (TimeManager* time = GetTimeManagerPtr())
            time->SetMaximumParticleDeltaTime(0.03f);
    }
    void TearDown() override
    {
        for (GameObject* go : m_Made)
            DestroyGameObjectHierarchy(*go);
    }

    // A playing system that emits `count` particles at rest at its start and nothing more.
    ParticleSystem& Make(float count, float lifetime)
    {
        GameObject* go = CreateGameObject("Motion", "Transform", "ParticleSystem", nullptr);
        m_Made.push_back(go);
        ParticleSystem& system = *go->QueryComponent<ParticleSystem>();
        ParticleSystemModules& m = *system.GetModules();
        m.m_ShapeModule.SetEnabled(false);
        // With no steady rate, the single burst at time zero is the only source, and the particle
        // count stays exactly `count` until the lifetime runs out.
        m.m_EmissionModule.m_RateOverTime.Reset(kCurveModeConstant, 0.0f);
        m.m_EmissionModule.m_Bursts[0].time = 0.0f;
        m.m_EmissionModule.m_Bursts[0].countCurve.Reset(kCurveModeConstant, count);
        m.m_EmissionModule.m_Bursts[0].cycleCount = 1;
        m.m_EmissionModule.SetBurstCount(1);
        m.m_InitialModule.gravityModifier.Reset(kCurveModeConstant, 0.0f);
        m.m_InitialModule.startSpeed.Reset(kCurveModeConstant, 0.0f);
        m.m_InitialModule.startLifetime.Reset(kCurveModeConstant, lifetime);
        // Any delay would push the burst past the first frame, after which the tests already
        // expect their particles.
        system.GetMainSettings().startDelay.Reset(kCurveModeConstant, 0.0f);
        system.GetState().playState = kParticlePlaying;
        system.GetState().stopEmitting = false;
        system.GetState().supportsProcedural = false;
        return system;
    }

    static void Frame(ParticleSystem& system, float dt, uint32_t flags = 0)
    {
        ParticleSystemUpdateData data(system);
        ParticleSystem::UpdateStep(data, flags, 0, dt);
    }

    static float At(ParticleSystem& system, ParticleChannel c, size_t i) { return system.GetParticles()->Channel(c)[i]; }

    std::vector<GameObject*> m_Made;
};
} // namespace

TEST_F(MotionModulesStep, VelocityOverLifetimeLastsOneStep)
{
    ParticleSystem& system = Make(4.0f, 10.0f);
    VelocityModule& velocity = system.GetModules()->m_VelocityModule;
    velocity.SetEnabled(true);
    velocity.y.Reset(kCurveModeConstant, 1.0f);
    // This frame only brings the burst into being; movement is measured from the next one.
    Frame(system, 0.02f);
    ASSERT_EQ(system.GetParticles()->GetCount(), 4u);
    for (int frame = 0; frame < 3; ++frame)
    {
        const float before = At(system, kParticlePositionY, 0);
        Frame(system, 0.02f);
        EXPECT_EQ(At(system, kParticleAnimatedVelocityY, 0), 1.0f) << "rebuilt every step, not accumulated";
        // One unit per second over 0.02 seconds moves the particle by 0.02. A velocity that piled
        // up from step to step would give 0.04 in the next frame.
        EXPECT_NEAR(At(system, kParticlePositionY, 0) - before, 0.02f, 1e-6f);
        // The module acts through the animated velocity alone and leaves the particle's own
        // velocity at zero.
        EXPECT_EQ(At(system, kParticleVelocityY, 0), 0.0f);
    }
    velocity.SetEnabled(false);
    Frame(system, 0.02f);
    // The reference position is taken after one frame with the module off, so the comparison spans
    // a frame that begins and ends without it.
    const float stopped = At(system, kParticlePositionY, 0);
    Frame(system, 0.02f);
    EXPECT_EQ(At(system, kParticleAnimatedVelocityY, 0), 0.0f);
    EXPECT_EQ(At(system, kParticlePositionY, 0), stopped);
}

TEST_F(MotionModulesStep, FastForwardRebuildsForcesAndTurnsInClosedForm)
{
    SetIsWorldPlaying(false);
    ParticleSystem& stepped = Make(4.0f, 5.0f);
    ParticleSystem& closed = Make(4.0f, 5.0f);
    for (ParticleSystem* system : {&stepped, &closed})
    {
        ParticleSystemModules& m = *system->GetModules();
        m.m_ForceModule.SetEnabled(true);
        m.m_ForceModule.y.Reset(kCurveModeConstant, -10.0f);
        m.m_RotationModule.SetEnabled(true);
        m.m_RotationModule.curve.Reset(kCurveModeConstant, 0.5f);
        // No random direction and no starting angle, so the rotation channel equals rate times
        // age.
        m.m_InitialModule.randomizeRotationDirection = 0.0f;
        m.m_InitialModule.startRotation.Reset(kCurveModeConstant, 0.0f);
    }
    // Fifty steps of 0.02 make the same one second that the other system covers in a single
    // deferred step.
    for (int i = 0; i < 50; ++i)
        Frame(stepped, 0.02f, kParticleStepFixed);
    Frame(closed, 1.0f, kParticleStepFixed | kParticleStepDeferred);
    ASSERT_EQ(closed.GetParticles()->GetCount(), 4u);
    ASSERT_EQ(stepped.GetParticles()->GetCount(), 4u);
    // Age is stored as a percentage of the lifetime: 20 percent of 5 seconds is 1 second. The
    // formulas use this measured age instead of assuming a full second was simulated.
    const float seconds = At(closed, kParticleAge, 0) / 100.0f * 5.0f;
    EXPECT_GT(seconds, 0.9f);
    EXPECT_NEAR(At(closed, kParticleVelocityY, 0), -10.0f * seconds, 1e-4f);
    // Half of -10 times the square of the age, so -5 after one full second.
    EXPECT_NEAR(At(closed, kParticlePositionY, 0), -5.0f * seconds * seconds, 1e-3f);
    EXPECT_NEAR(At(closed, kParticleRotationZ, 0), 0.5f * seconds, 1e-4f);
    // The stepped run agrees up to its step error.
    EXPECT_NEAR(At(stepped, kParticleVelocityY, 0), At(closed, kParticleVelocityY, 0), 0.05f);
    // First-order stepping is off by about half of 10 times 0.02 over one second, or 0.1, which
    // fits within 0.15.
    EXPECT_NEAR(At(stepped, kParticlePositionY, 0), At(closed, kParticlePositionY, 0), 0.15f);
    EXPECT_NEAR(At(stepped, kParticleRotationZ, 0), At(closed, kParticleRotationZ, 0), 0.02f);
}
