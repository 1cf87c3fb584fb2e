/*
 * Checks how pairs of file index and local identifier are mapped to instance ids and back. Ids are
 * even and rise from 2, and 0 means none. A reserved range computes the ids of one file from its
 * identifiers, while other pairs go through the maps.
 */
#include "Runtime/Serialization/InstanceIdRemapper.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <set>

TEST(InstanceIdRemapper, HandsOutEvenIdsFromTwoAndReservesAfterThem)
{
    InstanceIdRemapper remapper;
    EXPECT_EQ(remapper.GetOrCreateInstanceId({0, 1}), 2);
    EXPECT_EQ(remapper.GetOrCreateInstanceId({0, 2}), 4);
    EXPECT_EQ(remapper.GetOrCreateInstanceId({0, 1}), 2);
    EXPECT_EQ(remapper.GetOrCreateInstanceId({-1, 1}), 0);

    InstanceID first = 0, last = 0;
    // Covers identifiers 0 to 3 of file 5. The last id given was 4, so the range starts at 6 and
    // ends at 6 + 2 * 3 = 12; identifier 2 gets 6 + 2 * 2 = 10.
    ASSERT_TRUE(remapper.ReserveInstanceIds(3, 5, first, last));
    EXPECT_EQ(first, 6);
    EXPECT_EQ(last, 12);
    EXPECT_EQ(remapper.GetOrCreateInstanceId({5, 2}), 10);
    FileObjectIdentifier identifier;
    ASSERT_TRUE(remapper.InstanceIdToIdentifier(10, identifier));
    EXPECT_EQ(identifier, FileObjectIdentifier(5, 2));
    EXPECT_EQ(remapper.GetOrCreateInstanceId({1, 1}), 14);

    remapper.ClearReservedIds();
    EXPECT_FALSE(remapper.InstanceIdToIdentifier(10, identifier));
    EXPECT_EQ(identifier, FileObjectIdentifier(-1, 0));
    // Clearing forgets the range but does not give its ids back: 14 was the highest, so the same
    // pair now gets 16.
    EXPECT_EQ(remapper.GetOrCreateInstanceId({5, 2}), 16);
}

TEST(InstanceIdRemapper, ReservedRangeServesOnlyItsOwnIdentifiers)
{
    InstanceIdRemapper remapper;
    InstanceID first = 0, last = 0;
    ASSERT_TRUE(remapper.ReserveInstanceIds(2, 3, first, last));
    // Outside 0..2 the computed id would belong to something else: the maps answer instead.
    InstanceID beyond = remapper.GetOrCreateInstanceId({3, 7});
    InstanceID negative = remapper.GetOrCreateInstanceId({3, -1});
    EXPECT_GT(beyond, last);
    EXPECT_GT(negative, beyond);
    FileObjectIdentifier identifier;
    ASSERT_TRUE(remapper.InstanceIdToIdentifier(negative, identifier));
    EXPECT_EQ(identifier, FileObjectIdentifier(3, -1));
}

TEST(InstanceIdRemapper, RangeThatLeavesTheIdSpaceIsRefused)
{
    struct Case
    {
        int64_t largest;
        // The first id is 2, so the last is 2 + 2 * largest. INT32_MAX / 2 gives 2147483648, one
        // past the limit, and for the 64-bit cases that sum would itself overflow.
        bool fits;
    } cases[] = {{-1, false}, {0, true}, {INT32_MAX / 2 - 10, true}, {INT32_MAX / 2, false}, {INT64_MAX / 2, false}, {INT64_MAX, false}};
    for (const Case& c : cases)
    {
        InstanceIdRemapper remapper;
        InstanceID first = 0, last = 0;
        EXPECT_EQ(remapper.ReserveInstanceIds(c.largest, 1, first, last), c.fits) << c.largest;
        EXPECT_EQ(remapper.HasReservedIds(), c.fits) << c.largest;
        if (c.fits)
        {
            EXPECT_GT(last, 0);
            EXPECT_EQ(int64_t(last), int64_t(first) + 2 * c.largest);
        }
        else
        {
            EXPECT_EQ(remapper.GetHighestId(), 0) << c.largest;
        }
    }
}

TEST(InstanceIdRemapper, IdSpaceExhaustedGivesNoIdInsteadOfWrapping)
{
    InstanceIdRemapper remapper;
    InstanceID first = 0, last = 0;
    // Makes the range end at 2147483646, the largest even id that fits, so the next request has
    // nowhere to go.
    ASSERT_TRUE(remapper.ReserveInstanceIds((INT32_MAX - 1 - 2) / 2, 1, first, last));
    EXPECT_EQ(last, INT32_MAX - 1);
    LogCapture log;
    EXPECT_EQ(remapper.GetOrCreateInstanceId({2, 1}), 0);
    EXPECT_TRUE(log.Contains("No instance id is left"));
}

TEST(InstanceIdRemapper, RemoveFileReturnsItsIdsInIdentifierOrderAndKeepsOthers)
{
    InstanceIdRemapper remapper;
    InstanceID b3 = remapper.GetOrCreateInstanceId({1, 3});
    InstanceID other = remapper.GetOrCreateInstanceId({2, 1});
    InstanceID b1 = remapper.GetOrCreateInstanceId({1, 1});
    InstanceID before = remapper.GetOrCreateInstanceId({0, 9});
    dynamic_array<InstanceID> removed;
    remapper.RemoveFile(1, removed);
    ASSERT_EQ(removed.size(), 2u);
    // The order follows the identifiers, not the ids: b1 is 6 and b3 is 2, yet b1 comes first.
    EXPECT_EQ(removed[0], b1);
    EXPECT_EQ(removed[1], b3);
    FileObjectIdentifier identifier;
    EXPECT_FALSE(remapper.InstanceIdToIdentifier(b1, identifier));
    EXPECT_TRUE(remapper.InstanceIdToIdentifier(other, identifier));
    EXPECT_TRUE(remapper.InstanceIdToIdentifier(before, identifier));
    EXPECT_EQ(remapper.GetMappedCount(), 2u);

    remapper.RemoveInstanceId(other);
    remapper.RemoveInstanceId(12345); // unknown: nothing happens
    EXPECT_FALSE(remapper.InstanceIdToIdentifier(other, identifier));
    EXPECT_EQ(remapper.GetMappedCount(), 1u);
}
