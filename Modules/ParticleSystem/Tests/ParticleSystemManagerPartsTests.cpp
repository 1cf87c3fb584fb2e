// The live list of particle systems, the generator of automatic seeds and the order of the
// moved-emitter pairs.
#include "Modules/ParticleSystem/Core/MovedEmitterPairs.h"
#include "Modules/ParticleSystem/Core/ParticleSeedGenerator.h"
#include "Modules/ParticleSystem/Core/ParticleSystemLiveList.h"
#include <gtest/gtest.h>
#include <algorithm>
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

// The search in groups of four answers what a plain search does: the first match, wherever it
// falls in a group or in the tail, and -1 when there is none.
TEST(ParticleSystemLiveList, TheGroupedSearchFindsTheFirstMatch)
{
    FakeSystem systems[4];
    FakeSystem* a = &systems[0];
    FakeSystem* b = &systems[1];
    FakeSystem* c = &systems[2];
    FakeSystem* absent = &systems[3];
    const std::vector<std::vector<FakeSystem*>> lists = {
        {},
        {a},
        {a, b, c},
        {b, b, b, a},
        {b, c, b, c, c, a, b},
        {c, c, c, c, c, c, c, c, a},
        {b, c, b, c, b, c, b, c, b, a, a},
    };
    for (const std::vector<FakeSystem*>& list : lists)
        for (FakeSystem* wanted : {a, b, c, absent})
        {
            const auto plain = std::find(list.begin(), list.end(), wanted);
            const std::ptrdiff_t expected = plain == list.end() ? -1 : plain - list.begin();
            EXPECT_EQ(FindPointerInGroupsOfFour(list.data(), list.size(), wanted), expected) << list.size() << " " << (wanted - a);
        }
}

// A reserve takes exactly the capacity asked; a range insertion grows to twice the capacity or
// to the size needed when that is more, and renumbers every member it moved.
TEST(ParticleSystemLiveList, ReservesAreExactAndInsertionsGrowToTwiceOrToTheNeed)
{
    struct Case
    {
        size_t capacity, listed, inserted, position, expectedCapacity;
    };
    const Case cases[] = {
        {4, 3, 1, 3, 4},    // fits
        {4, 3, 2, 0, 8},    // twice the capacity
        {4, 3, 10, 1, 13},  // the need
        {4, 4, 4, 2, 8},    // exactly twice
        {0, 0, 3, 0, 3},    // nothing reserved: the need
    };
    for (const Case& c : cases)
    {
        std::vector<FakeSystem> listed(c.listed), inserted(c.inserted);
        ParticleSystemLiveList<FakeSystem> list;
        list.FreeStorage();
        ASSERT_TRUE(list.Reserve(c.capacity));
        EXPECT_EQ(list.capacity(), c.capacity);
        for (FakeSystem& system : listed)
            list.Add(system);
        std::vector<FakeSystem*> pointers;
        for (FakeSystem& system : inserted)
            pointers.push_back(&system);
        ASSERT_TRUE(list.Insert(c.position, pointers.data(), pointers.size()));
        EXPECT_EQ(list.capacity(), c.expectedCapacity) << c.capacity << " + " << c.inserted;
        std::vector<FakeSystem*> expected;
        for (FakeSystem& system : listed)
            expected.push_back(&system);
        expected.insert(expected.begin() + std::ptrdiff_t(c.position), pointers.begin(), pointers.end());
        ASSERT_EQ(list.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ(list[i], expected[i]) << i;
            EXPECT_EQ(list[i]->index, int32_t(i)) << i;
            EXPECT_EQ(list.Find(expected[i]), std::ptrdiff_t(i));
        }
    }
    // A reserve below the listed count keeps them all.
    FakeSystem members[5];
    ParticleSystemLiveList<FakeSystem> list;
    for (FakeSystem& member : members)
        list.Add(member);
    list.Reserve(2);
    EXPECT_GE(list.capacity(), 5u);
    EXPECT_EQ(list.size(), 5u);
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
