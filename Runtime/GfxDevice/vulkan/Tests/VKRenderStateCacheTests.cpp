/*
 * Checks that RenderStateCache answers byte-equal descriptors with one object, keeps those objects
 * at their addresses while it grows, and makes one object when several threads ask at once. The
 * helpers build records with every byte defined, because equality is decided on bytes. The last
 * test drives StateHashTable directly: a key must first be looked up with its hash, and the
 * position found is what Insert and Erase work on.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <thread>
#include <vector>
#include "Runtime/GfxDevice/vulkan/VKRenderStateCache.h"

namespace
{
GfxRasterStateDesc Raster(int32_t bias)
{
    GfxRasterStateDesc desc;
    // Gives the spare and padding bytes a defined value too. Left as stack garbage, they could
    // make two calls with the same bias look like different states.
    std::memset(&desc, 0, sizeof(desc));
    desc.cullMode = 2;
    desc.depthBias = bias;
    return desc;
}

struct SmallKey
{
    uint32_t value;
};
SmallKey Key(uint32_t value) { return SmallKey{value}; }
typedef StateHashTable<SmallKey, uint32_t> SmallTable;
}

TEST(RenderStateCache, ByteIdenticalRecordsShareAnObjectAndAPaddingByteMakesAnother)
{
    RenderStateCache<GfxRasterStateDesc, VKRasterState> cache;
    const VKRasterState* first = cache.FindOrCreate(Raster(3));
    EXPECT_EQ(cache.FindOrCreate(Raster(3)), first);
    const GfxRasterStateDesc expected = Raster(3);
    EXPECT_EQ(std::memcmp(&first->desc, &expected, sizeof(GfxRasterStateDesc)), 0);
    GfxRasterStateDesc padded = Raster(3);
    // No named state differs here, only a spare byte, yet that is enough for a second object.
    padded.spare[1] = 1;
    EXPECT_NE(cache.FindOrCreate(padded), first);
    EXPECT_EQ(cache.GetCount(), 2u);
}

TEST(RenderStateCache, TheSeventeenthStateGrowsTheTableAndKeepsEveryObject)
{
    RenderStateCache<GfxRasterStateDesc, VKRasterState> cache;
    std::vector<const VKRasterState*> states;
    for (int32_t i = 0; i < 16; ++i)
        states.push_back(cache.FindOrCreate(Raster(i)));
    // The table is kept at most half full: 16 states fit in 32 buckets, the 17th takes it to 64,
    // and the 33rd passes 32 and takes it to 128.
    EXPECT_EQ(cache.GetBucketCount(), 32u);
    states.push_back(cache.FindOrCreate(Raster(16)));
    EXPECT_EQ(cache.GetBucketCount(), 64u);
    // Asking again after the growth must give the old pointers, as callers hold on to them.
    for (int32_t i = 0; i < 17; ++i)
        EXPECT_EQ(cache.FindOrCreate(Raster(i)), states[i]) << i;
    for (int32_t i = 17; i < 33; ++i)
        cache.FindOrCreate(Raster(i));
    EXPECT_EQ(cache.GetBucketCount(), 128u);
}

TEST(RenderStateCache, ThreadsCreatingOneRecordGetOneObject)
{
    RenderStateCache<GfxBlendStateDesc, VKBlendState> cache;
    GfxBlendStateDesc desc;
    std::memset(&desc, 0, sizeof(desc));
    desc.targets[0].writeMask = 15;
    const VKBlendState* results[8] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] { results[t] = cache.FindOrCreate(desc); });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 1; t < 8; ++t)
        EXPECT_EQ(results[t], results[0]);
    EXPECT_EQ(cache.GetCount(), 1u);
}

TEST(StateHashTable, ShrinksAfterErasuresAndCopiesOnlyLiveEntries)
{
    SmallTable empty;
    // Two key values are set aside as markers for unused and erased buckets, so no entry may use
    // them. The table below sets none itself and relies on CopyFrom to bring them along.
    empty.SetEmptyKey(Key(0xFEFEFEFE));
    empty.SetDeletedKey(Key(0xFFFFFFFF));
    SmallTable table;
    table.CopyFrom(empty, 256);
    for (uint32_t i = 0; i < 30; ++i)
        table.Insert(table.FindPosition(Key(i), HashStateKey(Key(i))).insert, Key(i), i);
    for (uint32_t i = 10; i < 30; ++i)
        table.Erase(table.FindPosition(Key(i), HashStateKey(Key(i))).found);
    ASSERT_EQ(table.GetBucketCount(), 256u);
    // Erased entries still count as elements until a rebuild: 30 elements less 20 deleted leave 10
    // live ones.
    ASSERT_EQ(table.GetElementCount(), 30u);
    ASSERT_EQ(table.GetDeletedCount(), 20u);
    ASSERT_TRUE(table.ConsidersShrinking());

    uint64_t count = 0;
    EXPECT_TRUE(table.NeedsResize(1, 0, &count));
    // The 10 live entries and the one asked for make 11, which 32 buckets hold at under half full.
    EXPECT_EQ(count, 32u);
    SmallTable copy;
    copy.CopyFrom(table, count);
    EXPECT_EQ(copy.GetBucketCount(), 32u);
    EXPECT_EQ(copy.GetElementCount(), 10u);
    EXPECT_EQ(copy.GetDeletedCount(), 0u);
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_NE(copy.FindPosition(Key(i), HashStateKey(Key(i))).found, nullptr) << i;
    for (uint32_t i = 10; i < 30; ++i)
        EXPECT_EQ(copy.FindPosition(Key(i), HashStateKey(Key(i))).found, nullptr) << i;

    // A swap clears the flag: with it clear, the same table needs no rebuild.
    SmallTable other;
    // Two swaps bring the same contents back, so the flag is all that differs from the table that
    // asked for 32 buckets above.
    table.Swap(other);
    other.Swap(table);
    EXPECT_FALSE(table.ConsidersShrinking());
    EXPECT_FALSE(table.NeedsResize(1, 0, &count));
}
