// The trail module's settings (load-time limits, the pending reset when the recording space
// changes, its animated rows) and its per-step recording into the particle buffer's rings.
#include <gtest/gtest.h>
#include <vector>
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Curves/ParticleRandom.h"
#include "Modules/ParticleSystem/Modules/CurvePropertyRows.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModulesTransfer.h"
#include "Modules/ParticleSystem/Tests/ParticleQuadTestSupport.h"
#include "Runtime/Testing/Transfer/RecordTransferHelpers.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// An older stored form: the module before it had "generateLightingData".
struct TrailModuleWithoutLighting
{
    // Stored under the module's own type name, so that in the test below this small struct passes
    // for an earlier TrailModule and not for some other type.
    static const char* GetTypeString() { return "TrailModule"; }
    bool enabled = true;
    float ratio = 0.5f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(enabled);
        transfer.Align();
        TRANSFER(ratio);
    }
};

// The module as the particle system stores it: checked right after its transfer.
struct StoredTrail
{
    TrailModule trail;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferParticleModule(transfer, trail, 5.0f);
    }
};

TrailModule MakeTrailModule()
{
    // Reset runs before SetEnabled so that it cannot undo it. Later tests lean on the values it
    // leaves: local recording, and a ratio at which every particle records.
    TrailModule trail;
    trail.Reset();
    trail.SetEnabled(true);
    return trail;
}

// `count` particles at the origin, young, with trail rings of the default capacity.
void MakeParticles(ParticleSystemParticles& particles, size_t count)
{
    ResetParticles(particles, count);
    particles.EnableTrails();
}

void Place(ParticleSystemParticles& particles, size_t i, float x, float y = 0.0f, float z = 0.0f)
{
    particles.Channel(kParticlePositionX)[i] = x;
    particles.Channel(kParticlePositionY)[i] = y;
    particles.Channel(kParticlePositionZ)[i] = z;
}

// The ring of slot i, oldest first.
std::vector<ParticleTrailRecord> Ring(const ParticleSystemParticles& particles, size_t i)
{
    std::vector<ParticleTrailRecord> out;
    const uint64_t length = particles.GetTrailRingLength();
    // The oldest point can sit anywhere in the ring, so the index wraps: with length 4, start 3
    // and count 2 this reads cells 3 and then 0.
    for (uint64_t k = 0; k < particles.TrailCounts()[i]; ++k)
        out.push_back(particles.TrailRow(i)[(particles.TrailStarts()[i] + k) % length]);
    return out;
}

// A seed whose random value for `offset` is exactly 1.0 (the low 23 bits all set).
uint32_t SeedWithUnitRandom(uint32_t offset)
{
    // The loop has no upper bound. If the words are evenly spread, about one in 2^23 matches, so
    // expect it to walk through millions of seeds.
    for (uint32_t seed = 0;; ++seed)
        if ((ParticleRandomWord(seed, offset) & 0x7FFFFFu) == 0x7FFFFFu)
            return seed;
}

// With the identity matrix, local and world positions are the same numbers, so a test that
// switches the recording space can still compare plain coordinates.
const TrailRecordingSpace kLocalSpace{false, Matrix4x4f().SetIdentity()};
}

TEST(TrailModuleSettings, LoadingKeepsValuesInRange)
{
    TrailModule stored = MakeTrailModule();
    struct Case
    {
        float ratio, life, minLife, distance, width;
        float ratioAfter, lifeAfter, distanceAfter, widthAfter;
    };
    // First row: ratio 1.5 and lifetime 3 come down to 1, while the negative distance and width
    // rise to 0. Second row: the negative ratio and lifetime rise to 0, and a width of 2.5 is
    // kept.
    const Case cases[] = {
        {1.5f, 3.0f, 3.0f, -1.0f, -2.0f, 1.0f, 1.0f, 0.0f, 0.0f},
        {-0.2f, -1.0f, 3.0f, 0.5f, 2.5f, 0.0f, 0.0f, 0.5f, 2.5f},
    };
    for (const Case& c : cases)
    {
        stored.ratio = c.ratio;
        stored.lifetime.SetScalar(c.life);
        stored.lifetime.SetMinScalar(c.minLife);
        stored.minVertexDistance = c.distance;
        stored.widthOverTrail.SetScalar(c.width);
        // The bare module is written but read back through StoredTrail, so the values reach the
        // loader as they are and are limited by TransferParticleModule.
        StoredTrail written{stored};
        StoredTrail loaded{MakeTrailModule()};
        // Written unchecked, as another writer may have.
        ASSERT_TRUE(ReadBinary(WriteBinary(written.trail), loaded));
        const TrailModule& t = loaded.trail;
        EXPECT_EQ(t.ratio, c.ratioAfter);
        EXPECT_EQ(t.lifetime.GetScalar(), c.lifeAfter);
        EXPECT_EQ(t.lifetime.GetMinScalar(), c.minLife) << "the minimum scalar is not limited";
        EXPECT_EQ(t.minVertexDistance, c.distanceAfter);
        EXPECT_EQ(t.widthOverTrail.GetScalar(), c.widthAfter);
    }
}

TEST(TrailModuleSettings, AChangedRecordingSpaceEmptiesTheTrailsOnce)
{
    TrailModule world = MakeTrailModule();
    world.worldSpace = true;
    const dynamic_array<uint8_t> bytes = WriteBinary(world);

    TrailModule local = MakeTrailModule();
    // The target still holds local space when the stored true arrives, and this difference raises
    // trailsNeedReset. The module below already holds true, so nothing changes for it.
    ASSERT_TRUE(ReadBinary(bytes, local));
    EXPECT_TRUE(local.worldSpace);
    EXPECT_TRUE(local.trailsNeedReset);

    TrailModule same = MakeTrailModule();
    same.worldSpace = true;
    ASSERT_TRUE(ReadBinary(bytes, same));
    EXPECT_FALSE(same.trailsNeedReset);
    (void)WriteBinary(same);
    EXPECT_FALSE(same.trailsNeedReset) << "writing never changes the value";

    same.SetWorldSpace(true);
    EXPECT_FALSE(same.trailsNeedReset);
    same.SetWorldSpace(false);
    EXPECT_TRUE(same.trailsNeedReset);

    // The reset empties every ring at the next step; the next point lands at ring index 0.
    ParticleSystemParticles particles;
    MakeParticles(particles, 2);
    TrailModule trail = MakeTrailModule();
    trail.Update(kLocalSpace, particles, 0, 0.1f);
    Place(particles, 0, 1.0f);
    trail.Update(kLocalSpace, particles, 0, 0.1f);
    ASSERT_EQ(particles.TrailCounts()[0], 2u);
    // The setter is not given the particles, so it can just leave a mark. The two points recorded
    // so far stay in the ring until the next Update.
    trail.SetWorldSpace(true);
    Place(particles, 0, 5.0f);
    trail.Update(kLocalSpace, particles, 0, 0.1f);
    EXPECT_FALSE(trail.trailsNeedReset);
    // One update drops the two old points and then records x = 5. If it recorded first and emptied
    // afterwards, the count would be 0.
    EXPECT_EQ(particles.TrailCounts()[0], 1u);
    EXPECT_EQ(particles.TrailHeads()[0], 0u);
    EXPECT_EQ(particles.TrailRow(0)[0].x, 5.0f);
}

TEST(TrailModuleSettings, StoredDataWithoutAFieldKeepsItsValue)
{
    TrailModuleWithoutLighting old;
    TrailModule trail = MakeTrailModule();
    // Both values are set before the read, so finding them unchanged shows that fields absent from
    // the stored data are left alone, not put back to defaults.
    trail.generateLightingData = true;
    trail.minVertexDistance = 0.7f;
    ASSERT_TRUE(SafeReadInto(old, trail, "TrailModule"));
    EXPECT_EQ(trail.ratio, 0.5f);
    EXPECT_TRUE(trail.generateLightingData);
    EXPECT_EQ(trail.minVertexDistance, 0.7f);
}

TEST(TrailModuleSettings, AnimatedRows)
{
    ParticleSystemModules modules;
    ParticlePropertyTarget target{nullptr, &modules, nullptr};
    dynamic_array<ParticlePropertyEntry> rows;
    g_TrailModulePropertyHandler.BuildPropertyTable(rows);
    ASSERT_EQ(rows.size(), 27u);
    EXPECT_EQ(rows[6].nameHash, PropertyNameHash("TrailModule.sizeAffectsWidth"));
    EXPECT_EQ(rows[26].nameHash, PropertyNameHash("TrailModule.colorOverTrail.maxColor.a"));
    // A float row drives a bool through its magnitude: 0.0005 counts as zero, while -0.002 is far
    // enough from zero to give true. Reading back yields 1, not the value written.
    g_TrailModulePropertyHandler.SetPropertyValue(target, 6, 0.0005f);
    EXPECT_FALSE(modules.m_TrailModule.sizeAffectsWidth);
    g_TrailModulePropertyHandler.SetPropertyValue(target, 6, -0.002f);
    EXPECT_TRUE(modules.m_TrailModule.sizeAffectsWidth);
    EXPECT_EQ(g_TrailModulePropertyHandler.GetPropertyValue(target, 6), 1.0f);
    g_TrailModulePropertyHandler.SetPropertyValue(target, 2, 3.0f);
    EXPECT_EQ(modules.m_TrailModule.lifetime.GetScalar(), 3.0f) << "rows are not limited until the next load";
    // The table has rows 0 to 26, so index 27 is one past the end and reads as 0.
    EXPECT_EQ(g_TrailModulePropertyHandler.GetPropertyValue(target, 27), 0.0f);
}

TEST(TrailRecording, SelectionByRatio)
{
    const uint32_t unitSeed = SeedWithUnitRandom(kTrailRatioRandomOffset);
    ParticleSystemParticles particles;
    MakeParticles(particles, 8);
    for (size_t i = 0; i < 8; ++i)
        particles.RandomSeeds()[i] = uint32_t(i * 7919u);
    // Slot 7 gets the extreme seed. At ratio 1 its random value equals the ratio, so a plain
    // "random < ratio" test would leave this particle without a trail.
    particles.RandomSeeds()[7] = unitSeed;

    TrailModule none = MakeTrailModule();
    none.ratio = 0.0f;
    none.Update(kLocalSpace, particles, 0, 0.1f);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(particles.TrailCounts()[i], 0u) << i;

    TrailModule all = MakeTrailModule();
    all.Update(kLocalSpace, particles, 0, 0.1f);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(particles.TrailCounts()[i], 1u) << i;
}

TEST(TrailRecording, DistanceAgeAndLifetime)
{
    ParticleSystemParticles particles;
    MakeParticles(particles, 2);
    TrailModule trail = MakeTrailModule();
    trail.minVertexDistance = 0.5f;
    // The first point has no earlier one to be measured against, so it is recorded although the
    // particle has not moved.
    trail.Update(kLocalSpace, particles, 0, 0.1f);
    ASSERT_EQ(particles.TrailCounts()[0], 1u);

    // Within the distance (and exactly at it) nothing; just beyond one point.
    Place(particles, 0, 0.3f);
    trail.Update(kLocalSpace, particles, 0, 0.1f);
    // Distance is measured from the last recorded point, here the origin, and must be greater than
    // 0.5. Measured from the previous step instead, the later move to 0.5001 would be just 0.0001
    // and add nothing.
    Place(particles, 0, 0.5f);
    trail.Update(kLocalSpace, particles, 0, 0.1f);
    EXPECT_EQ(particles.TrailCounts()[0], 1u);
    Place(particles, 0, 0.5001f);
    trail.Update(kLocalSpace, particles, 0, 0.1f);
    EXPECT_EQ(particles.TrailCounts()[0], 2u);

    // At rest with a distance of 0: no new point.
    trail.minVertexDistance = 0.0f;
    trail.Update(kLocalSpace, particles, 0, 0.1f);
    EXPECT_EQ(particles.TrailCounts()[0], 2u);

    // Expired: nothing recorded, but its points still expire (lifetime 1 × 2 s).
    particles.Channel(kParticleAge)[1] = 100.0f;
    Place(particles, 1, 3.0f);
    // Slot 1 has moved 3 units, which would add a point if it were alive. Its first point was
    // stamped 0.1 and the clock now stands at 0.6, so it is 0.5 s old and stays. The next step
    // takes its age to 2.5 s, past the 2 s limit.
    trail.Update(kLocalSpace, particles, 0, 0.1f);
    ASSERT_EQ(particles.TrailCounts()[1], 1u) << "the point of the first step";
    trail.Update(kLocalSpace, particles, 0, 2.0f);
    EXPECT_EQ(particles.TrailCounts()[1], 0u);
}

TEST(TrailRecording, PointLifetimeZeroKeepsOnlyTheCurrentStep)
{
    ParticleSystemParticles particles;
    MakeParticles(particles, 1);
    TrailModule trail = MakeTrailModule();
    trail.lifetime.SetScalar(0.0f);
    trail.Update(kLocalSpace, particles, 0, 0.1f);
    EXPECT_EQ(particles.TrailCounts()[0], 1u);
    Place(particles, 0, 1.0f);
    // The first point is now 0.1 s old, past a lifetime of 0, and goes. The new one is stamped
    // with the current time, so its age is 0 and it stays.
    trail.Update(kLocalSpace, particles, 0, 0.1f);
    ASSERT_EQ(particles.TrailCounts()[0], 1u);
    EXPECT_EQ(Ring(particles, 0)[0].x, 1.0f);
}

TEST(TrailRecording, AFullRingDoublesEveryRingInOrder)
{
    ParticleSystemParticles particles;
    MakeParticles(particles, 3);
    ASSERT_EQ(particles.GetTrailRingLength(), 4u);
    TrailModule trail = MakeTrailModule();
    trail.ratio = 1.0f;
    trail.minVertexDistance = 0.0f;
    // Slots 0 and 1 move and record at each step; slot 2 rests at the origin and keeps a single
    // point. Steps of 0.25 s are exact in binary, so the times below can be compared for equality.
    for (int step = 0; step < 4; ++step)
    {
        Place(particles, 0, float(step));
        Place(particles, 1, 0.0f, float(step));
        trail.Update(kLocalSpace, particles, 0, 0.25f);
    }
    ASSERT_EQ(particles.TrailCounts()[0], 4u);
    // Slot 0 alone moves now, and its fifth point does not fit in 4 cells. All rings share one
    // length, so the others are enlarged too and must keep their points in order.
    Place(particles, 0, 4.0f);
    trail.Update(kLocalSpace, particles, 0, 0.25f);
    EXPECT_EQ(particles.GetTrailRingLength(), 8u);
    const std::vector<ParticleTrailRecord> first = Ring(particles, 0);
    ASSERT_EQ(first.size(), 5u);
    for (size_t k = 0; k < 5; ++k)
    {
        EXPECT_EQ(first[k].x, float(k));
        EXPECT_EQ(first[k].time, 0.25f * float(k + 1));
    }
    const std::vector<ParticleTrailRecord> second = Ring(particles, 1);
    ASSERT_EQ(second.size(), 4u);
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ(second[k].y, float(k));
    EXPECT_EQ(Ring(particles, 2).size(), 1u);
}

TEST(TrailRecording, RecordingSpace)
{
    Matrix4x4f moved;
    moved.SetTranslate(Vector3f(10.0f, 0.0f, 0.0f));
    struct Case
    {
        bool worldSpace;
        bool simulatesInWorld;
        float expectedX;
    };
    // World recording of locally simulated particles applies the matrix: 1 + 10 = 11. Particles
    // simulated in the world already have world positions, so applying it there would add the
    // offset twice.
    const Case cases[] = {{true, false, 11.0f}, {true, true, 1.0f}, {false, false, 1.0f}};
    for (const Case& c : cases)
    {
        ParticleSystemParticles particles;
        MakeParticles(particles, 1);
        Place(particles, 0, 1.0f);
        TrailModule trail = MakeTrailModule();
        trail.worldSpace = c.worldSpace;
        trail.Update(TrailRecordingSpace{c.simulatesInWorld, moved}, particles, 0, 0.1f);
        ASSERT_EQ(particles.TrailCounts()[0], 1u);
        EXPECT_EQ(particles.TrailRow(0)[0].x, c.expectedX) << c.worldSpace << c.simulatesInWorld;
    }
}

TEST(TrailRecording, RingsStopGrowingAtTheCapAndLogOnce)
{
    ParticleSystemParticles particles;
    MakeParticles(particles, 1000);
    TrailModule trail = MakeTrailModule();
    trail.minVertexDistance = 0.0f;
    // A point lifetime far beyond the run: nothing expires.
    for (size_t i = 0; i < 1000; ++i)
        particles.Channel(kParticleInverseStartLifetime)[i] = 1e-9f;
    LogCapture log;
    // Every step records; past 1024 steps every ring is full and drops its oldest point.
    for (int step = 0; step <= 1100; ++step)
    {
        for (size_t i = 0; i < 1000; ++i)
            particles.Channel(kParticlePositionX)[i] = float(step);
        trail.Update(kLocalSpace, particles, 0, 0.001f);
    }
    EXPECT_EQ(particles.GetTrailRingLength(), kMaxTrailRingPoints);
    EXPECT_EQ(particles.TrailCounts()[999], kMaxTrailRingPoints);
    // The 77 updates from step 1024 to 1100 each drop a point in 1000 rings, yet the message
    // appears a single time.
    EXPECT_EQ(log.Count("oldest points are dropped"), 1u);
    const std::vector<ParticleTrailRecord> ring = Ring(particles, 0);
    // 1101 points were recorded, x = 0 to 1100, and 1024 fit, so 0 to 76 are gone and the oldest
    // left is 77.
    EXPECT_EQ(ring.front().x, float(1101 - kMaxTrailRingPoints));
    EXPECT_EQ(ring.back().x, 1100.0f);
}
