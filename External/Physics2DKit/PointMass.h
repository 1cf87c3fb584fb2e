#pragma once
// The 2x2 effective mass of a point constraint between two bodies (friction and motor joints).
#include "External/Physics2DKit/Math.h"

namespace Physics2DKit
{
inline b2Mat22 b2PointMass(const b2Vec2& rA, const b2Vec2& rB, float mA, float mB, float iA, float iB)
{
    b2Mat22 K;
    K.ex.x = mA + mB + iA * rA.y * rA.y + iB * rB.y * rB.y;
    K.ex.y = -iA * rA.y * rA.x - iB * rB.y * rB.x;
    K.ey.x = K.ex.y;
    K.ey.y = mA + mB + iA * rA.x * rA.x + iB * rB.x * rB.x;
    return K.GetInverse();
}

// Keeps an accumulated impulse within a length: it keeps its direction when it is cut.
inline void b2ClampLength(b2Vec2& impulse, float maxLength)
{
    if (impulse.LengthSquared() > maxLength * maxLength)
    {
        impulse.Normalize();
        impulse *= maxLength;
    }
}
}
