/*
 * Solves the distance constraint in the stages of a simulation step. InitVelocityConstraints works
 * out the axis between the anchors, the effective mass along it and the spring terms, then
 * reapplies the previous impulse. SolveVelocityConstraints reuses those values on each iteration,
 * so it needs that setup first. SolvePositionConstraints measures the geometry afresh and corrects
 * positions, for the rigid form alone. All three load body state from the shared solver data and
 * store their changes back.
 */
#include "External/Physics2DKit/DistanceJoint.h"

#include "External/Physics2DKit/Body.h"
#include "External/Physics2DKit/JointSolverCache.h"
#include "External/Physics2DKit/JointSpring.h"

namespace Physics2DKit
{
void b2DistanceJointDef::Initialize(b2Body* bA, b2Body* bB, const b2Vec2& anchorA, const b2Vec2& anchorB)
{
    bodyA = bA;
    bodyB = bB;
    localAnchorA = bodyA->GetLocalPoint(anchorA);
    localAnchorB = bodyB->GetLocalPoint(anchorB);
    length = (anchorB - anchorA).Length();
}

b2DistanceJoint::b2DistanceJoint(const b2DistanceJointDef* def) : b2Joint(def)
{
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_length = def->length;
    m_frequencyHz = def->frequencyHz;
    m_dampingRatio = def->dampingRatio;
    m_impulse = 0.0f;
    m_gamma = 0.0f;
    m_bias = 0.0f;
}

void b2DistanceJoint::InitVelocityConstraints(const b2SolverData& data)
{
    // Comes first because the code below reads local centres, inverse masses and inertias that the
    // constructor leaves unset.
    b2CacheSolverBodies(*this);

    auto [cA, aA, cB, aB] = b2LoadPositions(*this, data);
    auto [vA, wA, vB, wB] = b2LoadVelocities(*this, data);

    b2Rot qA(aA), qB(aB);
    m_rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    m_rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    m_u = cB + m_rB - cA - m_rA;

    // Coincident anchors give no axis and so no impulse.
    const float length = m_u.Length();
    if (length > b2_linearSlop)
        m_u *= 1.0f / length;
    else
        m_u.Set(0.0f, 0.0f);

    const float crAu = b2Cross(m_rA, m_u);
    const float crBu = b2Cross(m_rB, m_u);
    float invMass = m_invMassA + m_invIA * crAu * crAu + m_invMassB + m_invIB * crBu * crBu;
    // Two bodies that cannot move give an inverse mass of 0; a mass of 0 then turns the impulse
    // into 0 instead of dividing by zero.
    m_mass = invMass != 0.0f ? 1.0f / invMass : 0.0f;

    if (m_frequencyHz > 0.0f)
    {
        const b2SpringTerms spring = b2ComputeSpring(m_mass, m_frequencyHz, m_dampingRatio, data.step.dt, length - m_length);
        m_gamma = spring.gamma;
        m_bias = spring.bias;
        // Softness adds to the inverse mass: 1 with a gamma of 0.25 gives a mass of 1 / 1.25 =
        // 0.8.
        invMass += m_gamma;
        m_mass = invMass != 0.0f ? 1.0f / invMass : 0.0f;
    }
    else
    {
        m_gamma = 0.0f;
        m_bias = 0.0f;
    }

    if (data.step.warmStarting)
    {
        // The impulse accumulated over the last step, scaled for a changed step length, is the
        // first guess that the iterations then refine.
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

void b2DistanceJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    auto [vA, wA, vB, wB] = b2LoadVelocities(*this, data);

    b2Vec2 vpA = vA + b2Cross(wA, m_rA);
    b2Vec2 vpB = vB + b2Cross(wB, m_rB);
    const float Cdot = b2Dot(m_u, vpB - vpA);

    // The gamma term makes the spring yield as its accumulated load grows; in the rigid form bias
    // and gamma are 0 and only Cdot is cancelled.
    const float impulse = -m_mass * (Cdot + m_bias + m_gamma * m_impulse);
    m_impulse += impulse;

    b2Vec2 P = impulse * m_u;
    vA -= m_invMassA * P;
    wA -= m_invIA * b2Cross(m_rA, P);
    vB += m_invMassB * P;
    wB += m_invIB * b2Cross(m_rB, P);

    b2StoreVelocities(*this, data, {vA, wA, vB, wB});
}

bool b2DistanceJoint::SolvePositionConstraints(const b2SolverData& data)
{
    // A spring is soft: it has no position error to remove.
    if (m_frequencyHz > 0.0f)
        return true;

    auto [cA, aA, cB, aB] = b2LoadPositions(*this, data);

    b2Rot qA(aA), qB(aB);
    b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    b2Vec2 u = cB + rB - cA - rA;

    const float length = u.Normalize();
    float C = length - m_length;
    C = b2Clamp(C, -b2_maxLinearCorrection, b2_maxLinearCorrection);

    // With inverse masses of 0.5 each, no rotation and C = 0.1, the mass is 1, the impulse -0.1,
    // and each body moves 0.05 towards the other.
    const float impulse = -m_mass * C;
    b2Vec2 P = impulse * u;
    cA -= m_invMassA * P;
    aA -= m_invIA * b2Cross(rA, P);
    cB += m_invMassB * P;
    aB += m_invIB * b2Cross(rB, P);

    b2StorePositions(*this, data, {cA, aA, cB, aB});
    // Judges the error measured before this correction, so success shows up one pass later.
    return b2Abs(C) < b2_linearSlop;
}

b2Vec2 b2DistanceJoint::GetAnchorA() const
{
    return m_bodyA->GetWorldPoint(m_localAnchorA);
}

b2Vec2 b2DistanceJoint::GetAnchorB() const
{
    return m_bodyB->GetWorldPoint(m_localAnchorB);
}

b2Vec2 b2DistanceJoint::GetReactionForce(float inv_dt) const
{
    return (inv_dt * m_impulse) * m_u;
}

float b2DistanceJoint::GetReactionTorque(float inv_dt) const
{
    (void)inv_dt;
    return 0.0f;
}

void b2DistanceJoint::Dump()
{
    DumpBegin("  b2DistanceJointDef jd;\n");
    DumpVec2("localAnchorA", m_localAnchorA);
    DumpVec2("localAnchorB", m_localAnchorB);
    DumpFloat("length", m_length);
    DumpFloat("frequencyHz", m_frequencyHz);
    DumpFloat("dampingRatio", m_dampingRatio);
    DumpEnd();
}
}
