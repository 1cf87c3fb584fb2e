#pragma once
// Segment helpers the shapes share.
#include "External/Physics2DKit/Math.h"

namespace Physics2DKit
{
// The point of segment a-b closest to p; a segment shorter than epsilon is its first point.
inline b2Vec2 b2ClosestPointOnSegment(const b2Vec2& p, const b2Vec2& a, const b2Vec2& b)
{
    const b2Vec2 e = b - a;
    const float lengthSquared = e.LengthSquared();
    if (lengthSquared < b2_epsilon * b2_epsilon)
        return a;
    const float t = b2Clamp(b2Dot(p - a, e) / lengthSquared, 0.0f, 1.0f);
    return a + t * e;
}

// Whether p lies within radius of segment a-b (inclusive).
inline bool b2IsWithinSegmentRadius(const b2Vec2& p, const b2Vec2& a, const b2Vec2& b, float radius)
{
    return (p - b2ClosestPointOnSegment(p, a, b)).LengthSquared() <= radius * radius;
}

// The edge normal (e.y, -e.x) made unit length, left as it is when shorter than epsilon.
inline b2Vec2 b2RightNormal(const b2Vec2& e)
{
    b2Vec2 normal(e.y, -e.x);
    normal.Normalize();
    return normal;
}
}
