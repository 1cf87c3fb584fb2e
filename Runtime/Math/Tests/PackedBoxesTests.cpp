/*
 * Checks the four-lane box overlap query and the lane reader on small hand-made data. Lanes are
 * filled by index, so a wrong lane or a skipped axis changes the answer.
 */
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/PackedBoxes.h"
#include <gtest/gtest.h>

TEST(PackedBoxes, OverlapOnAllThreeAxes)
{
    PackedBoxes packed = {};
    // Centres lie at x = 0, 10, 20 and 30 with half-size 1.
    for (int lane = 0; lane < 4; ++lane)
    {
        packed.centerX[lane] = float(lane * 10);
        packed.extentX[lane] = packed.extentY[lane] = packed.extentZ[lane] = 1.0f;
    }
    struct Case
    {
        AABB box;
        bool overlaps;
    };
    const Case cases[] = {
        {AABB(Vector3f(30, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)), true},
        {AABB(Vector3f(12, 0, 0), Vector3f(1, 1, 1)), true},       // touching counts
        {AABB(Vector3f(15, 0, 0), Vector3f(1, 1, 1)), false},      // between two boxes
        {AABB(Vector3f(20, 0, 2.5f), Vector3f(1, 1, 1)), false},   // x and y overlap, z does not
    };
    for (const Case& c : cases)
        EXPECT_EQ(PackedBoxesOverlapAny(packed, &c.box, 1), c.overlaps) << c.box.m_Center.x;

    // The miss comes first, so the query has to go on to the second box.
    AABB several[2] = {cases[2].box, cases[0].box};
    EXPECT_TRUE(PackedBoxesOverlapAny(packed, several, 2));
    EXPECT_FALSE(PackedBoxesOverlapAny(packed, several, 0));
}

TEST(PackedBoxes, ReadPackedLane)
{
    PackedLaneBlock blocks[2] = {};
    for (int group = 0; group < 8; ++group)
        blocks[1].values[group][2] = float(group + 100);
    blocks[1].flags[2] = 5;
    // Index 6 is lane 2 of block 1 (6 / 4 and 6 % 4); index 5 is its neighbour, whose flag stays
    // 0.
    PackedLane lane = ReadPackedLane(blocks, 6);
    for (int group = 0; group < 8; ++group)
        EXPECT_EQ(lane.values[group], float(group + 100));
    EXPECT_TRUE(lane.flag);
    EXPECT_FALSE(ReadPackedLane(blocks, 5).flag);
}
