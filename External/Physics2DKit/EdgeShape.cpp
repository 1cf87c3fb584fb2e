/*
 * Answers the collision queries for one line segment: cloning, point and ray tests, bounding box
 * and mass. Queries arrive in world space and are carried into the segment's own frame through xf,
 * while boxes and hit normals are carried back out. RayCast picks between two free functions
 * according to the skin radius.
 */
#include "External/Physics2DKit/EdgeShape.h"

#include <new>

#include "External/Physics2DKit/BlockAllocator.h"
#include "External/Physics2DKit/CapsuleShape.h"
#include "External/Physics2DKit/Internal/SegmentGeometry.h"

namespace Physics2DKit
{
namespace
{
// Twice the signed area of the triangle a, b, c.
float TwiceSignedArea(const b2Vec2& a, const b2Vec2& b, const b2Vec2& c)
{
    return (a.x - c.x) * (b.y - c.y) - (a.y - c.y) * (b.x - c.x);
}
}

void b2EdgeShape::Set(const b2Vec2& start, const b2Vec2& end)
{
    m_vertex1 = start;
    m_vertex2 = end;
    // Only the flags are cleared; the coordinates in m_vertex0 and m_vertex3 stay as they were.
    m_hasVertex0 = false;
    m_hasVertex3 = false;
}

b2Shape* b2EdgeShape::Clone(b2BlockAllocator* allocator) const
{
    // The block size must match what b2ShapeBlockSize returns for an edge, because
    // b2Fixture::Destroy frees the clone with that size.
    return new (allocator->Allocate(sizeof(b2EdgeShape))) b2EdgeShape(*this);
}

bool b2EdgeShape::TestPoint(const b2Transform& xf, const b2Vec2& p) const
{
    return b2IsWithinSegmentRadius(b2MulT(xf, p), m_vertex1, m_vertex2, m_radius);
}

bool b2RayCastSegment(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, const b2Vec2& vertex1, const b2Vec2& vertex2)
{
    const b2Vec2 p1 = b2MulT(xf, input.p1);
    const b2Vec2 p2 = b2MulT(xf, input.p2);
    const float a1 = TwiceSignedArea(p1, p2, vertex2);
    const float a2 = TwiceSignedArea(p1, p2, vertex1);
    // Both vertices strictly on one side of the ray's line is a miss; a vertex exactly on the line
    // gives zero and goes on.
    if (a1 * a2 > 0.0f)
        return false;
    const float a3 = TwiceSignedArea(vertex1, vertex2, p1);
    // The area for p2, derived from the other three. With p1 (0,0), p2 (4,0) and the edge
    // (1,-1)-(1,1): a1 = 4, a2 = -4, a3 = 2, a4 = -6, so t = 2 / 8 = 0.25.
    const float a4 = a3 + a2 - a1;
    // Opposite signs also keep the divisor below from being zero; a parallel ray ends here.
    if (!(a3 * a4 < 0.0f))
        return false;
    const float t = a3 / (a3 - a4);
    if (t > input.maxFraction)
        return false;
    b2Vec2 normal = b2RightNormal(vertex2 - vertex1);
    // Facing the ray's origin, whichever side it comes from.
    if (b2Dot(vertex1 - p1, normal) > 0.0f)
        normal = -normal;
    output->fraction = t;
    output->normal = b2Mul(xf.q, normal);
    return true;
}

bool b2RayCastRoundedSegment(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, const b2Vec2& vertex1,
                             const b2Vec2& vertex2, float radius)
{
    b2CapsuleShape capsule;
    capsule.Set(vertex1, vertex2, radius);
    return capsule.RayCast(output, input, xf, 0);
}

bool b2EdgeShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32_t childIndex) const
{
    // The capsule gets only the radius beyond b2_polygonRadius, the skin set by the constructor.
    if (b2IsRoundedSkin(m_radius))
        return b2RayCastRoundedSegment(output, input, xf, m_vertex1, m_vertex2, m_radius - b2_polygonRadius);
    return b2RayCastSegment(output, input, xf, m_vertex1, m_vertex2);
}

void b2EdgeShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const
{
    const b2Vec2 v1 = b2Mul(xf, m_vertex1);
    const b2Vec2 v2 = b2Mul(xf, m_vertex2);
    const float radius = includeRadius ? GetEffectiveRadius() : 0.0f;
    const b2Vec2 r(radius, radius);
    aabb->lowerBound = b2Min(v1, v2) - r;
    aabb->upperBound = b2Max(v1, v2) + r;
}

void b2EdgeShape::ComputeMass(b2MassData* massData, float density) const
{
    massData->mass = 0.0f;
    massData->center = 0.5f * (m_vertex1 + m_vertex2);
    massData->I = 0.0f;
    massData->area = 0.0f;
}
}
