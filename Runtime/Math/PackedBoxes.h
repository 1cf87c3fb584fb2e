#pragma once
// Overlap tests against four axis-aligned boxes kept in structure-of-arrays form, and the reader
// of one lane of such four-lane blocks.
#include <cstddef>
#include <cstdint>

struct AABB;

// Four boxes: centres as x0..x3, y0..y3, z0..z3 and extents in the same layout.
struct PackedBoxes
{
    float centerX[4], centerY[4], centerZ[4];
    float extentX[4], extentY[4], extentZ[4];
};

// True as soon as one of the count boxes overlaps one of the four packed boxes on all three axes
// (|centre difference| <= sum of extents per axis); false for a count of 0.
bool PackedBoxesOverlapAny(const PackedBoxes& packed, const AABB* boxes, size_t count);

// Four elements per block: eight groups of four floats and one group of four integers.
struct PackedLaneBlock
{
    float values[8][4];
    int32_t flags[4];
};

struct PackedLane
{
    float values[8];
    bool flag; // the lane's integer is non-zero
};

// Element index lives in block index / 4 at lane index % 4.
PackedLane ReadPackedLane(const PackedLaneBlock* blocks, size_t index);
