// The colour-over-lifetime and colour-by-speed kernels: the batch kernels byte for byte against
// the scalar reference in every state and key rule, the worked examples of both products, the
// speed map and its degenerate ranges, and hostile gradient records.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>
#include "Modules/ParticleSystem/Internal/ParticleRandom.h"
#include "Modules/ParticleSystem/Modules/ParticleCurrentColor.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/Testing/Particles/ParticleKernelFixtures.h"
#include "Runtime/Testing/Particles/ParticleKernelReference.h"

using namespace kernelfixtures;

namespace
{
// std::to_string turns each channel into a number; streaming a byte-sized channel directly would
// print a character.
std::string ColorText(ColorRGBA32 c)
{
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " + std::to_string(c.a) + ")";
}

// One row of the state and key-rule table: the gradient state and the key rule of each gradient.
struct StateRow
{
    const char* name;
    MinMaxGradientMode state;
    // Applied only when the state is random between two gradients; the other rows carry blend here
    // without effect.
    GradientMode minRule;
    GradientMode maxRule;
};
// The two-gradient state appears with all four pairs of key rules, because either gradient can be
// fixed while the other blends.
const StateRow kStateRows[] = {
    {"one gradient, blend", kGradientModeGradient, kGradientModeBlend, kGradientModeBlend},
    {"one gradient, fixed", kGradientModeGradient, kGradientModeBlend, kGradientModeFixed},
    {"two gradients, fixed and fixed", kGradientModeRandomBetweenGradients, kGradientModeFixed, kGradientModeFixed},
    {"two gradients, fixed and blend", kGradientModeRandomBetweenGradients, kGradientModeFixed, kGradientModeBlend},
    {"two gradients, blend and fixed", kGradientModeRandomBetweenGradients, kGradientModeBlend, kGradientModeFixed},
    {"two gradients, blend and blend", kGradientModeRandomBetweenGradients, kGradientModeBlend, kGradientModeBlend},
    {"one colour", kGradientModeColor, kGradientModeBlend, kGradientModeBlend},
    {"two colours", kGradientModeRandomBetweenColors, kGradientModeBlend, kGradientModeBlend},
    {"random gradient colour, blend", kGradientModeRandomColor, kGradientModeBlend, kGradientModeBlend},
    {"random gradient colour, fixed", kGradientModeRandomColor, kGradientModeBlend, kGradientModeFixed},
};

// Sets the state first, then fills colours and keys for it. The maximum blue of 1.5 is
// deliberately above 1, so the colour states also compare how both kernels clamp. The minimum
// gradient gets seed + 1 so that its keys are drawn from a different seed than the maximum's.
void SetUpStateGradient(MinMaxGradient& gradient, const StateRow& row, uint32_t seed)
{
    gradient.Reset(row.state);
    gradient.GetMinColor() = ColorRGBAf(0.1f, 0.7f, 0.3f, 0.9f);
    gradient.GetMaxColor() = ColorRGBAf(0.8f, 0.2f, 1.5f, 0.5f);
    RandomKeys(gradient.EditMaxGradient(), seed, row.maxRule);
    if (row.state == kGradientModeRandomBetweenGradients)
        RandomKeys(gradient.EditMinGradient(), seed + 1, row.minRule);
}

// Speeds of the random particles spread over the whole range.
void WidenSpeedRange(ColorModule&) {}
// This overload and the empty one above let the shared template make the same call for both
// modules; the colour module stores no range.
void WidenSpeedRange(ColorBySpeedModule& module) { module.range = Vector2f(0.5f, 4.0f); }

// Runs the batch kernel and the scalar reference on equal copies of the stored colours, once per
// row of kStateRows. Module cannot be deduced from the argument, so callers name it. Each row
// takes its own key seed, counting up from 100, and therefore a failure names a row that can be
// reproduced alone.
template<class Module, class Reference>
void ExpectBatchMatchesReference(Reference reference)
{
    ParticleSystemParticles particles;
    FillRandom(particles, 10000, 7);
    const size_t padded = RoundUpParticleCount(particles.GetCount(), 4);
    const std::vector<ColorRGBA32> stored(particles.Colors(), particles.Colors() + padded);
    uint32_t seed = 100;
    for (const StateRow& row : kStateRows)
    {
        Module module;
        module.Reset();
        WidenSpeedRange(module);
        SetUpStateGradient(module.gradient, row, seed++);
        // Both buffers start from the particles' colours because the kernels multiply into what
        // the buffer already holds.
        std::vector<ColorRGBA32> ours(stored), expected(stored);
        module.Process(particles, ours.data());
        reference(module, particles, expected.data());
        size_t mismatches = 0;
        for (size_t i = 0; i < particles.GetCount(); ++i)
        {
            // The counter goes up for every mismatch but only the first five are printed, so a
            // broken kernel does not produce 10000 messages while the total below stays exact.
            if (!(ours[i] == expected[i]) && mismatches++ < 5)
                ADD_FAILURE() << row.name << ": particle " << i << " " << ColorText(ours[i]) << " against " << ColorText(expected[i]);
        }
        EXPECT_EQ(mismatches, 0u) << row.name;
        // The kernel's output goes to a separate buffer, so the particles' own colours must
        // survive. Later rows start from the same stored colours, which is why a change here ends
        // the run at once.
        for (size_t i = 0; i < padded; ++i)
            ASSERT_TRUE(particles.Colors()[i] == stored[i]) << row.name << ": the stored colours stay as they were";
    }
}

// Age is a percentage of the lifetime: 50 is half way and 100 the end.
ColorRGBA32 ProcessOneColor(const ColorModule& module, float age, uint32_t seed, ColorRGBA32 colour)
{
    ParticleSystemParticles particles;
    Fill(particles, 1, age);
    particles.RandomSeeds()[0] = seed;
    // Four slots for one particle, because the kernel writes whole groups of four; a single slot
    // would be overrun.
    ColorRGBA32 out[4] = {colour, colour, colour, colour};
    module.Process(particles, out);
    return out[0];
}

Particle LifetimeRecord(float startLifetime, float remainingLifetime, uint32_t seed)
{
    Particle p{};
    p.startLifetime = startLifetime;
    p.remainingLifetime = remainingLifetime;
    p.randomSeed = seed;
    return p;
}
}

TEST(ColorModule, BatchKernelMatchesTheReferenceByteForByteInEveryState)
{
    ExpectBatchMatchesReference<ColorModule>(&reference::ColorModuleProcess);
}

TEST(ColorBySpeedModule, BatchKernelMatchesTheReferenceByteForByteInEveryState)
{
    ExpectBatchMatchesReference<ColorBySpeedModule>(&reference::ColorBySpeedProcess);
}

// Each row fixes the exact bytes of the batch product for one particle. The tests against the
// reference would not notice a change made to both kernels alike; these literal values do.
TEST(ColorModule, WorkedExamples)
{
    struct Case
    {
        const char* name;
        MinMaxGradientMode state;
        ColorRGBAf from, to;  // the gradient's ends, or min and max colour
        float age;
        uint32_t seed;
        ColorRGBA32 particle;
        ColorRGBA32 batch;
    };
    const ColorRGBA32 white(255, 255, 255, 255);
    // Half of 255 is 127.5: the rising blend gives 127 and the falling one 128, so the rounding is
    // pinned in both directions. Just before the end, 99.9 gives 253, while 100 and the slightly
    // larger 100.00001 give full white, so an age past 100 is held and does not wrap to black. In
    // the last row the channels 2, 0.5, -1 and 1 act on 200 as 1, about one half, 0 and 1, giving
    // 200, 100, 0 and 200.
    const Case cases[] = {
        {"black to white at half age", kGradientModeGradient, kBlack, kWhite, 50.0f, 0, white, ColorRGBA32(127, 127, 127, 255)},
        {"black to white at the end", kGradientModeGradient, kBlack, kWhite, 100.0f, 0, white, white},
        {"black to white at the held end age", kGradientModeGradient, kBlack, kWhite, 100.00001f, 0, white, white},
        {"black to white just before the end", kGradientModeGradient, kBlack, kWhite, 99.9f, 0, white, ColorRGBA32(253, 253, 253, 255)},
        {"white to black at half age", kGradientModeGradient, kWhite, kBlack, 50.0f, 0, white, ColorRGBA32(128, 128, 128, 255)},
        {"two colours with random 1", kGradientModeRandomBetweenColors, kBlack, kWhite, 50.0f, kColorSeedWithRandomOne, white,
            ColorRGBA32(254, 254, 254, 255)},
        {"two gradients with random 1", kGradientModeRandomBetweenGradients, kBlack, kWhite, 50.0f, kColorSeedWithRandomOne, white,
            ColorRGBA32(254, 254, 254, 255)},
        {"one colour outside [0, 1]", kGradientModeColor, kWhite, ColorRGBAf(2.0f, 0.5f, -1.0f, 1.0f), 50.0f, 0, ColorRGBA32(200, 200, 200, 200),
            ColorRGBA32(200, 100, 0, 200)},
    };
    // The two rows expecting 254 depend on a random value of exactly 1. Should the generator or
    // the offset change, this stops the test before those rows fail for an unclear reason.
    ASSERT_EQ(ParticleRandom01(kColorSeedWithRandomOne, kColorRandomOffset), 1.0f);
    for (const Case& c : cases)
    {
        ColorModule module;
        module.Reset();
        module.gradient.Reset(c.state);
        if (c.state == kGradientModeRandomBetweenGradients)
        {
            // Both gradients are constant, so age has no influence and only the random value
            // decides the mix. The row's from and to are not used in this state.
            TwoKeys(module.gradient.EditMinGradient(), kBlack, kBlack);
            TwoKeys(module.gradient.EditMaxGradient(), kWhite, kWhite);
        }
        else if (c.state == kGradientModeGradient)
            TwoKeys(module.gradient.EditMaxGradient(), c.from, c.to);
        else
        {
            // The one-colour state takes the maximum, so that row's values of interest sit in its
            // "to" colour.
            module.gradient.GetMinColor() = c.from;
            module.gradient.GetMaxColor() = c.to;
        }
        const ColorRGBA32 out = ProcessOneColor(module, c.age, c.seed, c.particle);
        EXPECT_TRUE(out == c.batch) << c.name << ": " << ColorText(out) << " against " << ColorText(c.batch);
    }
}

// The per-particle product rounds differently: half age on white gives 128 here and 127 in the
// batch table above. Code that compares the two forms must not expect equal bytes.
TEST(ColorModule, PerParticleProductDiffersFromTheBatchOne)
{
    ColorModule module;
    module.Reset();
    TwoKeys(module.gradient.EditMaxGradient(), kBlack, kWhite);
    ColorRGBA32 colour(255, 255, 255, 255);
    module.ApplyToParticle(LifetimeRecord(2.0f, 1.0f, 0), colour);
    EXPECT_TRUE(colour == ColorRGBA32(128, 128, 128, 255)) << ColorText(colour);

    // No lifetime: the colour of birth, black here.
    colour = ColorRGBA32(255, 255, 255, 255);
    // Remaining over start would be 0/0, a NaN, so this case needs an answer that does not come
    // from that division.
    module.ApplyToParticle(LifetimeRecord(0.0f, 0.0f, 0), colour);
    EXPECT_TRUE(colour == ColorRGBA32(0, 0, 0, 255)) << ColorText(colour);

    // The default module leaves colours alone in both forms.
    ColorModule plain;
    plain.Reset();
    colour = ColorRGBA32(17, 99, 200, 3);
    plain.ApplyToParticle(LifetimeRecord(2.0f, 0.5f, 5), colour);
    // Uneven channel values, with an alpha as low as 3, would reveal a product with white that
    // loses even one step.
    EXPECT_TRUE(colour == ColorRGBA32(17, 99, 200, 3)) << ColorText(colour);
    EXPECT_TRUE(ProcessOneColor(plain, 37.0f, 5, ColorRGBA32(17, 99, 200, 3)) == ColorRGBA32(17, 99, 200, 3));
}

// The kernel may write past the particle count, up to the next multiple of four, but no further.
// Callers must size their buffers for that.
TEST(ColorModule, WritesWholeGroupsUpToTheCount)
{
    ColorModule module;
    module.Reset();
    TwoKeys(module.gradient.EditMaxGradient(), kBlack, kWhite);
    const ColorRGBA32 sentinel(1, 2, 3, 4);
    struct Case
    {
        size_t count;
        size_t written;
    };
    // Five particles fill two groups, so slots 5 to 7 may hold anything and are not compared,
    // while 8 to 11 must still hold the sentinel. With no particles all twelve slots must be
    // untouched.
    for (const Case c : {Case{0, 0}, Case{5, 8}})
    {
        ParticleSystemParticles particles;
        FillRandom(particles, c.count, 3);
        std::vector<ColorRGBA32> ours(12, sentinel), expected(12, sentinel);
        module.Process(particles, ours.data());
        reference::ColorModuleProcess(module, particles, expected.data());
        for (size_t i = 0; i < c.count; ++i)
            EXPECT_TRUE(ours[i] == expected[i]) << c.count << " particles, slot " << i;
        for (size_t i = c.written; i < ours.size(); ++i)
            EXPECT_TRUE(ours[i] == sentinel) << c.count << " particles, slot " << i << " is past the last group";
    }
}

TEST(ColorModule, DamagedKeyCountsReadOnlyTheEightKeys)
{
    // Under the address sanitizer a read past the keys or the table fails this test.
    for (MinMaxGradientMode state : {kGradientModeGradient, kGradientModeRandomBetweenGradients, kGradientModeRandomColor})
    {
        ColorModule module;
        module.Reset();
        module.gradient.Reset(state);
        // Counts of 200 and 255 are far beyond the eight keys, as a damaged record could claim.
        CorruptKeyCounts(module.gradient.EditMaxGradient(), 200);
        if (state == kGradientModeRandomBetweenGradients)
            CorruptKeyCounts(module.gradient.EditMinGradient(), 255);
        ParticleSystemParticles particles;
        FillRandom(particles, 64, 11);
        // The resulting colours are not compared; the calls only have to finish without reading
        // out of bounds. Since 64 is a multiple of four, the buffer has no slack beyond the last
        // group.
        std::vector<ColorRGBA32> out(particles.Colors(), particles.Colors() + 64);
        module.Process(particles, out.data());
        ColorRGBA32 one(255, 255, 255, 255);
        module.ApplyToParticle(LifetimeRecord(1.0f, 0.5f, 9), one);
    }
}

TEST(ColorBySpeedModule, SpeedMapsOntoTheRange)
{
    struct Case
    {
        const char* name;
        Vector2f range;
        Vector3f velocity, animated;
        float time;
    };
    // The speed is the length of velocity plus animated velocity: (0.6, 0.8, 0) has length 1. Time
    // is (speed - x) / (y - x), held to [0, 1], so the inverted range (2, 0) gives 1 at rest and 0
    // at speed 2. Equal ends leave nothing to divide by and act as a step: below 2 gives 0, at 2
    // or above gives 1. A NaN end gives 0.
    const Case cases[] = {
        {"speed 1 from both velocities", Vector2f(0, 1), Vector3f(0.6f, 0, 0), Vector3f(0, 0.8f, 0), 1.0f},
        {"at rest", Vector2f(0, 1), Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0.0f},
        {"below the range", Vector2f(2, 3), Vector3f(1, 0, 0), Vector3f(0, 0, 0), 0.0f},
        {"above the range", Vector2f(2, 3), Vector3f(0, 0, 5), Vector3f(0, 0, 0), 1.0f},
        {"half way", Vector2f(0, 2), Vector3f(0, -1, 0), Vector3f(0, 0, 0), 0.5f},
        {"inverted range at rest", Vector2f(2, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), 1.0f},
        {"inverted range at its lower end", Vector2f(2, 0), Vector3f(2, 0, 0), Vector3f(0, 0, 0), 0.0f},
        {"equal ends, below", Vector2f(2, 2), Vector3f(1, 0, 0), Vector3f(0, 0, 0), 0.0f},
        {"equal ends, at them", Vector2f(2, 2), Vector3f(2, 0, 0), Vector3f(0, 0, 0), 1.0f},
        {"equal ends, above", Vector2f(2, 2), Vector3f(3, 0, 0), Vector3f(0, 0, 0), 1.0f},
        {"NaN range", Vector2f(NAN, 1), Vector3f(3, 0, 0), Vector3f(0, 0, 0), 0.0f},
    };
    for (const Case& c : cases)
    {
        ColorBySpeedModule module;
        module.Reset();
        module.range = c.range;
        module.gradient.Reset(kGradientModeGradient);
        TwoKeys(module.gradient.EditMaxGradient(), kBlack, kWhite);
        ParticleSystemParticles particles;
        Fill(particles, 4);
        for (int a = 0; a < 3; ++a)
        {
            // Adding the axis to the X channel relies on the X, Y and Z channels being consecutive
            // in the enumeration. Only particle 0 is changed and checked.
            particles.Channel(ParticleChannel(kParticleVelocityX + a))[0] = c.velocity[a];
            particles.Channel(ParticleChannel(kParticleAnimatedVelocityX + a))[0] = c.animated[a];
        }
        ColorRGBA32 out[4] = {};
        std::fill(out, out + 4, ColorRGBA32(255, 255, 255, 255));
        module.Process(particles, out);
        ColorRGBA32 expected[4];
        std::fill(expected, expected + 4, ColorRGBA32(255, 255, 255, 255));
        reference::ColorBySpeedProcess(module, particles, expected);
        EXPECT_TRUE(out[0] == expected[0]) << c.name << ": " << ColorText(out[0]) << " against " << ColorText(expected[0]);
        // On a black to white gradient, time 0 must give 0 and time 1 must give 255. For a time in
        // between, such as 0.5, this compares the byte with itself and the reference comparison
        // above does the checking.
        const uint8_t extreme = c.time == 1.0f ? 255 : c.time == 0.0f ? 0 : out[0].r;
        EXPECT_EQ(out[0].r, extreme) << c.name;
    }
    EXPECT_EQ(SpeedToTime(Vector2f(0, 1)).Map(1.0f), 1.0f);
    EXPECT_EQ(SpeedToTime(Vector2f(0, 2)).Map(1.0f), 0.5f);
}

TEST(ColorBySpeedModule, BatchAndPerParticleProducts)
{
    struct Case
    {
        const char* name;
        MinMaxGradientMode state;
        ColorRGBAf color;  // maxColor in one-colour state
        Vector2f range;
        float speed;
        bool blackToWhite;
        ColorRGBA32 particle;
        ColorRGBA32 batch;
        ColorRGBA32 single;
    };
    const ColorRGBA32 white(255, 255, 255, 255);
    // Module channel 2 on 64 is 128 / 255, about 0.502: the batch product gives 1 and the
    // per-particle one 0. In the third row 0.5 becomes 128, while 2 and -1 are held to 255 and 0.
    // The last row keeps the gradient keys from Reset(), which must leave the colour unchanged in
    // both forms.
    const Case cases[] = {
        {"black to white at speed 1 of 2", kGradientModeGradient, kWhite, Vector2f(0, 2), 1.0f, true, white, ColorRGBA32(127, 127, 127, 255),
            ColorRGBA32(128, 128, 128, 255)},
        {"module channel 2 on 64", kGradientModeColor, ColorRGBAf(2.0f / 255.0f, 2.0f / 255.0f, 2.0f / 255.0f, 1.0f), Vector2f(0, 1), 0.0f, false,
            ColorRGBA32(64, 64, 64, 64), ColorRGBA32(1, 1, 1, 64), ColorRGBA32(0, 0, 0, 64)},
        {"module channel 128 on 255", kGradientModeColor, ColorRGBAf(0.5f, 1.0f, 2.0f, -1.0f), Vector2f(0, 1), 0.0f, false, white,
            ColorRGBA32(128, 255, 255, 0), ColorRGBA32(128, 255, 255, 0)},
        {"default settings", kGradientModeGradient, kWhite, Vector2f(0, 1), 0.7f, false, ColorRGBA32(9, 80, 160, 240), ColorRGBA32(9, 80, 160, 240),
            ColorRGBA32(9, 80, 160, 240)},
    };
    for (const Case& c : cases)
    {
        ColorBySpeedModule module;
        module.Reset();
        module.range = c.range;
        module.gradient.Reset(c.state);
        module.gradient.GetMaxColor() = c.color;
        if (c.blackToWhite)
            TwoKeys(module.gradient.EditMaxGradient(), kBlack, kWhite);
        ParticleSystemParticles particles;
        Fill(particles, 1);
        particles.Channel(kParticleVelocityX)[0] = c.speed;
        ColorRGBA32 out[4] = {c.particle, c.particle, c.particle, c.particle};
        module.Process(particles, out);
        EXPECT_TRUE(out[0] == c.batch) << c.name << ": " << ColorText(out[0]);
        Particle record{};
        record.velocity = Vector3f(c.speed, 0, 0);
        ColorRGBA32 single = c.particle;
        module.ApplyToParticle(record, single);
        EXPECT_TRUE(single == c.single) << c.name << ": " << ColorText(single);
    }
    // A full weight of 255 still stops one short of the far end, which is where the 254 in the
    // random-between tests comes from.
    EXPECT_EQ(reference::Lerp8(0, 255, 255), 254);
}

TEST(ColorBySpeedModule, RandomOneNeverReachesTheMaxColour)
{
    // This module draws with its own offset, so it needs a seed of its own to reach a random value
    // of exactly 1.
    ASSERT_EQ(ParticleRandom01(kColorBySpeedSeedWithRandomOne, kColorBySpeedRandomOffset), 1.0f);
    ColorBySpeedModule module;
    module.Reset();
    module.gradient.Reset(kGradientModeRandomBetweenColors);
    module.gradient.GetMinColor() = kBlack;
    module.gradient.GetMaxColor() = kWhite;
    ParticleSystemParticles particles;
    Fill(particles, 1);
    particles.RandomSeeds()[0] = kColorBySpeedSeedWithRandomOne;
    ColorRGBA32 out[4] = {ColorRGBA32(255, 255, 255, 255)};
    module.Process(particles, out);
    EXPECT_TRUE(out[0] == ColorRGBA32(254, 254, 254, 255)) << ColorText(out[0]);
}

// When the lower end is not below the upper one, it is moved to 0.001 under it: (5, 2) becomes
// (1.999, 2). The upper end stays as stored, and a range that is already in order is left alone.
TEST(ColorBySpeedModule, ConsistencyKeepsTheRangeWide)
{
    struct Case
    {
        Vector2f stored, loaded;
    };
    for (const Case& c : {Case{Vector2f(5, 2), Vector2f(1.999f, 2)}, Case{Vector2f(1, 1), Vector2f(0.999f, 1)}, Case{Vector2f(0, 1), Vector2f(0, 1)}})
    {
        ColorBySpeedModule module;
        module.range = c.stored;
        module.CheckConsistency();
        EXPECT_EQ(module.range.x, c.loaded.x) << c.stored.x << ", " << c.stored.y;
        EXPECT_EQ(module.range.y, c.loaded.y);
    }
}

// Rows 9 and 10 are the two ends of the range. Writing them does not run CheckConsistency, so the
// range really becomes (2, 2) and the kernel has to cope with equal ends.
TEST(ColorBySpeedModule, RowsWriteTheRangeUncheckedAndIgnoreIndicesPastTheLast)
{
    ParticleSystemModules modules;
    ParticlePropertyTarget target = RowTarget::Of(modules);
    ParticleModulePropertyHandler& rows = g_ColorBySpeedModulePropertyHandler;
    rows.SetPropertyValue(target, 9, 2.0f);
    rows.SetPropertyValue(target, 10, 2.0f);
    // One sync for each write. The exact number relies on the static counter standing at zero once
    // the target is made.
    EXPECT_EQ(RowTarget::Syncs(), 2);
    EXPECT_EQ(modules.m_ColorBySpeedModule.range.x, 2.0f);
    EXPECT_EQ(rows.GetPropertyValue(target, 10), 2.0f);

    // Equal ends: speeds map by a step, every colour finite and no NaN time.
    ColorBySpeedModule& module = modules.m_ColorBySpeedModule;
    TwoKeys(module.gradient.EditMaxGradient(), kBlack, kWhite);
    ParticleSystemParticles particles;
    Fill(particles, 4);
    // 1.999 and 2 lie on either side of the step, and 50 shows that a speed far above it still
    // gives the last colour.
    const float speeds[4] = {0.0f, 1.999f, 2.0f, 50.0f};
    for (int i = 0; i < 4; ++i)
        particles.Channel(kParticleVelocityZ)[i] = speeds[i];
    ColorRGBA32 out[4];
    std::fill(out, out + 4, ColorRGBA32(255, 255, 255, 255));
    module.Process(particles, out);
    const uint8_t expected[4] = {0, 0, 255, 255};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out[i].r, expected[i]) << "speed " << speeds[i];

    EXPECT_EQ(rows.GetPropertyValue(target, 11), 0.0f);
    rows.SetPropertyValue(target, 11, 7.0f);
    EXPECT_EQ(RowTarget::Syncs(), 2) << "no sync for a row past the last";
    // Row 0 switches the module by the size of the value, not its sign: 0.0005 counts as zero and
    // turns it off, -0.5 turns it on.
    rows.SetPropertyValue(target, 0, 0.0005f);
    EXPECT_FALSE(module.GetEnabled());
    rows.SetPropertyValue(target, 0, -0.5f);
    EXPECT_TRUE(module.GetEnabled());
}

TEST(ColorModule, RowsReachBothColours)
{
    ParticleSystemModules modules;
    ParticlePropertyTarget target = RowTarget::Of(modules);
    ParticleModulePropertyHandler& rows = g_ColorModulePropertyHandler;
    // Rows 1 to 4 are the minimum colour and 5 to 8 the maximum, in red, green, blue, alpha order.
    // Writing half the index makes every value distinct: row 4 puts 2 in the minimum alpha, row 5
    // puts 2.5 in the maximum red.
    for (int index = 1; index <= 8; ++index)
        rows.SetPropertyValue(target, index, float(index) * 0.5f);
    const ColorRGBAf& min = modules.m_ColorModule.gradient.GetMinColor();
    const ColorRGBAf& max = modules.m_ColorModule.gradient.GetMaxColor();
    EXPECT_EQ(min.r, 0.5f);
    EXPECT_EQ(min.a, 2.0f);
    EXPECT_EQ(max.r, 2.5f);
    EXPECT_EQ(max.a, 4.0f) << "stored unclamped";
    EXPECT_EQ(RowTarget::Syncs(), 8);
    // Row 9 is past the last one here, though it is the lower range end in the colour-by-speed
    // module: it reads as 0, and writing it causes no sync.
    EXPECT_EQ(rows.GetPropertyValue(target, 9), 0.0f);
    rows.SetPropertyValue(target, 9, 1.0f);
    EXPECT_EQ(RowTarget::Syncs(), 8);
}

TEST(ParticleSystemModules, RenderColoursCompoundBothColourModules)
{
    ParticleSystemModules modules;
    ParticleSystemParticles particles;
    FillRandom(particles, 37, 5);
    modules.m_ColorModule.SetEnabled(true);
    RandomKeys(modules.m_ColorModule.gradient.EditMaxGradient(), 3, kGradientModeBlend);
    modules.m_ColorBySpeedModule.SetEnabled(true);
    RandomKeys(modules.m_ColorBySpeedModule.gradient.EditMaxGradient(), 4, kGradientModeFixed);
    // Only the expected buffer starts from the particles' colours, so GenerateRenderColors has to
    // bring them in itself. Both hold 40 entries, since 37 particles round up to ten groups of
    // four.
    std::vector<ColorRGBA32> out(40), expected(particles.Colors(), particles.Colors() + 40);
    modules.GenerateRenderColors(particles, out.data());
    // The colour-over-lifetime product goes first and colour-by-speed works on its result. Each
    // step rounds to bytes, so swapping them could change the outcome.
    reference::ColorModuleProcess(modules.m_ColorModule, particles, expected.data());
    reference::ColorBySpeedProcess(modules.m_ColorBySpeedModule, particles, expected.data());
    for (size_t i = 0; i < 37; ++i)
        EXPECT_TRUE(out[i] == expected[i]) << i;

    // One particle's current colour, as sub-emitters inherit it: both modules, per-particle products.
    Particle record;
    particles.CopyParticle(&record, 1, 3);
    ColorRGBA32 single = record.color;
    modules.m_ColorModule.ApplyToParticle(record, single);
    modules.m_ColorBySpeedModule.ApplyToParticle(record, single);
    EXPECT_TRUE(GetCurrentParticleColorAt(modules, particles, 3) == single);
    modules.m_ColorModule.SetEnabled(false);
    modules.m_ColorBySpeedModule.SetEnabled(false);
    // With both modules switched off the stored colour comes back unchanged, so the lookup has to
    // honour the enabled flags.
    EXPECT_TRUE(GetCurrentParticleColorAt(modules, particles, 3) == particles.Colors()[3]);
}
