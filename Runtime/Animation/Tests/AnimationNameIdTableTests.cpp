#include "Runtime/Animation/AnimationNameIdTable.h"
#include <gtest/gtest.h>
#include <cstring>
#include <thread>
#include <vector>
#include "Runtime/Core/Hash/CRC32.h"

namespace
{
// Built into a table of the test's own, so that the process-wide table is first built by the
// racing threads below.
TEST(AnimationNameIdTable, GravityWeightEntryIsTheCrcOfItsName)
{
    static AnimationNameIdTable table;
    BuildAnimationNameIdTable(table);
    EXPECT_EQ(table.entries[kGravityWeightNameIndex].id, 0x7D7FBE84u);
    EXPECT_EQ(table.entries[kGravityWeightNameIndex].id, ComputeCRC32("GravityWeight", 13));
    EXPECT_STREQ(table.entries[0].name, "T");
    EXPECT_STREQ(table.entries[kAnimationNameIdCount - 1].name, "DynamicCurve");
    for (const AnimationNameId& entry : table.entries)
        EXPECT_EQ(entry.id, ComputeCRC32(entry.name, strlen(entry.name))) << entry.name;
}

// Threads race the first call: every one sees the same, complete table.
TEST(AnimationNameIdTable, ThreadsRacingTheFirstCallSeeTheSameIds)
{
    std::vector<uint32_t> ids(8, 0);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < ids.size(); ++i)
        threads.emplace_back([&ids, i] { ids[i] = GetAnimationNameId(kGravityWeightNameIndex); });
    for (std::thread& thread : threads)
        thread.join();
    for (uint32_t id : ids)
        EXPECT_EQ(id, 0x7D7FBE84u);
    EXPECT_STREQ(GetAnimationNameIdTable().entries[kGravityWeightNameIndex].name, "GravityWeight");
}
}
