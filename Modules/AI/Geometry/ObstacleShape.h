#pragma once
// The world-space description of one obstacle that carving and the crowd share instead of
// reading the component, and the footprint routines of its two shapes: an oriented box and an
// upright capsule (its axis the obstacle's local y axis).
//
// Box corner i is position +/- extents.x * xAxis +/- extents.y * yAxis +/- extents.z * zAxis,
// bit 0 of i choosing + for x, bit 1 for y, bit 2 for z. 2D points hold a world (x, z) pair.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"

namespace Tovan
{
enum ObstacleShapeKind : int32_t
{
    kObstacleShapeCapsule = 0,
    kObstacleShapeBox = 1,
};

// Copied by value into carve jobs.
struct ObstacleShape
{
    int32_t shape = kObstacleShapeCapsule;
    Vector3f position{0, 0, 0};
    Vector3f extents{0, 0, 0};  // world half size; a capsule's is (radius, half height, radius)
    Vector3f xAxis{1, 0, 0};
    Vector3f yAxis{0, 1, 0};
    Vector3f zAxis{0, 0, 1};
    Vector3f boundsMin{0, 0, 0};
    Vector3f boundsMax{0, 0, 0};
};

struct Segment2D
{
    Vector2f start;
    Vector2f end;
};

// A box's section between two heights has at most its 8 corners and 12 edge crossings.
constexpr int kMaxBoxOutlinePoints = 20;

// Sets boundsMin and boundsMax from the shape, position, extents and axes already in the record.
void UpdateObstacleShapeBounds(ObstacleShape& shape);

void GetBoxWorldHalfSize(Vector3f* half, const Vector3f& extents, const Vector3f& xAxis, const Vector3f& yAxis, const Vector3f& zAxis);
// Uses only yAxis: the capsule is round about it.
void GetCapsuleWorldHalfSize(Vector3f* half, const Vector3f& extents, const Vector3f& xAxis, const Vector3f& yAxis, const Vector3f& zAxis);
void GetBoxCorners(Vector3f corners[8], const Vector3f& centre, const Vector3f& extents, const Vector3f& xAxis, const Vector3f& yAxis,
    const Vector3f& zAxis);

// The (x, z) candidates of the box's section strictly between yMin and yMax: corners inside the
// band, then each edge's crossings of yMax and yMin. Empties points first.
void CollectBoxSlabPoints(dynamic_array<Vector2f>& points, const Vector3f corners[8], float yMin, float yMax);

// Monotone-chain hull, clockwise with x to the right and z up, starting at the smallest point;
// sorts input in place; collinear and repeated points are dropped. Empties hull first.
void ConvexHull2D(dynamic_array<Vector2f>& hull, dynamic_array<Vector2f>& input);

// The section's hull written at height yMin into outline (room for kMaxBoxOutlinePoints); returns
// its point count.
int GetBoxOutline(Vector3f* outline, const Vector3f corners[8], float yMin, float yMax);

// The hull's edges pushed outwards by offset (segment k starts at hull point k) and the hull points
// themselves (both with room for kMaxBoxOutlinePoints); 0 when the hull has fewer than 3 points.
int GetBoxOutlineSegments(Segment2D* segments, Vector2f* points, const Vector3f corners[8], float yMin, float yMax, float offset);

// Overlap of the circle (point's x-z, radius) with the box's section; *depth how far the circle
// reaches in.
bool BoxFootprintPenetration(float* depth, const Vector3f corners[8], const Vector3f& point, float radius, float yMin, float yMax);
bool ConvexPolygonPenetration(float* depth, const dynamic_array<Vector2f>& polygon, const Vector2f& point, float radius);

// The capsule's radius and the half length of its inner segment.
void GetCapsuleSegment(float* radius, float* halfSegment, const Vector3f& extents);

enum CapsuleFootprint : int
{
    kCapsuleFootprintNone = 0,
    kCapsuleFootprintCircle = 1,   // segment[0] is the centre
    kCapsuleFootprintSegment = 2,  // a capsule from segment[0] to segment[1]
};

// The capsule's section in the band yMin..yMax, in x-z.
CapsuleFootprint GetCapsuleFootprint(Vector2f segment[2], float* radius, const Vector3f& centre, const Vector3f& extents, const Vector3f& up,
    float yMin, float yMax);
bool CapsuleFootprintPenetration(float* depth, const Vector3f& centre, const Vector3f& extents, const Vector3f& up, const Vector3f& point,
    float radius, float yMin, float yMax);
} // namespace Tovan
