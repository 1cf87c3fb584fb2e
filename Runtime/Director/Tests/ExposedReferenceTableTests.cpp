// Exposed references: kept sorted by id, one entry per id, an explicit null distinct from no
// entry.
#include <gtest/gtest.h>
#include "Runtime/Director/ExposedReferenceTable.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"

TEST(ExposedReferenceTable, EntriesStaySortedAndNullIsDistinctFromCleared)
{
    // The object model has to be set up before NewObject can make an instance.
    testclasses::EnsureObjectModel();
    testclasses::TestTexture* texture = NewObject<testclasses::TestTexture>();
    ExposedReferenceTable table;
    table.SetReferenceValue(7, texture);
    // Ids arrive as 7, 3, 5, which makes one insertion at the front and one in the middle.
    table.SetReferenceValue(3, nullptr);
    table.SetReferenceValue(5, texture);
    ASSERT_EQ(table.GetEntries().size(), 3u);
    EXPECT_EQ(table.GetEntries()[0].id, 3);
    EXPECT_EQ(table.GetEntries()[1].id, 5);
    EXPECT_EQ(table.GetEntries()[2].id, 7);

    bool valid = false;
    EXPECT_EQ(table.GetReferenceValue(7, valid), texture);
    EXPECT_TRUE(valid);
    table.SetReferenceValue(7, nullptr);
    EXPECT_EQ(table.GetEntries().size(), 3u) << "replaced, not added";
    EXPECT_EQ(table.GetReferenceValue(7, valid), nullptr);
    EXPECT_TRUE(valid) << "an explicit null";
    table.ClearReferenceValue(7);
    // Id 4 has no entry, and clearing it must leave its neighbours 3 and 5 alone.
    table.ClearReferenceValue(4);
    EXPECT_EQ(table.GetReferenceValue(7, valid), nullptr);
    EXPECT_FALSE(valid);
    ASSERT_EQ(table.GetEntries().size(), 2u);
    EXPECT_EQ(table.GetEntries()[1].id, 5);

    // The table does not keep the object alive and is not told of its death. The entry for 5
    // stays, so the answer is null but valid, just like an explicit null.
    DestroySingleObject(texture);
    EXPECT_EQ(table.GetReferenceValue(5, valid), nullptr) << "a dead object";
    EXPECT_TRUE(valid);
}

TEST(ExposedReferenceTable, SortingStoredEntriesKeepsTheLastOfEachId)
{
    ExposedReferenceTable table;
    // As a file may hold them: out of order, id 5 twice.
    for (const ExposedReference entry : {ExposedReference{9, 1}, ExposedReference{5, 2}, ExposedReference{1, 3}, ExposedReference{5, 4}})
        table.GetEntriesForTransfer().push_back(entry);
    // Entries with equal ids must keep their stored order while sorting, since the later one wins:
    // id 5 was stored with 2 and then 4, and 4 remains.
    table.SortEntries();
    ASSERT_EQ(table.GetEntries().size(), 3u);
    const int32_t expected[][2] = {{1, 3}, {5, 4}, {9, 1}};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(table.GetEntries()[i].id, expected[i][0]) << i;
        EXPECT_EQ(table.GetEntries()[i].instanceId, expected[i][1]) << i;
    }
}
