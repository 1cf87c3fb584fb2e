// The live list of particle systems, the generator of automatic seeds and the order of the
// moved-emitter pairs.
#include "Modules/ParticleSystem/Core/MovedEmitterPairs.h"
#include "Modules/ParticleSystem/Core/ParticleSeedGenerator.h"
#include "Modules/ParticleSystem/Core/ParticleSystemLiveList.h"
#include <gtest/gtest.h>
#include <vector>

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

TEST(MovedEmitterPairs, SortedByHierarchyThenIndexWithEachPairOnce)
{
    // Only the addresses matter: the pairs are never followed.
    alignas(16) static unsigned char storage[32];
    TransformHierarchy* p1 = reinterpret_cast<TransformHierarchy*>(storage);
    TransformHierarchy* p2 = reinterpret_cast<TransformHierarchy*>(storage + 16);
    struct Case
    {
        const char* label;
        std::vector<HierarchyIndexPair> in, expected;
    };
    const Case cases[] = {
        {"mixed", {{p2, 1}, {p1, 3}, {p1, 3}, {p1, 2}}, {{p1, 2}, {p1, 3}, {p2, 1}}},
        {"none", {}, {}},
        {"all the same", {{p2, 4}, {p2, 4}, {p2, 4}}, {{p2, 4}}},
        {"duplicates apart", {{p1, 1}, {p2, 0}, {p1, 1}}, {{p1, 1}, {p2, 0}}},
        {"same index, other hierarchy", {{p2, 7}, {p1, 7}}, {{p1, 7}, {p2, 7}}},
        {"negative index first", {{p1, 0}, {p1, -5}}, {{p1, -5}, {p1, 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        dynamic_array<HierarchyIndexPair> pairs;
        for (const HierarchyIndexPair& p : c.in)
            pairs.push_back(p);
        SortAndRemoveDuplicatePairs(pairs);
        ASSERT_EQ(pairs.size(), c.expected.size());
        for (size_t i = 0; i < pairs.size(); ++i)
        {
            EXPECT_EQ(pairs[i].hierarchy, c.expected[i].hierarchy) << i;
            EXPECT_EQ(pairs[i].index, c.expected[i].index) << i;
        }
    }
}
