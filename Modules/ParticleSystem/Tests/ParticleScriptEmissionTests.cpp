// Particles that scripts add: by count, from parameters, one record at a time, and a replacement
// of the whole particle array.
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Modules/SubModule.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace
{
// The fixture's Make builds quiet systems and keeps their objects in m_Made, Record builds
// particles to hand in, and TearDown destroys what Make created. Tests adjust module settings
// after Make returns and before they emit, then read the particle arrays and state back. World
// playing is switched off, and a test that needs time to pass calls Step itself.
class ParticleScriptEmission : public ::testing::Test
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
        // Objects in m_Made must stay unparented from one another: destroying a hierarchy takes
        // its children too, and a later entry would then dangle.
        for (GameObject* go : m_Made)
            DestroyGameObjectHierarchy(*go);
    }

    // A stopped system that emits nothing by itself.
    ParticleSystem& Make(const char* name)
    {
        GameObject* go = CreateGameObject(name, "Transform", "ParticleSystem", nullptr);
        m_Made.push_back(go);
        ParticleSystem& system = *go->QueryComponent<ParticleSystem>();
        ParticleSystemModules& m = *system.GetModules();
        m.m_ShapeModule.SetEnabled(false);
        // A zero rate means the counts a test reads come from its own calls; the stopped-system
        // test raises the rate again on purpose.
        m.m_EmissionModule.m_RateOverTime.Reset(kCurveModeConstant, 0.0f);
        m.m_InitialModule.startLifetime.Reset(kCurveModeConstant, 0.5f);
        system.GetMainSettings().startDelay.Reset(kCurveModeConstant, 0.0f);
        system.GetMainSettings().looping = true;
        return system;
    }

    static Particle Record(float remaining, float start = 1.0f)
    {
        Particle p;
        // Fields not set below, such as position, rotation and seed, stay zero, so the clear has
        // to come before the assignments. The cast to void* keeps compilers from warning about
        // clearing a class type.
        std::memset(static_cast<void*>(&p), 0, sizeof(p));
        p.startSize = Vector3f(1.0f, 1.0f, 1.0f);
        p.color = ColorRGBA32(255, 255, 255, 255);
        p.remainingLifetime = remaining;
        p.startLifetime = start;
        return p;
    }

    std::vector<GameObject*> m_Made;
};
} // namespace

TEST_F(ParticleScriptEmission, ReplacedParticlesWhoseLifeIsOverFireTheirDeathSubEmitters)
{
    ParticleSystem& parent = Make("Parent");
    ParticleSystem& child = Make("Child");
    EmissionModule& e = child.GetModules()->m_EmissionModule;
    // One burst of one particle at time zero makes the child's particle count equal the number of
    // deaths the parent reports.
    e.m_Bursts[0].time = 0.0f;
    e.m_Bursts[0].countCurve.Reset(kCurveModeConstant, 1.0f);
    e.SetBurstCount(1);
    parent.GetModules()->m_SubModule.SetEnabled(true);
    parent.GetModules()->m_SubModule.AddSubEmitter(&child, kSubEmitterDeath, 0);
    std::vector<Particle> records;
    // Records 2, 5 and 9 arrive with a remaining life of -0.1, so 10 - 3 = 7 stay in the parent
    // and 3 reach the child.
    for (int i = 0; i < 10; ++i)
        records.push_back(Record(i == 2 || i == 5 || i == 9 ? -0.1f : 0.5f));
    parent.SetParticles(records.data(), records.size());
    EXPECT_EQ(parent.GetParticles()->GetCount(), 7u);
    EXPECT_EQ(child.GetParticles()->GetCount(), 3u);
    EXPECT_TRUE(parent.GetState().proceduralInvalidated);
}

TEST_F(ParticleScriptEmission, AParticleWithNoLifeLeftOnlyRaisesTheMaximumSize)
{
    ParticleSystem& s = Make("Single");
    // Exactly zero is the boundary value: it must already count as no life left.
    Particle dead = Record(0.0f);
    dead.startSize = Vector3f(3.0f, 3.0f, 3.0f);
    s.EmitParticle(dead);
    EXPECT_EQ(s.GetParticles()->GetCount(), 0u);
    EXPECT_EQ(s.GetState().maxSize, 3.0f);
    Particle alive = Record(2.0f);
    s.EmitParticle(alive);
    EXPECT_EQ(s.GetParticles()->GetCount(), 1u);
    // The call writes to the caller's record: the 2.0 passed in comes back as 1.0, the start
    // lifetime that Record gives by default.
    EXPECT_EQ(alive.remainingLifetime, 1.0f) << "capped by the start lifetime";
    EXPECT_EQ(s.GetState().playState, kParticlePlaying);
}

TEST_F(ParticleScriptEmission, ARecordOfUnequalSizesKeepsThreeSizeAxesOn)
{
    ParticleSystem& s = Make("Sized");
    Particle record = Record(1.0f);
    record.startSize = Vector3f(1.0f, 2.0f, 1.0f);
    s.EmitParticle(record);
    EXPECT_TRUE(s.GetParticles()->UsesSize3D());
    // Without a step the second check would only repeat the first; the axes must survive an
    // update. The particle lives 1 second, so it is still there at index 0 after 0.02.
    s.Step(kParticleStepFixed, 0.02f);
    EXPECT_TRUE(s.GetParticles()->UsesSize3D()) << "no module needs it, the script's record does";
    EXPECT_EQ(s.GetParticles()->Channel(kParticleStartSizeY)[0], 2.0f);
}

TEST_F(ParticleScriptEmission, ARecordLateInALongListSwitchesItsChannelsOnForEveryRecord)
{
    // Records are taken in blocks: a per-axis rotation first met in a later block switches its
    // channels on, which clears the spins already written; the blocks before it are written again.
    ParticleSystem& s = Make("Many");
    // The limit must exceed the 700 records, or some would be dropped and the count check would
    // fail.
    s.GetModules()->m_InitialModule.maxNumParticles = 1000;
    s.GetParticles()->EnableAngularVelocity();
    std::vector<Particle> records(700, Record(0.5f));
    for (size_t i = 0; i < records.size(); ++i)
    {
        // Periods of 7, 5 and 3 give neighbouring records different values, so data written to the
        // wrong place shows. Record 10, for example, has size y 4, rotation z 0 and spin 1.5.
        records[i].startSize = Vector3f(1.0f, 1.0f + float(i % 7), 1.0f);
        records[i].rotation = Vector3f(0.0f, 0.0f, 0.1f * float(i % 5));
        records[i].angularVelocity = Vector3f(0.0f, 0.0f, 0.5f + float(i % 3));
        records[i].randomSeed = uint32_t(i);
    }
    // This is the only record with a rotation about x or y, and it sits near the end so that many
    // records are already written when it is met.
    records[650].rotation = Vector3f(0.25f, 0.5f, 0.0f);
    s.SetParticles(records.data(), records.size());
    const ParticleSystemParticles& p = *s.GetParticles();
    ASSERT_EQ(p.GetCount(), records.size());
    ASSERT_TRUE(p.UsesSize3D());
    ASSERT_TRUE(p.UsesRotation3D());
    for (size_t i = 0; i < p.GetCount(); ++i)
    {
        // The seed holds the record's index, so each particle finds its source even if the array
        // is stored in another order.
        const Particle& r = records[p.RandomSeeds()[i]];
        EXPECT_EQ(p.Channel(kParticleStartSizeY)[i], r.startSize.y) << i;
        EXPECT_EQ(p.Channel(kParticleRotationX)[i], r.rotation.x) << i;
        EXPECT_EQ(p.Channel(kParticleRotationY)[i], r.rotation.y) << i;
        EXPECT_EQ(p.Channel(kParticleRotationZ)[i], r.rotation.z) << i;
        // Spins are at least 0.5, so one that was cleared and not written again reads 0 and fails
        // here.
        EXPECT_EQ(p.Channel(kParticleAngularVelocityZ)[i], r.angularVelocity.z) << i;
    }
}

TEST_F(ParticleScriptEmission, EmittingIntoAStoppedSystemPlaysItWithoutItsOwnEmission)
{
    ParticleSystem& s = Make("Stopped");
    s.GetModules()->m_EmissionModule.m_RateOverTime.Reset(kCurveModeConstant, 100.0f);
    s.Emit(5);
    EXPECT_EQ(s.GetParticles()->GetCount(), 5u);
    EXPECT_EQ(s.GetState().playState, kParticlePlaying);
    // Playing and stopEmitting hold together: the system runs to age the five particles while its
    // own rate of 100 stays silent.
    EXPECT_TRUE(s.GetState().stopEmitting);
    EXPECT_GE(s.GetManagerIndex(), 0);
    // 30 steps of 0.02 make 0.6 seconds, past the 0.5 second lifetime from Make. Had the system's
    // own rate been active, younger particles would remain.
    for (int i = 0; i < 30; ++i)
        s.Step(kParticleStepFixed, 0.02f);
    EXPECT_EQ(s.GetParticles()->GetCount(), 0u);
    // Index and play state are read only after this call, which lets the system's removal wait for
    // the end of the frame.
    ParticleSystem::EndOfFrameAll();
    EXPECT_EQ(s.GetManagerIndex(), -1);
    EXPECT_EQ(s.GetState().playState, kParticleStopped);
}

TEST_F(ParticleScriptEmission, ASetPositionSkipsTheShapeUnlessAskedToApplyIt)
{
    for (bool applyShape : {false, true})
    {
        ParticleSystem& s = Make("Placed");
        s.GetModules()->m_ShapeModule.SetEnabled(true);
        ParticleEmitParameters parameters{};
        parameters.particle = Record(1.0f);
        parameters.particle.position = Vector3f(7.0f, 8.0f, 9.0f);
        parameters.flags.positionSet = true;
        parameters.flags.startLifetimeSet = true;
        parameters.flags.startSizeSet = true;
        parameters.applyShapeToPosition = applyShape;
        s.EmitWithParameters(parameters, 4);
        ASSERT_EQ(s.GetParticles()->GetCount(), 4u);
        // One particle off on one axis turns this false, so the run with the shape applied needs
        // only one of the four to have moved.
        bool allAtTheGivenPosition = true;
        for (size_t i = 0; i < 4; ++i)
            allAtTheGivenPosition &= s.GetParticles()->Channel(kParticlePositionX)[i] == 7.0f && s.GetParticles()->Channel(kParticlePositionY)[i] == 8.0f
                && s.GetParticles()->Channel(kParticlePositionZ)[i] == 9.0f;
        EXPECT_EQ(allAtTheGivenPosition, !applyShape);
    }
}

TEST_F(ParticleScriptEmission, AHugeCountBuildsNoMoreThanTheRoomLeft)
{
    struct Case
    {
        int32_t maximum;
        int32_t count;
        size_t expected;
    };
    // A count of 1 << 30 is cut to the maximum of 100, -3 adds nothing, and 4 fits under 10
    // unchanged.
    for (const Case& c : {Case{100, 1 << 30, 100}, Case{100, -3, 0}, Case{10, 4, 4}})
    {
        ParticleSystem& s = Make("Limited");
        s.GetModules()->m_InitialModule.maxNumParticles = c.maximum;
        ParticleEmitParameters parameters{};
        parameters.particle = Record(1.0f);
        s.EmitWithParameters(parameters, c.count);
        EXPECT_EQ(s.GetParticles()->GetCount(), c.expected) << c.count;
        // The capacity check catches storage reserved for the requested count before it is cut to
        // the limit.
        EXPECT_LE(s.GetParticles()->GetCapacity(), 256u) << c.count;
    }
}
