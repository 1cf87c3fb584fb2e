// The sorted sets and pending list the GI code keys by hashes.
#include <gtest/gtest.h>
#include "Runtime/GI/Enlighten/GISortedVector.h"

namespace
{
// The first argument becomes word 0, which the sort compares before word 1, so the tests can pick
// an order by choosing the two words.
Hash128 Key(uint64_t first, uint64_t second)
{
    Hash128 hash;
    hash.SetWord64(0, first);
    hash.SetWord64(1, second);
    return hash;
}
}  // namespace

TEST(GISortedVector, SortsByTheFirstWordUnsignedThenDropsDuplicates)
{
    GISortedVector<Hash128> set;
    set.Append(Key(1, 0));
    set.Append(Key(0, uint64_t(1) << 63));
    set.Append(Key(1, 0));
    // All bits set is the largest value only in an unsigned compare; read as signed it would be -1
    // and sort first.
    set.Append(Key(~0ull, 0));
    ASSERT_EQ(set.Count(), 3u);
    EXPECT_EQ(set[0], Key(0, uint64_t(1) << 63));
    EXPECT_EQ(set[1], Key(1, 0));
    EXPECT_EQ(set[2], Key(~0ull, 0));
    EXPECT_NE(set.Find(Key(1, 0)), nullptr);
    // Key(1, 1) shares its first word with a member, so a lookup that compared word 0 alone would
    // wrongly find it.
    EXPECT_EQ(set.Find(Key(1, 1)), nullptr);
}

TEST(GISortedVector, EraseKeepsTheRestAndAnAbsentKeyChangesNothing)
{
    GISortedVector<GIHashedInt> lights;
    for (uint64_t i = 0; i < 6; ++i)
        lights.Append({Key(i, 0), static_cast<int32_t>(i), 0});
    Hash128 before = lights.ContentHash();
    EXPECT_FALSE(lights.Erase(Key(9, 9)));
    EXPECT_EQ(lights.ContentHash(), before);
    // Members 1, 4 and 5 go, including two neighbours and the last element, and 9 matches nothing:
    // 0 to 5 becomes 0, 2, 3.
    const Hash128 gone[] = {Key(1, 0), Key(4, 0), Key(5, 0), Key(9, 9)};
    lights.EraseKeys(gone, 4);
    ASSERT_EQ(lights.Count(), 3u);
    EXPECT_EQ(lights[0].value, 0);
    EXPECT_EQ(lights[1].value, 2);
    EXPECT_EQ(lights[2].value, 3);
}

TEST(GISortedVector, SameMembersInAnyOrderHaveOneContentHashAndCompareUnchanged)
{
    GISortedVector<Hash128> a, b;
    for (uint64_t i : {5, 1, 3})
        a.Append(Key(i, i));
    for (uint64_t i : {3, 5, 1, 1})
        b.Append(Key(i, i));
    EXPECT_EQ(a.ContentHash(), b.ContentHash());
    dynamic_array<Hash128> additions, removals;
    CompareRegistration(a, b, additions, removals);
    EXPECT_TRUE(additions.empty());
    EXPECT_TRUE(removals.empty());
    // After these edits b holds 0, 1, 3, 7 against a's 1, 3, 5, so 5 has to be added and 0 and 7
    // removed, each list in ascending order.
    b.Erase(Key(5, 5));
    b.Append(Key(7, 7));
    b.Append(Key(0, 0));
    EXPECT_NE(a.ContentHash(), b.ContentHash());
    CompareRegistration(a, b, additions, removals);  // required a, registered b
    ASSERT_EQ(additions.size(), 1u);
    EXPECT_EQ(additions[0], Key(5, 5));
    ASSERT_EQ(removals.size(), 2u);
    EXPECT_EQ(removals[0], Key(0, 0));
    EXPECT_EQ(removals[1], Key(7, 7));
}

TEST(GIPendingList, StaysSortedAndUnique)
{
    GIPendingList list;
    EXPECT_TRUE(list.InsertUnique(Key(3, 0)));
    EXPECT_TRUE(list.InsertUnique(Key(1, 0)));
    // A key already present is refused with false and the size stays as it was, hence 3 after four
    // calls.
    EXPECT_FALSE(list.InsertUnique(Key(3, 0)));
    EXPECT_TRUE(list.InsertUnique(Key(2, 0)));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list.front(), Key(1, 0));
    list.PopFront();
    EXPECT_EQ(list.front(), Key(2, 0));
    EXPECT_TRUE(list.Contains(Key(3, 0)));
}
