// The surface cache of world collision: its key, growth, bound and lookups.
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include "Modules/ParticleSystem/Internal/CollisionPlaneCache.h"
#include "Runtime/Core/Hash/CityHash.h"

// The index is twice the axis number, plus one when that component is not above zero. For (0, 1,
// -2) the z axis is the largest in size and negative, so 2 * 2 + 1 = 5. On a tie x beats y and y
// beats z, which is why (0, 2, 2) gives 2. A zero vector ties on x and gives 1.
TEST(CollisionPlaneCache, DirectionIndexFavoursTheEarlierAxisAndCountsZeroAsNegative)
{
    const struct
    {
        Vector3f d;
        int index;
    } cases[] = {
        {Vector3f(1, 1, 0), 0}, {Vector3f(0, 0, 0), 1}, {Vector3f(0, 1, -2), 5}, {Vector3f(-3, 1, 1), 1},
        {Vector3f(0, 2, 2), 2}, {Vector3f(0, -2, 1), 3}, {Vector3f(0, 1, 3), 4}, {Vector3f(0, 0, -0.0f), 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaneCacheDirectionIndex(c.d), c.index) << c.d.x << ", " << c.d.y << ", " << c.d.z;
}

TEST(CollisionPlaneCache, CellsAreFloorsWithOutOfRangeValuesMarked)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float value, size;
        int32_t cell;
    } cases[] = {
        {0.49f, 0.5f, 0}, {-0.01f, 0.5f, -1}, {1.99f, 2.0f, 0}, {nan, 0.5f, kPlaneCacheOutOfRangeCell},
        {1e30f, 0.5f, kPlaneCacheOutOfRangeCell}, {-1e30f, 0.5f, kPlaneCacheOutOfRangeCell},
        {std::numeric_limits<float>::infinity(), 0.5f, kPlaneCacheOutOfRangeCell}, {-1073741824.0f, 0.5f, INT32_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaneCacheCell(c.value, c.size), c.cell) << c.value << " / " << c.size;
    // A cell is four voxels tall: y below 4·s lies in cell 0.
    EXPECT_EQ(PlaneCacheKey(Vector3f(0.4f, 1.9f, 0.1f), Vector3f(1, 0, 0), 0.5f), PlaneCacheKey(Vector3f(0, 0, 0), Vector3f(1, 0, 0), 0.5f));
}

TEST(CollisionPlaneCache, SameCellAndAxisShareOneEntryOppositeDirectionsDoNot)
{
    CollisionPlaneCache cache;
    const Vector3f n(0, 1, 0);
    // The voxel size is passed between the two ids, here as in Find.
    cache.Insert(Vector3f(0.1f, 0.1f, 0.1f), Vector3f(2, 1, 0), Vector3f(1, 2, 3), n, 7, 0.5f, 8);
    // Both directions are largest along +x, and y = 1.5 is below the cell height of 4 * 0.5 = 2,
    // so this key equals the one above and the second surface replaces the first.
    cache.Insert(Vector3f(0.3f, 1.5f, 0.4f), Vector3f(5, 0, 1), Vector3f(4, 5, 6), n, 9, 0.5f, 10);
    EXPECT_EQ(cache.GetEntryCount(), 1u);
    Vector3f point, normal;
    int32_t first = 0, second = 0;
    ASSERT_TRUE(cache.Find(Vector3f(0.2f, 0.2f, 0.2f), Vector3f(1, 0, 0), point, normal, first, 0.5f, second));
    EXPECT_EQ(point.x, 4.0f);
    EXPECT_EQ(first, 9);
    EXPECT_EQ(second, 10);
    // Same cell as before, but -x has direction index 1 instead of 0, so a second entry appears.
    cache.Insert(Vector3f(0.1f, 0.1f, 0.1f), Vector3f(-2, 1, 0), Vector3f(1, 2, 3), n, 7, 0.5f, 8);
    EXPECT_EQ(cache.GetEntryCount(), 2u);
}

TEST(CollisionPlaneCache, NewCacheFindsNothingAndWritesNothing)
{
    CollisionPlaneCache cache;
    // The start values differ from anything a lookup would plausibly write, so an output touched
    // by a miss shows up.
    Vector3f point(9, 9, 9), normal(9, 9, 9);
    int32_t first = -1, second = -2;
    EXPECT_FALSE(cache.Find(Vector3f(0, 0, 0), Vector3f(1, 0, 0), point, normal, first, 0.5f, second));
    EXPECT_EQ(point.x, 9.0f);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(second, -2);
    EXPECT_EQ(cache.GetBucketCount(), 32u);
}

TEST(CollisionPlaneCache, GrowsPastHalfFull)
{
    CollisionPlaneCache cache;
    // The multiplier is odd, so the products stay distinct even where they wrap around 64 bits.
    // Sixteen entries fill exactly half of the 32 buckets, which must not trigger growth yet; the
    // seventeenth does.
    for (uint64_t k = 0; k < 16; ++k)
        cache.InsertKey(k * 0x9E3779B97F4A7C15ull, Vector3f(float(k), 0, 0), Vector3f(0, 1, 0), int32_t(k), 0);
    EXPECT_EQ(cache.GetBucketCount(), 32u);
    cache.InsertKey(99, Vector3f(), Vector3f(0, 1, 0), 99, 0);
    EXPECT_EQ(cache.GetBucketCount(), 64u);
    // Every entry survives the rebuild.
    for (uint64_t k = 0; k < 16; ++k)
    {
        Vector3f point, normal;
        int32_t first = -1, second = -1;
        ASSERT_TRUE(cache.FindKey(k * 0x9E3779B97F4A7C15ull, point, normal, first, second));
        EXPECT_EQ(first, int32_t(k));
    }
}

TEST(CollisionPlaneCache, KeysThatLookLikeEmptyBucketsAreStoredAndFound)
{
    // 0 is what a cleared bucket holds; the other two are the cells an empty or erased slot
    // could be marked with. None is reserved.
    const int32_t high[3] = {2147483647, 2147483647, 2147483647};
    const int32_t zero[3] = {0, 0, 0};
    const uint64_t keys[] = {0, CityHash64(high, sizeof(high)), CityHash64(zero, sizeof(zero))};
    CollisionPlaneCache cache;
    Vector3f point, normal;
    int32_t first = 0, second = 0;
    // This runs before any insert: key 0 must miss although a cleared bucket holds the same value,
    // so occupancy cannot be told from the key alone.
    for (uint64_t key : keys)
        EXPECT_FALSE(cache.FindKey(key, point, normal, first, second));
    // Ids 1, 2 and 3 follow the order of the keys, so a lookup that lands on another key's entry
    // returns the wrong id.
    int32_t id = 1;
    for (uint64_t key : keys)
        cache.InsertKey(key, Vector3f(), Vector3f(0, 1, 0), id++, 0);
    id = 1;
    for (uint64_t key : keys)
    {
        ASSERT_TRUE(cache.FindKey(key, point, normal, first, second));
        EXPECT_EQ(first, id++);
    }
    // Cell (0, 0, 0) moving along +x has the hash of that cell itself as its key.
    ASSERT_TRUE(cache.Find(Vector3f(0.1f, 0.1f, 0.1f), Vector3f(1, 0, 0), point, normal, first, 0.5f, second));
    EXPECT_EQ(first, 3);
}

TEST(CollisionPlaneCache, EmptiesItselfWhenItPassesTheEntryBound)
{
    CollisionPlaneCache cache;
    // Reaching the bound exactly is allowed; the cache is emptied only when a new key would exceed
    // it.
    for (uint64_t k = 0; k < CollisionPlaneCache::kMaxEntries; ++k)
        cache.InsertKey(k * 0x9E3779B97F4A7C15ull, Vector3f(), Vector3f(0, 1, 0), 0, 0);
    EXPECT_EQ(cache.GetEntryCount(), CollisionPlaneCache::kMaxEntries);
    // Overwriting an existing key is not growth.
    cache.InsertKey(5ull * 0x9E3779B97F4A7C15ull, Vector3f(), Vector3f(0, 1, 0), 5, 0);
    EXPECT_EQ(cache.GetEntryCount(), CollisionPlaneCache::kMaxEntries);
    // This key is new, so all older entries are dropped, the table returns to 32 buckets, and the
    // new entry is stored afterwards. The caller can therefore find what it just inserted, while
    // key 5 * multiplier is gone.
    cache.InsertKey(1, Vector3f(), Vector3f(0, 1, 0), 1, 0);
    EXPECT_EQ(cache.GetEntryCount(), 1u);
    EXPECT_EQ(cache.GetBucketCount(), 32u);
    Vector3f point, normal;
    int32_t first = 0, second = 0;
    EXPECT_TRUE(cache.FindKey(1, point, normal, first, second));
    EXPECT_FALSE(cache.FindKey(5ull * 0x9E3779B97F4A7C15ull, point, normal, first, second));
}
