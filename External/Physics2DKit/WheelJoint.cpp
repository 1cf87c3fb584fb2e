/*
 * Solves a joint that holds bodyB's anchor on a line through bodyA, with an optional spring along
 * that line and an optional motor on the relative rotation. InitVelocityConstraints runs first in
 * a step: it computes world axes, lever arms and effective masses and applies last step's
 * impulses. SolveVelocityConstraints can then run repeatedly, adding to the accumulated impulses,
 * and SolvePositionConstraints reduces the drift left across the line. Each of these loads the
 * bodies' state from the solver data and stores it back at the end, so other constraints see the
 * result.
 */
#include "External/Physics2DKit/WheelJoint.h"

#include "External/Physics2DKit/Body.h"
#include "External/Physics2DKit/JointGeometry.h"
#include "External/Physics2DKit/JointSolverCache.h"

namespace Physics2DKit
{
void b2WheelJointDef::Initialize(b2Body* bA, b2Body* bB, const b2Vec2& anchor, const b2Vec2& axis)
{
    bodyA = bA;
    bodyB = bB;
    localAnchorA = bodyA->GetLocalPoint(anchor);
    localAnchorB = bodyB->GetLocalPoint(anchor);
    localAxisA = bodyA->GetLocalVector(axis);
}

b2WheelJoint::b2WheelJoint(const b2WheelJointDef* def) : b2Joint(def)
{
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_localXAxisA = def->localAxisA;
    // The line's normal is the axis turned a quarter turn: (1, 0) gives (0, 1). It keeps the
    // axis's length, so an axis that is not of unit length scales the constraint rows too.
    m_localYAxisA = b2Cross(1.0f, m_localXAxisA);

    m_mass = 0.0f;
    m_impulse = 0.0f;
    m_motorMass = 0.0f;
    m_motorImpulse = 0.0f;
    m_springMass = 0.0f;
    m_springImpulse = 0.0f;

    m_maxMotorTorque = def->maxMotorTorque;
    m_motorSpeed = def->motorSpeed;
    m_enableMotor = def->enableMotor;

    m_frequencyHz = def->frequencyHz;
    m_dampingRatio = def->dampingRatio;

    m_bias = 0.0f;
    m_gamma = 0.0f;
    m_ax.SetZero();
    m_ay.SetZero();
    m_sAx = m_sBx = m_sAy = m_sBy = 0.0f;
}

void b2WheelJoint::InitVelocityConstraints(const b2SolverData& data)
{
    b2CacheSolverBodies(*this);

    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;

    auto [cA, aA, cB, aB] = b2LoadPositions(*this, data);
    auto [vA, wA, vB, wB] = b2LoadVelocities(*this, data);

    b2Rot qA(aA), qB(aB);
    b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    b2Vec2 d = cB + rB - cA - rA;

    m_ay = b2Mul(qA, m_localYAxisA);
    // The line turns with bodyA, so A's lever arm reaches to B's anchor, not just to its own. With
    // d + rA = (3, 0) and the normal (0, 1) the arm is 3.
    m_sAy = b2Cross(d + rA, m_ay);
    m_sBy = b2Cross(rB, m_ay);
    m_mass = mA + mB + iA * m_sAy * m_sAy + iB * m_sBy * m_sBy;
    if (m_mass > 0.0f)
        m_mass = 1.0f / m_mass;

    m_springMass = 0.0f;
    m_bias = 0.0f;
    m_gamma = 0.0f;
    if (m_frequencyHz > 0.0f)
    {
        m_ax = b2Mul(qA, m_localXAxisA);
        m_sAx = b2Cross(d + rA, m_ax);
        m_sBx = b2Cross(rB, m_ax);
        const float invMass = mA + mB + iA * m_sAx * m_sAx + iB * m_sBx * m_sBx;
        if (invMass > 0.0f)
        {
            m_springMass = 1.0f / invMass;
            const float C = b2Dot(d, m_ax);
            // Turns frequency and damping ratio into a soft constraint. With invMass 0.5, 2 Hz,
            // ratio 0.7 and h = 1/60, omega is about 12.57, damping 35.2 and k 316; m_gamma
            // becomes 1.48, m_bias 7.81 times C, and the softened mass 1 / (0.5 + 1.48), about
            // 0.50.
            const float omega = 2.0f * b2_pi * m_frequencyHz;
            const float damping = 2.0f * m_springMass * m_dampingRatio * omega;
            const float k = m_springMass * omega * omega;
            const float h = data.step.dt;
            m_gamma = h * (damping + h * k);
            if (m_gamma > 0.0f)
                m_gamma = 1.0f / m_gamma;
            m_bias = C * h * k * m_gamma;
            m_springMass = invMass + m_gamma;
            if (m_springMass > 0.0f)
                m_springMass = 1.0f / m_springMass;
        }
    }
    else
    {
        // m_ax is not refreshed without a spring, so an old impulse must not survive to be applied
        // or reported along it.
        m_springImpulse = 0.0f;
    }

    if (m_enableMotor)
    {
        m_motorMass = iA + iB;
        if (m_motorMass > 0.0f)
            m_motorMass = 1.0f / m_motorMass;
    }
    else
    {
        m_motorMass = 0.0f;
        m_motorImpulse = 0.0f;
    }

    // The bare line row (a freeze constraint) never carries an impulse into the next step.
    if (data.step.warmStarting && (m_frequencyHz > 0.0f || m_enableMotor))
    {
        m_impulse *= data.step.dtRatio;
        m_springImpulse *= data.step.dtRatio;
        m_motorImpulse *= data.step.dtRatio;

        b2Vec2 P = m_impulse * m_ay + m_springImpulse * m_ax;
        const float LA = m_impulse * m_sAy + m_springImpulse * m_sAx + m_motorImpulse;
        const float LB = m_impulse * m_sBy + m_springImpulse * m_sBx + m_motorImpulse;
        vA -= mA * P;
        wA -= iA * LA;
        vB += mB * P;
        wB += iB * LB;
    }
    else
    {
        m_impulse = 0.0f;
        m_springImpulse = 0.0f;
        m_motorImpulse = 0.0f;
    }

    b2StoreVelocities(*this, data, {vA, wA, vB, wB});
}

void b2WheelJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;

    auto [vA, wA, vB, wB] = b2LoadVelocities(*this, data);

    if (m_frequencyHz > 0.0f)
    {
        const float Cdot = b2Dot(m_ax, vB - vA) + m_sBx * wB - m_sAx * wA;
        const float impulse = -m_springMass * (Cdot + m_bias + m_gamma * m_springImpulse);
        m_springImpulse += impulse;

        b2Vec2 P = impulse * m_ax;
        const float LA = impulse * m_sAx;
        const float LB = impulse * m_sBx;
        vA -= mA * P;
        wA -= iA * LA;
        vB += mB * P;
        wB += iB * LB;
    }

    if (m_enableMotor)
    {
        const float Cdot = wB - wA - m_motorSpeed;
        float impulse = -m_motorMass * Cdot;
        const float oldImpulse = m_motorImpulse;
        const float maxImpulse = data.step.dt * m_maxMotorTorque;
        // The running total is clamped, not the increment, so a later iteration can take back part
        // of an earlier push. With a torque limit of 300 and dt 1/60 the limit is 5: a total of 4
        // plus 3 stops at 5, and only 1 is applied.
        m_motorImpulse = b2Clamp(m_motorImpulse + impulse, -maxImpulse, maxImpulse);
        impulse = m_motorImpulse - oldImpulse;
        wA -= iA * impulse;
        wB += iB * impulse;
    }

    {
        // The line row goes last, so the spring and motor cannot leave a velocity across the line
        // in this iteration. It is unclamped, as the line may push either way.
        const float Cdot = b2Dot(m_ay, vB - vA) + m_sBy * wB - m_sAy * wA;
        const float impulse = -m_mass * Cdot;
        m_impulse += impulse;

        b2Vec2 P = impulse * m_ay;
        const float LA = impulse * m_sAy;
        const float LB = impulse * m_sBy;
        vA -= mA * P;
        wA -= iA * LA;
        vB += mB * P;
        wB += iB * LB;
    }

    b2StoreVelocities(*this, data, {vA, wA, vB, wB});
}

bool b2WheelJoint::SolvePositionConstraints(const b2SolverData& data)
{
    auto [cA, aA, cB, aB] = b2LoadPositions(*this, data);

    b2Rot qA(aA), qB(aB);
    b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    b2Vec2 d = (cB - cA) + rB - rA;

    b2Vec2 ay = b2Mul(qA, m_localYAxisA);
    const float sAy = b2Cross(d + rA, ay);
    const float sBy = b2Cross(rB, ay);
    const float C = b2Dot(d, ay);

    // The effective mass keeps the lever arms of this step's preparation.
    const float k = m_invMassA + m_invMassB + m_invIA * m_sAy * m_sAy + m_invIB * m_sBy * m_sBy;
    // k is 0 when neither body can move, and then nothing is corrected. With both inverse masses
    // 0.5 and no lever arms, an offset C of 0.02 gives -0.02 and moves each body 0.01 to close it.
    const float impulse = k != 0.0f ? -C / k : 0.0f;

    b2Vec2 P = impulse * ay;
    const float LA = impulse * sAy;
    const float LB = impulse * sBy;
    cA -= m_invMassA * P;
    aA -= m_invIA * LA;
    cB += m_invMassB * P;
    aB += m_invIB * LB;

    b2StorePositions(*this, data, {cA, aA, cB, aB});
    // Judges the error measured before this correction, so the call that fixes a large offset
    // still answers false.
    return b2Abs(C) <= b2_linearSlop;
}

b2Vec2 b2WheelJoint::GetAnchorA() const
{
    return m_bodyA->GetWorldPoint(m_localAnchorA);
}

b2Vec2 b2WheelJoint::GetAnchorB() const
{
    return m_bodyB->GetWorldPoint(m_localAnchorB);
}

b2Vec2 b2WheelJoint::GetReactionForce(float inv_dt) const
{
    return inv_dt * (m_impulse * m_ay + m_springImpulse * m_ax);
}

float b2WheelJoint::GetReactionTorque(float inv_dt) const
{
    return inv_dt * m_motorImpulse;
}

float b2WheelJoint::GetJointTranslation() const
{
    return b2AxisTranslation(m_bodyA, m_bodyB, m_localAnchorA, m_localAnchorB, m_localXAxisA);
}

float b2WheelJoint::GetJointLinearSpeed() const
{
    return b2AxisSpeed(m_bodyA, m_bodyB, m_localAnchorA, m_localAnchorB, m_localXAxisA);
}

float b2WheelJoint::GetJointAngle() const
{
    return m_bodyB->m_sweep.a - m_bodyA->m_sweep.a;
}

float b2WheelJoint::GetJointAngularSpeed() const
{
    return m_bodyB->m_angularVelocity - m_bodyA->m_angularVelocity;
}

void b2WheelJoint::EnableMotor(bool flag)
{
    // A sleeping pair is not solved, so without waking it the new setting would have no effect
    // until something else did.
    WakeBodies();
    m_enableMotor = flag;
}

void b2WheelJoint::SetMotorSpeed(float speed)
{
    WakeBodies();
    m_motorSpeed = speed;
}

void b2WheelJoint::SetMaxMotorTorque(float torque)
{
    WakeBodies();
    m_maxMotorTorque = torque;
}

void b2WheelJoint::Dump()
{
    // The names written must match the members of b2WheelJointDef, as the output is C++ source
    // that rebuilds the joint.
    DumpBegin("  b2WheelJointDef jd;\n");
    DumpVec2("localAnchorA", m_localAnchorA);
    DumpVec2("localAnchorB", m_localAnchorB);
    DumpVec2("localAxisA", m_localXAxisA);
    DumpBool("enableMotor", m_enableMotor);
    DumpFloat("motorSpeed", m_motorSpeed);
    DumpFloat("maxMotorTorque", m_maxMotorTorque);
    DumpFloat("frequencyHz", m_frequencyHz);
    DumpFloat("dampingRatio", m_dampingRatio);
    DumpEnd();
}
}
