/*
 * Runs the friction joint through the solver's phases, leaving the row arithmetic to shared
 * helpers that work on the joint's own fields. InitVelocityConstraints must run before
 * SolveVelocityConstraints in each step, because it refreshes the body data, arms and masses the
 * rows use.
 */
#include "External/Physics2DKit/FrictionJoint.h"

#include "External/Physics2DKit/Body.h"
#include "External/Physics2DKit/JointSolverCache.h"
#include "External/Physics2DKit/PointMass.h"

namespace Physics2DKit
{
void b2FrictionJointDef::Initialize(b2Body* bA, b2Body* bB, const b2Vec2& anchor)
{
    bodyA = bA;
    bodyB = bB;
    // Both points are taken from the bodies' current poses, so they coincide in the world at this
    // moment.
    localAnchorA = bodyA->GetLocalPoint(anchor);
    localAnchorB = bodyB->GetLocalPoint(anchor);
}

b2FrictionJoint::b2FrictionJoint(const b2FrictionJointDef* def) : b2Joint(def)
{
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_linearImpulse.SetZero();
    m_angularImpulse = 0.0f;
    m_maxForce = def->maxForce;
    m_maxTorque = def->maxTorque;
}

void b2FrictionJoint::InitVelocityConstraints(const b2SolverData& data)
{
    // Comes first: the indices and local centres read below are not set by the constructor.
    b2CacheSolverBodies(*this);
    b2Rot qA(data.positions[m_indexA].a), qB(data.positions[m_indexB].a);
    // Arms run from the centre of mass, not the body origin, to the anchor.
    m_rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    m_rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    b2PrepareBoundedRows(*this, data);
}

void b2FrictionJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    b2SolveBoundedRows(*this, data, 0.0f, b2Vec2(0.0f, 0.0f));
}

bool b2FrictionJoint::SolvePositionConstraints(const b2SolverData& data)
{
    (void)data;
    // Drift is left uncorrected, and reporting success keeps this joint from holding up
    // convergence.
    return true;
}

b2Vec2 b2FrictionJoint::GetAnchorA() const
{
    return m_bodyA->GetWorldPoint(m_localAnchorA);
}

b2Vec2 b2FrictionJoint::GetAnchorB() const
{
    return m_bodyB->GetWorldPoint(m_localAnchorB);
}

b2Vec2 b2FrictionJoint::GetReactionForce(float inv_dt) const
{
    // Impulse over time is force: 0.5 at an inv_dt of 60 reads as 30.
    return inv_dt * m_linearImpulse;
}

float b2FrictionJoint::GetReactionTorque(float inv_dt) const
{
    return inv_dt * m_angularImpulse;
}

void b2FrictionJoint::Dump()
{
    DumpBegin("  b2FrictionJointDef jd;\n");
    DumpVec2("localAnchorA", m_localAnchorA);
    DumpVec2("localAnchorB", m_localAnchorB);
    DumpFloat("maxForce", m_maxForce);
    DumpFloat("maxTorque", m_maxTorque);
    DumpEnd();
}
}
