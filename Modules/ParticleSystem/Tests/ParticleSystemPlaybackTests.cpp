// Play, stop, simulate and is-alive over a system and its hierarchy, the return of a culled system
// and the awakening of a loaded one.
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemHierarchy.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Modules/SubModule.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace
{
// Drives particle systems by hand, without a frame loop: a test builds looping systems through
// Make, plays, stops, steps or simulates them directly, then reads back play state, clock,
// particle count and manager index. The world-playing flag is global, so SetUp and TearDown both
// clear it, and a test that needs a playing world sets it for itself. Systems made here start
// stopped and outside that world.
class ParticlePlayback : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rendertest::EnsureRendererEnvironment();
        playertests::EnsurePlayerObjectModel();
        SetIsWorldPlaying(false);
    }
    void TearDown() override
    {
        // Destroying a root takes its children with it, so a child listed here as well would be
        // destroyed twice; Make therefore lists a system only when it has no parent.
        for (GameObject* go : m_Made)
            DestroyGameObjectHierarchy(*go);
        SetIsWorldPlaying(false);
    }

    // A stopped system emitting `rate` particles a second for `lifetime` seconds, below `parent`.
    ParticleSystem& Make(const char* name, float rate, float lifetime = 5.0f, ParticleSystem* parent = nullptr)
    {
        // The closing nullptr ends the variable list of component names.
        GameObject* go = CreateGameObject(name, "Transform", "ParticleSystem", nullptr);
        if (parent != nullptr)
            go->QueryTransform()->SetParent(parent->GetGameObjectPtr()->QueryTransform());
        else
            m_Made.push_back(go);
        ParticleSystem& system = *go->QueryComponent<ParticleSystem>();
        ParticleSystemModules& m = *system.GetModules();
        m.m_ShapeModule.SetEnabled(false);
        m.m_EmissionModule.m_RateOverTime.Reset(kCurveModeConstant, rate);
        m.m_InitialModule.startLifetime.Reset(kCurveModeConstant, lifetime);
        ParticleSystemMainSettings& settings = system.GetMainSettings();
        // Without a delay the clock moves from the first step, which is what lets the tests expect
        // 1 s simulated to read as a time of 1.
        settings.startDelay.Reset(kCurveModeConstant, 0.0f);
        settings.lengthInSec = 5.0f;
        settings.looping = true;
        settings.prewarm = false;
        return system;
    }
    // Linking leaves the transforms alone. A sub-emitter may therefore be a transform child too,
    // as in the play test, or stand apart from the parent, as in the stop test.
    static void Link(ParticleSystem& parent, ParticleSystem& child, int type)
    {
        parent.GetModules()->m_SubModule.SetEnabled(true);
        parent.GetModules()->m_SubModule.AddSubEmitter(&child, type, 0);
    }
    static Transform& TransformOf(ParticleSystem& s) { return *s.GetGameObjectPtr()->QueryTransform(); }

    std::vector<GameObject*> m_Made;
};
} // namespace

// Child is both a transform child and a birth sub-emitter of Parent. Playing the hierarchy starts
// Parent and the ordinary child Other, but leaves Child stopped and reports it in the handled
// list, because its particles come from Parent's spawns.
TEST_F(ParticlePlayback, PlayWithChildrenLeavesAChildThatIsTheParentsSubEmitterToSpawns)
{
    ParticleSystem& parent = Make("Parent", 10.0f);
    ParticleSystem& child = Make("Child", 10.0f, 5.0f, &parent);
    ParticleSystem& other = Make("Other", 10.0f, 5.0f, &parent);
    Link(parent, child, kSubEmitterBirth);
    HandledSubEmitterList handled(kMemTempAlloc);
    PlayHierarchy(TransformOf(parent), true, handled);
    EXPECT_EQ(parent.GetState().playState, kParticlePlaying);
    EXPECT_EQ(other.GetState().playState, kParticlePlaying);
    EXPECT_EQ(child.GetState().playState, kParticleStopped);
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0], &child);
}

// Sub is not a transform child here, so the stop and its clearing can reach it only through the
// sub-emitter link.
TEST_F(ParticlePlayback, StopKeepsOrClearsParticlesByItsBehaviour)
{
    struct Case
    {
        int32_t behavior;
        bool particlesKept;
    };
    for (const Case& c : {Case{kParticleStopEmitting, true}, Case{kParticleStopEmittingAndClear, false}})
    {
        ParticleSystem& parent = Make("Parent", 50.0f, 0.5f);
        ParticleSystem& sub = Make("Sub", 50.0f, 0.5f);
        Link(parent, sub, kSubEmitterBirth);
        parent.Play(false);
        // As the frame driver keeps a sub-emitter: playing, emitting only from spawns.
        sub.KeepSimulating();
        // Ten steps of 0.02 s make 0.2 s, less than the 0.5 s lifetime, so the particles born here
        // are still alive when the stop comes. The parent steps first because its births are what
        // fill the sub-emitter.
        for (int i = 0; i < 10; ++i)
            parent.Step(kParticleStepFixed, 0.02f);
        sub.Step(kParticleStepFixed, 0.02f);
        ASSERT_GT(parent.GetParticles()->GetCount(), 0u);
        ASSERT_GT(sub.GetParticles()->GetCount(), 0u);
        HandledSubEmitterList handled(kMemTempAlloc);
        StopHierarchy(TransformOf(parent), true, c.behavior, handled);
        EXPECT_EQ(parent.GetParticles()->GetCount() != 0, c.particlesKept) << c.behavior;
        EXPECT_EQ(sub.GetParticles()->GetCount() != 0, c.particlesKept) << c.behavior;
        EXPECT_EQ(IsAliveHierarchy(TransformOf(parent), true), c.particlesKept) << c.behavior;
        if (!c.particlesKept)
            continue;
        // The kept particles, and the children they spawn until then, die within two lifetimes;
        // then nothing is alive.
        for (int i = 0; i < 60; ++i)
        {
            // Sixty steps of 0.02 s cover 1.2 s, more than the two lifetimes of 0.5 s: one for the
            // last parent particle and one for a child born just before that particle dies.
            parent.Step(kParticleStepFixed, 0.02f);
            sub.Step(kParticleStepFixed, 0.02f);
        }
        parent.Stop(true);
        sub.Stop(true);
        EXPECT_FALSE(IsAliveHierarchy(TransformOf(parent), true));
    }
}

// After Simulate a system is paused and has manager index -1, so frame updates do not carry it on
// from the time that was asked for.
TEST_F(ParticlePlayback, SimulateLeavesTheSystemPausedAndUnlisted)
{
    struct Case
    {
        uint32_t flags;
        float t;
        float timeInLoop;
    };
    // The cycle lasts 5 s, so 1 and 2 both lie within the first loop and the time in the loop
    // equals the time asked for.
    const Case cases[] = {
        {kParticleSimulateFixedStep, 1.0f, 1.0f},
        // A restart of a looping system: the fast-forward to the start, then a step over 2.
        {kParticleSimulateFixedStep | kParticleSimulateRestart, 2.0f, 2.0f},
        {kParticleSimulateRestart, 2.0f, 2.0f},
    };
    for (const Case& c : cases)
    {
        ParticleSystem& s = Make("Simulated", 20.0f);
        s.Simulate(c.flags, c.t);
        EXPECT_EQ(s.GetState().playState, kParticlePaused) << c.flags;
        EXPECT_EQ(s.GetManagerIndex(), -1) << c.flags;
        EXPECT_NEAR(s.GetState().time, c.timeInLoop, 1e-3f) << c.flags;
        EXPECT_GT(s.GetParticles()->GetCount(), 0u) << c.flags;
    }
}

TEST_F(ParticlePlayback, SimulateToATimeThatIsNotANumberChangesNothing)
{
    for (float t : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        ParticleSystem& s = Make("Simulated", 20.0f);
        // One real second comes first, so that the clock and the particle count have values that a
        // bad request could disturb.
        s.Simulate(kParticleSimulateFixedStep, 1.0f);
        const float time = s.GetState().time;
        const size_t count = s.GetParticles()->GetCount();
        s.Simulate(kParticleSimulateFixedStep, t);
        // The time still to simulate carries over between calls. One NaN or infinity left in it
        // would spoil every later step, which the last Simulate call of this loop would show.
        EXPECT_TRUE(std::isfinite(s.GetState().timeToSimulate));
        EXPECT_EQ(s.GetState().time, time);
        EXPECT_EQ(s.GetParticles()->GetCount(), count);
        // Still usable afterwards.
        s.Simulate(kParticleSimulateFixedStep, 0.5f);
        EXPECT_NEAR(s.GetState().time, time + 0.5f, 1e-3f);
    }
}

// The system was culled 7.5 s ago and has a 2 s cycle. Three whole cycles, 6 s, drop out and the
// clock lands on the remaining 1.5 s.
TEST_F(ParticlePlayback, ALoopingSystemCulledForLongerThanItsCycleCatchesUpTheRemainder)
{
    SetIsWorldPlaying(true);
    ParticleSystem& s = Make("Culled", 0.0f);
    s.GetMainSettings().lengthInSec = 2.0f;
    s.Play(false);
    ASSERT_NEAR(s.GetState().time, 0.0f, 1e-6f);
    const TimeManager* time = GetTimeManagerPtr();
    // Only differences from `now` matter, so zero serves when there is no time manager; the cull
    // time is then -7.5.
    const double now = time != nullptr ? time->GetCurTime() : 0.0;
    s.GetState().culled = true;
    s.GetState().cullTime = now - 7.5;
    // This stop time lies well before the cull. The system must still come back playing and be
    // listed with the manager again.
    s.GetState().stopTime = now - 100.0;
    s.LeaveCulledState();
    EXPECT_FALSE(s.GetState().culled);
    EXPECT_NEAR(s.GetState().time, 1.5f, 1e-3f);
    EXPECT_EQ(s.GetState().playState, kParticlePlaying);
    EXPECT_GE(s.GetManagerIndex(), 0);
}

// Loading with prewarm and play on awake fills the system with particles while its clock still
// reads exactly zero, as if a whole earlier cycle had just ended.
TEST_F(ParticlePlayback, APrewarmedSystemLoadedIntoAPlayingWorldStartsWithParticles)
{
    SetIsWorldPlaying(true);
    ParticleSystem& s = Make("Prewarmed", 20.0f);
    ParticleSystemMainSettings& settings = s.GetMainSettings();
    settings.prewarm = true;
    settings.playOnAwake = true;
    s.AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(s.GetState().playState, kParticlePlaying);
    EXPECT_GT(s.GetParticles()->GetCount(), 0u);
    EXPECT_EQ(s.GetState().time, 0.0f);
    EXPECT_GE(s.GetManagerIndex(), 0);
}

// A rate of 1e7 over a 100 s lifetime asks for about 1e9 particles, and -1 sets no maximum. The
// reservation stops at 50000 all the same; the upper bound allows 16 more for rounding the
// capacity up.
TEST_F(ParticlePlayback, AnUnlimitedMaximumReservesAtMostFiftyThousand)
{
    ParticleSystem& s = Make("Unlimited", 1e7f, 100.0f);
    s.GetModules()->m_InitialModule.maxNumParticles = -1;
    s.Play(false);
    EXPECT_GE(s.GetParticles()->GetCapacity(), 50000u);
    EXPECT_LE(s.GetParticles()->GetCapacity(), 50016u);
}
