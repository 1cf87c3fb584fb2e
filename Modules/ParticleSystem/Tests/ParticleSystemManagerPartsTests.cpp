// The live list of particle systems and the generator of automatic seeds.
#include "Modules/ParticleSystem/Core/ParticleSeedGenerator.h"
#include "Modules/ParticleSystem/Core/ParticleSystemLiveList.h"
#include <gtest/gtest.h>

namespace
{
struct FakeSystem
{
    int32_t index = -1;
    int32_t GetManagerIndex() const { return index; }
    void SetManagerIndex(int32_t i) { index = i; }
};
}

TEST(ParticleSystemLiveList, RemovalMovesTheLastMemberIntoTheHole)
{
    FakeSystem a, b, c, outsider;
    ParticleSystemLiveList<FakeSystem> list;
    list.Add(a);
    list.Add(b);
    list.Add(c);
    EXPECT_EQ(c.index, 2);

    list.Remove(a);
    EXPECT_EQ(a.index, -1);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], &c);
    EXPECT_EQ(c.index, 0);

    list.Remove(b);  // the last member: the list only shrinks
    EXPECT_EQ(b.index, -1);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], &c);
    EXPECT_EQ(c.index, 0);

    list.Remove(b);
    list.Remove(outsider);
    EXPECT_EQ(list.size(), 1u);
}

TEST(ParticleSeedGenerator, SeededFromTheClock)
{
    ParticleSeedGenerator generator([]() -> uint32_t { return 0; });
    EXPECT_EQ(generator.Draw(), 1900725526u);
    EXPECT_NE(generator.Draw(), 1900725526u);
}
