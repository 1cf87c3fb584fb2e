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

// The effector scene in libbox2d, the effects written as loops over the bodies: 200 circles in an
// area pushed up by 10 + variation each step (the same draws as the area effector's), 200 boxes
// resting on static platforms, 200 boxes on a static belt driven along it at speed 2 with force
// scale 0.1, and a 100-link hinge chain hanging from a static anchor. Gravity (0, -10), 1/60 s,
// 8 and 3 iterations.
void* BuildEffectorWorld();
void StepEffectorWorld(void* world);
void DestroyEffectorWorld(void* world);
}
