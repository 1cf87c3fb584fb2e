#pragma once
// Geometry the joint kinds share: the point-and-angle constraint matrix of the weld and revolute
// joints, and the translation and speed along the axis of the prismatic and wheel joints.
#include "External/Physics2DKit/Body.h"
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

// bodyB's anchor relative to bodyA's along bodyA's axis; scales with the axis's length.
inline float b2AxisTranslation(const b2Body* bA, const b2Body* bB, const b2Vec2& localAnchorA, const b2Vec2& localAnchorB,
                               const b2Vec2& localAxisA)
{
    b2Vec2 pA = bA->GetWorldPoint(localAnchorA);
    b2Vec2 pB = bB->GetWorldPoint(localAnchorB);
    b2Vec2 axis = bA->GetWorldVector(localAxisA);
    return b2Dot(pB - pA, axis);
}

// The rate of that translation, from the bodies' rotations, sweep centres and velocities.
inline float b2AxisSpeed(const b2Body* bA, const b2Body* bB, const b2Vec2& localAnchorA, const b2Vec2& localAnchorB,
                         const b2Vec2& localAxisA)
{
    b2Vec2 rA = b2Mul(bA->m_xf.q, localAnchorA - bA->m_sweep.localCenter);
    b2Vec2 rB = b2Mul(bB->m_xf.q, localAnchorB - bB->m_sweep.localCenter);
    b2Vec2 d = (bB->m_sweep.c + rB) - (bA->m_sweep.c + rA);
    b2Vec2 axis = b2Mul(bA->m_xf.q, localAxisA);

    b2Vec2 vA = bA->m_linearVelocity;
    b2Vec2 vB = bB->m_linearVelocity;
    const float wA = bA->m_angularVelocity;
    const float wB = bB->m_angularVelocity;
    return b2Dot(d, b2Cross(wA, axis)) + b2Dot(axis, vB + b2Cross(wB, rB) - vA - b2Cross(wA, rA));
}
}
