/*
 * Couples two bodies through ropes that hang from fixed world points, so that lengthening one side
 * shortens the other by an amount set by the ratio. The constructor fixes the total from the
 * definition's lengths. In each step InitVelocityConstraints finds rope directions and effective
 * mass and reapplies the last impulse, SolveVelocityConstraints stops the total from changing, and
 * SolvePositionConstraints removes drift using directions computed anew. One scalar impulse serves
 * both sides, multiplied by the ratio on side B.
 */
#include "External/Physics2DKit/PulleyJoint.h"

#include "External/Physics2DKit/Body.h"
#include "External/Physics2DKit/JointSolverCache.h"

namespace Physics2DKit
{
namespace
{
// A rope shorter than this (ten linear slops, as single precision computes them) gives no
// direction.
constexpr float kMinimumRopeLength = 0.049999997f;

// A zero direction removes that side's push and torque, and avoids dividing by a length near zero.
b2Vec2 RopeDirection(const b2Vec2& rope)
{
    const float length = rope.Length();
    return length > kMinimumRopeLength ? (1.0f / length) * rope : b2Vec2(0.0f, 0.0f);
}
}

// The anchors are world points, so the bodies must already be in place; they are stored in body
// space to follow the bodies from then on.
void b2PulleyJointDef::Initialize(b2Body* bA, b2Body* bB, const b2Vec2& groundA, const b2Vec2& groundB,
                                  const b2Vec2& anchorA, const b2Vec2& anchorB, float r)
{
    bodyA = bA;
    bodyB = bB;
    groundAnchorA = groundA;
    groundAnchorB = groundB;
    localAnchorA = bodyA->GetLocalPoint(anchorA);
    localAnchorB = bodyB->GetLocalPoint(anchorB);
    lengthA = (anchorA - groundA).Length();
    lengthB = (anchorB - groundB).Length();
    ratio = r;
}

b2PulleyJoint::b2PulleyJoint(const b2PulleyJointDef* def) : b2Joint(def)
{
    m_groundAnchorA = def->groundAnchorA;
    m_groundAnchorB = def->groundAnchorB;
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_lengthA = def->lengthA;
    m_lengthB = def->lengthB;
    m_ratio = def->ratio;
    // With lengths 3 and 4 and ratio 2 the total is 11. If side A then grows to 5, side B has to
    // shrink to 3, since 5 + 2 * 3 = 11.
    m_constant = def->lengthA + m_ratio * def->lengthB;
    m_impulse = 0.0f;
}

void b2PulleyJoint::InitVelocityConstraints(const b2SolverData& data)
{
    // The masses and local centers used below come from this cache, so it is filled before
    // anything else.
    b2CacheSolverBodies(*this);

    auto [cA, aA, cB, aB] = b2LoadPositions(*this, data);
    auto [vA, wA, vB, wB] = b2LoadVelocities(*this, data);

    b2Rot qA(aA), qB(aB);
    m_rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    m_rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    // Each direction points from the ground point to the body's anchor, so a positive speed along
    // it means a lengthening rope.
    m_uA = RopeDirection(cA + m_rA - m_groundAnchorA);
    m_uB = RopeDirection(cB + m_rB - m_groundAnchorB);

    const float ruA = b2Cross(m_rA, m_uA);
    const float ruB = b2Cross(m_rB, m_uB);
    const float mA = m_invMassA + m_invIA * ruA * ruA;
    const float mB = m_invMassB + m_invIB * ruB * ruB;
    // The ratio is squared because it scales both the impulse on B and B's share of the measured
    // speed. Inverse masses of 1 with no turning and ratio 2 give 5, so m_mass becomes 0.2.
    m_mass = mA + m_ratio * m_ratio * mB;
    if (m_mass > 0.0f)
        m_mass = 1.0f / m_mass;

    if (data.step.warmStarting)
    {
        // Rescales the previous step's impulse to the new step length and keeps it as the starting
        // total.
        m_impulse *= data.step.dtRatio;
        b2Vec2 PA = -m_impulse * m_uA;
        b2Vec2 PB = (-m_ratio * m_impulse) * m_uB;
        vA += m_invMassA * PA;
        wA += m_invIA * b2Cross(m_rA, PA);
        vB += m_invMassB * PB;
        wB += m_invIB * b2Cross(m_rB, PB);
    }
    else
    {
        m_impulse = 0.0f;
    }

    b2StoreVelocities(*this, data, {vA, wA, vB, wB});
}

void b2PulleyJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    auto [vA, wA, vB, wB] = b2LoadVelocities(*this, data);

    b2Vec2 vpA = vA + b2Cross(wA, m_rA);
    b2Vec2 vpB = vB + b2Cross(wB, m_rB);

    // This is the rate at which the total shortens. If A moves away at speed 1 while B rests, with
    // the values 0.2 and ratio 2 from above, Cdot is -1 and the impulse 0.2: A slows to 0.8, B
    // moves at -0.4, and 0.8 - 2 * 0.4 = 0.
    const float Cdot = -b2Dot(m_uA, vpA) - m_ratio * b2Dot(m_uB, vpB);
    const float impulse = -m_mass * Cdot;
    // The total is not clamped, so the joint resists shortening as well as lengthening.
    m_impulse += impulse;

    b2Vec2 PA = -impulse * m_uA;
    b2Vec2 PB = -m_ratio * impulse * m_uB;
    vA += m_invMassA * PA;
    wA += m_invIA * b2Cross(m_rA, PA);
    vB += m_invMassB * PB;
    wB += m_invIB * b2Cross(m_rB, PB);

    b2StoreVelocities(*this, data, {vA, wA, vB, wB});
}

bool b2PulleyJoint::SolvePositionConstraints(const b2SolverData& data)
{
    auto [cA, aA, cB, aB] = b2LoadPositions(*this, data);

    b2Rot qA(aA), qB(aB);
    // Arms and directions are computed again in locals because the bodies have moved since the
    // velocity phase, whose members stay unchanged.
    b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    b2Vec2 ropeA = cA + rA - m_groundAnchorA;
    b2Vec2 ropeB = cB + rB - m_groundAnchorB;
    const float lengthA = ropeA.Length();
    const float lengthB = ropeB.Length();
    b2Vec2 uA = RopeDirection(ropeA);
    b2Vec2 uB = RopeDirection(ropeB);

    const float ruA = b2Cross(rA, uA);
    const float ruB = b2Cross(rB, uB);
    const float mA = m_invMassA + m_invIA * ruA * ruA;
    const float mB = m_invMassB + m_invIB * ruB * ruB;
    float mass = mA + m_ratio * m_ratio * mB;
    if (mass > 0.0f)
        mass = 1.0f / mass;

    // Negative when the ropes are too long in total, which gives a positive impulse that pulls
    // both anchors towards their ground points.
    const float C = m_constant - lengthA - m_ratio * lengthB;
    const float linearError = b2Abs(C);
    const float impulse = -mass * C;

    b2Vec2 PA = -impulse * uA;
    b2Vec2 PB = -m_ratio * impulse * uB;
    cA += m_invMassA * PA;
    aA += m_invIA * b2Cross(rA, PA);
    cB += m_invMassB * PB;
    aB += m_invIB * b2Cross(rB, PB);

    b2StorePositions(*this, data, {cA, aA, cB, aB});
    // The error was taken before this pass's correction, so success is reported only by a pass
    // that already began within the slop.
    return linearError < b2_linearSlop;
}

b2Vec2 b2PulleyJoint::GetAnchorA() const
{
    return m_bodyA->GetWorldPoint(m_localAnchorA);
}

b2Vec2 b2PulleyJoint::GetAnchorB() const
{
    return m_bodyB->GetWorldPoint(m_localAnchorB);
}

b2Vec2 b2PulleyJoint::GetReactionForce(float inv_dt) const
{
    return inv_dt * m_impulse * m_uB;
}

float b2PulleyJoint::GetReactionTorque(float inv_dt) const
{
    (void)inv_dt;
    // The joint acts only through forces at the anchors and does not restrain the bodies' angles.
    return 0.0f;
}

float b2PulleyJoint::GetCurrentLengthA() const
{
    // Measured from the body's present position, unlike GetLengthA, which returns the length from
    // the definition.
    return (m_bodyA->GetWorldPoint(m_localAnchorA) - m_groundAnchorA).Length();
}

float b2PulleyJoint::GetCurrentLengthB() const
{
    return (m_bodyB->GetWorldPoint(m_localAnchorB) - m_groundAnchorB).Length();
}

void b2PulleyJoint::ShiftOrigin(const b2Vec2& newOrigin)
{
    // Ground points are the only world positions held as settings. Local anchors move with their
    // bodies, and lengths do not change when the origin moves.
    m_groundAnchorA -= newOrigin;
    m_groundAnchorB -= newOrigin;
}

// m_constant is left out because the constructor derives it again from the lengths and the ratio.
void b2PulleyJoint::Dump()
{
    DumpBegin("  b2PulleyJointDef jd;\n");
    DumpVec2("groundAnchorA", m_groundAnchorA);
    DumpVec2("groundAnchorB", m_groundAnchorB);
    DumpVec2("localAnchorA", m_localAnchorA);
    DumpVec2("localAnchorB", m_localAnchorB);
    DumpFloat("lengthA", m_lengthA);
    DumpFloat("lengthB", m_lengthB);
    DumpFloat("ratio", m_ratio);
    DumpEnd();
}
}
