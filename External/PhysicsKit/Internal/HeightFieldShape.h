#pragma once
// The height-field geometry in the shape's own frame: sample (row, column) at (row × rowScale,
// height × heightScale, column × columnScale), two triangles per cell split along the diagonal the
// cell's first material byte chooses (the tessellation bit: from (row, column) to (row + 1,
// column + 1), else from (row + 1, column) to (row, column + 1)), every triangle facing +y.
#include <btBulletCollisionCommon.h>
#include "External/PhysicsKit/Internal/MeshQuery.h"
#include "External/PhysicsKit/Shape.h"

namespace pk
{
// The library's terrain shape over the geometry's field (which it reads, never copies), in the
// frame above; the caller owns it.
btCollisionShape* createHeightFieldShape(const Geometry& geometry);
// The field's samples changed: the shape made above takes in its widened height range.
void refreshHeightFieldShapeBounds(btCollisionShape& shape);

// Half size and centre of the box around every height the field may hold, and the thickness
// below its lowest sample when the thickness is negative.
void heightFieldLocalBox(const Geometry& geometry, btVector3& centre, btVector3& halfExtent);

// Calls visit(corners, faceIndex) for both triangles of every cell whose square overlaps the
// local box in x and z, rows outer; the face index is 2 × (row × (columns − 1) + column) plus
// 0 or 1. Stops when visit answers false.
class HeightFieldTriangleVisitor
{
public:
    virtual bool visit(const btVector3 corners[3], int32_t faceIndex) = 0;

protected:
    ~HeightFieldTriangleVisitor() = default;
};
void visitHeightFieldTriangles(const Geometry& geometry, const btVector3& boxMin, const btVector3& boxMax, HeightFieldTriangleVisitor& visitor);

// The first triangle the segment from origin to end crosses, in the field's frame: the fraction
// along it, the triangle's unit normal turned against the segment, its face index and the
// barycentric coordinates (u, v) of the hit. Triangles seen from below count only with bothSides.
bool heightFieldRaycast(const Geometry& geometry, const btVector3& origin, const btVector3& end, bool bothSides, MeshRayHit& hit);
} // namespace pk
