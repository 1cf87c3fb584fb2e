#include "External/PhysicsKit/GeometryQuery.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include "External/PhysicsKit/Internal/Convert.h"

namespace pk
{
namespace
{
// Separations below this count as touching: the sweep's conservative advance stops there.
const btScalar kTouchTolerance = 1e-5f;
const int kMaxAdvanceSteps = 64;

// The library's convex shape for a primitive, built on the caller's stack: queries allocate
// nothing and share nothing with the shapes the simulation uses.
class StackConvex
{
public:
    explicit StackConvex(const Geometry& geometry)
    {
        switch (geometry.type)
        {
            case kGeometrySphere: m_Shape = new (m_Storage) btSphereShape(geometry.radius); break;
            case kGeometryBox: m_Shape = new (m_Storage) btBoxShape(ToBullet(geometry.halfExtents)); break;
            case kGeometryCapsule: m_Shape = new (m_Storage) btCapsuleShapeX(geometry.radius, 2.0f * geometry.halfHeight); break;
            default: break; // meshes are refused before a stack shape is asked for
        }
    }
    ~StackConvex()
    {
        if (m_Shape)
            m_Shape->~btConvexShape();
    }
    StackConvex(const StackConvex&) = delete;
    StackConvex& operator=(const StackConvex&) = delete;
    const btConvexShape* get() const { return m_Shape; }

private:
    static constexpr size_t kSize = std::max({sizeof(btSphereShape), sizeof(btBoxShape), sizeof(btCapsuleShapeX)});
    alignas(16) unsigned char m_Storage[kSize];
    btConvexShape* m_Shape = nullptr;
};

// The library rounds a shape as a core plus a margin all round; distances between the cores less
// both margins are the distances between the shapes themselves.
struct Separation
{
    bool apart = false;       // false: the cores overlap
    btScalar distance = 0.0f; // between the surfaces; negative when only the margins overlap
    btVector3 normal;         // from shape 1 towards shape 0
    btVector3 pointOn1;       // on the surface of shape 1
};

Separation Separate(const btConvexShape& shape0, const btTransform& pose0, const btConvexShape& shape1, const btTransform& pose1)
{
    Separation result;
    btGjkEpaSolver2::sResults gjk;
    const btVector3 guess = pose0.getOrigin() - pose1.getOrigin();
    if (!btGjkEpaSolver2::Distance(&shape0, pose0, &shape1, pose1, guess.fuzzyZero() ? btVector3(1, 0, 0) : guess, gjk))
        return result;
    const btScalar margin0 = shape0.getMarginNonVirtual();
    const btScalar margin1 = shape1.getMarginNonVirtual();
    result.apart = true;
    // The solver works in shape 0's frame: its normal comes back in that frame, its witnesses in
    // the world.
    result.normal = pose0.getBasis() * gjk.normal;
    result.distance = gjk.distance - margin0 - margin1;
    result.pointOn1 = gjk.witnesses[1] + result.normal * margin1;
    return result;
}

bool IsPrimitive(const Geometry& g) { return g.type == kGeometrySphere || g.type == kGeometryBox || g.type == kGeometryCapsule; }

bool ValidInputs(const Geometry& geometry0, const Transform& pose0, const Geometry& geometry1, const Transform& pose1)
{
    // Swept and overlapping meshes are not answered yet: only primitives have a stack shape.
    return geometry0.isValid() && geometry1.isValid() && pose0.isValid() && pose1.isValid() && IsPrimitive(geometry0) && IsPrimitive(geometry1);
}

bool Penetration(const btConvexShape& shape0, const btTransform& pose0, const btConvexShape& shape1, const btTransform& pose1,
                 btVector3& direction, btScalar& depth)
{
    btGjkEpaSolver2::sResults epa;
    const btVector3 guess = pose0.getOrigin() - pose1.getOrigin();
    if (!btGjkEpaSolver2::Penetration(&shape0, pose0, &shape1, pose1, guess.fuzzyZero() ? btVector3(1, 0, 0) : guess, epa))
        return false;
    // The solver's normal is the way shape 0 leaves shape 1, in shape 0's frame.
    direction = pose0.getBasis() * epa.normal;
    depth = -epa.distance;
    return depth > 0.0f;
}
} // namespace

bool sweep(const Vec3& unitDirection, float distance, const Geometry& geometry0, const Transform& pose0, const Geometry& geometry1,
           const Transform& pose1, uint32_t hitFlags, SweepHit& hit)
{
    if (!ValidInputs(geometry0, pose0, geometry1, pose1) || !unitDirection.isFinite() || !std::isfinite(distance) || distance < 0.0f)
        return false;
    const StackConvex shape0(geometry0);
    const StackConvex shape1(geometry1);
    const btTransform start = ToBullet(pose0);
    const btTransform target = ToBullet(pose1);
    const btVector3 direction = ToBullet(unitDirection);
    btTransform moved = start;
    btScalar travelled = 0.0f;
    for (int step = 0; step < kMaxAdvanceSteps; ++step)
    {
        const Separation separation = Separate(*shape0.get(), moved, *shape1.get(), target);
        if (!separation.apart || separation.distance <= kTouchTolerance)
        {
            if (travelled > 0.0f)
            {
                hit.distance = travelled;
                hit.normal = FromBullet(separation.apart ? separation.normal : -direction);
                hit.position = FromBullet(separation.apart ? separation.pointOn1 : moved.getOrigin());
                return true;
            }
            btVector3 away(0, 0, 0);
            btScalar depth = 0.0f;
            const bool penetrating = Penetration(*shape0.get(), start, *shape1.get(), target, away, depth);
            if ((hitFlags & kHitMtd) && penetrating)
            {
                hit.distance = -depth;
                hit.normal = FromBullet(away);
            }
            else
            {
                hit.distance = 0.0f;
                hit.normal = FromBullet(-direction);
            }
            hit.position = FromBullet(start.getOrigin());
            return true;
        }
        // Moving by the separation over the closing speed can never pass through the other shape.
        const btScalar closing = -direction.dot(separation.normal);
        if (closing <= 1e-6f)
            return false;
        travelled += separation.distance / closing;
        if (travelled > distance)
            return false;
        moved.setOrigin(start.getOrigin() + direction * travelled);
    }
    return false;
}

bool overlap(const Geometry& geometry0, const Transform& pose0, const Geometry& geometry1, const Transform& pose1)
{
    if (!ValidInputs(geometry0, pose0, geometry1, pose1))
        return false;
    const StackConvex shape0(geometry0);
    const StackConvex shape1(geometry1);
    const Separation separation = Separate(*shape0.get(), ToBullet(pose0), *shape1.get(), ToBullet(pose1));
    return !separation.apart || separation.distance <= 0.0f;
}

bool computePenetration(Vec3& direction, float& depth, const Geometry& geometry0, const Transform& pose0, const Geometry& geometry1,
                        const Transform& pose1)
{
    direction = Vec3();
    depth = 0.0f;
    if (!ValidInputs(geometry0, pose0, geometry1, pose1))
        return false;
    const StackConvex shape0(geometry0);
    const StackConvex shape1(geometry1);
    btVector3 away;
    btScalar penetration;
    if (!Penetration(*shape0.get(), ToBullet(pose0), *shape1.get(), ToBullet(pose1), away, penetration))
        return false;
    direction = FromBullet(away);
    depth = penetration;
    return true;
}

float pointDistance(const Vec3& point, const Geometry& geometry, const Transform& pose, Vec3* closestPoint)
{
    if (!point.isFinite() || !geometry.isValid() || !pose.isValid() || !IsPrimitive(geometry))
        return -1.0f;
    btSphereShape probe(0.0f);
    probe.setMargin(0.0f);
    const StackConvex shape(geometry);
    const Separation separation = Separate(probe, btTransform(btQuaternion::getIdentity(), ToBullet(point)), *shape.get(), ToBullet(pose));
    if (!separation.apart || separation.distance <= 0.0f)
        return 0.0f;
    if (closestPoint)
        *closestPoint = FromBullet(separation.pointOn1);
    return separation.distance * separation.distance;
}
} // namespace pk
