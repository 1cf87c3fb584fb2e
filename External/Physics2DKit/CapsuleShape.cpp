/*
 * Treats a capsule as a rectangle with a disc at each of its two centres, all held in the body's
 * frame. Queries either bring the point into that frame or the centres into the world. A ray cast
 * tries the flat side facing the ray's start first and then the two end discs, nearer one first,
 * so that the first hit found can be returned at once.
 */
#include "External/Physics2DKit/CapsuleShape.h"

#include <new>

#include "External/Physics2DKit/BlockAllocator.h"
#include "External/Physics2DKit/CircleShape.h"
#include "External/Physics2DKit/Internal/SegmentGeometry.h"

namespace Physics2DKit
{
namespace
{
// The one-sided side test of a capsule: only a ray that comes from the side of the normal
// (e.y, -e.x) of s1-s2 and crosses the segment hits it. The small tolerances let a ray through
// the very end of a side count as a hit rather than slip between the side and its cap.
bool RayCastCapsuleSide(b2RayCastOutput* output, const b2RayCastInput& input, const b2Vec2& s1, const b2Vec2& s2)
{
    const float k = 1.1920929e-05f;
    const b2Vec2 d = input.p2 - input.p1;
    const b2Vec2 e = s2 - s1;
    const b2Vec2 n(e.y, -e.x);
    // How far the ray travels against n, scaled by the segment's length. Rays that are parallel or
    // come from behind fail here, and so does a NaN, which is why the test is written negated.
    const float denom = -b2Dot(d, n);
    if (!(denom > k))
        return false;
    const b2Vec2 b = input.p1 - s1;
    const float a = b2Dot(b, n);
    // The hit fraction is a / denom; comparing before dividing rejects hits behind the start or
    // past maxFraction. With s1 (0, 0), s2 (2, 0) and a ray from (1, -3) to (1, 1), denom is 8 and
    // a is 6, so the fraction is 0.75.
    if (a < 0.0f || a > input.maxFraction * denom)
        return false;
    // mu / denom is the position along the segment, 0 at s1 and 1 at s2. In the same example mu is
    // 4, the middle.
    const float mu = -d.x * b.y + d.y * b.x;
    if (mu < -k * denom || mu > 1.0000119f * denom)
        return false;
    output->fraction = a / denom;
    output->normal = n;
    output->normal.Normalize();
    return true;
}

void TurnedAndMovedCentres(b2CapsuleShape* capsule, const b2Vec2& center, float angle)
{
    b2Transform xf;
    xf.Set(center, angle);
    capsule->m_p1 = b2Mul(xf, capsule->m_p1);
    capsule->m_p2 = b2Mul(xf, capsule->m_p2);
}
}

void b2CapsuleShape::Set(const b2Vec2& p1, const b2Vec2& p2, float radius)
{
    m_p1 = p1;
    m_p2 = p2;
    m_radius = radius;
}

void b2CapsuleShape::SetVertical(float radius, float length)
{
    // The length runs between the centres, without the caps: radius 1 and length 4 give a capsule
    // 6 high.
    Set(b2Vec2(0.0f, -0.5f * length), b2Vec2(0.0f, 0.5f * length), radius);
}

void b2CapsuleShape::SetHorizontal(float radius, float length)
{
    Set(b2Vec2(-0.5f * length, 0.0f), b2Vec2(0.5f * length, 0.0f), radius);
}

void b2CapsuleShape::SetVertical(const b2Vec2& center, float radius, float length, float angle)
{
    SetVertical(radius, length);
    TurnedAndMovedCentres(this, center, angle);
}

void b2CapsuleShape::SetHorizontal(const b2Vec2& center, float radius, float length, float angle)
{
    SetHorizontal(radius, length);
    TurnedAndMovedCentres(this, center, angle);
}

b2Shape* b2CapsuleShape::Clone(b2BlockAllocator* allocator) const
{
    return new (allocator->Allocate(sizeof(b2CapsuleShape))) b2CapsuleShape(*this);
}

bool b2CapsuleShape::TestPoint(const b2Transform& xf, const b2Vec2& p) const
{
    return b2IsWithinSegmentRadius(b2MulT(xf, p), m_p1, m_p2, m_radius);
}

bool b2CapsuleShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32_t childIndex) const
{
    // Without this test a ray starting inside one cap could report the other cap, hit from within.
    if (TestPoint(xf, input.p1))
        return false;
    const b2Vec2 w1 = b2Mul(xf, m_p1);
    const b2Vec2 w2 = b2Mul(xf, m_p2);
    const b2Vec2 e = w2 - w1;
    // C is the start's signed distance from the centre line times the length of e, so the squares
    // compare that distance with the radius without a root. Coinciding centres give 0 < 0, which
    // skips the division by e.Length() below.
    const float C = b2Cross(e, w1 - input.p1);
    if (m_radius * m_radius * e.LengthSquared() < C * C)
    {
        // The ray starts beside the capsule: the side that faces it comes first.
        const b2Vec2 n = (m_radius / e.Length()) * b2Vec2(e.y, -e.x);
        // The order of the end points turns the side's normal towards the start. With w1 (0, 0),
        // w2 (2, 0) and a start at (1, 3), C is -6 and the upper side is run from w2 to w1, giving
        // an upward normal.
        const bool hitSide = C < 0.0f ? RayCastCapsuleSide(output, input, w2 - n, w1 - n) : RayCastCapsuleSide(output, input, w1 + n, w2 + n);
        if (hitSide)
            return true;
    }
    const b2Vec2 d = input.p2 - input.p1;
    if (d.LengthSquared() < b2_epsilon)
        return false;
    // A ray along the capsule can cross both discs; the nearer must be tried first or the larger
    // fraction would be returned.
    const bool w2First = b2DistanceSquared(w1, input.p1) > b2DistanceSquared(w2, input.p1);
    const b2Vec2 nearCap = w2First ? w2 : w1;
    const b2Vec2 farCap = w2First ? w1 : w2;
    return b2RayCastDisc(output, input, nearCap, m_radius) || b2RayCastDisc(output, input, farCap, m_radius);
}

void b2CapsuleShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const
{
    const b2Vec2 v1 = b2Mul(xf, m_p1);
    const b2Vec2 v2 = b2Mul(xf, m_p2);
    // The radius is part of the solid body here, so includeRadius has no effect.
    const b2Vec2 r(m_radius, m_radius);
    aabb->lowerBound = b2Min(v1, v2) - r;
    aabb->upperBound = b2Max(v1, v2) + r;
}

void b2CapsuleShape::ComputeMass(b2MassData* massData, float density) const
{
    const float r = m_radius;
    const float length = (m_p2 - m_p1).Length();
    const float rectangleArea = 2.0f * r * length;
    const float discArea = b2_pi * r * r;
    massData->mass = density * (rectangleArea + discArea);
    massData->center = 0.5f * (m_p1 + m_p2);
    massData->area = rectangleArea + discArea;
    massData->I = density * rectangleArea * (r * r + length * length) / 12.0f + density * discArea * (0.5f * r * r + 0.25f * length * length) +
                  massData->mass * b2Dot(massData->center, massData->center);
}
}
