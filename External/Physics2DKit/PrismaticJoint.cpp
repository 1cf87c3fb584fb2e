/*
 * Holds two bodies to a sliding motion along an axis fixed in body A, with no relative turning, an
 * optional travel limit and an optional motor. InitVelocityConstraints runs first in a step: it
 * computes the axes, lever arms and matrix, picks the limit state and reapplies the previous
 * impulses. SolveVelocityConstraints then reuses those members on each pass and adds to the stored
 * impulses. SolvePositionConstraints works out the same geometry afresh from current positions and
 * corrects the remaining drift. In m_impulse, x belongs to the perpendicular row, y to the angle
 * row and z to the limit, while the motor keeps its own total.
 */
#include "External/Physics2DKit/PrismaticJoint.h"

#include "External/Physics2DKit/Body.h"
#include "External/Physics2DKit/JointGeometry.h"
#include "External/Physics2DKit/JointSolverCache.h"

namespace Physics2DKit
{
namespace
{
// The perpendicular, angle and limit rows; a pair of bodies that cannot turn gets 1 on the
// angle diagonal so that the matrix stays invertible.
b2Mat33 SlideMatrix(float mA, float mB, float iA, float iB, float s1, float s2, float a1, float a2)
{
    // The matrix is symmetric and says how much each row's velocity changes per unit of impulse in
    // each row. Two bodies of inverse mass 1 that cannot turn give the diagonal 2, 1, 2 and zeros
    // elsewhere.
    const float k11 = mA + mB + iA * s1 * s1 + iB * s2 * s2;
    const float k12 = iA * s1 + iB * s2;
    const float k13 = iA * s1 * a1 + iB * s2 * a2;
    float k22 = iA + iB;
    if (k22 == 0.0f)
        k22 = 1.0f;
    const float k23 = iA * a1 + iB * a2;
    const float k33 = mA + mB + iA * a1 * a1 + iB * a2 * a2;
    return b2Mat33(b2Vec3(k11, k12, k13), b2Vec3(k12, k22, k23), b2Vec3(k13, k23, k33));
}
}

// Takes the bodies' present pose as the rest pose: both local anchors come from one world point,
// so translation starts at 0, and the present angle difference becomes the reference. The bodies
// must therefore be in place before this call. The axis is in world space and may have any length
// other than zero, since the constructor normalizes it.
void b2PrismaticJointDef::Initialize(b2Body* bA, b2Body* bB, const b2Vec2& anchor, const b2Vec2& axis)
{
    bodyA = bA;
    bodyB = bB;
    localAnchorA = bodyA->GetLocalPoint(anchor);
    localAnchorB = bodyB->GetLocalPoint(anchor);
    localAxisA = bodyA->GetLocalVector(axis);
    referenceAngle = bodyB->GetAngle() - bodyA->GetAngle();
}

b2PrismaticJoint::b2PrismaticJoint(const b2PrismaticJointDef* def) : b2Joint(def)
{
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_localXAxisA = def->localAxisA;
    // Limits, motor speed and translation are measured along this axis, so it must have unit
    // length for them to be distances.
    m_localXAxisA.Normalize();
    // This is the x axis turned a quarter turn counter-clockwise: (1,0) gives (0,1).
    m_localYAxisA = b2Cross(1.0f, m_localXAxisA);
    m_referenceAngle = def->referenceAngle;
    m_impulse.SetZero();
    m_motorMass = 0.0f;
    m_motorImpulse = 0.0f;
    m_lowerTranslation = def->lowerTranslation;
    m_upperTranslation = def->upperTranslation;
    m_maxMotorForce = def->maxMotorForce;
    m_motorSpeed = def->motorSpeed;
    m_enableLimit = def->enableLimit;
    m_enableMotor = def->enableMotor;
    m_limitState = e_inactiveLimit;
    // GetReactionForce reads both directions, so they are given a value before the first step
    // computes them.
    m_axis.SetZero();
    m_perp.SetZero();
}

void b2PrismaticJoint::InitVelocityConstraints(const b2SolverData& data)
{
    // The code below reads the cached masses, inertias and local centers, so this call has to come
    // first.
    b2CacheSolverBodies(*this);

    auto [cA, aA, cB, aB] = b2LoadPositions(*this, data);
    auto [vA, wA, vB, wB] = b2LoadVelocities(*this, data);

    b2Rot qA(aA), qB(aB);
    // Arms run from each center of mass to its anchor, and d runs from anchor A to anchor B.
    b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    b2Vec2 d = (cB - cA) + rB - rA;

    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;

    m_axis = b2Mul(qA, m_localXAxisA);
    // The arm on A is d + rA, which reaches from A's center to B's anchor, because the axis turns
    // with A and the force acts where B sits on it. With rA alone the torque would be wrong as
    // soon as the bodies slide apart.
    m_a1 = b2Cross(d + rA, m_axis);
    m_a2 = b2Cross(rB, m_axis);
    m_motorMass = mA + mB + iA * m_a1 * m_a1 + iB * m_a2 * m_a2;
    // When neither body can respond, the value stays 0, which avoids the division and makes the
    // motor impulse 0.
    if (m_motorMass > 0.0f)
        m_motorMass = 1.0f / m_motorMass;

    m_perp = b2Mul(qA, m_localYAxisA);
    m_s1 = b2Cross(d + rA, m_perp);
    m_s2 = b2Cross(rB, m_perp);
    m_K = SlideMatrix(mA, mB, iA, iB, m_s1, m_s2, m_a1, m_a2);

    // The state is kept from step to step. While the same limit stays active, m_impulse.z survives
    // as a starting guess; on a change it is cleared, because an impulse from one limit would push
    // the wrong way at the other.
    if (m_enableLimit)
    {
        const float jointTranslation = b2Dot(m_axis, d);
        // Limits this close act as one fixed position. With a linear slop of 0.005, limits of 1.0
        // and 1.008 lock the slide.
        if (b2Abs(m_upperTranslation - m_lowerTranslation) < 2.0f * b2_linearSlop)
        {
            m_limitState = e_equalLimits;
        }
        else if (jointTranslation <= m_lowerTranslation)
        {
            if (m_limitState != e_atLowerLimit)
            {
                m_limitState = e_atLowerLimit;
                m_impulse.z = 0.0f;
            }
        }
        else if (jointTranslation >= m_upperTranslation)
        {
            if (m_limitState != e_atUpperLimit)
            {
                m_limitState = e_atUpperLimit;
                m_impulse.z = 0.0f;
            }
        }
        else
        {
            m_limitState = e_inactiveLimit;
            m_impulse.z = 0.0f;
        }
    }
    else
    {
        m_limitState = e_inactiveLimit;
        m_impulse.z = 0.0f;
    }

    if (!m_enableMotor)
        m_motorImpulse = 0.0f;

    if (data.step.warmStarting)
    {
        // The stored impulses belong to the previous step, so they are scaled by the change in
        // step length. The scaled values are kept as the totals that the solver passes build on.
        m_impulse *= data.step.dtRatio;
        m_motorImpulse *= data.step.dtRatio;

        // The motor and the limit both act along the axis, so their impulses add up. Body A
        // receives the opposite of what B receives, here and in each later update.
        b2Vec2 P = m_impulse.x * m_perp + (m_motorImpulse + m_impulse.z) * m_axis;
        const float LA = m_impulse.x * m_s1 + m_impulse.y + (m_motorImpulse + m_impulse.z) * m_a1;
        const float LB = m_impulse.x * m_s2 + m_impulse.y + (m_motorImpulse + m_impulse.z) * m_a2;
        vA -= mA * P;
        wA -= iA * LA;
        vB += mB * P;
        wB += iB * LB;
    }
    else
    {
        // Without warm starting the totals must begin at zero, or the clamps in the velocity
        // solver would count impulses that were never applied in this step.
        m_impulse.SetZero();
        m_motorImpulse = 0.0f;
    }

    b2StoreVelocities(*this, data, {vA, wA, vB, wB});
}

void b2PrismaticJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    auto [vA, wA, vB, wB] = b2LoadVelocities(*this, data);

    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;

    // The motor goes first so that the constraint rows, solved after it, have the last word. With
    // equal limits there is no travel to drive.
    if (m_enableMotor && m_limitState != e_equalLimits)
    {
        const float Cdot = b2Dot(m_axis, vB - vA) + m_a2 * wB - m_a1 * wA;
        float impulse = m_motorMass * (m_motorSpeed - Cdot);
        const float oldImpulse = m_motorImpulse;
        const float maxImpulse = data.step.dt * m_maxMotorForce;
        // The clamp applies to the running total and not to this pass's share, so a later pass can
        // take back what an earlier one gave. With a maximum of 1, a total of 0.8 and a new 0.5
        // the total becomes 1 and only 0.2 is applied.
        m_motorImpulse = b2Clamp(m_motorImpulse + impulse, -maxImpulse, maxImpulse);
        impulse = m_motorImpulse - oldImpulse;

        b2Vec2 P = impulse * m_axis;
        const float LA = impulse * m_a1;
        const float LB = impulse * m_a2;
        vA -= mA * P;
        wA -= iA * LA;
        vB += mB * P;
        wB += iB * LB;
    }

    b2Vec2 Cdot1;
    // This is the sideways speed of B's anchor relative to A's axis, followed by the relative
    // spin; both should be zero. They are read after the motor update so that they include its
    // effect.
    Cdot1.x = b2Dot(m_perp, vB - vA) + m_s2 * wB - m_s1 * wA;
    Cdot1.y = wB - wA;

    if (m_enableLimit && m_limitState != e_inactiveLimit)
    {
        const float Cdot2 = b2Dot(m_axis, vB - vA) + m_a2 * wB - m_a1 * wA;
        b2Vec3 Cdot(Cdot1.x, Cdot1.y, Cdot2);

        // The totals from before this pass are saved, because the clamp and the second solve both
        // need them.
        b2Vec3 f1 = m_impulse;
        b2Vec3 df = m_K.Solve33(-Cdot);
        m_impulse += df;

        // A limit can only push back into the allowed range: along the axis at the lower end,
        // against it at the upper end. At the lower limit, a total of 0.2 with a change of -0.5
        // would reach -0.3 and is held at 0. Equal limits hold both ways and are not clamped.
        if (m_limitState == e_atLowerLimit)
            m_impulse.z = b2Max(m_impulse.z, 0.0f);
        else if (m_limitState == e_atUpperLimit)
            m_impulse.z = b2Min(m_impulse.z, 0.0f);

        // With the limit row clamped, the first two rows are solved again against it.
        b2Vec2 b = -Cdot1 - (m_impulse.z - f1.z) * b2Vec2(m_K.ez.x, m_K.ez.y);
        // Solve22 gives the change in the first two rows, so the earlier totals are added to get
        // new totals.
        b2Vec2 f2r = m_K.Solve22(b) + b2Vec2(f1.x, f1.y);
        m_impulse.x = f2r.x;
        m_impulse.y = f2r.y;

        // The difference is taken again after clamping, so that the bodies receive just what the
        // totals gained.
        df = m_impulse - f1;

        b2Vec2 P = df.x * m_perp + df.z * m_axis;
        const float LA = df.x * m_s1 + df.y + df.z * m_a1;
        const float LB = df.x * m_s2 + df.y + df.z * m_a2;
        vA -= mA * P;
        wA -= iA * LA;
        vB += mB * P;
        wB += iB * LB;
    }
    else
    {
        // With no limit active the third row drops out and m_impulse.z keeps the 0 it was given at
        // the start of the step.
        b2Vec2 df = m_K.Solve22(-Cdot1);
        m_impulse.x += df.x;
        m_impulse.y += df.y;

        b2Vec2 P = df.x * m_perp;
        const float LA = df.x * m_s1 + df.y;
        const float LB = df.x * m_s2 + df.y;
        vA -= mA * P;
        wA -= iA * LA;
        vB += mB * P;
        wB += iB * LB;
    }

    b2StoreVelocities(*this, data, {vA, wA, vB, wB});
}

// Corrects positions directly and leaves velocities and the stored impulses alone. The geometry
// goes into locals because the bodies have moved since the step began, and the members must stay
// as the velocity solver and GetReactionForce expect them.
bool b2PrismaticJoint::SolvePositionConstraints(const b2SolverData& data)
{
    auto [cA, aA, cB, aB] = b2LoadPositions(*this, data);

    b2Rot qA(aA), qB(aB);
    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;

    b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    b2Vec2 d = cB + rB - cA - rA;

    b2Vec2 axis = b2Mul(qA, m_localXAxisA);
    const float a1 = b2Cross(d + rA, axis);
    const float a2 = b2Cross(rB, axis);
    b2Vec2 perp = b2Mul(qA, m_localYAxisA);
    const float s1 = b2Cross(d + rA, perp);
    const float s2 = b2Cross(rB, perp);

    b2Vec2 C1(b2Dot(perp, d), aB - aA - m_referenceAngle);
    // Errors are measured before this pass corrects anything, so a large error returns false even
    // if this pass removes it.
    float linearError = b2Abs(C1.x);
    const float angularError = b2Abs(C1.y);

    bool active = false;
    float C2 = 0.0f;
    if (m_enableLimit)
    {
        const float translation = b2Dot(axis, d);
        if (b2Abs(m_upperTranslation - m_lowerTranslation) < 2.0f * b2_linearSlop)
        {
            // The correction is capped in both directions to keep one pass from making a violent
            // jump, while linearError takes the full distance.
            C2 = b2Clamp(translation - m_lowerTranslation, -b2_maxLinearCorrection, b2_maxLinearCorrection);
            linearError = b2Max(linearError, b2Abs(translation - m_lowerTranslation));
            active = true;
        }
        else if (translation <= m_lowerTranslation)
        {
            // One slop of overshoot is left alone so that the limit stays in contact and does not
            // flicker. With a lower limit of 0, a translation of -0.015 asks for a correction of
            // 0.01, and -0.003 asks for none.
            C2 = b2Clamp(translation - m_lowerTranslation + b2_linearSlop, -b2_maxLinearCorrection, 0.0f);
            linearError = b2Max(linearError, m_lowerTranslation - translation);
            active = true;
        }
        else if (translation >= m_upperTranslation)
        {
            // Mirror image of the lower limit: the slop is subtracted and the correction can only
            // be positive.
            C2 = b2Clamp(translation - m_upperTranslation - b2_linearSlop, 0.0f, b2_maxLinearCorrection);
            linearError = b2Max(linearError, translation - m_upperTranslation);
            active = true;
        }
    }

    const b2Mat33 K = SlideMatrix(mA, mB, iA, iB, s1, s2, a1, a2);
    b2Vec3 impulse;
    if (active)
    {
        // The result needs no clamp on z here, since the sign of C2 was already restricted above.
        impulse = K.Solve33(-b2Vec3(C1.x, C1.y, C2));
    }
    else
    {
        b2Vec2 impulse1 = K.Solve22(-C1);
        impulse.Set(impulse1.x, impulse1.y, 0.0f);
    }

    b2Vec2 P = impulse.x * perp + impulse.z * axis;
    const float LA = impulse.x * s1 + impulse.y + impulse.z * a1;
    const float LB = impulse.x * s2 + impulse.y + impulse.z * a2;
    cA -= mA * P;
    aA -= iA * LA;
    cB += mB * P;
    aB += iB * LB;

    b2StorePositions(*this, data, {cA, aA, cB, aB});
    return linearError <= b2_linearSlop && angularError <= b2_angularSlop;
}

b2Vec2 b2PrismaticJoint::GetAnchorA() const
{
    return m_bodyA->GetWorldPoint(m_localAnchorA);
}

b2Vec2 b2PrismaticJoint::GetAnchorB() const
{
    return m_bodyB->GetWorldPoint(m_localAnchorB);
}

b2Vec2 b2PrismaticJoint::GetReactionForce(float inv_dt) const
{
    // An impulse divided by the step length is a force, so inv_dt should be the inverse of the
    // step that produced these totals.
    return inv_dt * (m_impulse.x * m_perp + (m_motorImpulse + m_impulse.z) * m_axis);
}

float b2PrismaticJoint::GetReactionTorque(float inv_dt) const
{
    return inv_dt * m_impulse.y;
}

float b2PrismaticJoint::GetJointTranslation() const
{
    // Works from the bodies themselves and not from m_axis, so the value is also current between
    // steps.
    return b2AxisTranslation(m_bodyA, m_bodyB, m_localAnchorA, m_localAnchorB, m_localXAxisA);
}

float b2PrismaticJoint::GetJointSpeed() const
{
    return b2AxisSpeed(m_bodyA, m_bodyB, m_localAnchorA, m_localAnchorB, m_localXAxisA);
}

void b2PrismaticJoint::EnableLimit(bool flag)
{
    // Setting the same flag again must not wake sleeping bodies or throw away the limit impulse.
    if (flag == m_enableLimit)
        return;
    WakeBodies();
    m_enableLimit = flag;
    m_impulse.z = 0.0f;
}

void b2PrismaticJoint::SetLimits(float lower, float upper)
{
    // Negated equalities, so that a non-number always counts as a change.
    if (!(lower == m_lowerTranslation) || !(upper == m_upperTranslation))
    {
        WakeBodies();
        m_lowerTranslation = lower;
        m_upperTranslation = upper;
        // The old impulse was built up against the old limits and would be a false start for the
        // new ones.
        m_impulse.z = 0.0f;
    }
}

// Wakes the bodies even when the flag does not change. The motor's stored impulse is left alone
// here and cleared at the start of the next step if the motor is off.
void b2PrismaticJoint::EnableMotor(bool flag)
{
    WakeBodies();
    m_enableMotor = flag;
}

void b2PrismaticJoint::SetMotorSpeed(float speed)
{
    WakeBodies();
    // A positive speed drives body B along the axis of body A.
    m_motorSpeed = speed;
}

void b2PrismaticJoint::SetMaxMotorForce(float force)
{
    WakeBodies();
    // This is a force; each step turns it into an impulse bound by multiplying by dt, so the
    // motor's strength does not depend on the step length.
    m_maxMotorForce = force;
}

// Writes the definition as source text. The axis comes out normalized, whatever length the
// original definition had.
void b2PrismaticJoint::Dump()
{
    DumpBegin("  b2PrismaticJointDef jd;\n");
    DumpVec2("localAnchorA", m_localAnchorA);
    DumpVec2("localAnchorB", m_localAnchorB);
    DumpVec2("localAxisA", m_localXAxisA);
    DumpFloat("referenceAngle", m_referenceAngle);
    DumpBool("enableLimit", m_enableLimit);
    DumpFloat("lowerTranslation", m_lowerTranslation);
    DumpFloat("upperTranslation", m_upperTranslation);
    DumpBool("enableMotor", m_enableMotor);
    DumpFloat("motorSpeed", m_motorSpeed);
    DumpFloat("maxMotorForce", m_maxMotorForce);
    DumpEnd();
}
}
