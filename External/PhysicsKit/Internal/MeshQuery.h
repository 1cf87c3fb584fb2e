#pragma once
// Bounds and rays for the two mesh geometries, in the mesh's scaled local frame.
#include <btBulletCollisionCommon.h>
#include "External/PhysicsKit/Shape.h"

namespace pk
{
// Half size and centre of the box around the scaled vertices, in the mesh's frame.
void meshLocalBox(const Geometry& geometry, btVector3& centre, btVector3& halfExtent);

// A ray from origin to origin + direction * maxDistance in the frame of the posed mesh. On a hit:
// the fraction t in [0, 1] of that segment, the local normal (unit) and, for a triangle mesh, the
// source triangle with the hit's barycentric coordinates (u, v) on it, the point being
// (1 - u - v) p0 + u p1 + v p2. Triangles facing away from the ray count only with bothSides.
struct MeshRayHit
{
    btScalar t = 0.0f;
    btVector3 normal;
    int32_t faceIndex = -1;
    float u = 0.0f, v = 0.0f;
};
bool meshRaycast(const Geometry& geometry, const btVector3& origin, const btVector3& end, bool bothSides, MeshRayHit& hit);
} // namespace pk
