/*
 * Builds convex outlines and answers the queries the engine puts to them: point tests, ray casts,
 * bounds and mass. Set sends raw points through WeldPoints, WrapHull and an area check before any
 * member is written, and falls back to a box when a stage fails. The queries then trust what the
 * setters stored, namely counter-clockwise vertices with normal i belonging to the edge from
 * vertex i to the next, so a setter has to run before any query. No setter here touches m_radius,
 * which alone decides whether TestPoint and RayCast treat the outline as rounded.
 */
#include "External/Physics2DKit/PolygonShape.h"

#include <new>

#include "External/Physics2DKit/BlockAllocator.h"
#include "External/Physics2DKit/EdgeShape.h"
#include "External/Physics2DKit/Internal/SegmentGeometry.h"

namespace Physics2DKit
{
namespace
{
// Points closer than half the linear slop are one point.
constexpr float kWeldDistanceSquared = (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);

// Copies the first min(count, 8) points that are not within the weld distance of one already
// kept; returns how many were kept.
int32_t WeldPoints(b2Vec2 kept[b2_maxPolygonVertices], const b2Vec2* points, int32_t count)
{
    const int32_t n = b2Min(count, b2_maxPolygonVertices);
    int32_t keptCount = 0;
    // Each point is compared with kept points only, so the first of a cluster wins. With a weld
    // distance of 0.0025, points at x = 0, 0.002 and 0.004 keep 0 and 0.004, because the dropped
    // 0.002 no longer counts.
    for (int32_t i = 0; i < n; ++i)
    {
        bool unique = true;
        for (int32_t j = 0; j < keptCount && unique; ++j)
            unique = b2DistanceSquared(points[i], kept[j]) >= kWeldDistanceSquared;
        if (unique)
            kept[keptCount++] = points[i];
    }
    return keptCount;
}

// Gift wrapping from the point with the largest x (ties: the smaller y), counter-clockwise.
// Returns the hull's vertex count, or -1 when the walk would exceed the vertex capacity.
int32_t WrapHull(int32_t hull[b2_maxPolygonVertices], const b2Vec2* ps, int32_t n)
{
    // This extreme point is certain to be a hull corner, and the tie rule picks the lower one when
    // a vertical edge lies on the right.
    int32_t start = 0;
    for (int32_t i = 1; i < n; ++i)
    {
        if (ps[i].x > ps[start].x || (ps[i].x == ps[start].x && ps[i].y < ps[start].y))
            start = i;
    }
    int32_t m = 0;
    int32_t current = start;
    for (;;)
    {
        // Rounding in the cross products could keep the walk from coming back to start, so this
        // check also keeps writes inside hull.
        if (m == b2_maxPolygonVertices)
            return -1;
        hull[m++] = current;
        int32_t candidate = 0;
        for (int32_t j = 1; j < n; ++j)
        {
            // A candidate equal to the current point gives no direction to compare against, so the
            // next point takes its place. Later on the current point cannot win again, since its v
            // is zero.
            if (candidate == current)
            {
                candidate = j;
                continue;
            }
            const b2Vec2 r = ps[candidate] - ps[current];
            const b2Vec2 v = ps[j] - ps[current];
            const float c = b2Cross(r, v);
            // A negative cross product means j lies to the right of the candidate's direction, so
            // the walk ends with every point on its left. On a tie the farther point wins, which
            // drops points in the middle of a straight edge: from (2,0), the point (2,2) beats
            // (2,1).
            if (c < 0.0f || (c == 0.0f && v.LengthSquared() > r.LengthSquared()))
                candidate = j;
        }
        current = candidate;
        if (current == start)
            return m;
    }
}

// The count must be above zero, because it is divided by.
b2Vec2 MeanOf(const b2Vec2* vs, int32_t count)
{
    b2Vec2 sum = b2Vec2_zero;
    for (int32_t i = 0; i < count; ++i)
        sum += vs[i];
    return (1.0f / float(count)) * sum;
}

// Signed area of the outline, in triangles fanned from the mean of its points.
float SignedAreaAboutMean(const b2Vec2* vs, int32_t count)
{
    const b2Vec2 s = MeanOf(vs, count);
    float area = 0.0f;
    // The index wraps to 0 after the last vertex to close the outline. A counter-clockwise outline
    // gives a positive result: the box with corners (±1, ±1) has four triangles of area 1, so 4.
    for (int32_t i = 0; i < count; ++i)
        area += 0.5f * b2Cross(vs[i] - s, vs[i + 1 < count ? i + 1 : 0] - s);
    return area;
}

// Averages the triangle centroids weighted by area. The outline must be counter-clockwise and have
// area, which Set has checked before it calls this.
b2Vec2 CentroidOf(const b2Vec2* vs, int32_t count)
{
    const b2Vec2 s = MeanOf(vs, count);
    const float inv3 = 1.0f / 3.0f;
    b2Vec2 c = b2Vec2_zero;
    float area = 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        const b2Vec2 p2 = vs[i];
        const b2Vec2 p3 = vs[i + 1 < count ? i + 1 : 0];
        const float triangleArea = 0.5f * b2Cross(p2 - s, p3 - s);
        area += triangleArea;
        c += (triangleArea * inv3) * (s + p2 + p3);
    }
    const float absoluteArea = b2Abs(area);
    return b2Vec2(c.x / absoluteArea, c.y / absoluteArea);
}
}

void b2PolygonShape::Set(const b2Vec2* points, int32_t count)
{
    // All work is done on local copies, so the members stay unchanged until the outline is
    // accepted, and points may even refer to this shape's own vertices.
    b2Vec2 ps[b2_maxPolygonVertices];
    const int32_t n = count < 3 ? 0 : WeldPoints(ps, points, count);
    int32_t hull[b2_maxPolygonVertices];
    // A result of -1 from WrapHull needs no branch of its own: the copy loop below runs zero times
    // and the test for m < 3 then selects the box.
    const int32_t m = n < 3 ? 0 : WrapHull(hull, ps, n);
    b2Vec2 vertices[b2_maxPolygonVertices];
    for (int32_t i = 0; i < m; ++i)
        vertices[i] = ps[hull[i]];
    // Collinear points wrap into a hull without area, whose centroid and mass would divide by zero.
    if (m < 3 || b2Abs(SignedAreaAboutMean(vertices, m)) <= b2_epsilon)
    {
        SetAsBox(1.0f, 1.0f);
        return;
    }
    // Vertex order follows the hull walk and not the input: (0,0), (2,0), (2,2), (0,2) is stored
    // as (2,0), (2,2), (0,2), (0,0). Callers cannot map input indices to vertex indices.
    m_count = m;
    for (int32_t i = 0; i < m; ++i)
        m_vertices[i] = vertices[i];
    // This needs a loop of its own after the copy, because each normal reads the next vertex.
    // Welding has already removed edges too short to give a direction.
    for (int32_t i = 0; i < m; ++i)
        m_normals[i] = b2RightNormal(m_vertices[i + 1 < m ? i + 1 : 0] - m_vertices[i]);
    m_centroid = CentroidOf(m_vertices, m);
}

// The arguments are half extents: (2, 1) gives a box 4 wide and 2 high. Vertices run
// counter-clockwise from the lower left, and the normals are written out to match that order,
// bottom, right, top, left.
void b2PolygonShape::SetAsBox(float hx, float hy)
{
    m_count = 4;
    m_vertices[0].Set(-hx, -hy);
    m_vertices[1].Set(hx, -hy);
    m_vertices[2].Set(hx, hy);
    m_vertices[3].Set(-hx, hy);
    m_normals[0].Set(0.0f, -1.0f);
    m_normals[1].Set(1.0f, 0.0f);
    m_normals[2].Set(0.0f, 1.0f);
    m_normals[3].Set(-1.0f, 0.0f);
    m_centroid.SetZero();
}

void b2PolygonShape::SetAsBox(float hx, float hy, const b2Vec2& center, float angle)
{
    SetAsBox(hx, hy);
    b2Transform xf;
    xf.Set(center, angle);
    for (int32_t i = 0; i < m_count; ++i)
    {
        m_vertices[i] = b2Mul(xf, m_vertices[i]);
        // Normals are directions, so they take the rotation only; adding the translation would
        // spoil their length and direction.
        m_normals[i] = b2Mul(xf.q, m_normals[i]);
    }
    m_centroid = center;
}

void b2PolygonShape::SetAsSegment(const b2Vec2& start, const b2Vec2& end)
{
    m_count = 2;
    m_vertices[0] = start;
    m_vertices[1] = end;
    m_centroid = 0.5f * (start + end);
    // The segment is treated as two edges, one each way, so the two normals point to opposite
    // sides and the wrap-around loops work with a count of 2.
    m_normals[0] = b2RightNormal(end - start);
    m_normals[1] = -m_normals[0];
}

bool b2PolygonShape::Validate(const b2Vec2* points, int32_t count)
{
    // More than 8 points are refused here, whereas Set ignores the excess. The check also keeps
    // later reads of points within count.
    if (count < 3 || count > b2_maxPolygonVertices)
        return false;
    b2Vec2 ps[b2_maxPolygonVertices];
    const int32_t n = WeldPoints(ps, points, count);
    if (n < 3)
        return false;
    int32_t hull[b2_maxPolygonVertices];
    const int32_t m = WrapHull(hull, ps, n);
    if (m < 0)
        return false;
    for (int32_t i = 0; i < m; ++i)
    {
        if (b2DistanceSquared(points[i], points[i + 1 < m ? i + 1 : 0]) < b2_epsilon * b2_epsilon)
            return false;
    }
    return b2Abs(SignedAreaAboutMean(points, count)) > b2_epsilon;
}

b2Shape* b2PolygonShape::Clone(b2BlockAllocator* allocator) const
{
    // The copy is constructed in memory from the given allocator, so that memory has to go back to
    // the same allocator and not through delete.
    return new (allocator->Allocate(sizeof(b2PolygonShape))) b2PolygonShape(*this);
}

bool b2PolygonShape::TestPoint(const b2Transform& xf, const b2Vec2& p) const
{
    // The point is moved into the shape's frame once, which is cheaper than transforming each
    // vertex and normal.
    const b2Vec2 local = b2MulT(xf, p);
    for (int32_t i = 0; i < m_count; ++i)
    {
        // A point exactly on a face gives 0 and counts as inside.
        if (b2Dot(m_normals[i], local - m_vertices[i]) > 0.0f)
        {
            // Outside face i: a rounded polygon still holds points within its rounding of that edge.
            if (!b2IsRoundedSkin(m_radius))
                return false;
            const b2Vec2& next = m_vertices[i + 1 < m_count ? i + 1 : 0];
            return b2IsWithinSegmentRadius(local, m_vertices[i], next, m_radius - b2_polygonRadius);
        }
    }
    return true;
}

bool b2PolygonShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32_t childIndex) const
{
    if (b2IsRoundedSkin(m_radius))
    {
        const float rounding = m_radius - b2_polygonRadius;
        bool hit = false;
        for (int32_t i = 0; i < m_count; ++i)
        {
            b2RayCastOutput edgeOutput;
            const b2Vec2& next = m_vertices[i + 1 < m_count ? i + 1 : 0];
            // Each edge writes to its own edgeOutput, so the caller's output changes only for a
            // hit nearer than the best so far and stays untouched on a miss.
            if (b2RayCastRoundedSegment(&edgeOutput, input, xf, m_vertices[i], next, rounding) && (!hit || edgeOutput.fraction < output->fraction))
            {
                *output = edgeOutput;
                hit = true;
            }
        }
        return hit;
    }
    // Both ends go into the shape's frame. Fractions along the ray are the same in either frame,
    // so only the normal has to be turned back at the end.
    const b2Vec2 p1 = b2MulT(xf.q, input.p1 - xf.p);
    const b2Vec2 p2 = b2MulT(xf.q, input.p2 - xf.p);
    const b2Vec2 d = p2 - p1;
    // The ray is clipped to the interval from lower to upper. For the box (±1, ±1) and a ray from
    // (-3,0) to (3,0) with maxFraction 1, the right face cuts upper to 4/6 and the left face
    // raises lower to -2/-6, so the hit is at 1/3 with normal (-1,0).
    float lower = 0.0f, upper = input.maxFraction;
    int32_t index = -1;
    for (int32_t i = 0; i < m_count; ++i)
    {
        // p = p1 + t d; the ray is inside face i where dot(normal, p - v) <= 0.
        const float numerator = b2Dot(m_normals[i], m_vertices[i] - p1);
        const float denominator = b2Dot(m_normals[i], d);
        if (denominator == 0.0f)
        {
            // The ray runs parallel to this face, so it lies outside it for its whole length or is
            // not limited by it at all.
            if (numerator < 0.0f)
                return false;
        }
        else if (denominator < 0.0f && numerator < lower * denominator)
        {
            // The ray enters through this face. The test multiplies by the negative denominator
            // instead of dividing, which turns the comparison round: it holds when numerator /
            // denominator is greater than lower.
            lower = numerator / denominator;
            index = i;
        }
        else if (denominator > 0.0f && numerator < upper * denominator)
        {
            upper = numerator / denominator;
        }
        if (upper < lower)
            return false;
    }
    // No face raised lower above 0, so the ray did not enter from outside and there is no normal
    // to report.
    if (index < 0)
        return false;
    output->fraction = lower;
    output->normal = b2Mul(xf.q, m_normals[index]);
    return true;
}

void b2PolygonShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const
{
    // The bounds start from vertex 0 without a check, so the shape must have at least one vertex.
    b2Vec2 lower = b2Mul(xf, m_vertices[0]);
    b2Vec2 upper = lower;
    for (int32_t i = 1; i < m_count; ++i)
    {
        const b2Vec2 v = b2Mul(xf, m_vertices[i]);
        lower = b2Min(lower, v);
        upper = b2Max(upper, v);
    }
    const float radius = includeRadius ? GetEffectiveRadius() : 0.0f;
    const b2Vec2 r(radius, radius);
    aabb->lowerBound = lower - r;
    aabb->upperBound = upper + r;
}

void b2PolygonShape::ComputeMass(b2MassData* massData, float density) const
{
    const b2Vec2 s = MeanOf(m_vertices, m_count);
    b2Vec2 center = b2Vec2_zero;
    float area = 0.0f;
    float I = 0.0f;
    const float inv3 = 1.0f / 3.0f;
    for (int32_t i = 0; i < m_count; ++i)
    {
        // Triangles fanned from the mean, so the sums stay small whatever the body offset.
        const b2Vec2 e1 = m_vertices[i] - s;
        const b2Vec2 e2 = m_vertices[i + 1 < m_count ? i + 1 : 0] - s;
        const float D = b2Cross(e1, e2);
        const float triangleArea = 0.5f * D;
        area += triangleArea;
        center += (triangleArea * inv3) * (e1 + e2);
        const float intx2 = e1.x * e1.x + e2.x * e1.x + e2.x * e2.x;
        const float inty2 = e1.y * e1.y + e2.y * e1.y + e2.y * e2.y;
        // This is the second moment of one triangle about s. For the box (±1, ±1) each triangle
        // has D = 2 and intx2 + inty2 = 4, giving 2/3, and 8/3 for the four.
        I += (0.25f * inv3 * D) * (intx2 + inty2);
    }
    const float A = b2Abs(area);
    // A segment ends here because its e2 is -e1, which makes D zero.
    if (A <= b2_epsilon)
    {
        massData->mass = 0.0f;
        massData->center = s;
        massData->I = 0.0f;
        massData->area = A;
        return;
    }
    massData->mass = density * A;
    center = b2Vec2(center.x / A, center.y / A);
    massData->center = s + center;
    massData->I = density * I + massData->mass * (b2Dot(massData->center, massData->center) - b2Dot(center, center));
    massData->area = A;
}
}
