/*
 * Answers point, ray, box and mass queries for a disc whose centre may lie off the body's origin.
 * The centre is first carried into world space, except for the mass, which stays in the body's
 * frame. The ray test is a free function, so that other round shapes can use it too.
 */
#include "External/Physics2DKit/CircleShape.h"

#include <new>

#include "External/Physics2DKit/BlockAllocator.h"

namespace Physics2DKit
{
b2Shape* b2CircleShape::Clone(b2BlockAllocator* allocator) const
{
    return new (allocator->Allocate(sizeof(b2CircleShape))) b2CircleShape(*this);
}

bool b2CircleShape::TestPoint(const b2Transform& xf, const b2Vec2& p) const
{
    const b2Vec2 d = p - b2Mul(xf, m_p);
    return b2Dot(d, d) <= m_radius * m_radius;
}

bool b2RayCastDisc(b2RayCastOutput* output, const b2RayCastInput& input, const b2Vec2& center, float radius)
{
    const b2Vec2 s = input.p1 - center;
    const float b = b2Dot(s, s) - radius * radius;
    const b2Vec2 d = input.p2 - input.p1;
    const float c = b2Dot(s, d);
    const float rr = b2Dot(d, d);
    // Solves rr * t * t + 2 * c * t + b = 0 for the ray parameter t; a negative sigma means the
    // line misses the disc.
    const float sigma = c * c - rr * b;
    if (sigma < 0.0f || rr < b2_epsilon)
        return false;
    const float a = -(c + std::sqrt(sigma));
    // a is the smaller root times rr. For a unit disc at the origin and a ray from (-3, 0) to (1,
    // 0), a is 8 and rr 16, so the fraction is 0.5. A start inside makes a negative: no hit.
    if (0.0f <= a && a <= input.maxFraction * rr)
    {
        output->fraction = a / rr;
        output->normal = s + output->fraction * d;
        output->normal.Normalize();
        return true;
    }
    return false;
}

bool b2CircleShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32_t childIndex) const
{
    return b2RayCastDisc(output, input, b2Mul(xf, m_p), m_radius);
}

void b2CircleShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const
{
    const b2Vec2 p = b2Mul(xf, m_p);
    aabb->lowerBound.Set(p.x - m_radius, p.y - m_radius);
    aabb->upperBound.Set(p.x + m_radius, p.y + m_radius);
}

void b2CircleShape::ComputeMass(b2MassData* massData, float density) const
{
    const float area = b2_pi * m_radius * m_radius;
    massData->mass = density * area;
    massData->center = m_p;
    // Inertia about the disc's centre, moved to the body's origin by the squared distance between
    // them.
    massData->I = massData->mass * (0.5f * m_radius * m_radius + b2Dot(m_p, m_p));
    massData->area = area;
}
}
