/*
 * Sweeps a circle, box, capsule or existing collider through the physics world and lists what it
 * touches, nearest first. The public functions reject degenerate input, then hand the shape's own
 * values to RunCastAll or RunCastLimited, which build a query object and call Run on it once. Run
 * drives the rest: CreateShape supplies the shape, the broad phase calls back into ReportProxy to
 * gather candidates, and AddHit turns the sorted candidates into hits. CastColliderAll instead
 * runs one query per shape child and merges the results. A query borrows its output list, so the
 * list must outlive it.
 */
#include <algorithm>
#include <cmath>
#include "External/Physics2DKit/Body.h"
#include "External/Physics2DKit/ChainShape.h"
#include "External/Physics2DKit/CircleShape.h"
#include "External/Physics2DKit/Distance.h"
#include "External/Physics2DKit/EdgeShape.h"
#include "External/Physics2DKit/Fixture.h"
#include "External/Physics2DKit/PolygonShape.h"
#include "External/Physics2DKit/TimeOfImpact.h"
#include "External/Physics2DKit/World.h"
#include "External/Physics2DKit/WorldCallbacks.h"
#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/Queries/QueryPrologue2D.h"
#include "Modules/Physics2D/Queries/QueryShapes2D.h"
#include "Modules/Physics2D/Queries/TemporaryContact2D.h"

using namespace Physics2DKit;
using namespace physics2dqueries;

namespace
{
// ReportProxy records the fixture and child with a zero fraction and an empty centroid; Run fills
// in those two once the time of impact is known.
struct CastCandidate2D
{
    b2Fixture* fixture;
    int32_t childIndex;
    float fraction;
    Vector2f centroid;
};

// Sweeps a shape from start to end without turning it and reports, per collider, the first touch
// that yields a contact: candidates from the broad phase, a time of impact each, then contacts in
// fraction order until every collider has its hit.
class CastQuery2D : public b2ProxyQueryCallback
{
public:
    // The filter is copied through ConsistentCopy, while the caster, the ignored body and the
    // output list stay the caller's and must live until Run returns.
    CastQuery2D(const Vector2f& start, const Vector2f& end, float angle, const QueryFilter2D& filter, const Collider2D* caster, const b2Body* ignoreBody,
                RaycastHitList2D& out)
        : m_Start(start), m_End(end), m_Angle(angle), m_Filter(ConsistentCopy(filter)), m_Caster(caster), m_IgnoreBody(ignoreBody), m_Out(out),
          m_Candidates(kMemTempAlloc)
    {
    }

    bool ReportProxy(b2FixtureProxy* proxy) override
    {
        // Called from within QueryAABBProxies. Filtering here keeps the costlier time-of-impact
        // step off fixtures that cannot become hits.
        if (PassesFixtureTests(m_Filter, *proxy->fixture, m_Caster, m_IgnoreBody))
            m_Candidates.push_back({proxy->fixture, proxy->childIndex, 0.0f, Vector2f()});
        // True lets the broad phase carry on to the next proxy.
        return true;
    }

    int32_t Run(const b2World& world)
    {
        // Called here and not in the constructor, because the derived class's members do not exist
        // yet while the base is being constructed.
        const b2Shape* shape = CreateShape();
        m_CastFixture.m_shape = const_cast<b2Shape*>(shape);
        b2Transform startPose, endPose;
        startPose.Set(ToB2(m_Start), m_Angle);
        endPose.Set(ToB2(m_End), m_Angle);
        b2AABB bounds, endBounds;
        // The shape keeps its angle, so the box around its start and end poses also covers the
        // poses between them.
        shape->ComputeAABB(&bounds, startPose, 0, true);
        shape->ComputeAABB(&endBounds, endPose, 0, true);
        bounds.Combine(endBounds);

        // Emptied, their storage kept: a caller casting every frame reuses its list.
        m_Out.resize_uninitialized(0);
        m_Candidates.resize_uninitialized(0);
        // A sweep meets a few dozen proxies at most in a typical scene: one allocation for them.
        m_Candidates.reserve(kFirstCandidateCapacity);
        world.QueryAABBProxies(this, bounds);

        b2TOIInput input;
        input.proxyA.Set(shape, 0);
        // The sweep carries the shape's origin from m_Start to m_End with the same angle at both
        // ends. The local centre is zero, so the swept centre is the origin itself, and a time of
        // 1 is the end of the cast.
        input.sweepA = {b2Vec2(0.0f, 0.0f), ToB2(m_Start), ToB2(m_End), m_Angle, m_Angle, 0.0f};
        input.tMax = 1.0f;
        const Physics2DSettings* settings = GetPhysics2DSettings();
        const bool startInColliders = settings && settings->GetQueriesStartInColliders();
        size_t kept = 0;
        for (CastCandidate2D& candidate : m_Candidates)
        {
            const b2Body* body = candidate.fixture->GetBody();
            // The target is held still: its two centres are equal, and so are its two angles. A
            // sweep follows the centre of mass, hence the local centre beside the world centre.
            input.sweepB = {body->GetLocalCenter(), body->GetWorldCenter(), body->GetWorldCenter(), body->GetAngle(), body->GetAngle(), 0.0f};
            input.proxyB.Set(candidate.fixture->GetShape(), candidate.childIndex);
            b2TOIOutput output;
            b2TimeOfImpact(&output, &input);
            // A touch at time 0 can mean a shape resting against the collider or one already
            // inside it. When queries may not start in colliders, b2TestOverlap at the start pose
            // tells them apart: without overlap it is a hit at fraction 0, with overlap it is
            // dropped. States other than touching and overlapped leave the candidate out.
            bool accepted = false;
            if (output.state == b2TOIOutput::e_touching)
                accepted = startInColliders || output.t > b2_epsilon ||
                           !b2TestOverlap(shape, 0, candidate.fixture->GetShape(), candidate.childIndex, startPose, body->GetTransform());
            else if (output.state == b2TOIOutput::e_overlapped)
                accepted = startInColliders;
            if (!accepted)
                continue;
            candidate.fraction = output.t;
            // For a cast from (0, 0) to (10, 0) and a time of 0.25 the centroid is (2.5, 0).
            candidate.centroid = m_Start * (1.0f - output.t) + m_End * output.t;
            // Survivors are packed to the front of the same list. The write index never runs ahead
            // of the loop, so no unread candidate is overwritten.
            m_Candidates[kept++] = candidate;
        }
        m_Candidates.resize_uninitialized(kept);
        // AddHit keeps the first hit of a collider, so this order is what makes that hit the
        // nearest. Candidates with equal fractions come in no fixed order.
        std::sort(m_Candidates.begin(), m_Candidates.end(), [](const CastCandidate2D& a, const CastCandidate2D& b) { return a.fraction < b.fraction; });

        // One allocator serves the contacts of the whole run; each contact is destroyed before the
        // next is made.
        b2BlockAllocator allocator;
        for (const CastCandidate2D& candidate : m_Candidates)
            AddHit(allocator, candidate);
        return int32_t(m_Out.size());
    }

protected:
    // The returned shape must stay valid through Run, since the time of impact, the overlap test
    // and the cast fixture use it after this call.
    virtual const b2Shape* CreateShape() = 0;

private:
    // Adds at most one hit. A candidate whose contact has no points, or whose normal fails the
    // filter, adds nothing, so a later fixture or child of the same collider may still provide the
    // hit.
    void AddHit(b2BlockAllocator& allocator, const CastCandidate2D& candidate)
    {
        Collider2D* collider = ColliderOf(*candidate.fixture);
        if (std::any_of(m_Out.begin(), m_Out.end(), [collider](const RaycastHit2D& h) { return h.collider == collider; }))
            return;
        b2Transform pose;
        pose.Set(ToB2(candidate.centroid), m_Angle);
        ContactManifold2D contact;
        if (!EvaluateTemporaryContact(allocator, m_CastFixture, 0, pose, *candidate.fixture, candidate.childIndex, candidate.fixture->GetBody()->GetTransform(), contact))
            return;
        // From the hit collider toward the cast shape.
        const b2Vec2 normal = -contact.world.normal;
        // The filter is given the flipped normal, the same one the hit reports.
        if (!PassesNormalAngleTest(m_Filter, normal.x, normal.y))
            return;
        // Reduces the manifold to one point. Two separations within 2.5e-5 of each other, as when
        // a box meets a flat face squarely, give the midpoint; otherwise the point with the
        // smaller separation is taken. Separations of 0.0 and -0.01 pick the second point.
        b2Vec2 point = contact.world.points[0];
        if (contact.pointCount > 1)
        {
            const float s0 = contact.world.separations[0];
            const float s1 = contact.world.separations[1];
            if (std::fabs(s0 - s1) <= 2.5e-5f)
                point = 0.5f * (contact.world.points[0] + contact.world.points[1]);
            else if (s1 <= s0)
                point = contact.world.points[1];
        }
        RaycastHit2D hit;
        hit.centroid = candidate.centroid;
        hit.point = FromB2(point);
        hit.normal = FromB2(normal);
        // The distance runs from the start to the centroid at the touch, not to the contact point.
        const Vector2f travelled(candidate.centroid.x - m_Start.x, candidate.centroid.y - m_Start.y);
        hit.distance = std::sqrt(Dot(travelled, travelled));
        hit.fraction = candidate.fraction;
        hit.collider = collider;
        m_Out.push_back(hit);
    }

    static constexpr size_t kFirstCandidateCapacity = 32;
    Vector2f m_Start;
    Vector2f m_End;
    float m_Angle;
    QueryFilter2D m_Filter;
    const Collider2D* m_Caster;
    const b2Body* m_IgnoreBody;
    RaycastHitList2D& m_Out;
    dynamic_array<CastCandidate2D> m_Candidates;
    // A contact is made between two fixtures, so the cast shape needs one of its own. It joins no
    // body and borrows the shape that CreateShape returned.
    b2Fixture m_CastFixture;
};

class CircleCastQuery2D : public CastQuery2D
{
public:
    // The shape's own values come first and the remaining arguments go on, in order, to the
    // CastQuery2D constructor. RunCastAll and RunCastLimited rely on this layout for each query
    // class.
    template<class... Args>
    CircleCastQuery2D(float radius, Args&&... args) : CastQuery2D(args...), m_Radius(radius)
    {
    }

protected:
    const b2Shape* CreateShape() override
    {
        m_Circle.m_radius = m_Radius;
        return &m_Circle;
    }
    float m_Radius;
    b2CircleShape m_Circle;
};

class BoxCastQuery2D : public CastQuery2D
{
public:
    template<class... Args>
    BoxCastQuery2D(const Vector2f& size, Args&&... args) : CastQuery2D(args...), m_Size(size)
    {
    }

protected:
    const b2Shape* CreateShape() override
    {
        // SetAsBox takes half extents: a size of (2, 1) becomes 1 and 0.5.
        m_Box.SetAsBox(m_Size.x * 0.5f, m_Size.y * 0.5f);
        m_Box.m_radius = b2_polygonRadius;
        return &m_Box;
    }
    Vector2f m_Size;
    b2PolygonShape m_Box;
};

class CapsuleCastQuery2D : public CastQuery2D
{
public:
    template<class... Args>
    CapsuleCastQuery2D(const Vector2f& size, int32_t direction, Args&&... args) : CastQuery2D(args...), m_Size(size), m_Direction(direction)
    {
    }

protected:
    const b2Shape* CreateShape() override
    {
        // Built at the origin with no angle, because the start and end poses already carry the
        // position and the angle.
        SetQueryCapsule(m_Capsule, Vector2f(), m_Size, m_Direction, 0.0f);
        return &m_Capsule;
    }
    Vector2f m_Size;
    int32_t m_Direction;
    b2CapsuleShape m_Capsule;
};

// Casts a shape owned elsewhere. It holds a reference, so the shape must outlive the query.
class ChildShapeCastQuery2D : public CastQuery2D
{
public:
    template<class... Args>
    ChildShapeCastQuery2D(const b2Shape& shape, Args&&... args) : CastQuery2D(args...), m_Shape(shape)
    {
    }

protected:
    const b2Shape* CreateShape() override { return &m_Shape; }
    const b2Shape& m_Shape;
};

// Null means that no body is ignored. A caster with shapes gives the body of its first fixture;
// one without shapes falls back on the ground body.
const b2Body* BodyToIgnore(const Collider2D* caster, bool ignoreSiblings)
{
    if (!ignoreSiblings || !caster)
        return nullptr;
    if (caster->GetShapeCount() > 0)
        return caster->GetFixture(0)->GetBody();
    Physics2DManager* manager = GetPhysics2DManager();
    return manager ? manager->GetGroundBody() : nullptr;
}

// The direction is normalized, so its length has no effect on how far the cast goes.
Vector2f CastEnd(const Vector2f& origin, const Vector2f& direction, float distance) { return origin + NormalizedOrZero(direction) * CastLength(distance); }

// "All" forms: the run empties the list; an infinite distance scales every fraction to the
// distance travelled.
template<class Query, class... Args>
int32_t RunCastAll(const Vector2f& origin, const Vector2f& direction, float angleRadians, const QueryFilter2D& filter, const Collider2D* caster, bool ignoreSiblings,
                   float distance, RaycastHitList2D& out, Args&&... leaf)
{
    const b2World* world = BeginQuery(true);
    if (!world)
        return 0;
    Query query(leaf..., origin, CastEnd(origin, direction, distance), angleRadians, filter, caster, BodyToIgnore(caster, ignoreSiblings), out);
    const int32_t count = query.Run(*world);
    if (count > 0 && IsInfiniteDistance(distance))
        ScaleFractions(out.data(), out.size(), kInfiniteQueryDistance);
    return count;
}

// The run collects its hits in a temporary list and capacity is applied when they are copied, so a
// small capacity shortens the result but not the search.
template<class Query, class... Args>
int32_t RunCastLimited(const Vector2f& origin, const Vector2f& direction, float angleRadians, const QueryFilter2D& filter, const Collider2D* caster, bool ignoreSiblings,
                       float distance, RaycastHit2D* out, int32_t capacity, Args&&... leaf)
{
    if (capacity <= 0)
        return 0;
    const b2World* world = BeginQuery(true);
    if (!world)
        return 0;
    RaycastHitList2D hits(kMemTempAlloc);
    Query query(leaf..., origin, CastEnd(origin, direction, distance), angleRadians, filter, caster, BodyToIgnore(caster, ignoreSiblings), hits);
    query.Run(*world);
    return CopyLimited(hits, out, capacity, IsInfiniteDistance(distance));
}

// The comparisons are negated so that a NaN size counts as degenerate too; testing size.x <= 1e-4f
// would let it through.
bool IsDegenerateSize(const Vector2f& size) { return !(size.x > 1e-4f) || !(size.y > 1e-4f); }
} // namespace

namespace Physics2DQueries
{
int32_t CircleCastAll(const Vector2f& origin, const Vector2f& direction, const QueryFilter2D& filter, const Collider2D* caster, bool ignoreSiblings,
                      RaycastHitList2D& out, float radius, float distance)
{
    // Negated for the same reason as in IsDegenerateSize: NaN is rejected along with zero and
    // negative radii.
    if (!(radius > 1e-4f))
        return 0;
    return RunCastAll<CircleCastQuery2D>(origin, direction, 0.0f, filter, caster, ignoreSiblings, distance, out, radius);
}

int32_t CircleCast(const Vector2f& origin, const Vector2f& direction, const QueryFilter2D& filter, const Collider2D* caster, bool ignoreSiblings, RaycastHit2D* out,
                   float radius, float distance, int32_t capacity)
{
    if (!(radius > 1e-4f))
        return 0;
    return RunCastLimited<CircleCastQuery2D>(origin, direction, 0.0f, filter, caster, ignoreSiblings, distance, out, capacity, radius);
}

int32_t BoxCastAll(const Vector2f& origin, const Vector2f& size, const Vector2f& direction, const QueryFilter2D& filter, const Collider2D* caster, bool ignoreSiblings,
                   float angleDegrees, float distance, RaycastHitList2D& out)
{
    if (IsDegenerateSize(size))
        return 0;
    return RunCastAll<BoxCastQuery2D>(origin, direction, angleDegrees * kQueryDegreesToRadians, filter, caster, ignoreSiblings, distance, out, size);
}

int32_t BoxCast(const Vector2f& origin, const Vector2f& size, const Vector2f& direction, const QueryFilter2D& filter, const Collider2D* caster, bool ignoreSiblings,
                float angleDegrees, float distance, RaycastHit2D* out, int32_t capacity)
{
    if (IsDegenerateSize(size))
        return 0;
    return RunCastLimited<BoxCastQuery2D>(origin, direction, angleDegrees * kQueryDegreesToRadians, filter, caster, ignoreSiblings, distance, out, capacity, size);
}

int32_t CapsuleCastAll(const Vector2f& origin, const Vector2f& size, int32_t capsuleDirection, const Vector2f& direction, const QueryFilter2D& filter,
                       const Collider2D* caster, float angleDegrees, float distance, bool ignoreSiblings, RaycastHitList2D& out)
{
    if (IsDegenerateSize(size))
        return 0;
    return RunCastAll<CapsuleCastQuery2D>(origin, direction, angleDegrees * kQueryDegreesToRadians, filter, caster, ignoreSiblings, distance, out, size,
                                          capsuleDirection);
}

int32_t CapsuleCast(const Vector2f& origin, const Vector2f& size, int32_t capsuleDirection, const Vector2f& direction, const QueryFilter2D& filter,
                    const Collider2D* caster, float angleDegrees, float distance, bool ignoreSiblings, RaycastHit2D* out, int32_t capacity)
{
    if (IsDegenerateSize(size))
        return 0;
    return RunCastLimited<CapsuleCastQuery2D>(origin, direction, angleDegrees * kQueryDegreesToRadians, filter, caster, ignoreSiblings, distance, out, capacity, size,
                                              capsuleDirection);
}

// Casts the collider one shape child at a time along a shared path. The merged hits are appended
// to out, so entries already in the list stay in front, and the return value counts the new ones
// alone.
int32_t CastColliderAll(const Collider2D& collider, const Vector2f& direction, const QueryFilter2D& filter, bool ignoreSiblings, RaycastHitList2D& out, float distance)
{
    if (collider.GetShapeCount() == 0)
        return 0;
    const b2World* world = BeginQuery(true);
    if (!world)
        return 0;
    // Each shape is in its body's space, so the body's pose puts it where the collider stands.
    const b2Body* body = collider.GetFixture(0)->GetBody();
    // The path starts at the body's origin, so a hit's centroid is where that origin stands at the
    // touch, not the collider's own centre.
    const Vector2f start = FromB2(body->GetPosition());
    const Vector2f end = CastEnd(start, direction, distance);
    const b2Body* ignoreBody = ignoreSiblings ? body : nullptr;
    RaycastHitList2D merged(kMemTempAlloc);
    RaycastHitList2D hits(kMemTempAlloc);
    for (int32_t i = 0; i < collider.GetShapeCount(); ++i)
    {
        const b2Shape* shape = collider.GetFixture(i)->GetShape();
        for (int32_t child = 0; child < shape->GetChildCount(); ++child)
        {
            // Declared outside the chain branch because the query refers to it until Run is over.
            b2EdgeShape edge;
            const b2Shape* childShape = shape;
            if (shape->GetType() == b2Shape::e_chain)
            {
                static_cast<const b2ChainShape*>(shape)->GetChildEdge(&edge, child);
                childShape = &edge;
            }
            ChildShapeCastQuery2D query(*childShape, start, end, body->GetAngle(), filter, &collider, ignoreBody, hits);
            // Run empties the list before filling it, so it holds this child's hits alone.
            query.Run(*world);
            for (const RaycastHit2D& hit : hits)
            {
                // Several children can reach the same collider, and the nearest hit wins:
                // distances of 3 and then 2 leave the hit at 2. They can be compared because the
                // queries share start and end.
                auto found = std::find_if(merged.begin(), merged.end(), [&hit](const RaycastHit2D& h) { return h.collider == hit.collider; });
                if (found == merged.end())
                    merged.push_back(hit);
                else if (hit.distance < found->distance)
                    *found = hit;
            }
        }
    }
    // Merging leaves the hits in the order the children found them, so they are sorted again here.
    SortByFraction(merged);
    if (IsInfiniteDistance(distance))
        ScaleFractions(merged.data(), merged.size(), kInfiniteQueryDistance);
    for (const RaycastHit2D& hit : merged)
        out.push_back(hit);
    return int32_t(merged.size());
}

int32_t CastCollider(const Collider2D& collider, const Vector2f& direction, const QueryFilter2D& filter, bool ignoreSiblings, RaycastHit2D* out, int32_t capacity,
                     float distance)
{
    if (capacity <= 0 || collider.GetShapeCount() == 0)
        return 0;
    RaycastHitList2D hits(kMemTempAlloc);
    CastColliderAll(collider, direction, filter, ignoreSiblings, hits, distance);
    // False because CastColliderAll has already scaled the fractions of an infinite cast.
    return CopyLimited(hits, out, capacity, false);
}
} // namespace Physics2DQueries
