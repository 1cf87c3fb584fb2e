/*
 * Fills the table with a thousand even ids, erases all but five and clears it, checking the
 * contents after each phase.
 */
#include "Runtime/Serialization/ThreadedLoadTable.h"
#include <gtest/gtest.h>
#include <set>

TEST(ThreadedLoadTable, GrowsShrinksAndKeepsEveryEntryFindable)
{
    ThreadedLoadTable table;
    // The flag alternates between neighbouring ids, so an entry that lost or swapped its payload
    // while the table grew would be noticed below.
    for (InstanceID id = 2; id <= 2000; id += 2)
        table.Insert(ThreadedLoadEntry{id, nullptr, nullptr, 0, 0, uint8_t(id % 4 == 0)});
    EXPECT_EQ(table.Size(), 1000u);
    for (InstanceID id = 2; id <= 2000; id += 2)
    {
        ThreadedLoadEntry* entry = table.Find(id);
        ASSERT_NE(entry, nullptr) << id;
        EXPECT_EQ(entry->requested, uint8_t(id % 4 == 0));
    }
    EXPECT_EQ(table.Find(3), nullptr);
    for (InstanceID id = 2; id <= 1990; id += 2)
        table.Erase(id);
    EXPECT_EQ(table.Size(), 5u);
    std::set<InstanceID> left;
    table.ForEach([&](ThreadedLoadEntry& e) { left.insert(e.instanceID); });
    EXPECT_EQ(left, (std::set<InstanceID>{1992, 1994, 1996, 1998, 2000}));
    table.Clear();
    EXPECT_TRUE(table.Empty());
    EXPECT_EQ(table.Find(2000), nullptr);
}
