// Particle draw order: the keys of each sort mode, the order by the keys' bit patterns, the
// padding to whole groups of four, and sort modes outside the known ones.
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Rendering/ParticleSorting.h"
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace
{
// Particles at the given z (x = y = 0) with the given ages.
void Fill(ParticleSystemParticles& particles, const std::vector<float>& z, const std::vector<float>& ages)
{
    particles.Reserve(z.size());
    particles.Resize(z.size());
    for (size_t i = 0; i < z.size(); ++i)
    {
        particles.Channel(kParticlePositionX)[i] = 0.0f;
        particles.Channel(kParticlePositionY)[i] = 0.0f;
        particles.Channel(kParticlePositionZ)[i] = z[i];
        particles.Channel(kParticleAge)[i] = ages[i];
    }
}

uint32_t Bits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// A camera at the origin looking down -z: view depth is z, negative in front.
const float kViewPlane[4] = {0.0f, 0.0f, 1.0f, 0.0f};
} // namespace

TEST(ParticleSorting, KeysAndOrderOfEachMode)
{
    ParticleSystemParticles particles;
    Fill(particles, {-5.0f, -20.0f, 3.0f, 0.0f}, {10.0f, 100.0f, 150.0f, 40.0f});
    struct Case
    {
        const char* label;
        int32_t mode;
        std::vector<float> keys;       // by particle index
        std::vector<uint32_t> order;
    };
    const Case cases[] = {
        // Behind and on the camera plane share the nearest key and come last, in either order.
        {"by distance", 1, {-5.0f, -20.0f, kParticleSortNearestKey, kParticleSortNearestKey}, {1, 0}},
        {"youngest first", 2, {90.0f, 0.0f, 0.0f, 60.0f}, {0, 3}},
        {"oldest first", 3, {10.0f, 100.0f, 150.0f, 40.0f}, {2, 1, 3, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        std::vector<ParticleSortEntry> pairs(8);
        ASSERT_TRUE(ComputeParticleSortKeys(pairs.data(), kViewPlane, particles, 4, c.mode));
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(pairs[i].key, c.keys[i]) << "particle " << i;
        SortParticleKeys(pairs.data(), 4);
        for (size_t i = 0; i < c.order.size(); ++i)
            EXPECT_EQ(pairs[i].index, c.order[i]) << "place " << i;
    }
}

TEST(ParticleSorting, PaddedToGroupsOfFourWithTheLastEntry)
{
    ParticleSystemParticles particles;
    Fill(particles, {0, 0, 0, 0, 0}, {10.0f, 20.0f, 30.0f, 40.0f, 50.0f});
    std::vector<ParticleSortEntry> pairs(8);
    ASSERT_EQ(SortParticles(pairs.data(), kViewPlane, particles, kParticleSortModeOldestFirst), 8u);
    for (int i = 5; i < 8; ++i)
    {
        EXPECT_EQ(pairs[i].index, pairs[4].index);
        EXPECT_EQ(pairs[i].key, pairs[4].key);
    }
    EXPECT_EQ(pairs[4].index, 0u) << "the youngest comes last when the oldest come first";
}

TEST(ParticleSorting, ModesOutsideTheTableSortNothing)
{
    ParticleSystemParticles particles;
    Fill(particles, {1, 2}, {1, 2});
    for (int32_t mode : {0, 4, 9, -1})
    {
        ParticleSortEntry untouched[4] = {{77, 7.0f}, {77, 7.0f}, {77, 7.0f}, {77, 7.0f}};
        EXPECT_EQ(SortParticles(untouched, kViewPlane, particles, mode), 0u) << mode;
        EXPECT_EQ(untouched[0].index, 77u);
        EXPECT_EQ(SanitizeParticleSortMode(mode), kParticleSortModeNone);
    }
}

TEST(ParticleSorting, LongListsOrderAsAComparisonSortDoes)
{
    // Long lists take another algorithm than short ones; both must give the same order of keys.
    const size_t count = 5000;
    std::vector<float> z(count), ages(count);
    uint32_t state = 12345;
    for (size_t i = 0; i < count; ++i)
    {
        state = state * 1664525u + 1013904223u;
        z[i] = float(state % 2000) * -0.25f + 10.0f;
        ages[i] = float(state >> 20) * 0.01f;
    }
    ParticleSystemParticles particles;
    Fill(particles, z, ages);
    for (int32_t mode : {1, 2, 3})
    {
        std::vector<ParticleSortEntry> pairs(count + 3);
        ASSERT_TRUE(ComputeParticleSortKeys(pairs.data(), kViewPlane, particles, count, mode));
        std::vector<ParticleSortEntry> expected(pairs.begin(), pairs.begin() + count);
        std::stable_sort(expected.begin(), expected.end(), [](const ParticleSortEntry& a, const ParticleSortEntry& b) { return Bits(a.key) > Bits(b.key); });
        SortParticleKeys(pairs.data(), count);
        for (size_t i = 0; i < count; ++i)
            ASSERT_EQ(Bits(pairs[i].key), Bits(expected[i].key)) << "mode " << mode << " place " << i;
    }
}
