#pragma once
// The point-and-angle constraint matrix shared by the weld and revolute joints, built from the
// anchor arms and the bodies' inverse masses and inertias.
#include "External/Physics2DKit/Math.h"

namespace Physics2DKit
{
inline b2Mat33 b2PointAngleMatrix(const b2Vec2& rA, const b2Vec2& rB, float mA, float mB, float iA, float iB)
{
    b2Mat33 K;
    K.ex.x = mA + mB + rA.y * rA.y * iA + rB.y * rB.y * iB;
    K.ey.x = -rA.y * rA.x * iA - rB.y * rB.x * iB;
    K.ez.x = -rA.y * iA - rB.y * iB;
    K.ex.y = K.ey.x;
    K.ey.y = mA + mB + rA.x * rA.x * iA + rB.x * rB.x * iB;
    K.ez.y = rA.x * iA + rB.x * iB;
    K.ex.z = K.ez.x;
    K.ey.z = K.ez.y;
    K.ez.z = iA + iB;
    return K;
}
}
