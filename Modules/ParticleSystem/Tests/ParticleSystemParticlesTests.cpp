// The particle buffer: switching channels on, growth with its four-wide padding, the record
// conversions, trail rows across growth and the removal sweep.
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// A buffer of `count` particles whose seed and position x are their index and whose ages are 0.
void Fill(ParticleSystemParticles& particles, size_t count)
{
    // The channels written below are there without being switched on; tests that need others
    // enable them after this call, so those start from the values set here.
    particles.Reserve(count);
    particles.Resize(count);
    for (size_t i = 0; i < count; ++i)
    {
        // The seed doubles as an identity: when a removal moves particles around, it tells which
        // original particle now sits at an index.
        particles.RandomSeeds()[i] = uint32_t(i);
        particles.Channel(kParticlePositionX)[i] = float(i);
        particles.Channel(kParticleAge)[i] = 0.0f;
        particles.Channel(kParticleStartSizeX)[i] = 1.0f + float(i);
        particles.Channel(kParticleRotationZ)[i] = 0.5f * float(i);
    }
}

// Reaches RecordAndKill through the untyped user pointer of the death context, so it has to
// outlive the sweep.
struct DeathLog
{
    std::vector<std::pair<size_t, uint32_t>> deaths;  // index, seed of the particle that died
};

void RecordAndKill(void* user, ParticleSystemParticles& particles, size_t index, uint64_t& count)
{
    // The entry is taken before the kill, because KillParticle moves the last particle into this
    // index and lowers the count. Read afterwards, the seed would belong to the survivor.
    static_cast<DeathLog*>(user)->deaths.push_back({index, particles.RandomSeeds()[index]});
    KillParticle(particles, index, count);
}
}

TEST(ParticleSystemParticles, SwitchingOnSizeAndRotationPerAxis)
{
    ParticleSystemParticles particles;
    Fill(particles, 6);
    particles.EnableSize();
    // The current size is set to 10 plus the index, apart from the start size of 1 plus the index,
    // so the checks can tell which x was spread to the other axes.
    for (size_t i = 0; i < 6; ++i)
        particles.Channel(kParticleSizeX)[i] = 10.0f + float(i);
    // Both sizes get their y and z from their own x: particle 2 ends with a start size of 3 on
    // each axis and a current z size of 12.
    particles.EnableSize3D();
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(particles.Channel(kParticleStartSizeX)[i], 1.0f + float(i));
        EXPECT_EQ(particles.Channel(kParticleStartSizeY)[i], 1.0f + float(i));
        EXPECT_EQ(particles.Channel(kParticleStartSizeZ)[i], 1.0f + float(i));
        EXPECT_EQ(particles.Channel(kParticleSizeZ)[i], 10.0f + float(i));
    }

    particles.EnableAngularVelocity();
    for (size_t i = 0; i < 6; ++i)
        particles.Channel(kParticleAngularVelocityZ)[i] = 3.0f;
    // The z rotation survives the switch and x starts at 0, but the angular velocity is cleared on
    // all axes, including the 3 just written to z. Angular velocities must therefore be set after
    // this call.
    particles.EnableRotation3D();
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(particles.Channel(kParticleRotationZ)[i], 0.5f * float(i));
        EXPECT_EQ(particles.Channel(kParticleRotationX)[i], 0.0f);
        for (ParticleChannel c : {kParticleAngularVelocityX, kParticleAngularVelocityY, kParticleAngularVelocityZ})
            EXPECT_EQ(particles.Channel(c)[i], 0.0f);
    }
}

TEST(ParticleSystemParticles, GrowthKeepsRoomForFourWidePadding)
{
    ParticleSystemParticles particles;
    particles.Reserve(5);
    particles.Resize(5);
    // Five particles take two groups of four, so the block needs at least 8 places.
    EXPECT_GE(particles.GetCapacity(), 8u);
    EXPECT_EQ(particles.GetCapacity() % kParticleCapacityGranularity, 0u);
    // The fills write whole groups of four; the address sanitizer flags any write past the block.
    particles.EnableAxisOfRotation();
    particles.EnableNoiseSum();
    // Index 4 lies in the second, partly used group, so this also checks that the fill got past
    // the first one. The default axis is y.
    EXPECT_EQ(particles.Channel(kParticleAxisOfRotationY)[4], 1.0f);

    // Growing the count past the capacity without a reserve still keeps the padding inside.
    particles.Resize(33);
    // 33 particles round up to nine groups of four, which is 36 places.
    EXPECT_GE(particles.GetCapacity(), 36u);
    EXPECT_EQ(particles.GetCapacity() % kParticleCapacityGranularity, 0u);
    particles.EnableInitialVelocity();

    // Asking for the capacity already held, or for the current count, must leave the block's size
    // alone.
    const size_t capacity = particles.GetCapacity();
    particles.Reserve(capacity);
    particles.Resize(33);
    EXPECT_EQ(particles.GetCapacity(), capacity);
    EXPECT_EQ(particles.GetCount(), 33u);
}

TEST(ParticleSystemParticles, BitsSurviveGrowthAndNewBitsAreClear)
{
    ParticleSystemParticles particles;
    Fill(particles, 20);
    particles.EnableLightBits();
    particles.SetLightBit(3, true);
    // Index 31 is past the 20 particles, yet its bit must survive too, so growth has to carry over
    // the stored bits and not just those of the count.
    particles.SetLightBit(31, true);
    particles.SetTriggerBitsEnabled(true);
    // Trigger bits are sized by the particle count when switched on, and the reserve below extends
    // them to at least 100.
    EXPECT_EQ(particles.GetTriggerBitCount(), 20u);
    particles.SetTriggerBit(19, true);
    particles.Reserve(100);
    EXPECT_TRUE(particles.GetLightBit(3));
    EXPECT_TRUE(particles.GetLightBit(31));
    EXPECT_FALSE(particles.GetLightBit(64));
    EXPECT_TRUE(particles.GetTriggerBit(19));
    EXPECT_GE(particles.GetTriggerBitCount(), 100u);
    EXPECT_FALSE(particles.GetTriggerBit(20));

    // The destination comes first: particle 3 is copied over particle 5 and takes its light bit
    // along.
    particles.CopyElement(5, 3);
    EXPECT_TRUE(particles.GetLightBit(5));
    particles.CopyElement(0, 19);
    EXPECT_FALSE(particles.GetTriggerBit(0)) << "the trigger bit stays with its index";
}

TEST(ParticleSystemParticles, RecordsFromAndToTheBuffer)
{
    ParticleSystemParticles particles;
    Fill(particles, 4);
    // With one accumulator kept per particle, the record's second value, 0.75, has nowhere to go
    // and reads back as 0.
    particles.SetEmissionAccumulatorCount(1);

    Particle in{};
    in.position = Vector3f(1, 2, 3);
    in.rotation = Vector3f(7, 8, 9);
    in.startSize = Vector3f(2, 3, 4);
    in.startLifetime = 4.0f;
    in.remainingLifetime = 1.0f;
    in.emissionAccumulators[0] = 0.25f;
    in.emissionAccumulators[1] = 0.75f;
    in.randomSeed = 77;
    particles.SetFromParticleRecords(&in, 1, 1);
    // Age is a percentage of the lifetime: 3 of 4 seconds have passed, which gives 75. The
    // lifetime itself is kept as its inverse, 0.25.
    EXPECT_FLOAT_EQ(particles.Channel(kParticleAge)[1], 75.0f);
    EXPECT_FLOAT_EQ(particles.Channel(kParticleInverseStartLifetime)[1], 0.25f);

    // A zero lifetime has no percentage, so the age is set to 0 instead of dividing by zero, while
    // the inverse becomes infinite.
    Particle zeroLifetime = in;
    zeroLifetime.startLifetime = 0.0f;
    particles.SetFromParticleRecords(&zeroLifetime, 1, 2);
    EXPECT_EQ(particles.Channel(kParticleAge)[2], 0.0f);
    EXPECT_EQ(particles.Channel(kParticleInverseStartLifetime)[2], std::numeric_limits<float>::infinity());

    Particle out;
    // The byte pattern makes a field that CopyParticle failed to write stand out, where a zeroed
    // record could pass by luck.
    std::memset(static_cast<void*>(&out), 0xcd, sizeof(out));
    particles.CopyParticle(&out, 1, 1);
    EXPECT_EQ(out.position.z, 3.0f);
    // Channels that are not switched on read back as defaults: zero for velocities and the y axis
    // for the axis of rotation.
    EXPECT_EQ(out.initialVelocity.x, 0.0f);
    EXPECT_EQ(out.axisOfRotation.x, 0.0f);
    EXPECT_EQ(out.axisOfRotation.y, 1.0f);
    EXPECT_EQ(out.axisOfRotation.z, 0.0f);
    EXPECT_EQ(out.rotation.x, 0.0f) << "without 3D rotation only z is kept";
    EXPECT_EQ(out.rotation.z, 9.0f);
    EXPECT_EQ(out.angularVelocity.z, 0.0f);
    EXPECT_EQ(out.startSize.z, 2.0f) << "without 3D size every axis is x";
    EXPECT_EQ(out.randomSeed, 77u);
    // Both lifetimes are worked out from the stored age and inverse: 1 / 0.25 is 4, and the
    // remaining quarter of it is 1. Hence the comparison with a tolerance.
    EXPECT_FLOAT_EQ(out.remainingLifetime, 1.0f);
    EXPECT_FLOAT_EQ(out.startLifetime, 4.0f);
    EXPECT_EQ(out.emissionAccumulators[0], 0.25f);
    EXPECT_EQ(out.emissionAccumulators[1], 0.0f);
}

TEST(ParticleSystemParticles, CustomDataCopiesAtMostTheParticleCount)
{
    ParticleSystemParticles particles;
    Fill(particles, 3);
    std::vector<Vector4f> values(5, Vector4f(1, 2, 3, 4));
    EXPECT_EQ(particles.SetCustomData(values.data(), 1, values.size()), 0u) << "stream not switched on";
    particles.EnableCustomData(1);
    // Five values are offered for three particles, so three are copied and the return value says
    // so.
    EXPECT_EQ(particles.SetCustomData(values.data(), 1, values.size()), 3u);
    // Growing the count after the write leaves particles 3 and 4 without data of their own, which
    // the read below must show as zero and not as leftover memory.
    particles.Resize(5);
    std::vector<Vector4f> out(8);
    EXPECT_EQ(particles.GetCustomData(out.data(), 1, out.size()), 5u);
    EXPECT_EQ(out[2].w, 4.0f);
    EXPECT_EQ(out[3].x, 0.0f) << "new particles start with zero custom data";
}

TEST(ParticleSystemParticles, TrailRowsKeepTheirOrderAcrossGrowth)
{
    ParticleSystemParticles particles;
    Fill(particles, 32);
    particles.EnableTrails();
    ASSERT_EQ(particles.GetTrailRingLength(), 4u);
    ASSERT_EQ(particles.GetTrailRows(), 32u);
    // Particle 5 holds three records wrapped around its ring: oldest at 3, then 0, newest at 1.
    ParticleTrailRecord* row = particles.TrailRow(5);
    // The x values 1, 2 and 3 follow the age of the records and not their slots, so the order can
    // be checked after the rows move.
    row[3] = {1, 0, 0, 0.1f};
    row[0] = {2, 0, 0, 0.2f};
    row[1] = {3, 0, 0, 0.3f};
    particles.TrailStarts()[5] = 3;
    particles.TrailCounts()[5] = 3;
    particles.TrailHeads()[5] = 1;

    // Growth moves each row and unwraps it: the oldest record goes to slot 0 and the newest to
    // slot 2, so start, head and count become 0, 2 and 3. Copying the slots as they were while
    // resetting the start would mix up the order.
    particles.Reserve(64);
    EXPECT_EQ(particles.GetTrailRows(), 64u);
    row = particles.TrailRow(5);
    for (int j = 0; j < 3; ++j)
        EXPECT_EQ(row[j].x, float(j + 1));
    EXPECT_EQ(particles.TrailStarts()[5], 0u);
    EXPECT_EQ(particles.TrailHeads()[5], 2u);
    EXPECT_EQ(particles.TrailCounts()[5], 3u);
    // Particle 4 had no records and row 40 is new. An empty row has its head at 3, the last slot
    // of a ring of four, so one step on wraps to slot 0.
    for (size_t p : {size_t(4), size_t(40)})
    {
        EXPECT_EQ(particles.TrailHeads()[p], 3u);
        EXPECT_EQ(particles.TrailCounts()[p], 0u);
    }

    // Copying a particle takes its ring and its count along, so a particle moved by a removal
    // keeps its trail.
    particles.CopyElement(9, 5);
    EXPECT_EQ(particles.TrailRow(9)[2].x, 3.0f);
    EXPECT_EQ(particles.TrailCounts()[9], 3u);
}

TEST(ParticleSystemParticles, RemovalSweepExaminesAGroupAgainAfterAMove)
{
    ParticleSystemParticles particles;
    Fill(particles, 8);
    particles.Channel(kParticleAge)[2] = 101.0f;
    particles.Channel(kParticleAge)[7] = 150.0f;
    particles.Channel(kParticleAge)[5] = 100.0f;  // exactly at the end of its life: still alive

    DeathLog log;
    ParticleDeathContext context{&RecordAndKill, &log};
    uint64_t count = particles.GetCount();
    RemoveExpiredParticles(count, context, particles, 0);

    EXPECT_EQ(count, 6u);
    EXPECT_EQ(particles.GetCount(), 6u);
    // Particle 2 dies first and the last one, 7, moves into its place. That one has expired too,
    // so index 2 must be looked at again; then particle 6 moves in and lives. A sweep that went
    // straight on would leave particle 7 in the buffer.
    const std::vector<std::pair<size_t, uint32_t>> expected = {{2, 2}, {2, 7}};
    EXPECT_EQ(log.deaths, expected);
    EXPECT_EQ(particles.RandomSeeds()[2], 6u);
    EXPECT_EQ(particles.Channel(kParticlePositionX)[2], 6.0f);
}

TEST(ParticleSystemParticles, RemovalKeepsExpiredParticlesWithTrailRecords)
{
    ParticleSystemParticles particles;
    Fill(particles, 6);
    particles.EnableTrails();
    // Both are past 100, but only particle 1 gets trail records, so the first sweep may remove
    // just particle 4.
    for (size_t i : {size_t(1), size_t(4)})
        particles.Channel(kParticleAge)[i] = 120.0f;
    particles.TrailCounts()[1] = 2;
    uint64_t counter = 1;

    uint64_t count = particles.GetCount();
    // Particle 5 moves into the place of 4 and the counter drops from 1 to 0. The empty death
    // context has no callback, so the sweep does the removal itself.
    RemoveExpiredParticlesKeepingTrails(count, true, ParticleDeathContext{}, particles, 0, &counter);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(particles.RandomSeeds()[1], 1u) << "its trail still shows";
    EXPECT_EQ(particles.RandomSeeds()[4], 5u);
    EXPECT_EQ(counter, 0u);

    particles.TrailCounts()[1] = 0;
    // With its records gone, particle 1 is removed as well. The counter is unsigned and already 0,
    // so taking one more off would wrap it to a huge value.
    RemoveExpiredParticlesKeepingTrails(count, true, ParticleDeathContext{}, particles, 0, &counter);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(counter, 0u) << "the counter does not go below zero";
}

TEST(ParticleSystemParticles, SharedByReference)
{
    ParticleSystemParticles particles;
    EXPECT_EQ(particles.GetReferenceCount(), 1);
    particles.AddReference();
    // The return value is the count from before the call, so 1 means that the last reference was
    // just given up. The call only counts: this buffer lives on the stack and is not freed by it.
    EXPECT_EQ(particles.RemoveReference(), 2);
    EXPECT_EQ(particles.RemoveReference(), 1);
}

TEST(ParticleSystemParticles, RecordsGoInAndOutAlikeInGroupsOfFourAndOneAtATime)
{
    // Eleven records: two whole groups and three more, with every optional channel off and on,
    // written from an index that starts a group and from one that does not.
    std::vector<Particle> records(11);
    for (size_t k = 0; k < records.size(); ++k)
    {
        // Writing the record as a row of floats gives each field its own value, 2.01 for the first
        // field of record 2, so swapped fields or records show up in the comparisons.
        float* fields = reinterpret_cast<float*>(&records[k]);
        for (size_t f = 0; f < sizeof(Particle) / sizeof(float); ++f)
            fields[f] = float(k) + 0.01f * float(f + 1);
        // Color, seed and lifetimes are set after the loop above, which left unrelated float
        // values in them.
        records[k].color = ColorRGBA32(uint8_t(k), uint8_t(2 * k), 200, 255);
        records[k].randomSeed = uint32_t(1000 + k);
        records[k].startLifetime = 2.0f + float(k);
        records[k].remainingLifetime = 1.0f;
    }
    records[3].startLifetime = 0.0f;  // no usable lifetime: age 0
    // Records 3 and 6 fall in different groups of four when the write starts on a group, so each
    // group mixes an odd lifetime with three ordinary ones that must not be affected.
    records[6].startLifetime = std::numeric_limits<float>::infinity();
    for (bool optional : {false, true})
        for (size_t first : {size_t(0), size_t(4), size_t(1)})
        {
            SCOPED_TRACE(testing::Message() << "optional channels " << optional << ", first index " << first);
            ParticleSystemParticles together, alone;
            for (ParticleSystemParticles* p : {&together, &alone})
            {
                // Both buffers start with the same content and channels, so a difference later can
                // come only from the way the records were written.
                Fill(*p, first + records.size());
                if (optional)
                {
                    p->EnableAxisOfRotation();
                    p->EnableInitialVelocity();
                    p->EnableRotation3D();
                    p->EnableAngularVelocity();
                    p->EnableSize3D();
                    p->SetEmissionAccumulatorCount(2);
                }
            }
            // One call for all eleven records lets the grouped path run, while the loop after it
            // forces the single path for the same indices.
            together.SetFromParticleRecords(records.data(), records.size(), first);
            for (size_t k = 0; k < records.size(); ++k)
                alone.SetFromParticleRecords(&records[k], 1, first + k);
            // Only the written particles: the ones before `first` keep what Fill left, unset channels included.
            for (int c = 0; c < kParticleChannelCount; ++c)
                if (together.HasChannel(ParticleChannel(c)))
                {
                    // The bytes are compared and not the floats, so the two paths must agree on
                    // the sign of a zero and on any NaN as well.
                    for (size_t i = first; i < together.GetCount(); ++i)
                        EXPECT_EQ(std::memcmp(&together.Channel(ParticleChannel(c))[i], &alone.Channel(ParticleChannel(c))[i], sizeof(float)), 0)
                            << "channel " << c << ", particle " << i;
                }
            // Colors and seeds are kept outside the float channels, so the loop above does not
            // reach them.
            for (size_t i = first; i < together.GetCount(); ++i)
            {
                EXPECT_EQ(together.Colors()[i], alone.Colors()[i]) << i;
                EXPECT_EQ(together.RandomSeeds()[i], alone.RandomSeeds()[i]) << i;
            }

            std::vector<Particle> many(records.size()), single(records.size());
            together.CopyParticle(many.data(), many.size(), first);
            for (size_t k = 0; k < single.size(); ++k)
                together.CopyParticle(&single[k], 1, first + k);
            EXPECT_EQ(std::memcmp(many.data(), single.data(), many.size() * sizeof(Particle)), 0);
            // Agreement between the two reads would not reveal an error common to both, so one
            // record from the second group is also held against its source. Position and seed are
            // stored whether or not the optional channels are on.
            EXPECT_EQ(many[5].position, records[5].position);
            EXPECT_EQ(many[5].randomSeed, records[5].randomSeed);
        }
}
