// The simulation of one particle system: sub-steps and fast-forward plans, emission and motion
// against closed forms, the buffer's edges, bounds, capacity and sub-emitter spawning.
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemStep.h"
#include "Modules/ParticleSystem/Core/ParticleSystemTimeSteps.h"
#include "Modules/ParticleSystem/Core/ParticleSystemUpdateData.h"
#include "Modules/ParticleSystem/Core/SubEmitterSpawning.h"
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace
{
// Steps single particle systems with chosen times and compares the result with values worked out
// by hand. Make gives a quiet playing system, the test switches on what it is about, and Frames or
// SubSteps advances it: Frames goes through the whole frame update, SubSteps sets the pending time
// itself and records each sub-step. Some tests go lower still and call the buffer, ageing or
// spawning functions directly.
class ParticleStep : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rendertest::EnsureRendererEnvironment();
        playertests::EnsurePlayerObjectModel();
        // The tests count on this limit: a variable step longer than 0.03 s is split. It is a
        // setting of the shared time manager, which may be absent.
        if (TimeManager* time = GetTimeManagerPtr())
            time->SetMaximumParticleDeltaTime(0.03f);
        ResetGravityWarningForTests();
    }
    void TearDown() override
    {
        for (GameObject* go : m_Made)
            DestroyGameObjectHierarchy(*go);
    }

    // A playing system whose settings the test then adjusts: no shape, no rate, no bursts.
    ParticleSystem& Make(const char* name = "System")
    {
        GameObject* go = CreateGameObject(name, "Transform", "ParticleSystem", nullptr);
        m_Made.push_back(go);
        ParticleSystem& system = *go->QueryComponent<ParticleSystem>();
        ParticleSystemModules& m = *system.GetModules();
        m.m_ShapeModule.SetEnabled(false);
        m.m_EmissionModule.m_RateOverTime.Reset(kCurveModeConstant, 0.0f);
        m.m_InitialModule.gravityModifier.Reset(kCurveModeConstant, 0.0f);
        system.GetMainSettings().startDelay.Reset(kCurveModeConstant, 0.0f);
        // The state is written directly and Play is not called, so the system advances only when
        // the test steps it.
        system.GetState().playState = kParticlePlaying;
        system.GetState().stopEmitting = false;
        // Procedural bounds are worked out from the settings and not from the particles. They stay
        // off here, and the test that wants them turns them on.
        system.GetState().supportsProcedural = false;
        return system;
    }

    // Fills one slot and raises the burst count to include it, but never lowers the count. Slots
    // should be filled from 0 upwards, since a skipped slot would count as a burst too.
    static void Burst(ParticleSystem& system, int slot, float time, float count)
    {
        EmissionModule& e = system.GetModules()->m_EmissionModule;
        e.m_Bursts[slot].time = time;
        e.m_Bursts[slot].countCurve.Reset(kCurveModeConstant, count);
        e.m_Bursts[slot].cycleCount = 1;
        e.SetBurstCount(std::max(e.m_BurstCount, slot + 1));
    }

    // Flags of 0 select the variable step, so a frame longer than 0.03 s runs as several
    // sub-steps.
    static void Frames(ParticleSystem& system, int frames, float dt)
    {
        for (int i = 0; i < frames; ++i)
        {
            ParticleSystemUpdateData data(system);
            ParticleSystem::UpdateStep(data, 0, 0, dt);
        }
    }

    // Skips the frame update, so neither the simulation speed nor the choice of sub-step has a
    // part. The pending time is overwritten, not added to, and the returned list holds the steps
    // in the order they ran.
    static std::vector<float> SubSteps(ParticleSystem& system, float timeToSimulate, float subStep)
    {
        std::vector<float> steps;
        ParticleSystemUpdateData data(system);
        // The callback captures nothing, so the vector travels through the user pointer and is
        // cast back here.
        data.onSubStep = [](void* user, float step) { static_cast<std::vector<float>*>(user)->push_back(step); };
        data.onSubStepUser = &steps;
        system.GetState().timeToSimulate = timeToSimulate;
        ParticleSystem::SimulateSubSteps(data, *system.GetParticles(), 0, subStep);
        return steps;
    }

    std::vector<GameObject*> m_Made;
};

float At(const ParticleSystemParticles& p, ParticleChannel c, size_t i)
{
    return p.Channel(c)[i];
}
} // namespace

// ---- Time steps ---------------------------------------------------------------------------------

TEST_F(ParticleStep, SubStepRules)
{
    SetIsWorldPlaying(false);
    // 0.1 s does not fit in three steps of at most 0.03 s, so it takes four of 0.025. A frame of
    // 0.02 s is under the limit and stays whole. The fixed step ignores the frame time: 0.5 s
    // still gives 0.02.
    EXPECT_FLOAT_EQ(ParticleSystem::CalculateSubStep(false, false, 0.1f), 0.025f);
    EXPECT_FLOAT_EQ(ParticleSystem::CalculateSubStep(false, false, 0.02f), 0.02f);
    EXPECT_FLOAT_EQ(ParticleSystem::CalculateSubStep(true, false, 0.5f), 0.02f);

    struct Case { float span, step, duration, expected; };
    // A span of 12 takes steps of 1, a span of 6 takes 0.2, and a span of 5 keeps the step asked
    // for. The coarse step is cut to the duration, as with 0.5 and 0.1, but never goes below the
    // step asked for, so 2 and 0.5 stand.
    const Case cases[] = {
        {12.0f, 0.02f, 5.0f, 1.0f}, {12.0f, 0.02f, 0.5f, 0.5f}, {12.0f, 2.0f, 5.0f, 2.0f},
        {6.0f, 0.02f, 5.0f, 0.2f}, {6.0f, 0.02f, 0.1f, 0.1f}, {6.0f, 0.5f, 5.0f, 0.5f}, {5.0f, 0.02f, 5.0f, 0.02f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(LongSpanStep(c.span, c.step, c.duration), c.expected) << c.span << " " << c.step << " " << c.duration;
}

TEST_F(ParticleStep, FramesAreSplitIntoSubSteps)
{
    SetIsWorldPlaying(false);
    ParticleSystem& system = Make();
    struct Case { uint32_t flags; float delta; float speed; std::vector<float> expected; };
    // The speed scales the frame before it is split: 0.05 s at speed 2 is 0.1 s and splits just
    // like the first case.
    const Case cases[] = {
        {0, 0.1f, 1.0f, {0.025f, 0.025f, 0.025f, 0.025f}},
        {0, 0.05f, 2.0f, {0.025f, 0.025f, 0.025f, 0.025f}},
        {kParticleStepFixed, 0.04f, 1.0f, {0.02f, 0.02f}},  // outside play the fixed step is 0.02
        {0, 0.1f, -1.0f, {}},                              // a negative speed stands still
    };
    for (const Case& c : cases)
    {
        // Time left over from one frame is carried into the next, so it is cleared to keep the
        // cases apart.
        system.GetState().timeToSimulate = 0.0f;
        system.GetMainSettings().simulationSpeed = c.speed;
        std::vector<float> steps;
        ParticleSystemUpdateData data(system);
        data.onSubStep = [](void* user, float step) { static_cast<std::vector<float>*>(user)->push_back(step); };
        data.onSubStepUser = &steps;
        ParticleSystem::UpdateStep(data, c.flags, 0, c.delta);
        // An ASSERT, because the loop below indexes the expected steps by the number of actual
        // ones.
        ASSERT_EQ(steps.size(), c.expected.size()) << c.delta << " " << c.speed;
        for (size_t i = 0; i < steps.size(); ++i)
            EXPECT_FLOAT_EQ(steps[i], c.expected[i]);
    }
}

// The velocity, the bounds and the moved matrix are marks that any recalculation would overwrite.
// A frame of no length must leave them alone, and must not fire the burst due at time 0 either.
TEST_F(ParticleStep, ZeroDeltaTimeStepsNothing)
{
    ParticleSystem& system = Make();
    Burst(system, 0, 0.0f, 4.0f);
    ParticleSystemState& state = system.GetState();
    state.emitterVelocity = Vector3f(1, 2, 3);
    state.boundsMin = Vector3f(-7, -7, -7);
    state.localToWorld.Get(0, 3) = 5.0f;
    Frames(system, 1, 0.0f);
    EXPECT_EQ(system.GetParticles()->GetCount(), 0u);
    EXPECT_EQ(state.time, 0.0f);
    EXPECT_EQ(state.emitterVelocity, Vector3f(1, 2, 3));
    EXPECT_EQ(state.boundsMin, Vector3f(-7, -7, -7));
}

TEST_F(ParticleStep, LongCatchUpTakesCoarseStepsFirst)
{
    for (float duration : {5.0f, 0.5f})
    {
        ParticleSystem& system = Make();
        system.GetMainSettings().lengthInSec = duration;
        const float coarse = std::min(duration, 1.0f);
        // The coarse step lasts until 5 s are left, so 7 of the 12 s are coarse: seven steps of 1
        // s, or fourteen of 0.5 s when the duration limits the step.
        const int coarseSteps = int(std::ceil(7.0f / coarse));
        const std::vector<float> steps = SubSteps(system, 12.0f, 0.02f);
        ASSERT_GT(steps.size(), size_t(coarseSteps + 1));
        for (int i = 0; i < coarseSteps; ++i)
            EXPECT_FLOAT_EQ(steps[i], coarse) << i;
        for (size_t i = coarseSteps; i < steps.size(); ++i)
            ASSERT_FLOAT_EQ(steps[i], 0.02f) << i;
    }
}

TEST_F(ParticleStep, StepsWrittenPastTheSettersEnd)
{
    // A zero duration would make the coarse step 0, a huge speed a remainder no step reduces.
    ParticleSystem& system = Make();
    system.GetMainSettings().lengthInSec = 0.0f;
    // In single precision, taking 0.02 from a number this large leaves it unchanged, so a plain
    // countdown would never end. The pending time must come out as zero instead.
    system.GetMainSettings().simulationSpeed = 1e30f;
    Frames(system, 2, 0.02f);
    EXPECT_EQ(system.GetState().timeToSimulate, 0.0f);
    system.GetMainSettings().simulationSpeed = 1.0f;
    const std::vector<float> steps = SubSteps(system, 12.0f, 0.02f);
    ASSERT_FALSE(steps.empty());
    // With a duration of 0 the coarse step has a floor of 0.1, so the catch-up still moves
    // forward.
    EXPECT_FLOAT_EQ(steps[0], 0.1f);
}

// Planning sets the clock back and returns how long to simulate, so that the system reaches the
// wanted time with all the particles that would still be alive.
TEST_F(ParticleStep, FastForwardPlans)
{
    ParticleSystem& system = Make();
    ParticleSystemMainSettings& s = system.GetMainSettings();
    system.GetModules()->m_InitialModule.startLifetime.Reset(kCurveModeConstant, 2.0f);
    s.lengthInSec = 5.0f;
    s.looping = true;
    s.prewarm = true;
    const float step = GetTimeManagerPtr() != nullptr ? GetTimeManagerPtr()->GetFixedDeltaTime() : 0.02f;
    // The part of the 5 s that does not fill a whole fixed step. It is added to the simulated
    // time, so the rest is a whole number of steps.
    const float r = std::fmod(5.0f, step);

    for (float speed : {1.0f, 2.0f, 0.0f})
    {
        s.simulationSpeed = speed;
        float simulate = 0.0f;
        ASSERT_TRUE(system.PlanFastForward(5.0f, simulate));
        // One lifetime of 2 s is enough, since older particles would be dead: the clock starts at
        // 5 - 2 - r. Speed 2 halves the time to simulate, and speed 0 counts as 0.001, giving
        // about 2000 s. The tolerance grows with the result for that reason.
        EXPECT_NEAR(simulate, (2.0f + r) / std::max(speed, 0.001f), 1e-3f * (2.0f + r) / std::max(speed, 0.001f));
        EXPECT_NEAR(system.GetState().time, 3.0f - r, 1e-4f);
    }

    // A single cycle of 5 s and its 2 s particles are over by 7 s, so at 10 s there is nothing to
    // build up.
    s.looping = false;
    s.prewarm = false;
    s.simulationSpeed = 1.0f;
    float simulate = -1.0f;
    EXPECT_FALSE(system.PlanFastForward(10.0f, simulate));
}

// Near 1e5 neighbouring floats lie about 0.008 apart, too coarse for steps of 0.02. Such a plan is
// refused, as is a NaN time; each refusal logs its own message and leaves the clock at 0.25.
TEST_F(ParticleStep, FastForwardTooFarForSinglePrecisionIsRefused)
{
    ParticleSystem& system = Make();
    ParticleSystemMainSettings& s = system.GetMainSettings();
    s.lengthInSec = 1e5f;
    s.looping = true;
    system.GetModules()->m_InitialModule.startLifetime.Reset(kCurveModeConstant, 1e5f);
    system.GetState().time = 0.25f;
    LogCapture log;
    float simulate = 0.0f;
    EXPECT_FALSE(system.PlanFastForward(1e6f, simulate));
    EXPECT_FALSE(system.PlanFastForward(std::nanf(""), simulate));
    EXPECT_EQ(log.Count("Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is likely a too large value."), 1u);
    EXPECT_EQ(log.Count("not a finite number"), 1u);
    EXPECT_EQ(system.GetState().time, 0.25f);
}

// The longest life of a chain adds the lifetimes of its members, here 2 for A and 3 for B. When B
// leads back to A the walk ends with 5 and one message, where following the links would never end.
TEST_F(ParticleStep, SubEmitterLifetimeChainStopsAtALoop)
{
    ParticleSystem& a = Make("LoopA");
    ParticleSystem& b = Make("LoopB");
    b.GetModules()->m_InitialModule.startLifetime.Reset(kCurveModeConstant, 3.0f);
    a.GetModules()->m_InitialModule.startLifetime.Reset(kCurveModeConstant, 2.0f);
    // The collector lambda captures nothing, so it reaches the two systems through statics, which
    // are set again on each run.
    static ParticleSystem* s_A;
    static ParticleSystem* s_B;
    s_A = &a;
    s_B = &b;
    // A names B and B names A.
    SubEmitterCollector collect = [](ParticleSystem& system, ParticleSystem** out, size_t) -> size_t {
        out[0] = &system == s_A ? s_B : s_A;
        return 1;
    };
    LogCapture log;
    EXPECT_FLOAT_EQ(MaxLifetimeWithSubEmitters(a, 2.0f, collect), 5.0f);
    EXPECT_EQ(log.Count("'LoopB' back to 'LoopA'"), 1u);
}

// ---- Emission and motion ------------------------------------------------------------------------

TEST_F(ParticleStep, BurstFallsUnderGravityAsTheClosedFormSays)
{
    ParticleSystem& system = Make();
    InitialModule& initial = system.GetModules()->m_InitialModule;
    initial.startSpeed.Reset(kCurveModeConstant, 3.0f);
    initial.startLifetime.Reset(kCurveModeConstant, 5.0f);
    initial.gravityModifier.Reset(kCurveModeConstant, 1.0f);
    Burst(system, 0, 0.0f, 4.0f);
    LogCapture log;  // the player has no physics module: the standard gravity, with a warning
    const ParticleSystemParticles& p = *system.GetParticles();

    // The first frame only emits. The burst's particles start at age 0 and at the origin, so the
    // ten frames that follow are all the motion there is.
    Frames(system, 1, 0.02f);
    ASSERT_EQ(p.GetCount(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(At(p, kParticlePositionZ, i), 0.0f);
        EXPECT_EQ(At(p, kParticleAge, i), 0.0f);
    }
    Frames(system, 10, 0.02f);
    ASSERT_EQ(p.GetCount(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(At(p, kParticlePositionX, i), 0.0f, 1e-4f);
        // Velocity is updated before position. After ten steps the speed is 9.81 x 0.2 = 1.962,
        // and the fall is 9.81 x 0.0004 x (1 + 2 + ... + 10) = 0.21582, not the 0.1962 of
        // continuous motion. A change in the order of these two updates shows up here.
        EXPECT_NEAR(At(p, kParticlePositionY, i), -0.21582f, 1e-4f);
        EXPECT_NEAR(At(p, kParticlePositionZ, i), 0.6f, 1e-4f);
        EXPECT_NEAR(At(p, kParticleVelocityY, i), -1.962f, 1e-4f);
        EXPECT_NEAR(At(p, kParticleVelocityZ, i), 3.0f, 1e-4f);
    }
}

TEST_F(ParticleStep, RateParticlesAreSpreadOverTheStep)
{
    ParticleSystem& system = Make();
    system.GetModules()->m_InitialModule.startLifetime.Reset(kCurveModeConstant, 5.0f);
    ParticleSystemParticles& p = *system.GetParticles();
    ParticleSystemUpdateData data(system);
    EmissionState emission;
    // The interval is a fraction of the step: a third of 0.3 s puts the three particles at ages 0,
    // 0.1 and 0.2 s.
    emission.interval = 1.0f / 3.0f;
    emission.accumulator = 0.0f;
    uint64_t count = 3;
    size_t first = 0;
    // `count` goes in as the number wanted and comes out as the number granted. The result is the
    // index where writing starts, and the initialisation needs both.
    const size_t written = ParticleSystem::ReserveNewParticles(1000, p, count, first);
    Matrix4x4f identity;
    identity.SetIdentity();
    const float step = 0.3f;
    data.InitializeNewParticles(emission, false, Vector3f(0, 0, 0), identity, p, step, 0.0f, written, _mm_setzero_ps(), 3, count);
    ASSERT_EQ(count, 3u);
    // Age is stored as a percentage of the lifetime, so with 5 s an age of 0.1 s is stored as 2.
    // Dividing by 100 and multiplying by 5 gives seconds again.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(At(p, kParticleAge, i) / 100.0f * 5.0f, step * float(i) / 3.0f, 1e-6f) << i;
}

TEST_F(ParticleStep, RateOverManyFramesEmitsItsIntegral)
{
    ParticleSystem& system = Make();
    system.GetModules()->m_InitialModule.startLifetime.Reset(kCurveModeConstant, 5.0f);
    system.GetModules()->m_EmissionModule.m_RateOverTime.Reset(kCurveModeConstant, 8.0f);
    // One second at rate 8, a quarter of a particle a frame. 1/32 and its halves are exact in
    // binary, so the fractions add up to exactly 8; the 5 s lifetime lets none die meanwhile.
    Frames(system, 32, 1.0f / 32.0f);
    EXPECT_EQ(system.GetParticles()->GetCount(), 8u);
}

// With equal ends the random part has to cancel completely, hence the exact comparison. Seven
// particles also leave the last group of four partly filled.
TEST_F(ParticleStep, StartSpeedBetweenEqualConstantsIsThatSpeed)
{
    ParticleSystem& system = Make();
    MinMaxCurve& speed = system.GetModules()->m_InitialModule.startSpeed;
    speed.SetMode(kCurveModeRandomBetweenConstants);
    speed.SetMinScalar(2.5f);
    speed.SetScalar(2.5f);
    Burst(system, 0, 0.0f, 7.0f);
    Frames(system, 1, 0.02f);
    const ParticleSystemParticles& p = *system.GetParticles();
    ASSERT_EQ(p.GetCount(), 7u);
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(At(p, kParticleVelocityZ, i), 2.5f);
}

// Runs the same setup with seeds 7, 7 and 8. Equal seeds must agree bit for bit, so memcmp is used
// with no tolerance.
TEST_F(ParticleStep, SameSeedGivesTheSameParticles)
{
    auto run = [&](int32_t seed) {
        ParticleSystem& system = Make();
        // The shape is switched on so that positions and directions depend on the random numbers
        // as well.
        system.GetModules()->m_ShapeModule.SetEnabled(true);
        system.GetModules()->m_EmissionModule.m_RateOverTime.Reset(kCurveModeConstant, 50.0f);
        system.GetModules()->m_InitialModule.startSpeed.SetMode(kCurveModeRandomBetweenConstants);
        system.GetMainSettings().randomSeed = seed;
        system.ReseedModules();
        // The emission state has a generator of its own, which is seeded here apart from the
        // modules.
        InitState(system.GetState().emission.random, uint32_t(seed));
        Frames(system, 10, 0.02f);
        const ParticleSystemParticles& p = *system.GetParticles();
        std::vector<float> values;
        for (ParticleChannel c : {kParticlePositionX, kParticlePositionY, kParticlePositionZ, kParticleVelocityX, kParticleInverseStartLifetime})
            values.insert(values.end(), p.Channel(c), p.Channel(c) + p.GetCount());
        return values;
    };
    const std::vector<float> a = run(7), b = run(7), c = run(8);
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
    // The sizes are compared first. If they differ, the memcmp, which could then read past the
    // shorter vector, is not evaluated.
    EXPECT_TRUE(a.size() != c.size() || std::memcmp(a.data(), c.data(), a.size() * sizeof(float)) != 0);
}

// ---- Buffer edges -------------------------------------------------------------------------------

TEST_F(ParticleStep, NewParticlesFitTheBufferAndItsLimit)
{
    struct Case { size_t live; int32_t maximum; uint64_t requested; uint64_t granted; size_t written; size_t finalCount; };
    // New particles are written from the next multiple of four, so six live ones give a start at
    // 8. The limit counts live and new together: with 6 of 8 taken, a request for 5 is granted 2.
    const Case cases[] = {
        {6, 8, 5, 2, 8, 8},    // written past the gap at 8 and 9, moved down to 6 and 7
        {4, 100, 3, 3, 4, 7},  // already aligned: no gap
        {6, 4, 5, 0, 8, 6},    // a limit below the live count: nothing is emitted, nothing lost
        {3, -1, 2, 2, 4, 5},   // a negative limit sets none
    };
    for (const Case& c : cases)
    {
        ParticleSystemParticles p;
        p.Resize(c.live);
        // Live particles carry their own index as age and new ones carry 100 or more, so after the
        // gap is closed it is plain who ended up where.
        for (size_t i = 0; i < c.live; ++i)
            p.Channel(kParticleAge)[i] = float(i);
        uint64_t count = c.requested;
        size_t first = 0;
        const size_t written = ParticleSystem::ReserveNewParticles(c.maximum, p, count, first);
        EXPECT_EQ(count, c.granted);
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(first, c.live);
        for (size_t k = 0; k < count; ++k)
            p.Channel(kParticleAge)[written + k] = 100.0f + float(k);
        // New particles fill the hole between the old count and the aligned start, and their order
        // may change. Live ones must keep their places, so only they are checked for exact values.
        p.CloseEmissionGap(written, first, size_t(count));
        ASSERT_EQ(p.GetCount(), c.finalCount);
        for (size_t i = 0; i < c.live; ++i)
            EXPECT_EQ(At(p, kParticleAge, i), float(i));
        for (size_t i = c.live; i < c.finalCount; ++i)
            EXPECT_GE(At(p, kParticleAge, i), 100.0f);
    }
}

TEST_F(ParticleStep, StartDelayHoldsTheClockAndEmission)
{
    ParticleSystem& system = Make();
    Burst(system, 0, 0.0f, 5.0f);
    system.GetState().firstUpdate = false;
    // The delay goes straight into the running state, since Make sets the delay in the settings to
    // zero.
    system.GetState().startDelay = 1.0f;
    for (int i = 0; i < 3; ++i)
    {
        SubSteps(system, 0.4f, 0.4f);
        EXPECT_EQ(system.GetState().time, 0.0f) << i;
        EXPECT_EQ(system.GetParticles()->GetCount(), 0u) << i;
    }
    SubSteps(system, 0.4f, 0.4f);
    // The delay of 1 runs down to 0.6, 0.2 and then below zero. The 0.2 s by which the third step
    // overshoots is dropped, so the fourth step puts the clock at 0.4 and not at 0.6; the burst at
    // time 0 fires then.
    EXPECT_FLOAT_EQ(system.GetState().time, 0.4f);
    EXPECT_EQ(system.GetParticles()->GetCount(), 5u);
}

TEST_F(ParticleStep, NonLoopingSystemStopsOnceItsParticlesDied)
{
    ParticleSystem& system = Make();
    system.GetMainSettings().looping = false;
    system.GetMainSettings().lengthInSec = 2.0f;
    system.GetModules()->m_InitialModule.startLifetime.Reset(kCurveModeConstant, 1.0f);
    system.GetModules()->m_EmissionModule.m_RateOverTime.Reset(kCurveModeConstant, 10.0f);
    // 21 frames make 2.1 s, just past the 2 s duration: emission has ended but young particles
    // remain, so the system still counts as playing.
    Frames(system, 21, 0.1f);
    EXPECT_TRUE(system.GetState().stopEmitting);
    EXPECT_GT(system.GetParticles()->GetCount(), 0u);
    EXPECT_EQ(system.GetState().playState, kParticlePlaying);
    const size_t before = system.GetParticles()->GetCount();
    Frames(system, 1, 0.1f);
    EXPECT_LE(system.GetParticles()->GetCount(), before);
    // This brings the total to 3.7 s, beyond the 3 s at which the last particle can die. Only an
    // empty buffer turns the play state to stopped.
    Frames(system, 15, 0.1f);
    EXPECT_EQ(system.GetParticles()->GetCount(), 0u);
    EXPECT_EQ(system.GetState().playState, kParticleStopped);
}

TEST_F(ParticleStep, DeferredEmissions)
{
    ParticleSystem& system = Make();
    system.GetModules()->m_InitialModule.maxNumParticles = 100;
    system.GetModules()->m_InitialModule.startLifetime.Reset(kCurveModeConstant, 5.0f);
    ParticleSystemUpdateData data(system);
    auto& queue = system.GetState().deferredEmissions;
    // Queued particles count towards the maximum of 100 before they exist. After 90, a request for
    // 50 is cut to 10, and the next one finds no room and adds no record.
    ParticleSystem::QueueDeferredEmission(data, 0, 90, 0.0f, 0.02f);
    ParticleSystem::QueueDeferredEmission(data, 0, 50, 0.0f, 0.02f);
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[1].count, 10);
    ParticleSystem::QueueDeferredEmission(data, 0, 5, 0.0f, 0.02f);
    EXPECT_EQ(queue.size(), 2u);

    // Records whose particles all outlived their lifetime leave nothing and leave the queue.
    queue.clear();
    // With a lifetime of 5 s, the four particles of the 6 s record are dead already, while the
    // three of the 1 s record are still alive. The flush writes those three and keeps their record
    // in the queue.
    queue.push_back(DeferredEmission{0.0f, 6.0f, 0.0f, 0.0f, 4, 0});
    queue.push_back(DeferredEmission{0.0f, 1.0f, 0.0f, 0.0f, 3, 0});
    data.FlushDeferredEmissions(*system.GetParticles());
    EXPECT_EQ(system.GetParticles()->GetCount(), 3u);
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0].count, 3);
}

// One deferred step of a whole second must place each particle where a run of small steps would
// have taken it, at speed times its own age, and not all of them at the step's end.
TEST_F(ParticleStep, DeferredStepPlacesEachParticleByItsAge)
{
    SetIsWorldPlaying(false);
    ParticleSystem& system = Make();
    InitialModule& initial = system.GetModules()->m_InitialModule;
    initial.startLifetime.Reset(kCurveModeConstant, 5.0f);
    initial.startSpeed.Reset(kCurveModeConstant, 4.0f);
    system.GetModules()->m_EmissionModule.m_RateOverTime.Reset(kCurveModeConstant, 10.0f);
    ParticleSystemUpdateData data(system);
    ParticleSystem::UpdateStep(data, kParticleStepFixed | kParticleStepDeferred, 0, 1.0f);
    const ParticleSystemParticles& p = *system.GetParticles();
    // Rate 10 over 1 s gives ten particles; the range allows one of them to fall just outside the
    // step.
    ASSERT_GE(p.GetCount(), 9u);
    ASSERT_LE(p.GetCount(), 10u);
    for (size_t i = 0; i < p.GetCount(); ++i)
    {
        const float seconds = At(p, kParticleAge, i) / 100.0f * 5.0f;
        EXPECT_GT(seconds, 0.0f);
        EXPECT_LE(seconds, 1.0f + 1e-4f);
        EXPECT_NEAR(At(p, kParticlePositionZ, i), 4.0f * seconds, 1e-4f) << i;
    }
}

TEST_F(ParticleStep, AgeingMovingAndLingeringTrails)
{
    struct Case { float age, inverseLifetime; bool linger; bool trailPoints; size_t survivors; float expectedAge; float expectedZ; };
    // Age grows by 100 x time x inverse lifetime, so an inverse of 0.5 adds 50 in one second and
    // an inverse of 1 takes 99 past 100. Lingering needs both the flag and trail points that are
    // still there.
    const Case cases[] = {
        {0.0f, 0.5f, false, false, 1, 50.0f, 2.0f},           // half its life in one second
        {99.0f, 1.0f, false, true, 0, 0.0f, 0.0f},            // expires and goes
        {99.0f, 1.0f, true, true, 1, 100.00001f, 2.0f},       // expires, then stays in place for its trail
        {99.0f, 1.0f, true, false, 0, 0.0f, 0.0f},            // no trail left: goes all the same
    };
    for (const Case& c : cases)
    {
        ParticleSystemParticles p;
        p.EnableTrails();
        p.Resize(1);
        p.Channel(kParticleAge)[0] = c.age;
        p.Channel(kParticleInverseStartLifetime)[0] = c.inverseLifetime;
        for (ParticleChannel ch : {kParticlePositionX, kParticlePositionY, kParticlePositionZ, kParticleVelocityX, kParticleVelocityY,
                 kParticleAnimatedVelocityX, kParticleAnimatedVelocityY, kParticleAnimatedVelocityZ})
            p.Channel(ch)[0] = 0.0f;
        p.Channel(kParticleVelocityZ)[0] = 2.0f;
        // Two points stand for a trail that still shows and zero for one that has faded. The rows
        // are checked first, because trail storage may hold none.
        if (p.GetTrailRows() > 0)
            p.TrailCounts()[0] = c.trailPoints ? 2 : 0;
        AgeParticleRange(p, 0, 1.0f, c.linger, ParticleDeathContext(), nullptr);
        ASSERT_EQ(p.GetCount(), c.survivors);
        if (c.survivors == 0)
            continue;
        // A lingering particle's age is set to just over 100, which marks it as expired. It makes
        // its last move, 2 along z, and then loses its velocity so that it does not drift on.
        EXPECT_EQ(At(p, kParticleAge, 0), c.expectedAge);
        EXPECT_EQ(At(p, kParticlePositionZ, 0), c.expectedZ);
        EXPECT_EQ(At(p, kParticleVelocityZ, 0), c.expectedAge > 100.0f ? 0.0f : 2.0f);
    }
}

TEST_F(ParticleStep, RenderColorsFollowTheDevicesByteOrder)
{
    ParticleSystem& system = Make();
    ParticleSystemParticles& p = *system.GetParticles();
    p.Resize(5);
    // Red differs from particle to particle and no two channels are equal, so both a wrong swap
    // and a mixed-up particle would show.
    for (size_t i = 0; i < 5; ++i)
        p.Colors()[i] = ColorRGBA32(uint8_t(i), 100, 200, 255);
    // The capabilities object is global. It is created only if missing and removed only if created
    // here, and the byte order flag is put back before that, so other tests see no change.
    const bool createdCaps = GetGraphicsCapsPtr() == nullptr;
    if (createdCaps)
        CreateGraphicsCapsInstance();
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool before = caps.hasSwappedColorByteOrder;
    for (bool swapped : {false, true})
    {
        caps.hasSwappedColorByteOrder = swapped;
        // Eight entries for five particles leave room for a full second group of four.
        ColorRGBA32 out[8];
        system.GetModules()->GenerateRenderColors(p, out);
        // The swap exchanges red and blue; green and alpha stay in place.
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ(out[i], swapped ? ColorRGBA32(200, 100, uint8_t(i), 255) : ColorRGBA32(uint8_t(i), 100, 200, 255)) << i;
    }
    caps.hasSwappedColorByteOrder = before;
    if (createdCaps)
        DestroyGraphicsCapsInstance();
}

// ---- Bounds and capacity ------------------------------------------------------------------------

TEST_F(ParticleStep, BoundsOfEmptyAndProceduralSystems)
{
    ParticleSystem& system = Make();
    ParticleSystemState& state = system.GetState();
    state.localToWorld.Get(0, 3) = 3.0f;
    // Going by its effect, the value 1 means world space and 0 local space. An empty system's box
    // therefore sits at the emitter, x = 3, for 1 and at the origin for 0. It reaches only 0.00001
    // to each side but is never inverted or left unset.
    for (int space : {1, 0})
    {
        system.GetMainSettings().moveWithTransform = space;
        system.UpdateBounds();
        const Vector3f centre = space == 1 ? Vector3f(3, 0, 0) : Vector3f(0, 0, 0);
        EXPECT_NEAR(state.boundsMin.x, centre.x - 0.00001f, 1e-6f);
        EXPECT_NEAR(state.boundsMax.x - state.boundsMin.x, 0.00002f, 1e-6f);
        EXPECT_NEAR(state.boundsMax.y - state.boundsMin.y, 0.00002f, 1e-6f);
    }

    system.GetModules()->m_InitialModule.startSpeed.Reset(kCurveModeConstant, 0.0f);
    // One particle is enough to leave the empty case. It is given no position, since the
    // procedural box is worked out from the settings: at start speed 0 it is the size margin
    // around the origin, in the local space where the loop above ended.
    system.GetParticles()->Resize(1);
    state.supportsProcedural = true;
    system.UpdateBounds();
    const float margin = 0.71f * system.GetModules()->m_InitialModule.startSize.GetScalar();
    EXPECT_FLOAT_EQ(state.boundsMax.z - state.boundsMin.z, 2.0f * margin);
    EXPECT_FLOAT_EQ(state.boundsMax.x, margin);
}

// Bounds are stored in the space of the simulation. In local space, 0, the emitter matrix carries
// the centre to y = 10; in world space, 1, applying the matrix again would move the box twice.
TEST_F(ParticleStep, LocalBoundsReachTheWorldThroughTheEmitter)
{
    ParticleSystem& system = Make();
    ParticleSystemState& state = system.GetState();
    state.localToWorld.Get(1, 3) = 10.0f;
    state.boundsMin = Vector3f(-1, -2, -3);
    state.boundsMax = Vector3f(1, 2, 3);
    for (int space : {0, 1})
    {
        system.GetMainSettings().moveWithTransform = space;
        const AABB world = system.GetWorldBounds();
        EXPECT_EQ(world.m_Center, Vector3f(0, space == 0 ? 10.0f : 0.0f, 0)) << space;
        EXPECT_EQ(world.m_Extent, Vector3f(1, 2, 3)) << space;
    }
}

TEST_F(ParticleStep, WhatKeepsASystemFromBeingProcedural)
{
    // Each case changes one thing on a fresh system. A procedural system must be computable from
    // time alone, which is why collision, sub-emitters and emission by distance rule it out.
    // Randomness as such does not: a shape with random spread is still allowed.
    struct Case { const char* name; void (*change)(ParticleSystem&); bool procedural; };
    const Case cases[] = {
        {"defaults", [](ParticleSystem&) {}, true},
        {"world space", [](ParticleSystem& s) { s.GetMainSettings().moveWithTransform = 1; }, false},
        {"rate over distance", [](ParticleSystem& s) { s.GetModules()->m_EmissionModule.m_RateOverDistance.Reset(kCurveModeConstant, 1.0f); }, false},
        {"collision", [](ParticleSystem& s) { s.GetModules()->m_CollisionModule.SetEnabled(true); }, false},
        {"sub-emitters", [](ParticleSystem& s) { s.GetModules()->m_SubModule.SetEnabled(true); }, false},
        {"random gravity", [](ParticleSystem& s) { s.GetModules()->m_InitialModule.gravityModifier.SetMode(kCurveModeRandomBetweenConstants); }, false},
        {"looping arc", [](ParticleSystem& s) {
             s.GetModules()->m_ShapeModule.SetEnabled(true);
             s.GetModules()->m_ShapeModule.arc.mode = kModeLoop;
         }, false},
        {"shape with random spread", [](ParticleSystem& s) { s.GetModules()->m_ShapeModule.SetEnabled(true); }, true},
    };
    for (const Case& c : cases)
    {
        ParticleSystem& system = Make();
        // Local space comes first, because world space alone rules a system out and would hide the
        // effect of the change under test.
        system.GetMainSettings().moveWithTransform = 0;
        c.change(system);
        EXPECT_EQ(system.DetermineSupportsProcedural(), c.procedural) << c.name;
    }
}

TEST_F(ParticleStep, StretchedParticleAtRestAddsOnlyItsPosition)
{
    ParticleSystem& system = Make();
    ParticleSystemRenderer* renderer = system.GetRenderer();
    // Make names only the system component, so this also requires that a renderer comes with it.
    ASSERT_NE(renderer, nullptr);
    renderer->SetRenderMode(kParticleRenderModeStretch);
    renderer->SetVelocityScale(2.0f);
    renderer->SetLengthScale(3.0f);
    renderer->SetPivot(Vector3f(0, 0, 0));
    ParticleSystemParticles& p = *system.GetParticles();
    p.Resize(1);
    // All velocities are zero, so there is no direction to stretch along, and normalising such a
    // velocity would give NaN. The length scale of 3 must add nothing: the box is z = 4 with the
    // size margin on each side.
    for (ParticleChannel c : {kParticleVelocityX, kParticleVelocityY, kParticleVelocityZ, kParticleAnimatedVelocityX, kParticleAnimatedVelocityY,
             kParticleAnimatedVelocityZ, kParticlePositionX, kParticlePositionY})
        p.Channel(c)[0] = 0.0f;
    p.Channel(kParticlePositionZ)[0] = 4.0f;
    p.Channel(kParticleStartSizeX)[0] = 1.0f;
    system.UpdateBounds();
    const float margin = 0.71f * system.GetModules()->m_InitialModule.startSize.GetScalar();
    EXPECT_FLOAT_EQ(system.GetState().boundsMin.z, 4.0f - margin);
    EXPECT_FLOAT_EQ(system.GetState().boundsMax.z, 4.0f + margin);
}

TEST_F(ParticleStep, CapacityEstimate)
{
    ParticleSystem& system = Make();
    ParticleSystemModules& m = *system.GetModules();
    m.m_InitialModule.startLifetime.Reset(kCurveModeConstant, 2.0f);
    Burst(system, 0, 0.0f, 10.0f);
    Burst(system, 1, 1.0f, 20.0f);
    Burst(system, 2, 5.0f, 30.0f);
    // The bursts at 0 and 1 are alive together within the 2 s lifetime and make 30. The burst at 5
    // also makes 30, but on its own, so the peak is 30 and not the sum of 60.
    EXPECT_EQ(system.EstimateMaxParticles(), 30u);

    m.m_EmissionModule.SetBurstCount(0);
    m.m_EmissionModule.m_RateOverTime.Reset(kCurveModeConstant, 2.5f);
    // The estimate is rate times lifetime, rounded up: 2.5 x 2 is 5, and 2.6 x 2 = 5.2 becomes 6.
    // A NaN rate counts as nothing.
    EXPECT_EQ(system.EstimateMaxParticles(), 5u);
    m.m_EmissionModule.m_RateOverTime.Reset(kCurveModeConstant, 2.6f);
    EXPECT_EQ(system.EstimateMaxParticles(), 6u);
    m.m_EmissionModule.m_RateOverTime.Reset(kCurveModeConstant, std::nanf(""));
    EXPECT_EQ(system.EstimateMaxParticles(), 0u);

    // Such a product fits no integer type, and -1 sets no maximum, so the reservation's own limit
    // has to hold. Reserving must still succeed.
    m.m_EmissionModule.m_RateOverTime.Reset(kCurveModeConstant, 1e30f);
    m.m_InitialModule.maxNumParticles = -1;
    EXPECT_TRUE(system.ReserveParticleCapacity());
    EXPECT_LE(system.GetParticles()->GetCapacity(), RoundUpParticleCount(kMaxReservedParticles, kParticleCapacityGranularity));
}

// ---- Sub-emitter spawning -----------------------------------------------------------------------

TEST_F(ParticleStep, SpawnOrientationFollowsTheParentsTravel)
{
    struct Case { Vector3f velocity; Vector3f forward; Vector3f up; };
    // Forward is the direction of travel. The up axis is y for travel along z, but z for travel
    // along x or y, so it never runs parallel to forward.
    const Case cases[] = {
        {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0)},  // at rest: identity
        {Vector3f(0, 0, 5), Vector3f(0, 0, 1), Vector3f(0, 1, 0)},
        {Vector3f(4, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1)},
        {Vector3f(0, 2, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)},
    };
    for (const Case& c : cases)
    {
        const Matrix3x3f r = SpawnOrientation(c.velocity);
        for (int row = 0; row < 3; ++row)
        {
            // Column 2 of the matrix is forward and column 1 is up. The vectors are read as arrays
            // of three floats, starting from x.
            EXPECT_NEAR(r.Get(row, 2), (&c.forward.x)[row], 1e-5f) << c.velocity.x << c.velocity.y << c.velocity.z;
            EXPECT_NEAR(r.Get(row, 1), (&c.up.x)[row], 1e-5f) << c.velocity.x << c.velocity.y << c.velocity.z;
        }
    }
}

TEST_F(ParticleStep, InheritedPropertiesFollowTheMask)
{
    ParticleSystemParticles parent;
    parent.Resize(1);
    parent.Colors()[0] = ColorRGBA32(10, 20, 30, 40);
    parent.Channel(kParticleStartSizeX)[0] = 2.0f;
    parent.Channel(kParticleRotationZ)[0] = 0.5f;
    parent.Channel(kParticleAge)[0] = 25.0f;
    parent.Channel(kParticleInverseStartLifetime)[0] = 0.25f;

    // An empty mask leaves neutral values: white, size 1, no rotation and factor 1, which change
    // nothing in the sub-emitter's own start values.
    SubEmitterSpawnInfo none;
    FillInheritedProperties(none, parent, 0, 0);
    EXPECT_EQ(none.color, ColorRGBA32(255, 255, 255, 255));
    EXPECT_EQ(none.size, Vector3f(1, 1, 1));
    EXPECT_EQ(none.rotation, Vector3f(0, 0, 0));
    EXPECT_EQ(none.axisOfRotation, Vector3f(0, 0, 0));
    EXPECT_EQ(none.lifetimeFactor, 1.0f);

    SubEmitterSpawnInfo all;
    FillInheritedProperties(all, parent, 0, kInheritColor | kInheritSize | kInheritRotation | kInheritLifetime);
    EXPECT_EQ(all.color, ColorRGBA32(10, 20, 30, 40));
    // Size is read from the x channel and rotation from the z channel, and each is copied to all
    // three axes.
    EXPECT_EQ(all.size, Vector3f(2, 2, 2));
    EXPECT_EQ(all.rotation, Vector3f(0.5f, 0.5f, 0.5f));
    // The lifetime passed on is what the parent has left, in seconds: an inverse of 0.25 means 4 s
    // in all, and at age 25 three quarters remain, so 3.
    EXPECT_FLOAT_EQ(all.lifetimeFactor, 3.0f);
}

TEST_F(ParticleStep, SpawningIntoASubEmitter)
{
    ParticleSystem& sub = Make();
    InitialModule& initial = sub.GetModules()->m_InitialModule;
    initial.startLifetime.Reset(kCurveModeConstant, 0.4f);
    initial.maxNumParticles = 10;
    EmissionState emission;
    emission.interval = 1.0f;
    SubEmitterSpawnInfo spawn;
    // The spawn only points at the emission state, so that state has to live as long as the spawn
    // is used.
    spawn.emission = &emission;
    spawn.count = 3;
    spawn.timeLeft = 0.5f;  // they would be dead before the parent's step ends
    sub.EmitFromParentParticle(spawn);
    EXPECT_EQ(sub.GetParticles()->GetCount(), 0u);

    initial.startLifetime.Reset(kCurveModeConstant, 5.0f);
    spawn.timeLeft = 0.0f;
    spawn.count = 8;
    spawn.position = Vector3f(1, 2, 3);
    spawn.color = ColorRGBA32(255, 0, 0, 255);
    spawn.size = Vector3f(2, 2, 2);
    spawn.lifetimeFactor = 0.5f;
    sub.EmitFromParentParticle(spawn);
    ASSERT_EQ(sub.GetParticles()->GetCount(), 8u);
    EXPECT_EQ(At(*sub.GetParticles(), kParticlePositionX, 0), 1.0f);
    EXPECT_EQ(sub.GetParticles()->Colors()[0].g, 0);
    // The inherited values hold for the spawn alone.
    EXPECT_EQ(initial.startColorScale, ColorRGBA32(255, 255, 255, 255));
    EXPECT_EQ(initial.startSizeScale, Vector3f(1, 1, 1));
    EXPECT_EQ(initial.startLifetimeScale, 1.0f);

    // Eight particles are there and the limit is 10, so two of these five are emitted and the rest
    // are dropped.
    spawn.count = 5;
    sub.EmitFromParentParticle(spawn);
    EXPECT_EQ(sub.GetParticles()->GetCount(), 10u);
}

// A spawn early in the parent's step has that step's remaining time to make up. Here 0.1 s is
// left, which five sub-steps of 0.02 s cover.
TEST_F(ParticleStep, SpawnedParticlesCatchUpWithTheParentsStep)
{
    SetIsWorldPlaying(false);  // sub-steps of 0.02
    ParticleSystem& sub = Make();
    InitialModule& initial = sub.GetModules()->m_InitialModule;
    initial.startLifetime.Reset(kCurveModeConstant, 5.0f);
    initial.startSpeed.Reset(kCurveModeConstant, 5.0f);
    EmissionState emission;
    emission.interval = 1.0f;
    SubEmitterSpawnInfo spawn;
    spawn.emission = &emission;
    spawn.count = 2;
    spawn.timeLeft = 0.1f;
    spawn.position = Vector3f(0, 0, 1);
    spawn.velocity = Vector3f(3, 0, 0);  // they leave along the parent's travel
    sub.EmitFromParentParticle(spawn);
    const ParticleSystemParticles& p = *sub.GetParticles();
    ASSERT_EQ(p.GetCount(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        // The parent's velocity gives only the direction. The speed is the sub-emitter's own 5,
        // not 3 or 8, so the particles travel 0.5 along x and keep their z of 1.
        EXPECT_NEAR(At(p, kParticleVelocityX, i), 5.0f, 1e-5f);
        EXPECT_NEAR(At(p, kParticlePositionX, i), 5.0f * 0.1f, 1e-4f);
        EXPECT_NEAR(At(p, kParticlePositionZ, i), 1.0f, 1e-5f);
        // 0.1 s of a 5 s lifetime is stored as an age of 2 per cent.
        EXPECT_NEAR(At(p, kParticleAge, i), 100.0f * 0.1f / 5.0f, 1e-3f);
    }
}

TEST_F(ParticleStep, SpawnsStartedTogetherGiveWhatTheyGiveOneAtATime)
{
    // Parents at different places, moving different ways, passing on different values, with
    // requests of different sizes, so that groups of new particles mix lanes of several requests.
    struct Request
    {
        Vector3f position, velocity;
        ColorRGBA32 color;
        float size, rotation, lifetimeFactor;
        uint64_t count;
        int64_t rateCount;
        float interval, accumulator, emittingTime, timeFactor;
    };
    const ColorRGBA32 white(255, 255, 255, 255), red(255, 0, 0, 255), grey(128, 128, 128, 64);
    // The counts add up to 23, the size expected below. The rate count can be lower than the
    // count, as in the request for 2 with one from the rate, and the request for none must not
    // disturb its neighbours.
    const Request requests[] = {
        {{1, 2, 3}, {0, 0, 0}, white, 1.0f, 0.0f, 1.0f, 1, 1, 1.0f, 0.0f, 0.02f, 0.0f},  // at rest
        {{-1, 0, 0}, {0, 0, 4}, red, 2.0f, 0.5f, 2.0f, 1, 1, 1.0f, 0.5f, 0.02f, 0.5f},   // along z
        {{0, 5, 0}, {3, -4, 0}, grey, 0.5f, 1.0f, 0.5f, 1, 0, 1.0f, 0.0f, 0.02f, 0.25f},
        {{2, 2, 2}, {1, 1, 1}, white, 1.0f, 0.0f, 1.0f, 1, 1, 1.0f, 0.9f, 0.01f, 1.0f},
        {{0, 0, -3}, {-2, 0, 0}, red, 3.0f, 0.2f, 1.5f, 3, 3, 0.33f, 0.1f, 0.02f, 0.5f},
        {{4, 0, 1}, {0, 2, 0}, grey, 1.0f, 0.0f, 1.0f, 0, 0, 1.0f, 0.0f, 0.02f, 0.5f},  // nothing to emit
        {{-2, -2, 0}, {0, 0, -1}, white, 1.5f, 0.3f, 1.0f, 2, 1, 0.5f, 0.5f, 0.02f, 0.75f},  // one from the rate
        {{3, 1, -1}, {5, 5, 5}, red, 1.0f, 0.0f, 0.8f, 5, 5, 0.2f, 0.7f, 0.01f, 0.1f},
        // Two groups of four parents at rest, which share one orientation.
        {{1, 0, 0}, {0, 0, 0}, white, 1.0f, 0.0f, 1.0f, 1, 1, 1.0f, 0.0f, 0.02f, 0.0f},
        {{2, 0, 0}, {0, 0, 0}, white, 1.0f, 0.0f, 1.0f, 1, 1, 1.0f, 0.0f, 0.02f, 0.0f},
        {{3, 0, 0}, {0, 0, 0}, white, 1.0f, 0.0f, 1.0f, 2, 2, 0.5f, 0.0f, 0.02f, 0.0f},
        {{4, 0, 0}, {0, 0, 0}, white, 1.0f, 0.0f, 1.0f, 1, 1, 1.0f, 0.0f, 0.02f, 0.0f},
        {{5, 0, 0}, {0, 0, 0}, red, 1.0f, 0.0f, 1.0f, 1, 1, 1.0f, 0.0f, 0.02f, 0.0f},
        {{6, 0, 0}, {0, 0, 0}, red, 1.0f, 0.0f, 1.0f, 1, 1, 1.0f, 0.0f, 0.02f, 0.0f},
        {{7, 0, 0}, {0, 0, 0}, red, 1.0f, 0.0f, 1.0f, 1, 1, 1.0f, 0.0f, 0.02f, 0.0f},
        {{8, 0, 0}, {0, 0, 0}, red, 1.0f, 0.0f, 1.0f, 1, 1, 1.0f, 0.0f, 0.02f, 0.0f},
    };
    // Builds one sub-emitter and sends it all the requests in a single batch. The flag only
    // decides whether a module is present that forces the requests to be handled one by one;
    // everything else is the same, so a difference in the results comes from the grouping. The
    // start values are constants and do not depend on random draws.
    auto spawnInto = [&](bool oneAtATime) -> ParticleSystem& {
        ParticleSystem& sub = Make();
        sub.GetMainSettings().moveWithTransform = 0;  // placed through its own turned, scaled space
        Transform& transform = *sub.GetGameObject().QueryTransform();
        transform.SetPosition(Vector3f(1.0f, -2.0f, 0.5f));
        transform.SetRotation(EulerToQuaternion(Vector3f(0.3f, 1.1f, -0.4f), kOrderZXY));
        transform.SetLocalScale(Vector3f(2.0f, 1.0f, 0.5f));
        // The system works from its own copy of the emitter transform, so this has to follow the
        // position, rotation and scale changes and come before the spawn.
        sub.UpdateEmitterTransform(transform);
        InitialModule& initial = sub.GetModules()->m_InitialModule;
        initial.startSpeed.Reset(kCurveModeConstant, 2.0f);
        initial.startLifetime.Reset(kCurveModeConstant, 4.0f);
        initial.startSize.Reset(kCurveModeConstant, 0.5f);
        initial.startRotation.Reset(kCurveModeConstant, 0.25f);
        if (oneAtATime)
        {
            // Lights that light nothing: a module that places each emission as a whole.
            LightsModule& lights = sub.GetModules()->m_LightsModule;
            lights.SetEnabled(true);
            lights.ratio = 0.0f;
            // The light flags of the particles need storage before the first emission, now that
            // the lights module is on.
            sub.GetParticles()->EnableLightBits();
        }
        SubEmitterSpawnBatch batch;
        for (const Request& r : requests)
        {
            SubEmitterSpawnInfo spawn;
            spawn.position = r.position;
            spawn.velocity = r.velocity;
            spawn.color = r.color;
            spawn.size = Vector3f(r.size, r.size, r.size);
            spawn.rotation = Vector3f(r.rotation, r.rotation, r.rotation);
            spawn.lifetimeFactor = r.lifetimeFactor;
            spawn.emittingTime = r.emittingTime;
            spawn.timeFactor = r.timeFactor;
            EmissionState emission;
            emission.interval = r.interval;
            emission.accumulator = r.accumulator;
            batch.Add(spawn, emission, r.count, r.rateCount);
        }
        sub.EmitFromParentParticles(batch);
        return sub;
    };
    // Closing the gap before an aligned request may move its last particles first, so the two
    // buffers are compared as sets of particles.
    const ParticleChannel channels[] = {kParticlePositionX, kParticlePositionY, kParticlePositionZ, kParticleAge, kParticleVelocityX,
        kParticleVelocityY, kParticleVelocityZ, kParticleStartSizeX, kParticleRotationZ, kParticleInverseStartLifetime};
    // Turns each particle into a row of numbers and sorts the rows, by x position first, so that
    // equal sets give equal lists whatever the buffer order was.
    auto sorted = [&](const ParticleSystemParticles& p) {
        std::vector<std::vector<float>> rows;
        for (size_t i = 0; i < p.GetCount(); ++i)
        {
            std::vector<float> row;
            for (ParticleChannel c : channels)
                row.push_back(At(p, c, i));
            const ColorRGBA32 color = p.Colors()[i];
            row.push_back(float(color.r + 256 * (color.g + 256 * color.b)) + 16777216.0f * float(color.a));
            rows.push_back(row);
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    const std::vector<std::vector<float>> together = sorted(*spawnInto(false).GetParticles());
    const std::vector<std::vector<float>> alone = sorted(*spawnInto(true).GetParticles());
    // The exact count is checked first. It guards the row-by-row comparison, and it shows that
    // grouping neither lost nor doubled a particle.
    ASSERT_EQ(together.size(), 23u);
    ASSERT_EQ(alone.size(), together.size());
    for (size_t i = 0; i < together.size(); ++i)
        for (size_t c = 0; c < together[i].size(); ++c)
            EXPECT_NEAR(together[i][c], alone[i][c], 1e-5f) << "particle " << i << ", value " << c;
}

// The velocity limit and the custom data have to take effect in the first step after birth, before
// the particles are moved.
TEST_F(ParticleStep, LimitAndCustomDataRunInThePreMovePass)
{
    ParticleSystem& system = Make();
    ParticleSystemModules& m = *system.GetModules();
    m.m_InitialModule.startSpeed.Reset(kCurveModeConstant, 10.0f);
    m.m_InitialModule.startLifetime.Reset(kCurveModeConstant, 5.0f);
    Burst(system, 0, 0.0f, 4.0f);
    m.m_ClampVelocityModule.SetEnabled(true);
    // A dampen of 1 removes all the excess at once, so the speed falls from 10 to 2 in a single
    // step; a smaller value would leave part of it.
    m.m_ClampVelocityModule.dampen = 1.0f;
    m.m_ClampVelocityModule.magnitude.Reset(kCurveModeConstant, 2.0f);
    m.m_CustomDataModule.SetEnabled(true);
    m.m_CustomDataModule.mode[1] = kCustomDataModeVector;
    // Only one component of stream 1 is driven: x reads 7 and y stays 0. Stream 0 keeps its
    // disabled mode.
    m.m_CustomDataModule.vectorComponentCount[1] = 1;
    m.m_CustomDataModule.vector[1][0].Reset(kCurveModeConstant, 7.0f);
    const ParticleSystemParticles& p = *system.GetParticles();

    // The first frame emits the burst, and the second is the first one in which the modules act on
    // live particles.
    Frames(system, 2, 0.02f);
    ASSERT_EQ(p.GetCount(), 4u);
    EXPECT_FALSE(p.UsesCustomData(0)) << "a disabled stream is not allocated";
    ASSERT_TRUE(p.UsesCustomData(1));
    for (size_t i = 0; i < 4; ++i)
    {
        const float speed = std::sqrt(At(p, kParticleVelocityX, i) * At(p, kParticleVelocityX, i) + At(p, kParticleVelocityY, i) * At(p, kParticleVelocityY, i) +
            At(p, kParticleVelocityZ, i) * At(p, kParticleVelocityZ, i));
        EXPECT_NEAR(speed, 2.0f, 1e-4f) << i;
        EXPECT_EQ(At(p, kParticleCustomData1X, i), 7.0f) << i;
        EXPECT_EQ(At(p, kParticleCustomData1Y, i), 0.0f) << i;
    }
}
