/*
 * Casts rays and lines through the 2D world, and tests a 3D ray against colliders lying at their
 * depths. The public forms work out a segment and hand it to RunSegment, where RaycastQuery2D
 * lists the colliders holding the start point, adds what the world reports and sorts by fraction.
 * The limited forms gather into a temporary list and copy its first records. The 3D form takes its
 * candidates from the same segment path, then reorders them by depth and checks each where the ray
 * crosses its plane.
 */
#include <algorithm>
#include <cmath>
#include "External/Physics2DKit/Fixture.h"
#include "External/Physics2DKit/World.h"
#include "External/Physics2DKit/WorldCallbacks.h"
#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/Queries/QueryPrologue2D.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Geometry/RayQueries.h"

using namespace Physics2DKit;
using namespace physics2dqueries;

namespace
{
// The point overlap without the prologue: the ray query has already run it.
void CollectStartInside(const b2World& world, const Vector2f& point, const QueryFilter2D& filter, const Collider2D* ignore, ColliderList2D& out);

// Reports every collider along the segment once, with its smallest fraction; never clips.
class RaycastQuery2D : public b2RayCastCallback
{
public:
    RaycastQuery2D(const QueryFilter2D& filter, const Collider2D* ignore, const Vector2f& start, const Vector2f& end, RaycastHitList2D& out)
        : m_Filter(filter), m_Ignore(ignore), m_Start(start), m_End(end), m_Out(out)
    {
    }

    // The return value steers the world's cast: -1 skips this fixture, 1 goes on at full length.
    // Returning the fraction instead would shorten the ray and lose the colliders farther along.
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override
    {
        if (!PassesTriggerTest(m_Filter, *fixture))
            return -1.0f;
        Collider2D* collider = ColliderOf(*fixture);
        if (!collider)
            return -1.0f;
        if (collider == m_Ignore)
            return 1.0f;
        if (!PassesLayerAndDepthTests(m_Filter, *collider) || !PassesNormalAngleTest(m_Filter, normal.x, normal.y))
            return -1.0f;
        RaycastHit2D hit;
        hit.centroid = hit.point = FromB2(point);
        hit.normal = FromB2(normal);
        const Vector2f travelled(point.x - m_Start.x, point.y - m_Start.y);
        // Distance is in world units and fraction is relative to the segment: halfway along a
        // segment of length 10 they are 5 and 0.5.
        hit.distance = fraction > 0.0f ? std::sqrt(Dot(travelled, travelled)) : 0.0f;
        hit.fraction = fraction;
        hit.collider = collider;
        // A collider may own several fixtures, and the world reports them in no order of distance,
        // so a later report can be the nearer one. The search also sees the start-inside records,
        // which keeps those colliders from being listed twice.
        auto found = std::find_if(m_Out.begin(), m_Out.end(), [collider](const RaycastHit2D& h) { return h.collider == collider; });
        if (found == m_Out.end())
            m_Out.push_back(hit);
        else if (fraction < found->fraction)
            *found = hit;
        return 1.0f;
    }

    // The list must be empty on entry, because the duplicate search and the sort cover all of it.
    int32_t Run(const b2World& world, bool startInside)
    {
        const Vector2f delta(m_End.x - m_Start.x, m_End.y - m_Start.y);
        // Compares the squared length, so a segment shorter than about 1.2e-7 counts as a point.
        // It skips the world's cast, which needs a direction, and can yield start-inside records
        // only.
        const bool hasLength = Dot(delta, delta) > 1.4210855e-14f;
        const Physics2DSettings* settings = GetPhysics2DSettings();
        if (startInside || (settings && settings->GetQueriesStartInColliders()))
        {
            ColliderList2D inside(kMemTempAlloc);
            // The world's cast does not report a solid shape that already holds the start, so a
            // point overlap finds those.
            CollectStartInside(world, m_Start, m_Filter, m_Ignore, inside);
            const Vector2f back = hasLength ? NormalizedOrZero(Vector2f(-delta.x, -delta.y)) : Vector2f();
            for (Collider2D* collider : inside)
            {
                RaycastHit2D hit;
                hit.centroid = hit.point = m_Start;
                // No surface was struck, so the normal points back against the ray, or is zero for
                // a point, and the normal-angle test plays no part.
                hit.normal = back;
                hit.collider = collider;
                m_Out.push_back(hit);
            }
        }
        if (hasLength)
        {
            world.RayCast(this, ToB2(m_Start), ToB2(m_End));
            SortByFraction(m_Out);
        }
        return int32_t(m_Out.size());
    }

private:
    // Held by value because RunSegment passes a temporary, which is gone by the time Run is
    // called.
    QueryFilter2D m_Filter;
    const Collider2D* m_Ignore;
    Vector2f m_Start;
    Vector2f m_End;
    RaycastHitList2D& m_Out;
};

class StartInsideQuery2D : public b2QueryCallback
{
public:
    StartInsideQuery2D(const QueryFilter2D& filter, const Collider2D* ignore, const b2Vec2& point, ColliderList2D& out)
        : m_Filter(filter), m_Ignore(ignore), m_Point(point), m_Out(out)
    {
    }
    bool ReportFixture(b2Fixture* fixture) override
    {
        if (!PassesFixtureTests(m_Filter, *fixture, m_Ignore, nullptr))
            return true;
        Collider2D* collider = ColliderOf(*fixture);
        // The box query compares bounds only, so TestPoint decides on the real shape. A collider
        // already listed skips that test; one that failed with this fixture may still get in
        // through another.
        if (std::find(m_Out.begin(), m_Out.end(), collider) == m_Out.end() && fixture->TestPoint(m_Point))
            m_Out.push_back(collider);
        return true;
    }

private:
    // A reference is enough here: the consistent copy in CollectStartInside outlives the query
    // object.
    const QueryFilter2D& m_Filter;
    const Collider2D* m_Ignore;
    b2Vec2 m_Point;
    ColliderList2D& m_Out;
};

void CollectStartInside(const b2World& world, const Vector2f& point, const QueryFilter2D& filter, const Collider2D* ignore, ColliderList2D& out)
{
    const QueryFilter2D consistent = ConsistentCopy(filter);
    StartInsideQuery2D query(consistent, ignore, ToB2(point), out);
    b2AABB box;
    // A box of zero size picks the fixtures whose bounds hold the point.
    box.lowerBound = box.upperBound = ToB2(point);
    world.QueryAABB(&query, box);
    SortCollidersByDepth(out.data(), out.size());
}

// The segment of a ray: an infinite distance is cast over the fixed length, and a segment whose
// length overflows is cut to it.
Vector2f RayEnd(const Vector2f& origin, const Vector2f& unit, float distance)
{
    // Replacing an infinite distance before multiplying matters: infinity times a zero component
    // would give NaN. A zero direction makes the end equal the start.
    Vector2f end = origin + unit * CastLength(distance);
    const Vector2f delta(end.x - origin.x, end.y - origin.y);
    // A distance of 1e30 is finite, but its square exceeds the float range, so the end falls back
    // to 100000 units out.
    if (!std::isfinite(std::sqrt(Dot(delta, delta))))
        end = origin + unit * kInfiniteQueryDistance;
    return end;
}

int32_t RunSegment(const b2World& world, const Vector2f& start, const Vector2f& end, const QueryFilter2D& filter, const Collider2D* ignore, bool startInside,
                   RaycastHitList2D& out)
{
    RaycastQuery2D query(ConsistentCopy(filter), ignore, start, end, out);
    return query.Run(world, startInside);
}

// The limited forms: the best-ordered records of a temporary list.
int32_t RunLimited(const Vector2f& start, const Vector2f& end, const QueryFilter2D& filter, const Collider2D* ignore, bool startInside, RaycastHit2D* out,
                   int32_t capacity, bool infinite)
{
    // Tested before BeginQuery, so a call without room for results does not sync Transforms.
    if (capacity <= 0)
        return 0;
    const b2World* world = BeginQuery(true);
    if (!world)
        return 0;
    RaycastHitList2D hits(kMemTempAlloc);
    // Gathers every hit before cutting to the capacity; stopping early could drop the nearest, as
    // reports come unordered.
    RunSegment(*world, start, end, filter, ignore, startInside, hits);
    return CopyLimited(hits, out, capacity, infinite);
}

// Whether any shape of the collider holds the point; reads the world only.
bool ColliderHoldsPoint(const Collider2D& collider, const Vector2f& point)
{
    for (int32_t i = 0; i < collider.GetShapeCount(); ++i)
        if (collider.GetFixture(i)->TestPoint(ToB2(point)))
            return true;
    return false;
}
} // namespace

namespace Physics2DQueries
{
int32_t RaycastAll(const Vector2f& origin, const Vector2f& direction, const QueryFilter2D& filter, const Collider2D* ignore, bool startInside, RaycastHitList2D& out,
                   float distance)
{
    const b2World* world = BeginQuery(true);
    if (!world)
        return 0;
    const Vector2f end = RayEnd(origin, NormalizedOrZero(direction), distance);
    const size_t first = out.size();
    if (first > 0)
    {
        // Records already in the list take no part in this query's de-duplication and sort.
        RaycastHitList2D hits(kMemTempAlloc);
        RunSegment(*world, origin, end, filter, ignore, startInside, hits);
        for (const RaycastHit2D& hit : hits)
            out.push_back(hit);
    }
    else
        RunSegment(*world, origin, end, filter, ignore, startInside, out);
    // With the cast made over 100000 units, a fraction of 0.0005 becomes 50, the distance
    // travelled. Starting at first leaves the caller's earlier records unscaled.
    if (IsInfiniteDistance(distance))
        ScaleFractions(out.data() + first, out.size() - first, kInfiniteQueryDistance);
    return int32_t(out.size());
}

int32_t Raycast(const Vector2f& origin, const Vector2f& direction, const QueryFilter2D& filter, const Collider2D* ignore, bool startInside, RaycastHit2D* out,
                float distance, int32_t capacity)
{
    // The infinite flag has to come from the caller's distance, since RayEnd has already swapped
    // it for a finite length.
    return RunLimited(origin, RayEnd(origin, NormalizedOrZero(direction), distance), filter, ignore, startInside, out, capacity, IsInfiniteDistance(distance));
}

int32_t LinecastAll(const Vector2f& start, const Vector2f& end, const QueryFilter2D& filter, const Collider2D* ignore, bool startInside, RaycastHitList2D& out)
{
    const b2World* world = BeginQuery(true);
    if (!world)
        return 0;
    // The separate list keeps the caller's earlier records out of the duplicate search and the
    // sort.
    RaycastHitList2D hits(kMemTempAlloc);
    RunSegment(*world, start, end, filter, ignore, startInside, hits);
    for (const RaycastHit2D& hit : hits)
        out.push_back(hit);
    return int32_t(out.size());
}

int32_t Linecast(const Vector2f& start, const Vector2f& end, const QueryFilter2D& filter, const Collider2D* ignore, bool startInside, RaycastHit2D* out,
                 int32_t capacity)
{
    return RunLimited(start, end, filter, ignore, startInside, out, capacity, false);
}

int32_t GetRayIntersectionAll(const Ray& ray, int32_t layerMask, const Collider2D* ignore, RaycastHitList2D& out, float distance)
{
    // Emptied ahead of the early returns, so old records do not survive a query that finds
    // nothing.
    out.clear_dealloc();
    const b2World* world = BeginQuery(false);
    if (!world)
        return 0;
    const float length3 = std::sqrt(Dot(ray.direction, ray.direction));
    const Vector3f direction = length3 > 0.0f ? ray.direction / length3 : Vector3f();
    const bool infinite = IsInfiniteDistance(distance);
    const float length = infinite ? kInfiniteQueryDistance : distance;
    // Turns a distance along the ray into a fraction; an infinite ray keeps the distance itself. A
    // distance of 0 would divide by zero here, but the depth check below returns before the scale
    // is used.
    const float scale = infinite ? 1.0f : 1.0f / distance;
    const float endZ = ray.origin.z + direction.z * length;
    // A ray that keeps its depth crosses no depth plane. A zero direction ends here too.
    if (std::fabs(ray.origin.z - endZ) <= 1e-6f)
        return 0;

    const Physics2DSettings* settings = GetPhysics2DSettings();
    QueryFilter2D filter;
    filter.useTriggers = settings && settings->GetQueriesHitTriggers();
    filter.useLayerMask = true;
    filter.useDepth = true;
    filter.layerMask = layerMask;
    // These limits are reversed when the ray runs towards lower z; the consistent copy made in
    // RunSegment puts them in order.
    filter.minDepth = ray.origin.z;
    filter.maxDepth = endZ;
    filter.minNormalAngle = 0.0f;
    filter.maxNormalAngle = 360.0f;

    const Vector2f start(ray.origin.x, ray.origin.y);
    // The ray's shadow on the x-y plane. A ray straight along z shrinks to a point, leaving the
    // colliders that hold the start as its only candidates.
    const Vector2f end = start + Vector2f(direction.x, direction.y) * length;
    RaycastHitList2D hits(kMemTempAlloc);
    // Start-inside is forced on, since a collider over the start point in x-y may still lie
    // farther along in depth.
    if (RunSegment(*world, start, end, filter, ignore, true, hits) == 0)
        return 0;

    // Makes one ascending sort serve both directions: from z 10 down to -10 the sign is -1, so
    // depths 5 and 2 compare as -5 and -2 and 5 comes first.
    const float sign = endZ > ray.origin.z ? 1.0f : -1.0f;
    std::sort(hits.begin(), hits.end(), [sign](const RaycastHit2D& a, const RaycastHit2D& b) {
        return sign * GetColliderDepth(*a.collider) < sign * GetColliderDepth(*b.collider);
    });
    const Ray unitRay(ray.origin, direction);
    for (RaycastHit2D& hit : hits)
    {
        const float z = GetColliderDepth(*hit.collider);
        float t = 0.0f;
        // The plane is the collider's depth, facing along the ray's z direction. As the ray has
        // unit length, t is the distance travelled: from z -10 straight towards +z, depth 0 gives
        // 10.
        if (!IntersectRayPlane(unitRay, Plane(Vector3f(0.0f, 0.0f, sign), -z * sign), t))
            continue;
        const Vector2f p = start + Vector2f(direction.x, direction.y) * t;
        // Touching the shadow is not enough. A slanted ray may cross the depth plane at x 10 while
        // a collider spans only x 3 to 5, so the crossing point itself must lie in one of its
        // shapes.
        if (!ColliderHoldsPoint(*hit.collider, p))
            continue;
        hit.point = p;
        hit.distance = t;
        // With a distance of 20, a crossing at 10 gives 0.5.
        hit.fraction = t * scale;
        out.push_back(hit);
    }
    return int32_t(out.size());
}

int32_t GetRayIntersection(const Ray& ray, int32_t layerMask, const Collider2D* ignore, RaycastHit2D* out, int32_t capacity, float distance)
{
    if (capacity <= 0)
        return 0;
    RaycastHitList2D hits(kMemTempAlloc);
    GetRayIntersectionAll(ray, layerMask, ignore, hits, distance);
    // Passes false because the fractions were already put in their final form above; scaling again
    // would multiply them by 100000.
    return CopyLimited(hits, out, capacity, false);
}
} // namespace Physics2DQueries
