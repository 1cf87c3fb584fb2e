#pragma once
// The bounded rows the friction and motor joints share: an angular row whose accumulated impulse
// is clamped to the torque bound, then a point row whose accumulated impulse is cut to the force
// bound's length, both with the 2x2 point mass of the anchors.
#include "External/Physics2DKit/JointSolverCache.h"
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

// Both rows' masses from the arms m_rA and m_rB, then the warm start (or the reset) of both
// accumulated impulses, written to the velocities.
template <class Kind>
void b2PrepareBoundedRows(Kind& j, const b2SolverData& data)
{
    const float mA = j.m_invMassA, mB = j.m_invMassB;
    const float iA = j.m_invIA, iB = j.m_invIB;
    j.m_linearMass = b2PointMass(j.m_rA, j.m_rB, mA, mB, iA, iB);
    j.m_angularMass = iA + iB;
    if (j.m_angularMass > 0.0f)
        j.m_angularMass = 1.0f / j.m_angularMass;

    if (!data.step.warmStarting)
    {
        j.m_linearImpulse.SetZero();
        j.m_angularImpulse = 0.0f;
        return;
    }
    auto [vA, wA, vB, wB] = b2LoadVelocities(j, data);
    j.m_linearImpulse *= data.step.dtRatio;
    j.m_angularImpulse *= data.step.dtRatio;
    b2Vec2 P = j.m_linearImpulse;
    vA -= mA * P;
    wA -= iA * (b2Cross(j.m_rA, P) + j.m_angularImpulse);
    vB += mB * P;
    wB += iB * (b2Cross(j.m_rB, P) + j.m_angularImpulse);
    b2StoreVelocities(j, data, {vA, wA, vB, wB});
}

// One velocity iteration of both rows; the biases are added to the velocity errors (the motor
// joint's share of its position error, nothing for the friction joint).
template <class Kind>
void b2SolveBoundedRows(Kind& j, const b2SolverData& data, float angularBias, const b2Vec2& linearBias)
{
    auto [vA, wA, vB, wB] = b2LoadVelocities(j, data);
    const float mA = j.m_invMassA, mB = j.m_invMassB;
    const float iA = j.m_invIA, iB = j.m_invIB;
    const float h = data.step.dt;

    {
        const float Cdot = wB - wA + angularBias;
        float impulse = -j.m_angularMass * Cdot;
        const float oldImpulse = j.m_angularImpulse;
        const float maxImpulse = h * j.m_maxTorque;
        j.m_angularImpulse = b2Clamp(j.m_angularImpulse + impulse, -maxImpulse, maxImpulse);
        impulse = j.m_angularImpulse - oldImpulse;
        wA -= iA * impulse;
        wB += iB * impulse;
    }

    {
        b2Vec2 Cdot = vB + b2Cross(wB, j.m_rB) - vA - b2Cross(wA, j.m_rA) + linearBias;
        b2Vec2 impulse = -b2Mul(j.m_linearMass, Cdot);
        b2Vec2 oldImpulse = j.m_linearImpulse;
        j.m_linearImpulse += impulse;
        b2ClampLength(j.m_linearImpulse, h * j.m_maxForce);
        impulse = j.m_linearImpulse - oldImpulse;

        vA -= mA * impulse;
        wA -= iA * b2Cross(j.m_rA, impulse);
        vB += mB * impulse;
        wB += iB * b2Cross(j.m_rB, impulse);
    }

    b2StoreVelocities(j, data, {vA, wA, vB, wB});
}
}
