/*
 * Answers which colliders overlap a point, circle, box, capsule or another collider. Each list
 * query gets the world from BeginQuery, builds the matching OverlapQuery2D subclass and calls Run,
 * which gathers fixtures from the tree by bounds, applies the filter, runs the exact test and
 * sorts the colliders. Subclasses supply just the bounds and the exact test. The single-result
 * functions run the full list query into a temporary list and take its first entry, so they cost
 * as much as the list form.
 */
#include <algorithm>
#include "External/Physics2DKit/CircleShape.h"
#include "External/Physics2DKit/Distance.h"
#include "External/Physics2DKit/Fixture.h"
#include "External/Physics2DKit/PolygonShape.h"
#include "External/Physics2DKit/World.h"
#include "External/Physics2DKit/WorldCallbacks.h"
#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Queries/QueryPrologue2D.h"
#include "Modules/Physics2D/Queries/QueryShapes2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"

using namespace Physics2DKit;
using namespace physics2dqueries;

namespace physics2dqueries
{
// Splits an overall size into a radius, half the extent across the capsule, and the length that
// remains along it. Size (1, 3) with direction 0 passes 0.5 and 3 - 1 = 2. When the size is no
// longer than it is wide, the remainder is held at 1e-4 and the capsule is almost a circle. Any
// direction other than 0 is taken as horizontal.
void SetQueryCapsule(b2CapsuleShape& capsule, const Vector2f& centre, const Vector2f& size, int32_t direction, float angleRadians)
{
    // With the constant as first argument, std::max also turns a NaN size into 1e-4, because the
    // comparison with NaN is false.
    const float w = std::max(1e-4f, size.x);
    const float h = std::max(1e-4f, size.y);
    if (direction == 0)
        capsule.SetVertical(ToB2(centre), w * 0.5f, std::max(1e-4f, h - w), angleRadians);
    else
        capsule.SetHorizontal(ToB2(centre), h * 0.5f, std::max(1e-4f, w - h), angleRadians);
}
} // namespace physics2dqueries

namespace
{
// Fixtures in arrival order: the first few on the stack, all of them in a temporary list past that.
class SmallFixtureList2D
{
public:
    void push_back(b2Fixture* fixture)
    {
        if (m_Count < kLocal)
            m_Local[m_Count] = fixture;
        else
        {
            // The 33rd fixture moves the first 32 over before it is added, so the list stays
            // contiguous and in arrival order. Later ones are simply appended.
            if (m_Count == kLocal)
                m_Spilled.assign(m_Local, m_Local + kLocal);
            m_Spilled.push_back(fixture);
        }
        ++m_Count;
    }
    // Switches storage at the same count as push_back: 32 entries are read from the array, 33 from
    // the list. A later push_back can invalidate the pointers.
    b2Fixture* const* begin() const { return m_Count <= kLocal ? m_Local : m_Spilled.data(); }
    b2Fixture* const* end() const { return begin() + m_Count; }

private:
    static constexpr size_t kLocal = 32;
    size_t m_Count = 0;
    // Left uninitialised; begin and end expose only the slots already written.
    b2Fixture* m_Local[kLocal];
    dynamic_array<b2Fixture*> m_Spilled{kMemTempAlloc};
};

// The world's fixture query, filtered, each collider kept once, then the exact test.
class OverlapQuery2D : public b2QueryCallback
{
public:
    // The filter is copied in consistent form, but the output list is held by reference and the
    // ignored collider and body by pointer, so those must outlive the query.
    OverlapQuery2D(const QueryFilter2D& filter, const Collider2D* ignore, const b2Body* ignoreBody, ColliderList2D& out)
        : m_Filter(ConsistentCopy(filter)), m_Ignore(ignore), m_IgnoreBody(ignoreBody), m_Out(out)
    {
    }

    // The fixtures that pass the filter are kept in the order the tree gives them and tested once
    // the walk is over: the walk stays a tight loop, and the list grows exactly as it would if
    // each were tested as it came.
    bool ReportFixture(b2Fixture* fixture) override
    {
        if (PassesFixtureTests(m_Filter, *fixture, m_Ignore, m_IgnoreBody))
            m_Candidates.push_back(fixture);
        // True asks the tree to carry on. This query has no limit on the number of fixtures.
        return true;
    }

    // Adds to m_Out without clearing it. A collider already in the list is not tested again, and
    // both the sort and the returned count cover the earlier entries as well.
    int32_t Run(const b2World& world)
    {
        b2AABB box;
        // Must run before any TestFixture call, as the circle query picks its mode and fills its
        // shape in here.
        ComputeQueryBounds(box);
        world.QueryAABB(this, box);
        for (const b2Fixture* fixture : m_Candidates)
        {
            // The list lookup below comes before the exact test, so further fixtures of a collider
            // already found cost no overlap test. A fixture that fails leaves its collider free to
            // be found through another.
            Collider2D* collider = ColliderOf(*fixture);
            // A collider is listed once, whichever of its fixtures comes first.
            if (std::find(m_Out.begin(), m_Out.end(), collider) == m_Out.end() && TestFixture(*fixture))
                m_Out.push_back(collider);
        }
        SortCollidersByDepth(m_Out.data(), m_Out.size());
        return int32_t(m_Out.size());
    }

protected:
    virtual void ComputeQueryBounds(b2AABB& box) = 0;
    virtual bool TestFixture(const b2Fixture& fixture) = 0;

    // Any child of the fixture's shape overlapping the query shape at the identity.
    static bool OverlapsShape(const b2Shape& query, const b2Transform& queryTransform, const b2Fixture& fixture)
    {
        const b2Shape* shape = fixture.GetShape();
        const int32_t children = shape->GetChildCount();
        for (int32_t child = 0; child < children; ++child)
            if (b2TestOverlap(&query, 0, shape, child, queryTransform, fixture.GetBody()->GetTransform()))
                return true;
        return false;
    }

    QueryFilter2D m_Filter;
    const Collider2D* m_Ignore;
    const b2Body* m_IgnoreBody;
    ColliderList2D& m_Out;
    SmallFixtureList2D m_Candidates;
};

b2Transform Identity()
{
    b2Transform xf;
    xf.SetIdentity();
    return xf;
}

class PointOverlapQuery2D : public OverlapQuery2D
{
public:
    PointOverlapQuery2D(const Vector2f& point, const QueryFilter2D& filter, const Collider2D* ignore, ColliderList2D& out)
        : OverlapQuery2D(filter, ignore, nullptr, out), m_Point(ToB2(point))
    {
    }

protected:
    // A box without area still meets each tree box that contains the point; TestPoint then
    // decides.
    void ComputeQueryBounds(b2AABB& box) override { box.lowerBound = box.upperBound = m_Point; }
    bool TestFixture(const b2Fixture& fixture) override { return fixture.TestPoint(m_Point); }
    b2Vec2 m_Point;
};

class CircleOverlapQuery2D : public OverlapQuery2D
{
public:
    CircleOverlapQuery2D(const Vector2f& centre, float radius, const QueryFilter2D& filter, const Collider2D* ignore, ColliderList2D& out)
        : OverlapQuery2D(filter, ignore, nullptr, out), m_Centre(ToB2(centre)), m_Radius(radius)
    {
    }

protected:
    void ComputeQueryBounds(b2AABB& box) override
    {
        // Negated so that a NaN radius falls into point mode together with zero, negative and tiny
        // ones. A radius of 0.000001 is therefore tested as a bare point.
        m_PointMode = !(m_Radius >= 1e-5f);
        if (m_PointMode)
        {
            box.lowerBound = box.upperBound = m_Centre;
            return;
        }
        m_Circle.m_radius = m_Radius;
        // The centre goes into the shape itself in world space, which is why the identity
        // transform goes with it in the bounds and the overlap test.
        m_Circle.m_p = m_Centre;
        m_Circle.ComputeAABB(&box, m_Identity, 0, true);
    }
    bool TestFixture(const b2Fixture& fixture) override { return m_PointMode ? fixture.TestPoint(m_Centre) : OverlapsShape(m_Circle, m_Identity, fixture); }
    b2Vec2 m_Centre;
    float m_Radius;
    b2CircleShape m_Circle;
    b2Transform m_Identity = Identity();
    bool m_PointMode = true;
};

// The box and capsule leaves: a shape placed once, then tested.
class ShapeOverlapQuery2D : public OverlapQuery2D
{
public:
    // Keeps a reference to the shape, so the caller's local box or capsule must live until Run
    // returns. The shape must already be placed in world space, since it is used with the identity
    // transform.
    ShapeOverlapQuery2D(const b2Shape& shape, const QueryFilter2D& filter, const Collider2D* ignore, ColliderList2D& out)
        : OverlapQuery2D(filter, ignore, nullptr, out), m_Shape(shape)
    {
    }

protected:
    void ComputeQueryBounds(b2AABB& box) override { m_Shape.ComputeAABB(&box, m_Identity, 0, true); }
    bool TestFixture(const b2Fixture& fixture) override { return OverlapsShape(m_Shape, m_Identity, fixture); }
    const b2Shape& m_Shape;
    b2Transform m_Identity = Identity();
};

// Uses a collider's own shapes as the query and passes that collider on as the one to ignore. The
// constructor reads fixture 0, so the collider must have at least one shape; OverlapCollider
// checks this first.
class ColliderOverlapQuery2D : public OverlapQuery2D
{
public:
    ColliderOverlapQuery2D(const Collider2D& collider, const b2Body* ignoreBody, const QueryFilter2D& filter, ColliderList2D& out)
        : OverlapQuery2D(filter, &collider, ignoreBody, out), m_Collider(collider), m_Transform(collider.GetFixture(0)->GetBody()->GetTransform())
    {
    }

protected:
    void ComputeQueryBounds(b2AABB& box) override
    {
        Vector2f min, max;
        // One box round all of the collider's shapes, so the tree is walked once rather than once
        // per shape.
        m_Collider.GetShapesBounds(min, max);
        box.lowerBound = ToB2(min);
        box.upperBound = ToB2(max);
    }
    bool TestFixture(const b2Fixture& fixture) override
    {
        for (int32_t i = 0; i < m_Collider.GetShapeCount(); ++i)
            if (OverlapsShape(*m_Collider.GetFixture(i)->GetShape(), m_Transform, fixture))
                return true;
        return false;
    }
    const Collider2D& m_Collider;
    b2Transform m_Transform;
};

// Relies on Run having sorted the list, so the entry returned is the first in depth order and not
// the first in tree order.
Collider2D* FirstOf(ColliderList2D& list) { return list.empty() ? nullptr : list[0]; }
} // namespace

namespace Physics2DQueries
{
int32_t OverlapPointAll(const Vector2f& point, const QueryFilter2D& filter, const Collider2D* ignore, ColliderList2D& out)
{
    const b2World* world = BeginQuery(true);
    if (!world)
        return 0;
    PointOverlapQuery2D query(point, filter, ignore, out);
    return query.Run(*world);
}

Collider2D* OverlapPoint(const Vector2f& point, const QueryFilter2D& filter, const Collider2D* ignore)
{
    // If BeginQuery gives no world the list stays empty and the answer is null.
    ColliderList2D found(kMemTempAlloc);
    OverlapPointAll(point, filter, ignore, found);
    return FirstOf(found);
}

int32_t OverlapCircleAll(const Vector2f& centre, const QueryFilter2D& filter, const Collider2D* ignore, ColliderList2D& out, float radius)
{
    const b2World* world = BeginQuery(true);
    if (!world)
        return 0;
    CircleOverlapQuery2D query(centre, radius, filter, ignore, out);
    return query.Run(*world);
}

Collider2D* OverlapCircle(const Vector2f& centre, const QueryFilter2D& filter, const Collider2D* ignore, float radius)
{
    ColliderList2D found(kMemTempAlloc);
    OverlapCircleAll(centre, filter, ignore, found, radius);
    return FirstOf(found);
}

int32_t OverlapBoxAll(const Vector2f& centre, const Vector2f& size, const QueryFilter2D& filter, const Collider2D* ignore, ColliderList2D& out, float angleDegrees)
{
    const b2World* world = BeginQuery(true);
    if (!world)
        return 0;
    b2PolygonShape box;
    // SetAsBox takes half extents, so size (2, 1) passes 1 and 0.5, and a zero, negative or NaN
    // size becomes 1e-4. Centre and angle are baked into the vertices, as ShapeOverlapQuery2D
    // expects.
    box.SetAsBox(std::max(1e-4f, size.x * 0.5f), std::max(1e-4f, size.y * 0.5f), ToB2(centre), angleDegrees * kQueryDegreesToRadians);
    box.m_radius = b2_polygonRadius;
    ShapeOverlapQuery2D query(box, filter, ignore, out);
    return query.Run(*world);
}

Collider2D* OverlapBox(const Vector2f& centre, const Vector2f& size, const QueryFilter2D& filter, const Collider2D* ignore, float angleDegrees)
{
    ColliderList2D found(kMemTempAlloc);
    OverlapBoxAll(centre, size, filter, ignore, found, angleDegrees);
    return FirstOf(found);
}

int32_t OverlapCapsuleAll(const Vector2f& centre, const Vector2f& size, int32_t capsuleDirection, const QueryFilter2D& filter, const Collider2D* ignore,
                          ColliderList2D& out, float angleDegrees)
{
    const b2World* world = BeginQuery(true);
    if (!world)
        return 0;
    b2CapsuleShape capsule;
    SetQueryCapsule(capsule, centre, size, capsuleDirection, angleDegrees * kQueryDegreesToRadians);
    ShapeOverlapQuery2D query(capsule, filter, ignore, out);
    return query.Run(*world);
}

Collider2D* OverlapCapsule(const Vector2f& centre, const Vector2f& size, int32_t capsuleDirection, const QueryFilter2D& filter, const Collider2D* ignore,
                           float angleDegrees)
{
    ColliderList2D found(kMemTempAlloc);
    OverlapCapsuleAll(centre, size, capsuleDirection, filter, ignore, found, angleDegrees);
    return FirstOf(found);
}

int32_t OverlapCollider(const Collider2D& collider, const Rigidbody2D* ignoreBody, const QueryFilter2D& filter, ColliderList2D& out)
{
    const b2World* world = BeginQuery(true);
    // The shape count is read after BeginQuery, because a sync can rebuild the collider's shapes.
    if (!world || collider.GetShapeCount() == 0)
        return 0;
    ColliderOverlapQuery2D query(collider, ignoreBody ? ignoreBody->GetBody() : nullptr, filter, out);
    return query.Run(*world);
}
} // namespace Physics2DQueries
