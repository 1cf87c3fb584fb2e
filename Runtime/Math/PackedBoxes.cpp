/*
 * Tests a list of boxes against four packed ones, stopping at the first hit, and copies single
 * elements out of four-lane blocks.
 */
#include "Runtime/Math/PackedBoxes.h"
#include <cmath>
#include "Runtime/Math/AABB.h"

bool PackedBoxesOverlapAny(const PackedBoxes& packed, const AABB* boxes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        const AABB& box = boxes[i];
        for (int lane = 0; lane < 4; ++lane)
        {
            // The comparison is <=, so boxes that merely touch overlap; a NaN on any axis makes
            // that lane a miss.
            bool x = std::fabs(box.m_Center.x - packed.centerX[lane]) <= box.m_Extent.x + packed.extentX[lane];
            bool y = std::fabs(box.m_Center.y - packed.centerY[lane]) <= box.m_Extent.y + packed.extentY[lane];
            bool z = std::fabs(box.m_Center.z - packed.centerZ[lane]) <= box.m_Extent.z + packed.extentZ[lane];
            if (x && y && z)
                return true;
        }
    }
    return false;
}

PackedLane ReadPackedLane(const PackedLaneBlock* blocks, size_t index)
{
    // Index 6, for example, is lane 2 of block 1.
    const PackedLaneBlock& block = blocks[index / 4];
    size_t lane = index % 4;
    PackedLane result;
    for (int group = 0; group < 8; ++group)
        result.values[group] = block.values[group][lane];
    result.flag = block.flags[lane] != 0;
    return result;
}
