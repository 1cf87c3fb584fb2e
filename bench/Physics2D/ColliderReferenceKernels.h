#pragma once
// The reference sides of the collider benchmarks, each in a unit of its own: the polygon clipper's
// union and clean-up, the system tessellator's triangulation, and libbox2d stepping chain loops
// with falling circles. Plain types only, so that no header of a reference meets the engine's.
#include <cstdint>
#include <vector>

namespace ColliderBench
{
struct IntPoint64
{
    int64_t x, y;
};
typedef std::vector<std::vector<IntPoint64>> IntPolygons;
typedef std::vector<std::vector<float>> FloatContours;  // x, y pairs

// Union (non-zero fill) and clean-up (1.415 units) of closed paths; answers the output path count.
int32_t ClipperUnionAndClean(const IntPolygons& paths);
// Triangulation of the contours under the odd rule; answers the triangle count.
int32_t GluTriangulateOdd(const FloatContours& contours);

// A libbox2d world: the loops as chain loops on a static body, balls of the radius dropped at the
// positions, gravity (0, -10), steps of 1/60 s with 8 velocity and 3 position iterations.
void* BuildChainWorld(const FloatContours& loops, const std::vector<float>& ballPositions, float radius);
void StepChainWorld(void* world);
int32_t ChainWorldContactCount(void* world);
void DestroyChainWorld(void* world);
}
