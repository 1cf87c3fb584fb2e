/*
 * Limits the distance between two anchors with a single impulse along the line joining them.
 * InitVelocityConstraints measures that line and sets m_u, m_length and m_mass; the velocity
 * passes use these unchanged, while the position pass measures the line again but keeps m_mass.
 * m_impulse is the running total, at most 0, and carries over to the next step for warm starting.
 */
#include "External/Physics2DKit/RopeJoint.h"

#include "External/Physics2DKit/Body.h"
#include "External/Physics2DKit/JointSolverCache.h"

namespace Physics2DKit
{
b2RopeJoint::b2RopeJoint(const b2RopeJointDef* def) : b2Joint(def)
{
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_maxLength = def->maxLength;
    m_mass = 0.0f;
    m_impulse = 0.0f;
    m_state = e_inactiveLimit;
    m_length = 0.0f;
    m_u.SetZero();
}

void b2RopeJoint::InitVelocityConstraints(const b2SolverData& data)
{
    // Supplies the indices, local centres and inverse masses that the lines below read.
    b2CacheSolverBodies(*this);

    auto [cA, aA, cB, aB] = b2LoadPositions(*this, data);
    auto [vA, wA, vB, wB] = b2LoadVelocities(*this, data);

    b2Rot qA(aA), qB(aB);
    m_rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    m_rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    m_u = cB + m_rB - cA - m_rA;

    m_length = m_u.Length();
    m_state = m_length - m_maxLength > 0.0f ? e_atUpperLimit : e_inactiveLimit;

    if (m_length > b2_linearSlop)
    {
        m_u *= 1.0f / m_length;
    }
    else
    {
        // Anchors this close give no direction: the rope exerts nothing this step.
        m_u.SetZero();
        // Zero mass makes both later passes compute a zero impulse, so they need no test of their
        // own. Returning here skips the store, as no velocity has changed.
        m_mass = 0.0f;
        m_impulse = 0.0f;
        return;
    }

    const float crA = b2Cross(m_rA, m_u);
    const float crB = b2Cross(m_rB, m_u);
    // Inverse mass seen along the rope: the cross products add what each body yields by turning
    // when pulled off centre.
    const float invMass = m_invMassA + m_invIA * crA * crA + m_invMassB + m_invIB * crB * crB;
    m_mass = invMass != 0.0f ? 1.0f / invMass : 0.0f;

    if (data.step.warmStarting)
    {
        // Fits the stored pull to the new step length before it is applied again.
        m_impulse *= data.step.dtRatio;
        b2Vec2 P = m_impulse * m_u;
        vA -= m_invMassA * P;
        wA -= m_invIA * b2Cross(m_rA, P);
        vB += m_invMassB * P;
        wB += m_invIB * b2Cross(m_rB, P);
    }
    else
    {
        m_impulse = 0.0f;
    }

    b2StoreVelocities(*this, data, {vA, wA, vB, wB});
}

void b2RopeJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    auto [vA, wA, vB, wB] = b2LoadVelocities(*this, data);

    b2Vec2 vpA = vA + b2Cross(wA, m_rA);
    b2Vec2 vpB = vB + b2Cross(wB, m_rB);
    const float C = m_length - m_maxLength;
    float Cdot = b2Dot(m_u, vpB - vpA);

    // While slack the row is predictive: the anchors may reach the maximum within this step
    // but not pass it.
    if (C < 0.0f)
        Cdot += data.step.inv_dt * C;

    float impulse = -m_mass * Cdot;
    const float oldImpulse = m_impulse;
    // A negative impulse draws the anchors together. Clamping the total, not the increment, lets a
    // later pass give back part of an earlier pull.
    m_impulse = b2Min(0.0f, m_impulse + impulse);
    impulse = m_impulse - oldImpulse;

    b2Vec2 P = impulse * m_u;
    vA -= m_invMassA * P;
    wA -= m_invIA * b2Cross(m_rA, P);
    vB += m_invMassB * P;
    wB += m_invIB * b2Cross(m_rB, P);

    b2StoreVelocities(*this, data, {vA, wA, vB, wB});
}

bool b2RopeJoint::SolvePositionConstraints(const b2SolverData& data)
{
    auto [cA, aA, cB, aB] = b2LoadPositions(*this, data);

    b2Rot qA(aA), qB(aB);
    b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    b2Vec2 u = cB + rB - cA - rA;

    const float length = u.Normalize();
    float C = length - m_maxLength;
    // Slack needs no correction, and the upper bound keeps a badly overstretched rope from being
    // snapped back in one pass.
    C = b2Clamp(C, 0.0f, b2_maxLinearCorrection);

    const float impulse = -m_mass * C;
    b2Vec2 P = impulse * u;
    cA -= m_invMassA * P;
    aA -= m_invIA * b2Cross(rA, P);
    cB += m_invMassB * P;
    aB += m_invIB * b2Cross(rB, P);

    b2StorePositions(*this, data, {cA, aA, cB, aB});
    // Judges the length found before this correction, unclamped, so a slack rope passes at once.
    return length - m_maxLength < b2_linearSlop;
}

b2Vec2 b2RopeJoint::GetAnchorA() const
{
    return m_bodyA->GetWorldPoint(m_localAnchorA);
}

b2Vec2 b2RopeJoint::GetAnchorB() const
{
    return m_bodyB->GetWorldPoint(m_localAnchorB);
}

b2Vec2 b2RopeJoint::GetReactionForce(float inv_dt) const
{
    // With m_impulse at most 0, this points from B's anchor towards A's.
    return (inv_dt * m_impulse) * m_u;
}

float b2RopeJoint::GetReactionTorque(float inv_dt) const
{
    (void)inv_dt;
    // The pull acts through the anchors alone; no row constrains the relative angle.
    return 0.0f;
}

void b2RopeJoint::Dump()
{
    DumpBegin("  b2RopeJointDef jd;\n");
    DumpVec2("localAnchorA", m_localAnchorA);
    DumpVec2("localAnchorB", m_localAnchorB);
    DumpFloat("maxLength", m_maxLength);
    DumpEnd();
}
}
