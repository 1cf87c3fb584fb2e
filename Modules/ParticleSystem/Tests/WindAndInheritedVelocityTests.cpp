// The inherited share of the emitter's velocity and the wind zones' forces: which spaces and
// modes act, the snapshot of the zones, directional and spherical forces and their culling.
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Modules/ExternalForcesModule.h"
#include "Modules/ParticleSystem/Modules/InheritVelocityModule.h"
#include "Modules/ParticleSystem/Modules/WindZoneList.h"
#include "Modules/ParticleSystem/Tests/MotionTestSupport.h"
#include "Runtime/Testing/Transfer/RecordTransferHelpers.h"
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace
{
// Stand-in zones with the wind zone's fields and defaults.
class StandInZones final : public WindZoneList
{
public:
    // Tests may change the zones directly; the next gather reads whatever is here at that moment.
    std::vector<WindZoneSample> zones;
    size_t GetCount() const override { return zones.size(); }
    // Hands out a copy, so later edits to the list do not reach a sample already taken. The index
    // must be below GetCount.
    void GetZone(size_t index, WindZoneSample& out) const override { out = zones[index]; }
};

// Registers the stand-ins for one test and takes them out again.
struct ZonesInScene
{
    StandInZones list;
    // Registers the address of a member, so this object must stay where it was built until its
    // destructor takes the list out again.
    ZonesInScene() { SetWindZoneList(&list); }
    ~ZonesInScene() { SetWindZoneList(nullptr); }
    WindZoneSample& Add(int32_t mode)
    {
        WindZoneSample zone;
        zone.localToWorld.SetIdentity();
        zone.m_Mode = mode;
        list.zones.push_back(zone);
        // The reference points into a vector and a further Add may move the elements. Finish
        // setting up one zone before adding the next.
        return list.zones.back();
    }
};

struct WindRun
{
    // Eight particles make two full groups of four.
    MotionBuffer buffer{8};
    ExternalForcesModule module;
    WindZoneSnapshots snapshots;
    WindRun()
    {
        module.Reset();
        module.SetEnabled(true);
        // 1 is the world space setting, the same value that lets a system inherit velocity in the
        // test below.
        buffer.settings.moveWithTransform = 1;
        // Spherical zones are tested against these stored bounds, not against the particles. They
        // reach from -1 to 11 in x, which covers the positions used in the pull test.
        buffer.state.boundsMin = Vector3f(-1.0f, -1.0f, -1.0f);
        buffer.state.boundsMax = Vector3f(11.0f, 1.0f, 1.0f);
    }
    ~WindRun() { ExternalForcesModule::ReleaseWindZones(snapshots); }
    void Step(float dt, float windTime = 0.0f)
    {
        // The snapshot is taken afresh before each update, so a step sees the zones as they are
        // now.
        ExternalForcesModule::GatherWindZonesAt(snapshots, windTime);
        module.Update(buffer.settings, buffer.state, snapshots, buffer.particles, 0, 8, _mm_set1_ps(dt));
    }
    Vector3f Velocity(size_t i) { return Vector3f(buffer.Get(kParticleVelocityX, i), buffer.Get(kParticleVelocityY, i), buffer.Get(kParticleVelocityZ, i)); }
};
} // namespace

TEST(InheritVelocityUpdate, OnlyWorldSpaceSystemsInherit)
{
    const struct
    {
        int32_t space;
        float gain;
    } cases[] = {{0, 0.0f}, {2, 0.0f}, {1, 1.0f}};
    for (const auto& c : cases)
    {
        InheritVelocityModule module;
        module.Reset();
        module.SetEnabled(true);
        module.SetMode(kInheritModeCurrent);
        module.m_Curve.Reset(kCurveModeConstant, 0.5f);
        MotionBuffer b(4);
        // Only the value 1 passes the velocity on; 0 and 2 must leave it out.
        b.settings.moveWithTransform = c.space;
        b.state.emitterVelocity = Vector3f(2.0f, 0.0f, -4.0f);
        module.Update(b.settings, b.state, b.particles, 0, 4);
        // Half of the emitter's (2, 0, -4) is (1, 0, -2). The share goes to the animated velocity,
        // and the particle's own velocity stays at zero.
        EXPECT_EQ(b.Get(kParticleAnimatedVelocityX, 3), 1.0f * c.gain) << c.space;
        EXPECT_EQ(b.Get(kParticleAnimatedVelocityZ, 3), -2.0f * c.gain) << c.space;
        EXPECT_EQ(b.Get(kParticleVelocityX, 3), 0.0f);
    }
}

TEST(InheritVelocityUpdate, InitialConstantShareIsGivenOnceAtBirth)
{
    ParticleSystemModules modules;
    InheritVelocityModule& module = modules.m_InheritVelocityModule;
    module.SetEnabled(true);
    module.m_Curve.Reset(kCurveModeConstant, 1.0f);
    MotionBuffer b(4);
    b.settings.moveWithTransform = 1;
    b.state.emitterVelocity = Vector3f(2.0f, 0.0f, 0.0f);
    // The birth step adds the whole share to the particle's own velocity: 2 * 1 = 2.
    ParticleSystem::ApplyStartSpeedAndInheritVelocity(modules, b.particles, 0, b.state.emitterVelocity, _mm_setzero_ps(), false, true);
    EXPECT_EQ(b.Get(kParticleVelocityX, 0), 2.0f);
    // With a constant curve in the initial mode the updates must add nothing, or the share given
    // at birth would count again on each step.
    for (int step = 0; step < 3; ++step)
        module.Update(b.settings, b.state, b.particles, 0, 4);
    EXPECT_EQ(b.Get(kParticleVelocityX, 0), 2.0f);
    EXPECT_EQ(b.Get(kParticleAnimatedVelocityX, 0), 0.0f);
}

TEST(InheritVelocityUpdate, InitialCurveShareReadsTheBirthVelocity)
{
    InheritVelocityModule module;
    module.Reset();
    module.SetEnabled(true);
    module.m_Curve.Reset(kCurveModeCurve, 1.0f);  // the unit ramp: share t at age t
    MotionBuffer b(4);
    b.settings.moveWithTransform = 1;
    // Differs from the birth velocity of 4 set below, so reading the emitter's current velocity by
    // mistake would show up as 9.
    b.state.emitterVelocity = Vector3f(9.0f, 9.0f, 9.0f);
    // At the end of life the ramp gives a share of 1, so the result equals the full birth
    // velocity.
    b.SetAgePercent(100.0f);

    // Modes outside the two count as initial. Without the birth velocities nothing is read.
    const int32_t modes[] = {kInheritModeInitial, 7, -3};
    for (int32_t mode : modes)
    {
        module.m_Mode = mode;
        module.Update(b.settings, b.state, b.particles, 0, 4);
        EXPECT_EQ(b.Get(kParticleAnimatedVelocityX, 0), 0.0f) << mode;
    }
    // The birth velocity channels have to be enabled before they can be filled.
    b.particles.EnableInitialVelocity();
    std::fill(b.Channel(kParticleInitialVelocityX), b.Channel(kParticleInitialVelocityX) + 4, 4.0f);
    std::fill(b.Channel(kParticleInitialVelocityY), b.Channel(kParticleInitialVelocityY) + 4, 0.0f);
    std::fill(b.Channel(kParticleInitialVelocityZ), b.Channel(kParticleInitialVelocityZ) + 4, 0.0f);
    module.m_Mode = 7;
    module.Update(b.settings, b.state, b.particles, 0, 4);
    EXPECT_NEAR(b.Get(kParticleAnimatedVelocityX, 0), 4.0f, 1e-6f);
    EXPECT_EQ(b.Get(kParticleAnimatedVelocityY, 0), 0.0f);

    // SetMode turns an unknown value into the initial mode at once, while a direct write to m_Mode
    // keeps it until the module is loaded.
    module.SetMode(12);
    EXPECT_EQ(module.m_Mode, kInheritModeInitial);
    module.SetMode(kInheritModeCurrent);
    EXPECT_EQ(module.m_Mode, kInheritModeCurrent);
}

TEST(InheritVelocityStored, LoadsBringTheShareAndModeIntoRange)
{
    const struct
    {
        float share;
        int32_t mode;
        float loadedShare;
        int32_t loadedMode;
    } cases[] = {
        {250000.0f, kInheritModeCurrent, 100000.0f, kInheritModeCurrent},
        {-250000.0f, kInheritModeInitial, -100000.0f, kInheritModeInitial},
        {0.4f, 7, 0.4f, kInheritModeInitial},
    };
    // Shares are held to 100000 either way and an unknown mode loads as initial, while 0.4 comes
    // back unchanged.
    for (const auto& c : cases)
    {
        StoredModule<InheritVelocityModule> stored, back;
        stored.module.m_Curve.Reset(kCurveModeConstant, c.share);
        // Written directly because SetMode would correct the value before it could be stored.
        stored.module.m_Mode = c.mode;
        ASSERT_TRUE(ReadBinary(WriteBinary(stored), back));
        EXPECT_EQ(back.module.m_Curve.GetScalar(), c.loadedShare) << c.share;
        EXPECT_EQ(back.module.m_Mode, c.loadedMode) << c.mode;
    }
}

TEST(ExternalForces, NoZonesChangeNothing)
{
    ZonesInScene scene;
    WindRun run;
    run.Step(1.0f);
    EXPECT_EQ(run.snapshots.count, 0u);
    EXPECT_EQ(run.Velocity(0), Vector3f(0.0f, 0.0f, 0.0f));
}

TEST(ExternalForces, DirectionalZonesPushAlongTheirZAxis)
{
    const struct
    {
        float zScale, expected;
    } cases[] = {{1.0f, 0.2f}, {3.0f, 0.6f}};
    for (const auto& c : cases)
    {
        ZonesInScene scene;
        WindZoneSample& zone = scene.Add(kWindZoneDirectional);
        // Without a pulse the strength does not depend on the wind time.
        zone.m_WindPulseMagnitude = 0.0f;
        // The length of the z axis counts as strength and is not normalised. A multiplier of 2
        // over 0.1 seconds gives 0.2, and a scale of 3 gives 0.6.
        zone.localToWorld.Get(2, 2) = c.zScale;
        WindRun run;
        run.module.multiplier = 2.0f;
        run.Step(0.1f);
        for (size_t i = 0; i < 8; ++i)
        {
            EXPECT_EQ(run.Velocity(i).x, 0.0f);
            EXPECT_NEAR(run.Velocity(i).z, c.expected, 1e-6f) << c.zScale;
        }
    }
}

TEST(ExternalForces, PulseAndDefaults)
{
    WindZoneSample zone;
    EXPECT_EQ(zone.m_Radius, 20.0f);
    EXPECT_EQ(zone.m_WindPulseFrequency, 0.01f);
    zone.m_WindMain = 2.0f;
    // At time 0 the pulse stands at half its range, so the result is 2 * 1.4995 = 2.999.
    EXPECT_NEAR(WindZoneMagnitude(zone, 0.0f), 2.0f * (1.0f + 0.999f * 0.5f), 1e-6f);
    zone.m_WindPulseMagnitude = 0.0f;
    EXPECT_EQ(WindZoneMagnitude(zone, 123.0f), 2.0f);
}

TEST(ExternalForces, SphericalZonesPullTowardsTheirCentre)
{
    const struct
    {
        Vector3f position;
        float gainX;
    } cases[] = {{Vector3f(5.0f, 0.0f, 0.0f), -0.75f}, {Vector3f(10.0f, 0.0f, 0.0f), 0.0f}, {Vector3f(0.0f, 0.0f, 0.0f), 0.0f},
        {Vector3f(10.5f, 0.0f, 0.0f), 0.0f}};
    ZonesInScene scene;
    WindZoneSample& zone = scene.Add(kWindZoneSpherical);
    zone.m_Radius = 10.0f;
    zone.m_WindPulseMagnitude = 0.0f;
    WindRun run;
    // Both groups of four get the same positions. The expected pull at distance 5 of radius 10
    // fits 1 - (5/10)² = 0.75 towards the centre. It is zero at the edge and outside, and also at
    // the centre, where there is no direction to normalise.
    for (size_t i = 0; i < 4; ++i)
    {
        run.buffer.Channel(kParticlePositionX)[i] = cases[i].position.x;
        run.buffer.Channel(kParticlePositionX)[i + 4] = cases[i].position.x;
    }
    run.Step(1.0f);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(run.Velocity(i).x, cases[i].gainX, 1e-5f) << cases[i].position.x;
        EXPECT_EQ(run.Velocity(i).y, 0.0f);
        EXPECT_TRUE(std::isfinite(run.Velocity(i).x));
    }
}

TEST(ExternalForces, ZonesThatCannotActAreSkipped)
{
    // A sphere away from the stored bounds acts on nobody, not even a particle inside it; a zone
    // of an unknown mode is ignored.
    ZonesInScene scene;
    WindZoneSample& sphere = scene.Add(kWindZoneSpherical);
    sphere.m_Radius = 10.0f;
    // Moves the centre to x = 50, so the sphere covers 40 to 60 and misses the bounds, which end
    // at 11. The particle placed at 45 lies inside it and still gets no force.
    sphere.localToWorld.Get(0, 3) = 50.0f;
    scene.Add(2);
    WindRun run;
    run.buffer.Channel(kParticlePositionX)[0] = 45.0f;
    run.Step(1.0f);
    // Both zones are still in the snapshot; the choice to skip them is made in the update, not
    // while gathering.
    EXPECT_EQ(run.snapshots.count, 2u);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(run.Velocity(i), Vector3f(0.0f, 0.0f, 0.0f)) << i;
}
