// Exposed references: kept sorted by id, one entry per id, an explicit null distinct from no
// entry.
#include <gtest/gtest.h>
#include "Runtime/Director/ExposedReferenceTable.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"

TEST(ExposedReferenceTable, EntriesStaySortedAndNullIsDistinctFromCleared)
{
    testclasses::EnsureObjectModel();
    testclasses::TestTexture* texture = NewObject<testclasses::TestTexture>();
    ExposedReferenceTable table;
    table.SetReferenceValue(7, texture);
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
    table.ClearReferenceValue(4);
    EXPECT_EQ(table.GetReferenceValue(7, valid), nullptr);
    EXPECT_FALSE(valid);
    ASSERT_EQ(table.GetEntries().size(), 2u);
    EXPECT_EQ(table.GetEntries()[1].id, 5);

    DestroySingleObject(texture);
    EXPECT_EQ(table.GetReferenceValue(5, valid), nullptr) << "a dead object";
    EXPECT_TRUE(valid);
}
