// Sub-emitters fired by a parent system's particles: births over the parent's life, deaths in the
// removal sweep and collision requests, with the spawned particles placed at their parents.
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemUpdateData.h"
#include "Modules/ParticleSystem/Core/SubEmitterSpawning.h"
#include "Modules/ParticleSystem/Events/SubEmitterTriggering.h"
#include "Modules/ParticleSystem/Modules/SubModule.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace
{
// The tests share one pattern. They link the child to the parent as a sub-emitter row, place
// parent particles by hand, and gather the rows into a ParticleSystemUpdateData. Then they run
// whole frames or call one trigger function directly and count the child's particles by position.
// Links and settings come before GatherSubEmitters, because the triggers work from the gathered
// data.
class SubEmitterFiring : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rendertest::EnsureRendererEnvironment();
        playertests::EnsurePlayerObjectModel();
        SetIsWorldPlaying(false);
        // The frames run here use steps of 0.02 s, which stay under this cap of 0.03 s.
        if (TimeManager* time = GetTimeManagerPtr())
            time->SetMaximumParticleDeltaTime(0.03f);
        m_Parent = &Make("Parent");
        m_Child = &Make("Child");
        // Children stay where they are born.
        m_Child->GetModules()->m_InitialModule.startSpeed.Reset(kCurveModeConstant, 0.0f);
        // With 1 the stored positions are world positions, and with 0 they are relative to the
        // system's transform, as ChildrenStartAtTheParentsWorldPosition shows. The child uses 1 so
        // that ChildrenAt can compare its channels with world coordinates directly.
        m_Child->GetMainSettings().moveWithTransform = 1;
        m_Parent->GetModules()->m_SubModule.SetEnabled(true);
    }
    void TearDown() override
    {
        // Make records what it creates, so systems that a test makes for itself are destroyed here
        // along with the parent and child.
        for (GameObject* go : m_Made)
            DestroyGameObjectHierarchy(*go);
    }

    // A playing system that emits nothing by itself.
    ParticleSystem& Make(const char* name)
    {
        // The component names are a variable argument list, and the nullptr ends it.
        GameObject* go = CreateGameObject(name, "Transform", "ParticleSystem", nullptr);
        m_Made.push_back(go);
        ParticleSystem& system = *go->QueryComponent<ParticleSystem>();
        ParticleSystemModules& m = *system.GetModules();
        // Without a shape, particles are born exactly at the emitting point. Zero gravity below
        // keeps them there, which the position checks depend on.
        m.m_ShapeModule.SetEnabled(false);
        m.m_EmissionModule.m_RateOverTime.Reset(kCurveModeConstant, 0.0f);
        m.m_InitialModule.gravityModifier.Reset(kCurveModeConstant, 0.0f);
        system.GetMainSettings().startDelay.Reset(kCurveModeConstant, 0.0f);
        system.GetState().playState = kParticlePlaying;
        system.GetState().stopEmitting = false;
        system.GetState().supportsProcedural = false;
        return system;
    }

    // A mask of 0 inherits nothing from the parent particle. Rows are appended, so a test that
    // links again for a new case has to reset the module first.
    void Link(int type, int properties = 0) { m_Parent->GetModules()->m_SubModule.AddSubEmitter(m_Child, type, properties); }

    // Leaves the system with a single burst of `count` particles at time 0. Since Make sets the
    // rate to zero, this burst alone decides how many children a death or collision produces.
    static void Burst(ParticleSystem& system, float count)
    {
        EmissionModule& e = system.GetModules()->m_EmissionModule;
        e.m_Bursts[0].time = 0.0f;
        e.m_Bursts[0].countCurve.Reset(kCurveModeConstant, count);
        e.SetBurstCount(1);
    }

    // A parent particle at rest at `position`, `agePercent` through a life of `lifetime` seconds.
    void AddParent(const Vector3f& position, float agePercent, float lifetime)
    {
        ParticleSystemParticles& p = *m_Parent->GetParticles();
        const size_t i = p.GetCount();
        // The extra room lets code that works on groups of four touch the lanes after the last
        // particle. With seven parents the second group covers indices 4 to 7, and index 7 lies
        // past the count but inside the reserved space.
        p.Reserve(i + 4);
        p.Resize(i + 1);
        // Pairs of channel and value; the channel number travels as a float and is cast back when
        // written. Age is stored in percent of the lifetime and the lifetime as its inverse, so 25
        // percent of 4 s is stored as 25 and 0.25 and means 1 s. The lifetime must not be zero.
        const float values[][2] = {{float(kParticlePositionX), position.x}, {float(kParticlePositionY), position.y},
            {float(kParticlePositionZ), position.z}, {float(kParticleAge), agePercent}, {float(kParticleInverseStartLifetime), 1.0f / lifetime},
            {float(kParticleStartSizeX), 1.0f}, {float(kParticleStartSizeY), 1.0f}, {float(kParticleStartSizeZ), 1.0f}};
        // Zeroed by hand so that no test depends on what Resize leaves in a new slot. Some
        // channels are optional, hence the HasChannel checks.
        for (ParticleChannel c : {kParticleVelocityX, kParticleVelocityY, kParticleVelocityZ, kParticleAnimatedVelocityX, kParticleAnimatedVelocityY,
                 kParticleAnimatedVelocityZ, kParticleRotationZ})
            if (p.HasChannel(c))
                p.Channel(c)[i] = 0.0f;
        // The accumulators are consecutive channels that carry a parent's fraction of an unborn
        // child from step to step. How many exist has to be settled before the parent is added, or
        // there is nothing here to clear.
        for (int a = 0; a < p.GetEmissionAccumulatorCount(); ++a)
            p.Channel(ParticleChannel(kParticleEmissionAccumulator0 + a))[i] = 0.0f;
        for (const auto& v : values)
            if (p.HasChannel(ParticleChannel(int(v[0]))))
                p.Channel(ParticleChannel(int(v[0])))[i] = v[1];
        // Red differs from the white a child gets by itself, so a colour check tells whether
        // inheritance took place. The seed depends on the index alone, which makes random draws
        // repeatable from run to run.
        p.Colors()[i] = ColorRGBA32(255, 0, 0, 255);
        p.RandomSeeds()[i] = uint32_t(1234 + i);
    }

    // One frame of the parent as the main-thread step runs it.
    void ParentFrames(int frames, float dt)
    {
        for (int i = 0; i < frames; ++i)
        {
            // The update data is built anew and the rows are gathered again for each frame, so
            // changes a test makes between two calls take effect.
            ParticleSystemUpdateData data(*m_Parent);
            GatherSubEmitters(data, *m_Parent);
            ParticleSystem::UpdateStep(data, 0, 0, dt);
        }
    }

    // The children whose position is within 1e-4 of `at`.
    size_t ChildrenAt(const Vector3f& at) const
    {
        const ParticleSystemParticles& p = *m_Child->GetParticles();
        size_t n = 0;
        for (size_t i = 0; i < p.GetCount(); ++i)
        {
            const float dx = p.Channel(kParticlePositionX)[i] - at.x, dy = p.Channel(kParticlePositionY)[i] - at.y,
                        dz = p.Channel(kParticlePositionZ)[i] - at.z;
            if (dx * dx + dy * dy + dz * dz < 1e-8f)
                ++n;
        }
        return n;
    }
    size_t Children() const { return m_Child->GetParticles()->GetCount(); }

    ParticleSystem* m_Parent = nullptr;
    ParticleSystem* m_Child = nullptr;
    // Raw pointers to the created objects, kept for TearDown, which destroys them.
    std::vector<GameObject*> m_Made;
};
} // namespace

// ---- Births -------------------------------------------------------------------------------------

TEST_F(SubEmitterFiring, BirthRateOverManyStepsGivesEachParentItsShare)
{
    Link(kSubEmitterBirth);
    m_Child->GetModules()->m_EmissionModule.m_RateOverTime.Reset(kCurveModeConstant, 10.0f);
    m_Child->GetMainSettings().looping = true;
    m_Parent->GetMainSettings().moveWithTransform = 1;
    const Vector3f at[3] = {Vector3f(1, 0, 0), Vector3f(0, 2, 0), Vector3f(0, 0, 3)};
    ParentFrames(1, 0.02f);  // sizes the carried fractions before the parents appear
    for (const Vector3f& p : at)
        AddParent(p, 0.0f, 10.0f);
    // 50 steps of 0.02 s make 1 s, so at 10 per second a parent should have about 10 children. The
    // bounds allow one either way for the fraction still being carried. The parents live 10 s and
    // reach a tenth of their life, so none dies meanwhile.
    ParentFrames(50, 0.02f);
    for (const Vector3f& p : at)
    {
        const size_t n = ChildrenAt(p);
        EXPECT_GE(n, 9u);
        EXPECT_LE(n, 11u);
    }
    // The sum must match the total; a child born anywhere but at a parent would make the two
    // differ.
    EXPECT_EQ(Children(), ChildrenAt(at[0]) + ChildrenAt(at[1]) + ChildrenAt(at[2]));
}

TEST_F(SubEmitterFiring, NewParentsEmitOverThePartOfTheStepTheyLived)
{
    // In the first frame the post-move pass sees no parents: every child comes from the catch-up
    // of the parents born in that frame.
    Link(kSubEmitterBirth);
    m_Child->GetModules()->m_EmissionModule.m_RateOverTime.Reset(kCurveModeConstant, 2000.0f);
    m_Child->GetMainSettings().looping = true;
    // 200 per second over 0.02 s gives the 4 parents expected below. At 2000 per second children
    // are 0.0005 s apart, so even a parent born late in the step can have some.
    m_Parent->GetModules()->m_EmissionModule.m_RateOverTime.Reset(kCurveModeConstant, 200.0f);
    ParentFrames(1, 0.02f);
    EXPECT_EQ(m_Parent->GetParticles()->GetCount(), 4u);
    EXPECT_GT(Children(), 0u);
}

TEST_F(SubEmitterFiring, BirthCurvesAreReadAtTheParentsAgeOverTheDuration)
{
    Link(kSubEmitterBirth);
    EmissionModule& e = m_Child->GetModules()->m_EmissionModule;
    // Rate 1000 × normalised time: 0 at the start of the cycle.
    e.m_RateOverTime.Reset(kCurveModeCurve, 1000.0f);
    m_Child->GetMainSettings().lengthInSec = 2.0f;
    struct Case { bool looping; float agePercent; float expected; };
    const Case cases[] = {
        {true, 25.0f, 0.0f},    // age 1 s, read at time 0
        {false, 25.0f, 50.0f},  // age 1 s, read at 1 / 2: 500 per second over 0.1 s
        {false, 100.0f, 0.0f},  // a parent at the end of its life emits nothing
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.looping << " " << c.agePercent);
        m_Child->GetMainSettings().looping = c.looping;
        // AddParent appends, so both systems are emptied to keep the previous case's particles out
        // of this one.
        m_Child->GetParticles()->Resize(0);
        m_Parent->GetParticles()->Resize(0);
        AddParent(Vector3f(0, 0, 0), c.agePercent, 4.0f);
        ParticleSystemUpdateData data(*m_Parent);
        GatherSubEmitters(data, *m_Parent);
        // One step for each lane of a group of four. Only the first lane holds a parent, as the
        // range 0 to 1 in the call says. Calling Update directly also keeps the parent at exactly
        // the given age, where a whole frame would advance it.
        const float steps[4] = {0.1f, 0.1f, 0.1f, 0.1f};
        SubModule::Update(data, *m_Parent->GetParticles(), 0, 1, steps);
        EXPECT_NEAR(float(Children()), c.expected, 1.0f);
    }
}

TEST_F(SubEmitterFiring, ChildrenStartAtTheParentsWorldPosition)
{
    Link(kSubEmitterDeath);
    Burst(*m_Child, 1.0f);
    m_Parent->GetGameObject().QueryTransform()->SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
    struct Case { int space; Vector3f expected; };
    // The parent's transform sits at x = 10. In space 0 the particle's stored x of 1 is relative
    // to it and becomes 11; in space 1 the stored position already is the world position and stays
    // 1.
    const Case cases[] = {{0, Vector3f(11.0f, 2.0f, 0.0f)}, {1, Vector3f(1.0f, 2.0f, 0.0f)}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.space);
        m_Parent->GetMainSettings().moveWithTransform = c.space;
        m_Parent->UpdateEmitterTransform(*m_Parent->GetGameObject().QueryTransform());
        m_Child->GetParticles()->Resize(0);
        m_Parent->GetParticles()->Resize(0);
        AddParent(Vector3f(1.0f, 2.0f, 0.0f), 50.0f, 1.0f);
        ParticleSystemUpdateData data(*m_Parent);
        GatherSubEmitters(data, *m_Parent);
        // The handler takes the live count by reference and lowers it when it removes the
        // particle, so it needs a variable of its own.
        uint64_t count = 1;
        TriggerDeathSubEmitters(data, *m_Parent->GetParticles(), 0, count);
        EXPECT_EQ(ChildrenAt(c.expected), 1u);
    }
}

// ---- Deaths and collisions ----------------------------------------------------------------------

TEST_F(SubEmitterFiring, DyingParentsFireTheirDeathBursts)
{
    Link(kSubEmitterDeath);
    m_Parent->GetMainSettings().moveWithTransform = 1;
    std::vector<Vector3f> at;
    for (int i = 0; i < 10; ++i)
    {
        at.push_back(Vector3f(float(i), 0.0f, 0.0f));
        // At 99.5 percent of a 1 s life 0.005 s remain, so a step of 0.02 s carries the particle
        // past its end.
        AddParent(at.back(), 99.5f, 1.0f);
    }
    // Without bursts the parents still go.
    ParentFrames(1, 0.02f);
    EXPECT_EQ(m_Parent->GetParticles()->GetCount(), 0u);
    EXPECT_EQ(Children(), 0u);

    for (const Vector3f& p : at)
        AddParent(p, 99.5f, 1.0f);
    Burst(*m_Child, 3.0f);
    ParentFrames(1, 0.02f);
    EXPECT_EQ(m_Parent->GetParticles()->GetCount(), 0u);
    EXPECT_EQ(Children(), 30u);
    // The total of 30 could hide one parent firing twice and another not at all. Removal moves
    // particles between slots during the sweep, so the count is checked at each parent's own place
    // as well.
    for (const Vector3f& p : at)
        EXPECT_EQ(ChildrenAt(p), 3u);
    // Nothing inherited: the child's own white colour, not the parents' red.
    const ColorRGBA32 white(255, 255, 255, 255);
    EXPECT_EQ(m_Child->GetParticles()->Colors()[0], white);
}

// A long list of sub-emitters loses none of them: the rows after the first 32 are kept too, so
// the death row behind 40 birth rows still fires.
TEST_F(SubEmitterFiring, DeathRowsBehindManyBirthRowsStillFire)
{
    // These systems have neither rate nor bursts, so they fill rows without producing particles.
    for (int i = 0; i < 40; ++i)
        m_Parent->GetModules()->m_SubModule.AddSubEmitter(&Make("Birth"), kSubEmitterBirth, 0);
    Link(kSubEmitterDeath);
    m_Parent->GetMainSettings().moveWithTransform = 1;
    Burst(*m_Child, 3.0f);
    AddParent(Vector3f(2.0f, 0.0f, 0.0f), 99.5f, 1.0f);

    ParticleSystemUpdateData data(*m_Parent);
    GatherSubEmitters(data, *m_Parent);
    EXPECT_EQ(data.birthSubEmitterCount, 40);
    EXPECT_EQ(data.deathSubEmitterCount, 1);
    // Gathered rows are ordered by type, births before deaths, so the first death row follows the
    // 40 births at index 40.
    EXPECT_EQ(data.subEmitters[40], m_Child);
    ParticleSystem::UpdateStep(data, 0, 0, 0.02f);
    EXPECT_EQ(ChildrenAt(Vector3f(2.0f, 0.0f, 0.0f)), 3u);
}

TEST_F(SubEmitterFiring, InheritedValuesFollowTheirBitsOnly)
{
    // A red parent of size 3, turned 0.7 rad, half through a life of 4 s: 2 s remain.
    AddParent(Vector3f(0.0f, 0.0f, 0.0f), 50.0f, 4.0f);
    ParticleSystemParticles& parent = *m_Parent->GetParticles();
    // Only the X size and the Z rotation are set here, yet the expected values repeat them on all
    // three axes.
    parent.Channel(kParticleStartSizeX)[0] = 3.0f;
    parent.Channel(kParticleRotationZ)[0] = 0.7f;
    struct Case
    {
        uint32_t mask;
        ColorRGBA32 color;
        // The values without inheritance are neutral: size 1, rotation 0 and factor 1. With
        // kInheritLifetime the factor is the parent's remaining time in seconds, (1 - 0.5) · 4 =
        // 2.
        float size, rotation, lifetimeFactor;
    };
    const ColorRGBA32 white(255, 255, 255, 255), red(255, 0, 0, 255);
    const Case cases[] = {
        {0, white, 1.0f, 0.0f, 1.0f},
        {kInheritColor, red, 1.0f, 0.0f, 1.0f},
        {kInheritSize, white, 3.0f, 0.0f, 1.0f},
        {kInheritRotation, white, 1.0f, 0.7f, 1.0f},
        {kInheritLifetime, white, 1.0f, 0.0f, 2.0f},
        {16 | 32, white, 1.0f, 0.0f, 1.0f},  // bits without a meaning change nothing
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mask);
        SubEmitterSpawnInfo info;
        FillInheritedProperties(info, parent, 0, c.mask);
        EXPECT_EQ(info.color, c.color);
        EXPECT_EQ(info.size, Vector3f(c.size, c.size, c.size));
        EXPECT_EQ(info.rotation, Vector3f(c.rotation, c.rotation, c.rotation));
        EXPECT_EQ(info.axisOfRotation, Vector3f(0.0f, 0.0f, 0.0f));
        EXPECT_FLOAT_EQ(info.lifetimeFactor, c.lifetimeFactor);
    }
}

TEST_F(SubEmitterFiring, DeathHandlerMovesTheLastParticleIn)
{
    Link(kSubEmitterDeath);
    Burst(*m_Child, 2.0f);
    m_Parent->GetMainSettings().moveWithTransform = 1;
    for (int i = 0; i < 3; ++i)
        AddParent(Vector3f(float(i), 0.0f, 0.0f), 50.0f, 1.0f);
    ParticleSystemUpdateData data(*m_Parent);
    GatherSubEmitters(data, *m_Parent);
    uint64_t count = 3;
    // Killing index 0 of three moves the parent from x = 2 into slot 0 and lowers the count to 2.
    // The children must still appear at x = 0, so the dying particle has to be read before its
    // slot is overwritten.
    TriggerDeathSubEmitters(data, *m_Parent->GetParticles(), 0, count);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(m_Parent->GetParticles()->Channel(kParticlePositionX)[0], 2.0f);
    EXPECT_EQ(ChildrenAt(Vector3f(0.0f, 0.0f, 0.0f)), 2u);
}

TEST_F(SubEmitterFiring, CollisionRequestEmitsTheFirstBurst)
{
    Link(kSubEmitterCollision, kInheritColor);
    Burst(*m_Child, 4.0f);
    m_Parent->GetMainSettings().moveWithTransform = 1;
    AddParent(Vector3f(0.0f, 0.0f, 0.0f), 10.0f, 1.0f);
    AddParent(Vector3f(3.0f, 4.0f, 5.0f), 10.0f, 1.0f);  // where the collision happened
    ParticleSystemUpdateData data(*m_Parent);
    GatherSubEmitters(data, *m_Parent);
    EmissionState emission;
    SeedSubEmitterEmission(emission, data, m_Parent->GetParticles()->RandomSeeds()[1]);
    // The last argument selects the parent particle and the 0 after the type selects the row among
    // rows of that type. Parent 1 is used so that emitting from the first particle by mistake
    // would show in the position.
    TriggerSubEmitter(emission, data, *m_Parent->GetParticles(), kSubEmitterCollision, 0, 0.1f, 0.0f, 0.02f, 1.0f, 1);
    EXPECT_EQ(Children(), 4u);
    EXPECT_EQ(ChildrenAt(Vector3f(3.0f, 4.0f, 5.0f)), 4u);
    EXPECT_EQ(m_Child->GetParticles()->Colors()[0], ColorRGBA32(255, 0, 0, 255));
    // Rows that do not exist do nothing.
    TriggerSubEmitter(emission, data, *m_Parent->GetParticles(), kSubEmitterCollision, 1, 0.1f, 0.0f, 0.02f, 1.0f, 1);
    TriggerSubEmitter(emission, data, *m_Parent->GetParticles(), kSubEmitterDeath, 0, 0.1f, 0.0f, 0.02f, 1.0f, 1);
    EXPECT_EQ(Children(), 4u);
}

TEST_F(SubEmitterFiring, InheritedColourIsTheParentsCurrentColour)
{
    Link(kSubEmitterCollision, kInheritColor);
    Burst(*m_Child, 1.0f);
    AddParent(Vector3f(0.0f, 0.0f, 0.0f), 10.0f, 1.0f);
    // The parent's colour over lifetime halves red: (255·(128 + 1)) >> 8 = 128, one particle's product.
    ColorModule& tint = m_Parent->GetModules()->m_ColorModule;
    tint.SetEnabled(true);
    // In this mode the gradient has one colour, its maximum, so the parent's age does not affect
    // the tint.
    tint.gradient.Reset(kGradientModeColor);
    tint.gradient.GetMaxColor() = ColorRGBAf(0.5f, 1.0f, 1.0f, 1.0f);
    ParticleSystemUpdateData data(*m_Parent);
    GatherSubEmitters(data, *m_Parent);
    EmissionState emission;
    SeedSubEmitterEmission(emission, data, m_Parent->GetParticles()->RandomSeeds()[0]);
    TriggerSubEmitter(emission, data, *m_Parent->GetParticles(), kSubEmitterCollision, 0, 0.1f, 0.0f, 0.02f, 1.0f, 0);
    ASSERT_EQ(Children(), 1u);
    EXPECT_EQ(m_Child->GetParticles()->Colors()[0], ColorRGBA32(128, 0, 0, 255));
    EXPECT_EQ(m_Parent->GetParticles()->Colors()[0], ColorRGBA32(255, 0, 0, 255)) << "the parent's stored colour stays";
}

TEST_F(SubEmitterFiring, EveryCollisionRowFiresFromTheSameFreshSequence)
{
    ParticleSystem& second = Make("SecondChild");
    second.GetModules()->m_InitialModule.startSpeed.Reset(kCurveModeConstant, 0.0f);
    second.GetMainSettings().moveWithTransform = 1;
    Link(kSubEmitterCollision);
    m_Parent->GetModules()->m_SubModule.AddSubEmitter(&second, kSubEmitterCollision, 0);
    // A random burst size: two rows drawing from one running sequence would differ.
    for (ParticleSystem* child : {m_Child, &second})
    {
        Burst(*child, 1.0f);
        MinMaxCurve& count = child->GetModules()->m_EmissionModule.m_Bursts[0].countCurve;
        // Reset sets the upper limit of 40 and SetMinScalar the lower limit of 1.
        // CalculateIsOptimized comes last because it evaluates the curve as it then stands. The
        // burst's time and slot remain as Burst left them.
        count.Reset(kCurveModeRandomBetweenConstants, 40.0f);
        count.SetMinScalar(1.0f);
        count.CalculateIsOptimized();
    }
    m_Parent->GetMainSettings().moveWithTransform = 1;
    AddParent(Vector3f(0.0f, -0.5f, 0.0f), 10.0f, 1.0f);
    m_Parent->GetParticles()->Channel(kParticleVelocityY)[0] = -2.0f;
    ParticleSystemUpdateData data(*m_Parent);
    GatherSubEmitters(data, *m_Parent);
    ASSERT_EQ(data.collisionSubEmitterCount, 2);
    CollisionModule& collision = m_Parent->GetModules()->m_CollisionModule;
    dynamic_array<CollisionHit> hits;
    CollisionHit hit{};
    hit.normal[1] = 1.0f;
    hit.contact[1] = 0.5f;
    hits.push_back(hit);
    // The parent at y = -0.5 is 1 below the contact at 0.5, and the bounce mirrors it to 1 above,
    // at 1.5. The address of `data` in the context is what lets the collision code reach the
    // gathered rows.
    collision.ResolveCollisions(hits, CollisionResponseContext{m_Parent->GetParticles(), 1, data.state, nullptr, false, &data}, 0.02f);
    // The children start where the parent is after its bounce.
    ASSERT_GT(Children(), 0u);
    EXPECT_EQ(second.GetParticles()->GetCount(), Children());
    EXPECT_EQ(ChildrenAt(Vector3f(0.0f, 1.5f, 0.0f)), Children());
}

// Gathers the same births twice, one parent at a time with GatherSubEmitterSpawns and four at a
// time with GatherBirthSpawns4, then compares the requests and the carried fractions. The two
// paths must stay in step: a change to the arithmetic or the random draws of one has to be made in
// the other.
TEST_F(SubEmitterFiring, FourParentsCountTheirBirthsAsEachWouldAlone)
{
    struct Case
    {
        const char* name;
        MinMaxCurveMode rateMode;
        int parentSpace;
        uint32_t inherit;
        // Ages are read relative to this length. Against FLT_MAX any real age is practically 0, so
        // a looping sub-emitter reads its rate at the start of the curve.
        float length;  // the largest float for a looping sub-emitter
    };
    const uint32_t everything = kInheritColor | kInheritSize | kInheritRotation | kInheritLifetime;
    const Case cases[] = {
        {"constant rate, world space, nothing inherited", kCurveModeConstant, 1, 0, 2.0f},
        {"random rate, local space, everything inherited", kCurveModeRandomBetweenConstants, 0, everything, 2.0f},
        {"rate over the cycle, local space, size and lifetime", kCurveModeCurve, 0, kInheritSize | kInheritLifetime, 2.0f},
        {"looping, random rate", kCurveModeRandomBetweenConstants, 1, everything, FLT_MAX},
    };
    // Seven parents over two groups: different places, motion, ages (one past its end, one not
    // yet born) and carried fractions, each with its own step.
    const float ages[7] = {10.0f, 55.0f, 100.0f, 99.0f, 0.0f, -1.0f, 30.0f};
    const float carriedFractions[7] = {0.0f, 0.95f, 0.5f, 0.3f, 0.999f, 0.2f, 0.6f};
    // The eighth step belongs to no parent; it fills the last lane when the second group is
    // loaded. At 40 per second parent 0 gains 0.8 of a child in its step, while parent 1 gains 2
    // on top of the 0.95 it carries.
    const float steps[8] = {0.02f, 0.05f, 0.02f, 0.3f, 0.02f, 0.02f, 0.01f, 0.02f};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Drops the previous case's row, so the birth row linked below is again row 0. The module
        // is then enabled again.
        m_Parent->GetModules()->m_SubModule.Reset();
        m_Parent->GetModules()->m_SubModule.SetEnabled(true);
        Link(kSubEmitterBirth, c.inherit);
        MinMaxCurve& rate = m_Child->GetModules()->m_EmissionModule.m_RateOverTime;
        rate.Reset(c.rateMode, 40.0f);
        rate.SetMinScalar(5.0f);
        rate.CalculateIsOptimized();
        m_Child->GetMainSettings().looping = c.length == FLT_MAX;
        m_Child->GetMainSettings().lengthInSec = 2.0f;
        m_Parent->GetMainSettings().moveWithTransform = c.parentSpace;
        Transform& transform = *m_Parent->GetGameObject().QueryTransform();
        transform.SetPosition(Vector3f(3.0f, -1.0f, 2.0f));
        // A turned and moved emitter makes the local space cases exercise the full transform of
        // position and velocity, not just an offset.
        transform.SetRotation(EulerToQuaternion(Vector3f(0.2f, -0.7f, 1.3f), kOrderZXY));
        m_Parent->UpdateEmitterTransform(transform);

        ParticleSystemParticles& parents = *m_Parent->GetParticles();
        parents.Resize(0);
        // One birth row needs one accumulator. The fractions under test are kept in the local
        // arrays below, not in this channel.
        parents.SetEmissionAccumulatorCount(1);
        for (int i = 0; i < 7; ++i)
        {
            AddParent(Vector3f(float(i), float(i * i) * 0.5f, -float(i)), ages[i], 2.0f + float(i));
            parents.Channel(kParticleVelocityX)[i] = float(i) - 3.0f;
            parents.Channel(kParticleAnimatedVelocityZ)[i] = 0.5f * float(i);
            parents.Channel(kParticleStartSizeX)[i] = 1.0f + float(i);
            parents.Channel(kParticleRotationZ)[i] = 0.1f * float(i);
            parents.Colors()[i] = ColorRGBA32(uint8_t(30 * i), 200, uint8_t(255 - 20 * i), 255);
        }
        ParticleSystemUpdateData data(*m_Parent);
        GatherSubEmitters(data, *m_Parent);
        // A value other than zero, so that comparing timeLeft at the end means something.
        data.subEmitterTimeLeft = 0.25f;
        const float length = c.length;

        // Fewer requests than a batch holds: neither emits before the comparison.
        SubEmitterSpawnBatch together, alone;
        together.target = alone.target = m_Child;
        float carriedTogether[8] = {}, carriedAlone[8] = {};
        std::copy(carriedFractions, carriedFractions + 7, carriedTogether);
        std::copy(carriedFractions, carriedFractions + 7, carriedAlone);
        for (size_t group = 0; group < 8; group += 4)
        {
            // _mm_load_ps needs 16-byte alignment. The steps have no such guarantee and are loaded
            // with _mm_loadu_ps.
            alignas(16) float age[4] = {};
            int lanes = 0;
            for (int lane = 0; lane < 4; ++lane)
            {
                const size_t i = group + size_t(lane);
                if (i >= 7)
                    continue;
                const float normalised = ages[i] * 0.01f;
                // Dividing by the inverse lifetime gives the age in seconds: parent 1 is 0.55
                // through a life of 3 s, so 1.65 s old.
                age[lane] = normalised / parents.Channel(kParticleInverseStartLifetime)[i];
                // Parents that are unborn or at their end are left out of both paths. The first
                // group has ages 10, 55, 100 and 99, giving lanes 0, 1 and 3 and a mask of 11; the
                // second has lanes 0 and 2 and a mask of 5.
                if (normalised >= 0.0f && normalised < 1.0f)
                {
                    lanes |= 1 << lane;
                    EmissionState state;
                    state.interval = 0.0f;
                    state.accumulator = carriedAlone[i];
                    // The sequence starts from the parent's own seed plus the system's emission
                    // seed. The grouped call is handed no state, so it has to arrive at the same
                    // start by itself.
                    InitState(state.random, parents.RandomSeeds()[i] + data.state->emission.random.x);
                    GatherSubEmitterSpawns(alone, state, data, parents, kSubEmitterBirth, 0, age[lane], normalised, steps[i], length, i);
                    carriedAlone[i] = state.accumulator;
                }
            }
            // The steps are passed from the group's first lane, but the carried fractions as the
            // whole array, which the function indexes from `group`. A false result ends the test,
            // since the comparison needs both groups.
            ASSERT_TRUE(GatherBirthSpawns4(together, data, parents, 0, group, lanes, _mm_load_ps(age), _mm_loadu_ps(steps + group), length, carriedTogether));
        }

        // Exact equality is intended, here and for the floats below: even a different rounding
        // order in one path fails. Skipped parents must keep the fraction they started with.
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(carriedTogether[i], carriedAlone[i]) << "parent " << i;
        // Guards against a comparison that passes because nothing was gathered. Equal counts are
        // asserted next so that the loop does not read past the shorter batch.
        ASSERT_GT(alone.count, 1);
        ASSERT_EQ(together.count, alone.count);
        for (int r = 0; r < alone.count; ++r)
        {
            SCOPED_TRACE(r);
            EmissionState a, b;
            // Request returns the spawn values and fills in the emission state stored with them,
            // so both are compared.
            const SubEmitterSpawnInfo x = together.Request(r, a), y = alone.Request(r, b);
            EXPECT_EQ(x.count, y.count);
            EXPECT_EQ(x.rateCount, y.rateCount);
            EXPECT_EQ(x.position, y.position);
            EXPECT_EQ(x.velocity, y.velocity);
            EXPECT_EQ(x.color, y.color);
            EXPECT_EQ(x.size, y.size);
            EXPECT_EQ(x.rotation, y.rotation);
            EXPECT_EQ(x.axisOfRotation, y.axisOfRotation);
            EXPECT_EQ(x.lifetimeFactor, y.lifetimeFactor);
            EXPECT_EQ(a.interval, b.interval);
            EXPECT_EQ(a.accumulator, b.accumulator);
            EXPECT_EQ(x.emittingTime, y.emittingTime);
            EXPECT_EQ(x.timeFactor, y.timeFactor);
            EXPECT_EQ(x.timeLeft, y.timeLeft);
        }
    }
}
