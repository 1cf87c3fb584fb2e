#include "External/PhysicsKit/GeometryQuery.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include "External/PhysicsKit/Internal/Convert.h"
#include "External/PhysicsKit/Internal/HeightFieldShape.h"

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

namespace
{
// Where the convex shape moved from start along the direction first touches the other one, in
// the frame both poses are given in.
bool SweepConvex(const btConvexShape& shape0, const btTransform& start, const btVector3& direction, btScalar distance, const btConvexShape& shape1,
                 const btTransform& target, uint32_t hitFlags, SweepHit& hit)
{
    btTransform moved = start;
    btScalar travelled = 0.0f;
    for (int step = 0; step < kMaxAdvanceSteps; ++step)
    {
        const Separation separation = Separate(shape0, moved, shape1, target);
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
            const bool penetrating = Penetration(shape0, start, shape1, target, away, depth);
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

bool IsHeightField(const Geometry& g) { return g.type == kGeometryHeightField; }

// A primitive against a height field: both are taken into the field's frame, where every
// triangle under the primitive's path is a convex shape of its own at the identity pose.
class FieldFrame
{
public:
    FieldFrame(const Geometry& primitive, const Transform& primitivePose, const Transform& fieldPose)
        : m_Shape(primitive), m_Field(ToBullet(fieldPose)), m_Pose(m_Field.inverse() * ToBullet(primitivePose))
    {
    }
    const btConvexShape& shape() const { return *m_Shape.get(); }
    const btTransform& pose() const { return m_Pose; }
    const btTransform& field() const { return m_Field; }
    btVector3 toLocal(const btVector3& direction) const { return m_Field.getBasis().transpose() * direction; }
    void box(btVector3& lo, btVector3& hi) const { m_Shape.get()->getAabb(m_Pose, lo, hi); }

private:
    StackConvex m_Shape;
    btTransform m_Field;
    btTransform m_Pose;
};

// One of the field's triangles as a convex shape without the library's rounding margin.
struct FlatTriangle
{
    explicit FlatTriangle(const btVector3 corners[3]) : shape(corners[0], corners[1], corners[2]) { shape.setMargin(0.0f); }
    btTriangleShape shape;
};

bool SweepHeightField(const btVector3& direction, float distance, const Geometry& geometry0, const Transform& pose0, const Geometry& field,
                      const Transform& fieldPose, uint32_t hitFlags, SweepHit& hit)
{
    class Nearest : public HeightFieldTriangleVisitor
    {
    public:
        Nearest(const FieldFrame& frame, const btVector3& direction, btScalar distance, uint32_t flags)
            : m_Frame(frame), m_Direction(direction), m_Distance(distance), m_Flags(flags)
        {
        }
        bool visit(const btVector3 corners[3], int32_t) override
        {
            const FlatTriangle triangle(corners);
            SweepHit local;
            if (SweepConvex(m_Frame.shape(), m_Frame.pose(), m_Direction, m_Distance, triangle.shape, btTransform::getIdentity(), m_Flags, local) &&
                (!found || local.distance < best.distance))
            {
                best = local;
                found = true;
            }
            return true;
        }
        SweepHit best;
        bool found = false;

    private:
        const FieldFrame& m_Frame;
        btVector3 m_Direction;
        btScalar m_Distance;
        uint32_t m_Flags;
    };
    const FieldFrame frame(geometry0, pose0, fieldPose);
    const btVector3 localDirection = frame.toLocal(direction);
    btVector3 lo, hi;
    frame.box(lo, hi);
    const btVector3 travel = localDirection * distance;
    lo.setMin(lo + travel);
    hi.setMax(hi + travel);
    Nearest nearest(frame, localDirection, distance, hitFlags);
    visitHeightFieldTriangles(field, lo, hi, nearest);
    if (!nearest.found)
        return false;
    hit = nearest.best;
    hit.position = FromBullet(frame.field() * ToBullet(hit.position));
    hit.normal = FromBullet(frame.field().getBasis() * ToBullet(hit.normal));
    return true;
}

bool OverlapHeightField(const Geometry& geometry0, const Transform& pose0, const Geometry& field, const Transform& fieldPose)
{
    class Touching : public HeightFieldTriangleVisitor
    {
    public:
        explicit Touching(const FieldFrame& frame) : m_Frame(frame) {}
        bool visit(const btVector3 corners[3], int32_t) override
        {
            const FlatTriangle triangle(corners);
            const Separation separation = Separate(m_Frame.shape(), m_Frame.pose(), triangle.shape, btTransform::getIdentity());
            touching = !separation.apart || separation.distance <= 0.0f;
            return !touching;
        }
        bool touching = false;

    private:
        const FieldFrame& m_Frame;
    };
    const FieldFrame frame(geometry0, pose0, fieldPose);
    btVector3 lo, hi;
    frame.box(lo, hi);
    Touching touching(frame);
    visitHeightFieldTriangles(field, lo, hi, touching);
    return touching.touching;
}

// A primitive swept or tested against a primitive or a height field.
bool ValidPair(const Geometry& geometry0, const Transform& pose0, const Geometry& geometry1, const Transform& pose1)
{
    return geometry0.isValid() && geometry1.isValid() && pose0.isValid() && pose1.isValid() && IsPrimitive(geometry0) &&
           (IsPrimitive(geometry1) || IsHeightField(geometry1));
}
} // namespace

bool sweep(const Vec3& unitDirection, float distance, const Geometry& geometry0, const Transform& pose0, const Geometry& geometry1,
           const Transform& pose1, uint32_t hitFlags, SweepHit& hit)
{
    if (!ValidPair(geometry0, pose0, geometry1, pose1) || !unitDirection.isFinite() || !std::isfinite(distance) || distance < 0.0f)
        return false;
    if (IsHeightField(geometry1))
        return SweepHeightField(ToBullet(unitDirection), distance, geometry0, pose0, geometry1, pose1, hitFlags, hit);
    const StackConvex shape0(geometry0);
    const StackConvex shape1(geometry1);
    return SweepConvex(*shape0.get(), ToBullet(pose0), ToBullet(unitDirection), distance, *shape1.get(), ToBullet(pose1), hitFlags, hit);
}

bool overlap(const Geometry& geometry0, const Transform& pose0, const Geometry& geometry1, const Transform& pose1)
{
    if (!ValidPair(geometry0, pose0, geometry1, pose1))
        return false;
    if (IsHeightField(geometry1))
        return OverlapHeightField(geometry0, pose0, geometry1, pose1);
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
