/*
 * Couples the coordinates of two existing joints, so that the first plus ratio times the second
 * keeps the value it had at construction. A revolute joint contributes its angle and a prismatic
 * joint its travel along the axis. Bodies A and C belong to the first joint and B and D to the
 * second, with C and D in the role of ground. ComputeRows supplies the Jacobian and inverse mass
 * to both phases: InitVelocityConstraints stores them for the velocity solver, while
 * SolvePositionConstraints computes fresh ones from the current angles.
 */
#include "External/Physics2DKit/GearJoint.h"

#include "External/Physics2DKit/Body.h"
#include "External/Physics2DKit/PrismaticJoint.h"
#include "External/Physics2DKit/RevoluteJoint.h"

namespace Physics2DKit
{
namespace
{
// What the gear copies from one coupled joint, and that joint's coordinate at construction.
struct CoupledJoint
{
    b2Body* ground;  // the joint's bodyA
    b2Body* moving;  // the joint's bodyB
    b2Vec2 localAnchorGround;
    b2Vec2 localAnchorMoving;
    // In the ground body's frame; zero for a revolute joint, which has no sliding direction.
    b2Vec2 localAxis;
    float referenceAngle;
    float coordinate;
};

// Depends on the bodies' poses at the time of the call, so they should already stand where the
// gear is meant to hold them.
CoupledJoint ReadCoupledJoint(b2Joint* joint)
{
    CoupledJoint c;
    c.ground = joint->GetBodyA();
    c.moving = joint->GetBodyB();
    const b2Transform& xfG = c.ground->m_xf;
    const b2Transform& xfM = c.moving->m_xf;
    if (joint->GetType() == e_revoluteJoint)
    {
        const b2RevoluteJoint* revolute = static_cast<const b2RevoluteJoint*>(joint);
        c.localAnchorGround = revolute->m_localAnchorA;
        c.localAnchorMoving = revolute->m_localAnchorB;
        c.referenceAngle = revolute->m_referenceAngle;
        c.localAxis.SetZero();
        // Relative angle beyond the reference: moving at 1.5, ground at 0.5 and a reference of
        // 0.25 give 0.75.
        c.coordinate = c.moving->m_sweep.a - c.ground->m_sweep.a - c.referenceAngle;
    }
    else
    {
        // Any other kind is read as prismatic.
        const b2PrismaticJoint* prismatic = static_cast<const b2PrismaticJoint*>(joint);
        c.localAnchorGround = prismatic->m_localAnchorA;
        c.localAnchorMoving = prismatic->m_localAnchorB;
        c.referenceAngle = prismatic->m_referenceAngle;
        c.localAxis = prismatic->m_localXAxisA;
        b2Vec2 pGround = c.localAnchorGround;
        // The moving anchor seen from the ground body's frame. With unrotated bodies at (0,0) and
        // (3,1), anchors at the origins and the axis (1,0), the coordinate is 3; the offset of 1
        // across the axis does not count.
        b2Vec2 pMoving = b2MulT(xfG.q, b2Mul(xfM.q, c.localAnchorMoving) + (xfM.p - xfG.p));
        c.coordinate = b2Dot(pMoving - pGround, c.localAxis);
    }
    return c;
}
}

b2GearJoint::b2GearJoint(const b2GearJointDef* def) : b2Joint(def)
{
    m_joint1 = def->joint1;
    m_joint2 = def->joint2;
    m_typeA = m_joint1->GetType();
    m_typeB = m_joint2->GetType();

    const CoupledJoint first = ReadCoupledJoint(m_joint1);
    m_bodyC = first.ground;
    // The gear's own bodies are the moving bodies of the two joints, replacing whatever
    // b2Joint(def) stored from the definition.
    m_bodyA = first.moving;
    m_localAnchorC = first.localAnchorGround;
    m_localAnchorA = first.localAnchorMoving;
    m_referenceAngleA = first.referenceAngle;
    m_localAxisC = first.localAxis;

    const CoupledJoint second = ReadCoupledJoint(m_joint2);
    m_bodyD = second.ground;
    m_bodyB = second.moving;
    m_localAnchorD = second.localAnchorGround;
    m_localAnchorB = second.localAnchorMoving;
    m_referenceAngleB = second.referenceAngle;
    m_localAxisD = second.localAxis;

    m_ratio = def->ratio;
    // The target that SolvePositionConstraints steers back to. Coordinates 0.75 and 3 with a ratio
    // of 2 give 6.75. It depends on the ratio, so the two must change together.
    m_constant = first.coordinate + m_ratio * second.coordinate;
    m_impulse = 0.0f;
    m_JvAC.SetZero();
    m_JvBD.SetZero();
    m_JwA = m_JwB = m_JwC = m_JwD = 0.0f;
    m_mass = 0.0f;
}

// Needs the masses and local centres that InitVelocityConstraints caches. The mass it returns is
// still the inverse one, a sum over all four bodies; callers invert it and handle zero themselves.
b2GearJoint::Rows b2GearJoint::ComputeRows(const b2Rot& qA, const b2Rot& qB, const b2Rot& qC, const b2Rot& qD) const
{
    Rows rows;
    rows.mass = 0.0f;
    if (m_typeA == e_revoluteJoint)
    {
        rows.JvAC.SetZero();
        rows.JwA = 1.0f;
        rows.JwC = 1.0f;
        // Only rotation counts for a revolute joint, so the linear masses stay out of the sum.
        rows.mass += m_iA + m_iC;
    }
    else
    {
        b2Vec2 u = b2Mul(qC, m_localAxisC);
        b2Vec2 rC = b2Mul(qC, m_localAnchorC - m_lcC);
        b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_lcA);
        rows.JvAC = u;
        // An impulse along the axis acts at the anchor, so it also turns the body by the cross
        // product of arm and axis.
        rows.JwC = b2Cross(rC, u);
        rows.JwA = b2Cross(rA, u);
        rows.mass += m_mC + m_mA + m_iC * rows.JwC * rows.JwC + m_iA * rows.JwA * rows.JwA;
    }

    if (m_typeB == e_revoluteJoint)
    {
        rows.JvBD.SetZero();
        rows.JwB = m_ratio;
        rows.JwD = m_ratio;
        // The ratio scales the row and so enters the mass squared: with two revolute joints, a
        // ratio of 2 and all four inverse inertias 1, the sum is 2 + 4 * 2 = 10.
        rows.mass += m_ratio * m_ratio * (m_iB + m_iD);
    }
    else
    {
        b2Vec2 u = b2Mul(qD, m_localAxisD);
        b2Vec2 rD = b2Mul(qD, m_localAnchorD - m_lcD);
        b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_lcB);
        rows.JvBD = m_ratio * u;
        rows.JwD = m_ratio * b2Cross(rD, u);
        rows.JwB = m_ratio * b2Cross(rB, u);
        rows.mass += m_ratio * m_ratio * (m_mD + m_mB) + m_iD * rows.JwD * rows.JwD + m_iB * rows.JwB * rows.JwB;
    }
    return rows;
}

void b2GearJoint::ApplyImpulse(const b2SolverData& data, float impulse) const
{
    // All four are read before any is written back, in the order A, B, C, D: bodies that two
    // roles share (the two grounds, say) keep the last write.
    b2Velocity a = data.velocities[m_indexA];
    b2Velocity b = data.velocities[m_indexB];
    b2Velocity c = data.velocities[m_indexC];
    b2Velocity d = data.velocities[m_indexD];
    // The moving bodies A and B gain the impulse and the grounds C and D take the opposite one.
    // The rows are the stored m_J values, so InitVelocityConstraints must have set them before
    // this is called.
    a.v += (m_mA * impulse) * m_JvAC;
    a.w += m_iA * impulse * m_JwA;
    b.v += (m_mB * impulse) * m_JvBD;
    b.w += m_iB * impulse * m_JwB;
    c.v -= (m_mC * impulse) * m_JvAC;
    c.w -= m_iC * impulse * m_JwC;
    d.v -= (m_mD * impulse) * m_JvBD;
    d.w -= m_iD * impulse * m_JwD;
    data.velocities[m_indexA] = a;
    data.velocities[m_indexB] = b;
    data.velocities[m_indexC] = c;
    data.velocities[m_indexD] = d;
}

void b2GearJoint::InitVelocityConstraints(const b2SolverData& data)
{
    // All four bodies need a valid index into this step's position and velocity arrays, the two
    // grounds included.
    m_indexA = m_bodyA->m_islandIndex;
    m_indexB = m_bodyB->m_islandIndex;
    m_indexC = m_bodyC->m_islandIndex;
    m_indexD = m_bodyD->m_islandIndex;
    m_lcA = m_bodyA->m_sweep.localCenter;
    m_lcB = m_bodyB->m_sweep.localCenter;
    m_lcC = m_bodyC->m_sweep.localCenter;
    m_lcD = m_bodyD->m_sweep.localCenter;
    m_mA = m_bodyA->m_invMass;
    m_mB = m_bodyB->m_invMass;
    m_mC = m_bodyC->m_invMass;
    m_mD = m_bodyD->m_invMass;
    m_iA = m_bodyA->m_invI;
    m_iB = m_bodyB->m_invI;
    m_iC = m_bodyC->m_invI;
    m_iD = m_bodyD->m_invI;

    const b2Rot qA(data.positions[m_indexA].a), qB(data.positions[m_indexB].a);
    const b2Rot qC(data.positions[m_indexC].a), qD(data.positions[m_indexD].a);
    const Rows rows = ComputeRows(qA, qB, qC, qD);
    m_JvAC = rows.JvAC;
    m_JvBD = rows.JvBD;
    m_JwA = rows.JwA;
    m_JwB = rows.JwB;
    m_JwC = rows.JwC;
    m_JwD = rows.JwD;
    // The sum is zero when no body can move along the row; a zero mass then turns every impulse
    // into zero instead of dividing by zero.
    m_mass = rows.mass > 0.0f ? 1.0f / rows.mass : 0.0f;

    // The impulse is carried over as it is, without the step ratio.
    if (data.step.warmStarting)
        ApplyImpulse(data, m_impulse);
    else
        m_impulse = 0.0f;
}

void b2GearJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    const b2Velocity& a = data.velocities[m_indexA];
    const b2Velocity& b = data.velocities[m_indexB];
    const b2Velocity& c = data.velocities[m_indexC];
    const b2Velocity& d = data.velocities[m_indexD];
    // Rate of change of the coupled coordinate: the first joint's relative speed plus the
    // second's, whose row already contains the ratio.
    float Cdot = b2Dot(m_JvAC, a.v - c.v) + b2Dot(m_JvBD, b.v - d.v);
    Cdot += (m_JwA * a.w - m_JwC * c.w) + (m_JwB * b.w - m_JwD * d.w);

    // There is no clamp, so the coupling pushes and pulls alike. A mass of 0.25 and a Cdot of 2
    // give an impulse of -0.5.
    const float impulse = -m_mass * Cdot;
    m_impulse += impulse;
    ApplyImpulse(data, impulse);
}

bool b2GearJoint::SolvePositionConstraints(const b2SolverData& data)
{
    b2Vec2 cA = data.positions[m_indexA].c;
    float aA = data.positions[m_indexA].a;
    b2Vec2 cB = data.positions[m_indexB].c;
    float aB = data.positions[m_indexB].a;
    b2Vec2 cC = data.positions[m_indexC].c;
    float aC = data.positions[m_indexC].a;
    b2Vec2 cD = data.positions[m_indexD].c;
    float aD = data.positions[m_indexD].a;

    b2Rot qA(aA), qB(aB), qC(aC), qD(aD);
    // Rebuilt here because the angles have changed since InitVelocityConstraints; the stored m_J
    // values stay untouched for the reaction getters.
    const Rows rows = ComputeRows(qA, qB, qC, qD);

    float coordinateA, coordinateB;
    if (m_typeA == e_revoluteJoint)
    {
        coordinateA = aA - aC - m_referenceAngleA;
    }
    else
    {
        b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_lcA);
        b2Vec2 pC = m_localAnchorC - m_lcC;
        // Same coordinate as in ReadCoupledJoint, but built from centres of mass, because the
        // solver's positions hold centres rather than body origins. Both anchors are therefore
        // taken relative to their local centres.
        b2Vec2 pA = b2MulT(qC, rA + (cA - cC));
        coordinateA = b2Dot(pA - pC, m_localAxisC);
    }
    if (m_typeB == e_revoluteJoint)
    {
        coordinateB = aB - aD - m_referenceAngleB;
    }
    else
    {
        b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_lcB);
        b2Vec2 pD = m_localAnchorD - m_lcD;
        b2Vec2 pB = b2MulT(qD, rB + (cB - cD));
        coordinateB = b2Dot(pB - pD, m_localAxisD);
    }

    const float C = (coordinateA + m_ratio * coordinateB) - m_constant;
    // One linearised step towards zero error: C = 0.2 with an inverse mass of 4 gives -0.05, which
    // the lines below spread over the bodies by their inverse masses.
    const float impulse = rows.mass > 0.0f ? -C / rows.mass : 0.0f;

    cA += m_mA * impulse * rows.JvAC;
    aA += m_iA * impulse * rows.JwA;
    cB += m_mB * impulse * rows.JvBD;
    aB += m_iB * impulse * rows.JwB;
    cC -= m_mC * impulse * rows.JvAC;
    aC -= m_iC * impulse * rows.JwC;
    cD -= m_mD * impulse * rows.JvBD;
    aD -= m_iD * impulse * rows.JwD;

    data.positions[m_indexA].c = cA;
    data.positions[m_indexA].a = aA;
    data.positions[m_indexB].c = cB;
    data.positions[m_indexB].a = aB;
    data.positions[m_indexC].c = cC;
    data.positions[m_indexC].a = aC;
    data.positions[m_indexD].c = cD;
    data.positions[m_indexD].a = aD;
    // The coupling is not part of the convergence test.
    return true;
}

b2Vec2 b2GearJoint::GetAnchorA() const
{
    return m_bodyA->GetWorldPoint(m_localAnchorA);
}

b2Vec2 b2GearJoint::GetAnchorB() const
{
    return m_bodyB->GetWorldPoint(m_localAnchorB);
}

b2Vec2 b2GearJoint::GetReactionForce(float inv_dt) const
{
    // Covers body A's side only. It is zero when the first joint is revolute, because m_JvAC is
    // zero then and the load shows up in GetReactionTorque.
    return (inv_dt * m_impulse) * m_JvAC;
}

float b2GearJoint::GetReactionTorque(float inv_dt) const
{
    return inv_dt * m_impulse * m_JwA;
}

void b2GearJoint::Dump()
{
    DumpBegin("  b2GearJointDef jd;\n");
    // The coupled joints are named by their place in a joints array, so m_index must be up to
    // date, and the pasted text has to create both of them before the gear.
    b2Log("  jd.joint1 = joints[%d];\n", m_joint1->m_index);
    b2Log("  jd.joint2 = joints[%d];\n", m_joint2->m_index);
    DumpFloat("ratio", m_ratio);
    DumpEnd();
}
}
