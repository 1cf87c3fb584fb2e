// The custom-data kernel: which components and slots each stream form writes, its values against
// the scalar reference, the consistency check, and settings written around that check.
#include <gtest/gtest.h>
#include <set>
#include <vector>
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/Testing/Particles/ParticleKernelFixtures.h"
#include "Runtime/Testing/Particles/ParticleKernelReference.h"
#include "Runtime/Testing/LogCapture.h"

using namespace kernelfixtures;

namespace
{
// Exactly representable in binary, so an untouched slot compares equal to it bit for bit. The
// checks cannot see a write of this very value, so constants stored by tests that look for changes
// must differ from it.
constexpr float kCustomSentinel = -7.25f;

// The eight arrays are addressed as consecutive channels: stream 1, component 2 is
// kParticleCustomData0X + 6. There is no range check, so stream must be 0 or 1 and component 0 to
// 3.
float* CustomComponent(ParticleSystemParticles& particles, int stream, int component)
{
    return particles.Channel(ParticleChannel(kParticleCustomData0X + 4 * stream + component));
}

// A buffer with both streams allocated and every slot of them set to the sentinel.
void FillWithCustomStreams(ParticleSystemParticles& particles, size_t count, uint32_t seed)
{
    // Both streams are enabled first because the loops below write through their channel pointers,
    // and the sentinel goes in last so that it replaces whatever FillRandom leaves in these
    // arrays.
    particles.EnableCustomData(0);
    particles.EnableCustomData(1);
    FillRandom(particles, count, seed);
    // Runs to the count rounded up to a multiple of 4: with 6 particles 8 slots are set, so the
    // padding behind the last particle holds a known value too.
    for (int s = 0; s < 2; ++s)
        for (int c = 0; c < 4; ++c)
            for (size_t i = 0; i < RoundUpParticleCount(count, 4); ++i)
                CustomComponent(particles, s, c)[i] = kCustomSentinel;
}

// Which slots of each of the eight arrays changed.
std::vector<std::vector<size_t>> ChangedCustomSlots(ParticleSystemParticles& particles)
{
    // List k belongs to stream k / 4, component k % 4. The scan stops at GetCount(), so a kernel
    // that fills whole groups of four may write into the padding without it being reported here.
    std::vector<std::vector<size_t>> changed(8);
    for (int k = 0; k < 8; ++k)
        for (size_t i = 0; i < particles.GetCount(); ++i)
            if (CustomComponent(particles, k / 4, k % 4)[i] != kCustomSentinel)
                changed[k].push_back(i);
    return changed;
}

// Half-open like the range given to Process: SlotRange(8, 12) holds 8, 9, 10 and 11, and from >=
// to gives an empty list.
std::vector<size_t> SlotRange(size_t from, size_t to)
{
    std::vector<size_t> out;
    for (size_t i = from; i < to; ++i)
        out.push_back(i);
    return out;
}
}

// Only stream 0 is configured. Stream 1 keeps what Reset gave it, which is why the last four lists
// are empty in each case.
TEST(CustomDataModule, WritesTheComponentsAndSlotsOfEachForm)
{
    struct Case
    {
        const char* name;
        int32_t mode0;
        int32_t count0;
        // Passed to Process as its half-open particle range.
        size_t start, end;
        // Expected slots per array, in the order ChangedCustomSlots returns them: four for stream
        // 0, then four for stream 1.
        std::vector<size_t> changed[8];
    };
    const std::vector<size_t> none, all = SlotRange(0, 100), group = SlotRange(8, 12);
    // The vector form obeys both the component count and the range. The colour form obeys neither:
    // with a count of 1 and the range [8, 12) it still fills four components in all 100 slots.
    // Mode 7 matches no form and must write nothing.
    const Case cases[] = {
        {"both streams off (the default)", kCustomDataModeDisabled, 4, 0, 100, {none, none, none, none, none, none, none, none}},
        {"vector with two components", kCustomDataModeVector, 2, 0, 100, {all, all, none, none, none, none, none, none}},
        {"vector over [8, 12)", kCustomDataModeVector, 4, 8, 12, {group, group, group, group, none, none, none, none}},
        {"colour over [8, 12) rewrites the buffer", kCustomDataModeColor, 1, 8, 12, {all, all, all, all, none, none, none, none}},
        {"an unknown mode", 7, 4, 0, 100, {none, none, none, none, none, none, none, none}},
    };
    for (const Case& c : cases)
    {
        CustomDataModule module;
        module.Reset();
        module.mode[0] = c.mode0;
        module.vectorComponentCount[0] = c.count0;
        // Components get 3, 4, 5 and 6, all different from the sentinel. The four curves are set
        // even where the count is 2, so a component written beyond the count would show up as
        // changed.
        for (int k = 0; k < 4; ++k)
            module.vector[0][k].Reset(kCurveModeConstant, 3.0f + float(k));
        ParticleSystemParticles particles;
        FillWithCustomStreams(particles, 100, 1);
        module.Process(particles, c.start, c.end);
        const std::vector<std::vector<size_t>> changed = ChangedCustomSlots(particles);
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(changed[k], c.changed[k]) << c.name << ": stream " << k / 4 << " component " << k % 4;
    }
}

TEST(CustomDataModule, ValuesMatchTheReference)
{
    struct Case
    {
        const char* name;
        int32_t mode;
        MinMaxGradientMode colorState;
        GradientMode rule;
    };
    const Case cases[] = {
        {"vector", kCustomDataModeVector, kGradientModeColor, kGradientModeBlend},
        {"one colour", kCustomDataModeColor, kGradientModeColor, kGradientModeBlend},
        {"gradient, blend", kCustomDataModeColor, kGradientModeGradient, kGradientModeBlend},
        {"gradient, fixed", kCustomDataModeColor, kGradientModeGradient, kGradientModeFixed},
        {"two colours", kCustomDataModeColor, kGradientModeRandomBetweenColors, kGradientModeBlend},
        {"two gradients, blend", kCustomDataModeColor, kGradientModeRandomBetweenGradients, kGradientModeBlend},
        {"two gradients, fixed", kCustomDataModeColor, kGradientModeRandomBetweenGradients, kGradientModeFixed},
        {"random colour, fixed", kCustomDataModeColor, kGradientModeRandomColor, kGradientModeFixed},
    };
    for (const Case& c : cases)
    {
        CustomDataModule module;
        module.Reset();
        for (int s = 0; s < 2; ++s)
        {
            module.mode[s] = c.mode;
            module.vectorComponentCount[s] = 4;
            module.color[s].Reset(c.colorState);
            // Several channels lie below 0 or above 1 on purpose: if the kernel clamped colours
            // and the reference did not, or the reverse, the values would differ.
            module.color[s].GetMinColor() = ColorRGBAf(-0.5f, 0.25f, 3.0f, 1.0f);
            module.color[s].GetMaxColor() = ColorRGBAf(2.0f, 0.5f, -1.0f, 1.0f);
            // Streams use different key seeds (20 and 21 here, 30 and 31 below), so reading the
            // other stream's gradient would not go unnoticed.
            RandomKeys(module.color[s].EditMaxGradient(), 20 + s, c.rule);
            // The min gradient gets the opposite rule to the max gradient. A kernel that applied
            // one gradient's rule to both would then disagree with the reference in the
            // two-gradient cases.
            RandomKeys(module.color[s].EditMinGradient(), 30 + s, c.rule == kGradientModeBlend ? kGradientModeFixed : kGradientModeBlend);
            for (int k = 0; k < 4; ++k)
            {
                MinMaxCurve& curve = module.vector[s][k];
                // Components 0 and 2 follow a curve over age while 1 and 3 pick between two
                // constants, so one vector case exercises both kinds side by side. The scalars 2,
                // 3, 4 and 5 keep the components apart.
                curve.Reset(k % 2 ? kCurveModeRandomBetweenConstants : kCurveModeCurve, 2.0f + float(k));
                curve.SetMinScalar(-1.0f);
                curve.CalculateIsOptimized();
            }
        }
        ParticleSystemParticles particles;
        // 203 is not a multiple of 4, so the last group of four holds three particles and one
        // padding slot.
        FillWithCustomStreams(particles, 203, 9);
        module.Process(particles, 0, particles.GetCount());
        for (size_t i = 0; i < particles.GetCount(); ++i)
        {
            for (int s = 0; s < 2; ++s)
            {
                float expected[4];
                // The reference gets nothing of the particle but its age and its random seed, so
                // the kernel's result must follow from these two alone, whatever group the
                // particle is processed in.
                reference::CustomDataValues(module, s, particles.Channel(kParticleAge)[i], particles.RandomSeeds()[i], expected);
                for (int k = 0; k < 4; ++k)
                    ASSERT_EQ(CustomComponent(particles, s, k)[i], expected[k]) << c.name << ": particle " << i << " stream " << s << " component " << k;
            }
        }
    }
}

TEST(CustomDataModule, ColourFormWritesTheColourAsStored)
{
    CustomDataModule module;
    module.Reset();
    module.mode[1] = kCustomDataModeColor;
    // A count of 1 would cut a vector to its first component; a colour must still write all four.
    module.vectorComponentCount[1] = 1;
    module.color[1].GetMaxColor() = ColorRGBAf(2.0f, 0.5f, -1.0f, 1.0f);
    ParticleSystemParticles particles;
    FillWithCustomStreams(particles, 6, 2);
    // The colour mode is left as Reset set it, and in that state the max colour is the one
    // written, with its 2 and -1 unclamped.
    module.Process(particles, 0, 6);
    const float expected[4] = {2.0f, 0.5f, -1.0f, 1.0f};
    for (size_t i = 0; i < 6; ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(CustomComponent(particles, 1, k)[i], expected[k]) << i << ", " << k;

    // A random gradient colour ignores age: the same particle keeps it for life.
    module.color[1].Reset(kGradientModeRandomColor);
    RandomKeys(module.color[1].EditMaxGradient(), 4, kGradientModeBlend);
    module.Process(particles, 0, 6);
    const float young = CustomComponent(particles, 1, 0)[2];
    // Only the age changes between the two passes. Process runs again and rewrites the slot, so an
    // equal value means the pick came from the particle's seed and not from its age.
    particles.Channel(kParticleAge)[2] = 97.0f;
    module.Process(particles, 0, 6);
    EXPECT_EQ(CustomComponent(particles, 1, 0)[2], young);
}

TEST(CustomDataModule, EightCurvesDrawEightRandomValues)
{
    CustomDataModule module;
    module.Reset();
    for (int s = 0; s < 2; ++s)
    {
        module.mode[s] = kCustomDataModeVector;
        for (MinMaxCurve& curve : module.vector[s])
        {
            // All eight curves get the same bounds, 0 and 10, so two components of one particle
            // can differ only through the random number drawn for each.
            curve.Reset(kCurveModeRandomBetweenConstants, 10.0f);
            curve.SetMinScalar(0.0f);
        }
    }
    ParticleSystemParticles particles;
    FillWithCustomStreams(particles, 4, 3);
    module.Process(particles, 0, 4);
    std::set<float> values;
    // One particle is enough, because its eight values share a seed. The set drops equal values,
    // so a size of 8 means that no two curves used the same draw.
    for (int k = 0; k < 8; ++k)
        values.insert(CustomComponent(particles, k / 4, k % 4)[1]);
    EXPECT_EQ(values.size(), 8u);
}

TEST(CustomDataModule, ConsistencyBringsCountsIntoRange)
{
    struct Case
    {
        int32_t stored, loaded;
    };
    // The valid range is 1 to 4: 0 and -3 rise to 1, 7 falls to 4 and 3 stays.
    for (const Case c : {Case{0, 1}, Case{-3, 1}, Case{7, 4}, Case{3, 3}})
    {
        CustomDataModule module;
        module.vectorComponentCount[0] = c.stored;
        module.vectorComponentCount[1] = c.stored;
        // Process writes nothing for a mode it does not know, as the first test shows, so the
        // check can leave such a mode in place.
        module.mode[0] = 9;
        module.CheckConsistency();
        EXPECT_EQ(module.vectorComponentCount[0], c.loaded) << c.stored;
        EXPECT_EQ(module.vectorComponentCount[1], c.loaded) << c.stored;
        EXPECT_EQ(module.mode[0], 9) << "modes are kept";
    }
}

TEST(CustomDataModule, SettingsWrittenAroundTheCheckStayInsideTheStreams)
{
    // Under the address sanitizer any write past the four arrays or read past the four curves
    // fails this test.
    CustomDataModule module;
    module.Reset();
    module.mode[0] = kCustomDataModeVector;
    // Set directly, with no CheckConsistency before Process, so Process has to limit the 9 to the
    // four components itself.
    module.vectorComponentCount[0] = 9;
    module.mode[1] = kCustomDataModeColor;
    {
        // The capture lives only for the SetMode call, so the message must come from there and not
        // from a later Process.
        LogCapture log;
        module.color[1].SetMode(7);
        EXPECT_TRUE(log.Contains("Unknown particle colour mode 7"));
    }
    ParticleSystemParticles particles;
    FillWithCustomStreams(particles, 10, 4);
    module.Process(particles, 0, 10);
    const std::vector<std::vector<size_t>> changed = ChangedCustomSlots(particles);
    // Arrays 0 to 3 come from the vector with a count of 9, arrays 4 to 7 from the colour that was
    // given mode 7: the unknown colour mode must still leave the stream with written values.
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(changed[k], SlotRange(0, 10)) << k;

    // A script emission before the first update: the streams are not allocated yet.
    ParticleSystemParticles fresh;
    Fill(fresh, 10);
    ASSERT_FALSE(fresh.UsesCustomData(0));
    // Both modes are still on, so Process has to notice the absent streams by itself. It must
    // neither write to them nor allocate them.
    module.Process(fresh, 0, 10);
    EXPECT_FALSE(fresh.UsesCustomData(0));
    EXPECT_FALSE(fresh.UsesCustomData(1));
}

TEST(CustomDataModule, RowsReachEveryCurveAndColour)
{
    ParticleSystemModules modules;
    ParticlePropertyTarget target = RowTarget::Of(modules);
    ParticleModulePropertyHandler& rows = g_CustomDataModulePropertyHandler;
    CustomDataModule& module = modules.m_CustomDataModule;
    // The four indices are the ends of two runs: rows 1 to 16 cover eight curves with two scalars
    // each, rows 17 to 32 two colours with four min and four max channels each. A shift anywhere
    // in the numbering would move at least one of these ends.
    rows.SetPropertyValue(target, 1, 5.0f);
    rows.SetPropertyValue(target, 16, -2.0f);
    rows.SetPropertyValue(target, 17, 0.25f);
    rows.SetPropertyValue(target, 32, 9.0f);
    EXPECT_EQ(module.vector[0][0].GetScalar(), 5.0f);
    EXPECT_EQ(module.vector[1][3].GetMinScalar(), -2.0f);
    EXPECT_EQ(module.color[0].GetMinColor().r, 0.25f);
    EXPECT_EQ(module.color[1].GetMaxColor().a, 9.0f);
    EXPECT_EQ(RowTarget::Syncs(), 4);
    // Row 33 is one past the last: reading gives 0, and the write below must not sync, so the
    // count stays at four.
    EXPECT_EQ(rows.GetPropertyValue(target, 33), 0.0f);
    rows.SetPropertyValue(target, 33, 1.0f);
    EXPECT_EQ(RowTarget::Syncs(), 4);

    // The scalar row takes effect through the rebuilt polynomial form.
    module.SetEnabled(true);
    module.mode[0] = kCustomDataModeVector;
    module.vectorComponentCount[0] = 1;
    module.vector[0][0].Reset(kCurveModeCurve, 1.0f);
    // Written through the row and not on the curve, with nothing called afterwards, so the handler
    // itself has to refresh the form that Process reads. Otherwise the scalar of 1 from Reset
    // would still apply.
    rows.SetPropertyValue(target, 1, 4.0f);
    ParticleSystemParticles particles;
    FillWithCustomStreams(particles, 4, 6);
    // Ages run to 100 at the end of life, so this particle must match the curve evaluated at 1.
    particles.Channel(kParticleAge)[0] = 100.0f;
    module.Process(particles, 0, 4);
    EXPECT_FLOAT_EQ(CustomComponent(particles, 0, 0)[0], module.vector[0][0].Evaluate(1.0f, 0.0f));
}
