/*
 * Places shapes in the world, computes their axis-aligned bounds and casts rays against them.
 * raycast moves the ray into the shape's own space, where it is centred and unrotated, solves it
 * there and turns the hit back into world space. Meshes and height fields go to the triangle
 * queries on a finite segment. Spheres, boxes and capsules are first tested for a start inside,
 * because their entry formulas assume a start outside.
 */
#include "External/PhysicsKit/GeometryQuery.h"

#include <algorithm>
#include <cmath>
#include <btBulletDynamicsCommon.h>
#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/Internal/Convert.h"
#include "External/PhysicsKit/Internal/HeightFieldShape.h"
#include "External/PhysicsKit/Internal/MeshQuery.h"

namespace pk
{
namespace
{
// The nearest entry distance of a ray into a sphere; the ray starts outside it.
bool RaySphere(const btVector3& origin, const btVector3& direction, const btVector3& centre, btScalar radius, btScalar& t)
{
    // Solves t*t + 2*b*t + c = 0, which holds for a unit direction only. From x = -5 towards +x at
    // a sphere of radius 1, b is -5, c is 24 and the discriminant 1, so t = 4. A negative t means
    // that the sphere lies behind the start.
    const btVector3 m = origin - centre;
    const btScalar b = m.dot(direction);
    const btScalar c = m.length2() - radius * radius;
    const btScalar discriminant = b * b - c;
    if (discriminant < 0.0f)
        return false;
    t = -b - std::sqrt(discriminant);
    return t >= 0.0f;
}

// The first entry into a box of half extents e about the origin; the ray starts outside it.
bool RayBox(const btVector3& origin, const btVector3& direction, const btVector3& e, btScalar& t, btVector3& normal)
{
    // Cuts the ray by the three pairs of faces and keeps the overlap: the latest entry and the
    // earliest exit. From x = -3 along +x at a box of half extent 1, x gives 2 to 4, so the hit is
    // at 2.
    btScalar enter = -BT_LARGE_FLOAT, leave = BT_LARGE_FLOAT;
    int enterAxis = 0;
    for (int axis = 0; axis < 3; ++axis)
    {
        // A ray parallel to these faces either misses or is not limited by them; skipping the axis
        // also avoids dividing by almost zero.
        if (std::fabs(direction[axis]) < 1e-12f)
        {
            if (std::fabs(origin[axis]) > e[axis])
                return false;
            continue;
        }
        btScalar t0 = (-e[axis] - origin[axis]) / direction[axis];
        btScalar t1 = (e[axis] - origin[axis]) / direction[axis];
        if (t0 > t1)
            std::swap(t0, t1);
        if (t0 > enter)
        {
            enter = t0;
            enterAxis = axis;
        }
        leave = std::fmin(leave, t1);
        if (enter > leave)
            return false;
    }
    // With the start outside, a negative entry means that the box is behind the ray.
    if (enter < 0.0f)
        return false;
    t = enter;
    normal = btVector3(0, 0, 0);
    // The face entered last is the one hit, and its normal points against the ray. On an exact
    // edge the lower axis wins, because the comparison above is strict.
    normal[enterAxis] = direction[enterAxis] > 0.0f ? -1.0f : 1.0f;
    return true;
}

// The first entry into a capsule along x (segment from -h to h, radius r); the ray starts outside.
bool RayCapsule(const btVector3& origin, const btVector3& direction, btScalar r, btScalar h, btScalar& t, btVector3& normal)
{
    bool found = false;
    t = BT_LARGE_FLOAT;
    // The side: a cylinder about x, only where the entry point lies between the caps.
    const btScalar a = direction.y() * direction.y() + direction.z() * direction.z();
    // A ray along x cannot enter through the side, and a would be a zero divisor, so the end
    // spheres alone decide.
    if (a > 1e-12f)
    {
        const btScalar b = origin.y() * direction.y() + origin.z() * direction.z();
        const btScalar c = origin.y() * origin.y() + origin.z() * origin.z() - r * r;
        const btScalar discriminant = b * b - a * c;
        if (discriminant >= 0.0f)
        {
            // The direction's y and z part is not of unit length, hence the division by a. With r
            // = 1, from y = 5 straight down, a is 1, b is -5 and c is 24, so side is 4.
            const btScalar side = (-b - std::sqrt(discriminant)) / a;
            const btScalar x = origin.x() + side * direction.x();
            if (side >= 0.0f && x >= -h && x <= h)
            {
                t = side;
                const btVector3 point = origin + direction * side;
                normal = btVector3(0, point.y(), point.z()).normalized();
                found = true;
            }
        }
    }
    // Whole spheres are tested at the ends. Their halves within the cylinder do no harm, since a
    // ray reaching those has already entered through the side at a smaller t.
    for (btScalar end : {-h, h})
    {
        btScalar capT;
        const btVector3 centre(end, 0, 0);
        if (RaySphere(origin, direction, centre, r, capT) && capT < t)
        {
            t = capT;
            normal = (origin + direction * capT - centre).normalized();
            found = true;
        }
    }
    return found;
}

bool Inside(const Geometry& g, const btVector3& p)
{
    // Points on the surface count as inside. For the capsule, clamping x gives the nearest point
    // of its middle segment, which is then compared with the radius.
    switch (g.type)
    {
        case kGeometrySphere: return p.length2() <= g.radius * g.radius;
        case kGeometryBox: return std::fabs(p.x()) <= g.halfExtents.x && std::fabs(p.y()) <= g.halfExtents.y && std::fabs(p.z()) <= g.halfExtents.z;
        case kGeometryCapsule:
        {
            const btScalar x = std::fmax(-g.halfHeight, std::fmin(g.halfHeight, p.x()));
            return (p - btVector3(x, 0, 0)).length2() <= g.radius * g.radius;
        }
        default: break;
    }
    return false;
}
} // namespace

Transform getShapeGlobalPose(const Shape& shape)
{
    const RigidActor* actor = shape.getActor();
    if (!actor)
        return shape.getLocalPose();
    // The local pose applies first and the actor's second; swapping the factors would turn the
    // shape about the wrong origin. A shape without an actor is placed by its local pose alone.
    return FromBullet(ToBullet(actor->getGlobalPose()) * ToBullet(shape.getLocalPose()));
}

Bounds3 getWorldBounds(const Geometry& geometry, const Transform& pose, float inflation)
{
    const btTransform transform = ToBullet(pose);
    const btMatrix3x3& basis = transform.getBasis();
    btVector3 extent;
    btVector3 centreOffset(0, 0, 0);
    switch (geometry.type)
    {
        case kGeometryConvexMesh:
        case kGeometryTriangleMesh:
        case kGeometryHeightField:
        {
            // Invalid mesh geometry gets a box of no size at the pose's origin, and the local box
            // functions are not called for it.
            if (!geometry.isValid())
            {
                extent = btVector3(0, 0, 0);
                break;
            }
            btVector3 localCentre, half;
            if (geometry.type == kGeometryHeightField)
                heightFieldLocalBox(geometry, localCentre, half);
            else
                meshLocalBox(geometry, localCentre, half);
            // A mesh's box need not be centred on its origin, so its centre is rotated as well.
            centreOffset = basis * localCentre;
            extent = basis.absolute() * half;
            break;
        }
        case kGeometrySphere: extent = btVector3(geometry.radius, geometry.radius, geometry.radius); break;
        // Absolute values of the rotation add up each axis's reach. A cube of half extent 1 turned
        // 45 degrees about z reaches 0.707 + 0.707 = 1.414 in x and y.
        case kGeometryBox: extent = basis.absolute() * ToBullet(geometry.halfExtents); break;
        case kGeometryCapsule:
        {
            // Column 0 is the capsule's axis in world space. With radius 0.5 and half height 1
            // standing along y, the extents are 0.5, 1.5 and 0.5.
            const btVector3 axis = basis.getColumn(0);
            const btScalar r = geometry.radius, h = geometry.halfHeight;
            extent = btVector3(r + std::fabs(axis.x()) * h, r + std::fabs(axis.y()) * h, r + std::fabs(axis.z()) * h);
            break;
        }
        default: extent = btVector3(0, 0, 0); break;
    }
    // Inflation is a factor about the centre: 1 keeps the size and 1.1 adds a tenth on each side.
    extent *= inflation;
    const btVector3 centre = transform.getOrigin() + centreOffset;
    return Bounds3{FromBullet(centre - extent), FromBullet(centre + extent)};
}

bool raycast(const Vec3& origin, const Vec3& unitDirection, const Geometry& geometry, const Transform& pose, float maxDistance, RaycastHit& hit,
             uint32_t hitFlags)
{
    // An infinite maxDistance is accepted. The direction's length is not checked, so the caller
    // must pass a unit vector for the distances to be right.
    if (!origin.isFinite() || !unitDirection.isFinite() || !pose.isValid() || std::isnan(maxDistance) || maxDistance < 0.0f)
        return false;
    const btTransform transform = ToBullet(pose);
    const btTransform inverse = transform.inverse();
    const btVector3 localOrigin = inverse * ToBullet(origin);
    const btVector3 localDirection = inverse.getBasis() * ToBullet(unitDirection);
    if (geometry.type == kGeometryConvexMesh || geometry.type == kGeometryTriangleMesh || geometry.type == kGeometryHeightField)
    {
        if (!geometry.isValid())
            return false;
        // The triangle walks need a finite segment: an unbounded ray (the scripts' default) is cut
        // where it has left the shape's box, which no hit lies beyond.
        btVector3 localCentre, half;
        if (geometry.type == kGeometryHeightField)
            heightFieldLocalBox(geometry, localCentre, half);
        else
            meshLocalBox(geometry, localCentre, half);
        // No point of the box is farther than the distance to its centre plus its half diagonal.
        // At distance 10 with half diagonal 2, an unbounded ray is cut at 13, the extra 1 being
        // slack; a shorter maxDistance still wins.
        const float reach = std::min(maxDistance, float((localOrigin - localCentre).length() + half.length()) + 1.0f);
        if (!std::isfinite(reach))
            return false;
        MeshRayHit meshHit;
        const btVector3 localEnd = localOrigin + localDirection * reach;
        const bool bothSides = (hitFlags & kHitMeshBothSides) != 0;
        const bool found = geometry.type == kGeometryHeightField ? heightFieldRaycast(geometry, localOrigin, localEnd, bothSides, meshHit)
                                                                 : meshRaycast(geometry, localOrigin, localEnd, bothSides, meshHit);
        if (!found)
            return false;
        hit = RaycastHit();
        // The mesh query answers with a fraction of the segment: 0.25 of a reach of 13 is a
        // distance of 3.25.
        hit.distance = meshHit.t * reach;
        hit.position = FromBullet(transform * (localOrigin + localDirection * hit.distance));
        hit.normal = FromBullet(transform.getBasis() * meshHit.normal);
        hit.faceIndex = meshHit.faceIndex;
        hit.u = meshHit.u;
        hit.v = meshHit.v;
        return true;
    }
    // A start inside is a hit at distance 0, even when maxDistance is 0, with the normal facing
    // back along the ray.
    if (Inside(geometry, localOrigin))
    {
        hit = RaycastHit();
        hit.position = origin;
        hit.normal = Vec3(-unitDirection.x, -unitDirection.y, -unitDirection.z);
        hit.distance = 0.0f;
        return true;
    }
    btScalar t = 0.0f;
    btVector3 normal;
    bool found = false;
    switch (geometry.type)
    {
        case kGeometrySphere:
            found = RaySphere(localOrigin, localDirection, btVector3(0, 0, 0), geometry.radius, t);
            if (found)
                normal = (localOrigin + localDirection * t).normalized();
            break;
        case kGeometryBox: found = RayBox(localOrigin, localDirection, ToBullet(geometry.halfExtents), t, normal); break;
        case kGeometryCapsule: found = RayCapsule(localOrigin, localDirection, geometry.radius, geometry.halfHeight, t, normal); break;
        default: break;
    }
    // A hit at exactly maxDistance counts. On a miss the caller's hit is left as it was.
    if (!found || t > maxDistance)
        return false;
    hit = RaycastHit();
    hit.distance = t;
    hit.position = FromBullet(transform * (localOrigin + localDirection * t));
    // Normals are rotated but not moved, as they are directions.
    hit.normal = FromBullet(transform.getBasis() * normal);
    return true;
}
} // namespace pk
