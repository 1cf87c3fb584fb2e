// The size pass: size over lifetime and size by speed, their ranges and stored forms.
#include "Modules/ParticleSystem/Modules/SizeBySpeedModule.h"
#include "Modules/ParticleSystem/Modules/SizeModule.h"
#include "Modules/ParticleSystem/Tests/MotionTestSupport.h"
#include "Modules/ParticleSystem/Tests/StoredFieldNames.h"
#include "Runtime/Testing/Transfer/RecordTransferHelpers.h"
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
MotionBuffer& WithSizes(MotionBuffer& b, float startSize, bool size3D = false)
{
    // Channels are enabled before Clear and filled after it, so the start sizes are the last thing
    // written. The loop relies on the x, y and z channel ids being consecutive, and it fills up to
    // Padded() rather than stopping at the particle count.
    b.particles.EnableSize();
    if (size3D)
        b.particles.EnableSize3D();
    b.Clear();
    for (int a = 0; a < (size3D ? 3 : 1); ++a)
        std::fill(b.Channel(ParticleChannel(kParticleStartSizeX + a)), b.Channel(ParticleChannel(kParticleStartSizeX + a)) + b.Padded(), startSize);
    return b;
}
} // namespace

TEST(SizeModuleUpdate, MultipliersOverTheLifetime)
{
    const struct
    {
        const char* name;
        MinMaxCurveMode mode;
        float scalar, agePercent, expected;
    } cases[] = {
        {"constant 2", kCurveModeConstant, 2.0f, 0.0f, 3.0f},
        {"constant -1 never negative", kCurveModeConstant, -1.0f, 0.0f, 0.0f},
        {"ramp at a quarter", kCurveModeCurve, 1.0f, 25.0f, 0.375f},
    };
    for (const auto& c : cases)
    {
        SizeModule module;
        module.Reset();
        module.curve.Reset(c.mode, c.scalar);
        MotionBuffer b(4);
        WithSizes(b, 1.5f);
        b.SetAgePercent(c.agePercent);
        module.Update(b.particles, 0, 4);
        EXPECT_NEAR(b.Get(kParticleSizeX, 2), c.expected, 1e-6f) << c.name;
    }
}

TEST(SizeModuleUpdate, RandomConstantsKeepOneSizePerParticle)
{
    SizeModule module;
    module.Reset();
    module.curve.Reset(kCurveModeRandomBetweenConstants, 3.0f);
    module.curve.SetMinScalar(1.0f);
    MotionBuffer b(8);
    WithSizes(b, 1.0f);
    // Particles 1 and 5 share a seed, which lets the test tell a size drawn from the seed apart
    // from one that depends on the particle's place in the buffer.
    b.particles.RandomSeeds()[5] = b.particles.RandomSeeds()[1];
    module.Update(b.particles, 0, 8);
    // Sizes are copied out because the second Update writes to the same channel.
    std::vector<float> first(b.Channel(kParticleSizeX), b.Channel(kParticleSizeX) + 8);
    b.SetAgePercent(80.0f);
    module.Update(b.particles, 0, 8);
    for (size_t i = 0; i < 8; ++i)
    {
        // Age moved to 80 percent and nothing changed, so the draw depends on the seed alone. It
        // also shows that Update multiplies the start size, not its own last result, which would
        // compound each frame.
        EXPECT_EQ(b.Get(kParticleSizeX, i), first[i]) << i;
        EXPECT_GE(first[i], 1.0f);
        EXPECT_LE(first[i], 3.0f);
    }
    EXPECT_EQ(first[5], first[1]) << "the same seed, the same size";
    // Guards against a draw that ignores the seed and gives the same number to all particles,
    // which the checks above would accept.
    EXPECT_NE(first[0], first[1]);
}

TEST(SizeModuleUpdate, AxesAndRange)
{
    SizeModule module;
    module.Reset();
    module.separateAxes = true;
    module.curve.Reset(kCurveModeConstant, 2.0f);
    module.y.Reset(kCurveModeConstant, 3.0f);
    module.z.Reset(kCurveModeConstant, 4.0f);

    MotionBuffer flat(4);
    WithSizes(flat, 1.0f);
    module.Update(flat.particles, 0, 4);
    EXPECT_EQ(flat.Get(kParticleSizeX, 0), 2.0f) << "without 3D sizes only x, from the first curve";
    EXPECT_FALSE(flat.particles.HasChannel(kParticleSizeY));

    MotionBuffer three(16);
    WithSizes(three, 1.0f, true);
    // The -7 marks entries that Update has not touched. The z channel needs no marker: its
    // untouched entries read 0, which differs from the expected 4.
    std::fill(three.Channel(kParticleSizeX), three.Channel(kParticleSizeX) + 16, -7.0f);
    // The range is half open: particles 8 to 15 are written, and 0 to 7 must keep their old
    // contents.
    module.Update(three.particles, 8, 16);
    for (size_t i = 0; i < 16; ++i)
    {
        const bool inRange = i >= 8;
        EXPECT_EQ(three.Get(kParticleSizeX, i), inRange ? 2.0f : -7.0f) << i;
        EXPECT_EQ(three.Get(kParticleSizeZ, i), inRange ? 4.0f : 0.0f) << i;
    }
}

TEST(SizeBySpeedUpdate, SpeedMapsThroughTheRange)
{
    // Expected sizes are 2 times the ramp at (speed - min) / (max - min), held to 0..1. For the
    // range 2..6 a speed of 4 gives 0.5 and size 1, a speed of 1 gives 0, and a speed of 10 stops
    // at 2. With no width the division would be by zero, so speeds below the limit give 0 and
    // those at it give the full ramp.
    const struct
    {
        Vector2f range;
        Vector3f velocity, animatedVelocity;
        float expected;
    } cases[] = {
        {Vector2f(0, 1), Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0.0f},
        {Vector2f(0, 1), Vector3f(0.5f, 0, 0), Vector3f(0, 0, 0), 1.0f},
        {Vector2f(0, 1), Vector3f(0, 3, 0), Vector3f(0, 0, 0), 2.0f},
        {Vector2f(2, 6), Vector3f(0, 0, 4), Vector3f(0, 0, 0), 1.0f},
        {Vector2f(2, 6), Vector3f(1, 0, 0), Vector3f(0, 0, 0), 0.0f},
        {Vector2f(2, 6), Vector3f(10, 0, 0), Vector3f(0, 0, 0), 2.0f},
        {Vector2f(0, 10), Vector3f(3, 0, 0), Vector3f(0, 4, 0), 1.0f},  // |(3, 4, 0)| = 5 is half the range
        // A zero-width range written by a row: a step, never infinities or NaNs.
        {Vector2f(2, 2), Vector3f(1, 0, 0), Vector3f(0, 0, 0), 0.0f},
        {Vector2f(2, 2), Vector3f(2, 0, 0), Vector3f(0, 0, 0), 2.0f},
    };
    for (const auto& c : cases)
    {
        SizeBySpeedModule module;
        module.Reset();
        module.range = c.range;
        MotionBuffer b(4);
        WithSizes(b, 2.0f);
        for (int a = 0; a < 3; ++a)
        {
            std::fill(b.Channel(ParticleChannel(kParticleVelocityX + a)), b.Channel(ParticleChannel(kParticleVelocityX + a)) + 4, (&c.velocity.x)[a]);
            std::fill(b.Channel(ParticleChannel(kParticleAnimatedVelocityX + a)), b.Channel(ParticleChannel(kParticleAnimatedVelocityX + a)) + 4,
                (&c.animatedVelocity.x)[a]);
        }
        // The last argument is false because no size pass ran before this one: the module then
        // starts from the start size of 2.
        module.Update(b.particles, 0, 4, false);
        EXPECT_TRUE(std::isfinite(b.Get(kParticleSizeX, 1)));
        EXPECT_NEAR(b.Get(kParticleSizeX, 1), c.expected, 1e-5f) << c.range.x << ".." << c.range.y << " v " << c.velocity.x;
    }
}

TEST(SizeBySpeedUpdate, ScalesWhatTheSizeModuleWrote)
{
    SizeModule size;
    size.Reset();
    size.curve.Reset(kCurveModeConstant, 0.5f);
    SizeBySpeedModule bySpeed;
    bySpeed.Reset();
    bySpeed.curve.Reset(kCurveModeConstant, 2.0f);
    MotionBuffer b(16);
    WithSizes(b, 3.0f);
    size.Update(b.particles, 0, 16);
    // Passing true makes the module scale the sizes already in the channel: 3 * 0.5 = 1.5 and then
    // 1.5 * 2 = 3. Starting again from the start size would give 6. Particle 3 lies outside 8..16
    // and keeps 1.5.
    bySpeed.Update(b.particles, 8, 16, true);
    EXPECT_EQ(b.Get(kParticleSizeX, 3), 1.5f);
    EXPECT_EQ(b.Get(kParticleSizeX, 9), 3.0f);
}

TEST(SizeModulesStored, FieldsRangesAndRoundTrips)
{
    SizeModule size;
    size.Reset();
    SizeBySpeedModule bySpeed;
    bySpeed.Reset();
    TypeTree a, b;
    EXPECT_EQ(StoredFieldNames(size, a), (std::vector<std::string>{"enabled", "curve", "y", "z", "separateAxes"}));
    EXPECT_EQ(StoredFieldNames(bySpeed, b), (std::vector<std::string>{"enabled", "curve", "y", "z", "range", "separateAxes"}));

    const struct
    {
        // Loading keeps the lower end below the upper one by moving x to y - 0.001, so (3, 1)
        // becomes (0.999, 1). The upper end stays as stored, and a proper range passes unchanged.
        Vector2f stored, loaded;
    } ranges[] = {{Vector2f(5, 5), Vector2f(4.999f, 5)}, {Vector2f(3, 1), Vector2f(0.999f, 1)}, {Vector2f(0, 1), Vector2f(0, 1)}};
    for (const auto& r : ranges)
    {
        StoredModule<SizeBySpeedModule> stored, back;
        stored.module.range = r.stored;
        ASSERT_TRUE(ReadBinary(WriteBinary(stored), back));
        EXPECT_EQ(back.module.range.x, r.loaded.x) << r.stored.x;
        EXPECT_EQ(back.module.range.y, r.loaded.y) << r.stored.x;
    }

    bySpeed.SetEnabled(true);
    bySpeed.separateAxes = true;
    // The range must be a valid one here. Loading would adjust a reversed or empty range, and the
    // bytes compared below would no longer match.
    bySpeed.range = Vector2f(2.0f, 7.0f);
    bySpeed.y.Reset(kCurveModeRandomBetweenConstants, 4.0f);
    bySpeed.z.Reset(kCurveModeConstant, 0.25f);
    SizeBySpeedModule binary, json, safe;
    binary.Reset();
    json.Reset();
    safe.Reset();
    const dynamic_array<uint8_t> bytes = WriteBinary(bySpeed);
    ASSERT_TRUE(ReadBinary(bytes, binary));
    ReadJSON(WriteJSON(bySpeed), json);
    ASSERT_TRUE(SafeReadInto(bySpeed, safe, "SizeBySpeedModule"));
    // Each copy is written out once more and compared byte for byte with the first output, which
    // covers fields that no single check names. The size is asserted first, so memcmp stays inside
    // both buffers.
    for (SizeBySpeedModule* back : {&binary, &json, &safe})
    {
        const dynamic_array<uint8_t> again = WriteBinary(*back);
        ASSERT_EQ(again.size(), bytes.size());
        EXPECT_EQ(std::memcmp(again.data(), bytes.data(), bytes.size()), 0);
    }

    ParticleSystemModules modules;
    ParticlePropertyTarget target{nullptr, &modules, nullptr};
    dynamic_array<ParticlePropertyEntry> rows;
    g_SizeBySpeedModulePropertyHandler.BuildPropertyTable(rows);
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[7].nameHash, PropertyNameHash("SizeBySpeedModule.range.x"));
    // A row write skips the adjustment that loading makes, which is why Update has to cope with a
    // range of zero width by itself.
    g_SizeBySpeedModulePropertyHandler.SetPropertyValue(target, 7, 7.0f);
    EXPECT_EQ(modules.m_SizeBySpeedModule.range.x, 7.0f) << "rows store the range as it comes";
    // Rows run from 0 to 8, so 9 is one past the end and reads as 0.
    EXPECT_EQ(g_SizeBySpeedModulePropertyHandler.GetPropertyValue(target, 9), 0.0f);
    // The list is emptied before it is reused, so the count of 7 covers the size module's rows
    // alone.
    rows.clear();
    g_SizeModulePropertyHandler.BuildPropertyTable(rows);
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[6].nameHash, PropertyNameHash("SizeModule.z.minScalar"));
}

TEST(SizeModulesScriptQuery, MultipliersForOneParticle)
{
    SizeModule size;
    size.Reset();  // the ramp: 0 at birth
    SizeBySpeedModule bySpeed;
    bySpeed.Reset();
    bySpeed.range = Vector2f(0.0f, 10.0f);
    // The size factor is the ramp at 1 - remaining / startLifetime: 1 of 4 seconds left gives
    // 0.75. The speed factor is the length of the velocity over 10: |(3, 4, 0)| = 5 gives 0.5, and
    // 20 is held at 1.
    const struct
    {
        float startLifetime, remaining;
        Vector3f velocity;
        float sizeFactor, speedFactor;
    } cases[] = {
        {0.0f, 0.0f, Vector3f(0, 0, 0), 0.0f, 0.0f},  // no lifetime: the curve at 0
        {4.0f, 1.0f, Vector3f(3, 4, 0), 0.75f, 0.5f},
        {2.0f, 2.0f, Vector3f(20, 0, 0), 0.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        Particle p{};
        p.startLifetime = c.startLifetime;
        p.remainingLifetime = c.remaining;
        p.velocity = c.velocity;
        float sizes[3] = {2.0f, 2.0f, 2.0f};
        // The multiplier is applied in place to the sizes passed in, so they start at 2 and not at
        // 0. With false only the first element changes.
        size.GetParticleSizeMultiplier(p, false, sizes);
        EXPECT_NEAR(sizes[0], 2.0f * c.sizeFactor, 1e-5f) << c.startLifetime;
        EXPECT_EQ(sizes[1], 2.0f) << "one axis only";
        float speedSizes[3] = {2.0f, 2.0f, 2.0f};
        bySpeed.GetParticleSizeMultiplier(p, true, speedSizes);
        // With true the factor reaches the third element too, although separateAxes was not set:
        // the one curve then serves all axes.
        EXPECT_NEAR(speedSizes[2], 2.0f * c.speedFactor, 1e-5f) << c.startLifetime;
    }
}
