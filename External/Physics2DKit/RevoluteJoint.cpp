/*
 * Solves a two-body pin by impulses, treating the anchor point, the angle limit and the motor as
 * separate rows. InitVelocityConstraints has to run first in a step: it caches the body data,
 * builds the mass terms and picks m_limitState, which the velocity and position passes then read.
 * m_impulse holds the point impulse in x and y and the limit impulse in z; with m_motorImpulse it
 * survives from step to step for warm starting. The setters therefore wake the bodies, and those
 * that touch the limit also drop z.
 */
#include "External/Physics2DKit/RevoluteJoint.h"

#include "External/Physics2DKit/Body.h"
#include "External/Physics2DKit/JointSolverCache.h"
#include "External/Physics2DKit/JointGeometry.h"

namespace Physics2DKit
{
void b2RevoluteJointDef::Initialize(b2Body* bA, b2Body* bB, const b2Vec2& anchor)
{
    bodyA = bA;
    bodyB = bB;
    localAnchorA = bodyA->GetLocalPoint(anchor);
    localAnchorB = bodyB->GetLocalPoint(anchor);
    // Makes the present pose the zero of the joint angle: bodies at 0.5 and 0.75 give a reference
    // of 0.25, and GetJointAngle then starts at 0.
    referenceAngle = bodyB->GetAngle() - bodyA->GetAngle();
}

b2RevoluteJoint::b2RevoluteJoint(const b2RevoluteJointDef* def) : b2Joint(def)
{
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_referenceAngle = def->referenceAngle;
    // Zero impulses make the first warm start add nothing.
    m_impulse.SetZero();
    m_motorImpulse = 0.0f;
    m_lowerAngle = def->lowerAngle;
    m_upperAngle = def->upperAngle;
    m_maxMotorTorque = def->maxMotorTorque;
    m_motorSpeed = def->motorSpeed;
    m_enableLimit = def->enableLimit;
    m_enableMotor = def->enableMotor;
    m_limitState = e_inactiveLimit;
}

void b2RevoluteJoint::InitVelocityConstraints(const b2SolverData& data)
{
    // Has to come first: the indices, local centres and inverse masses read below are not set by
    // the constructor.
    b2CacheSolverBodies(*this);

    const float aA = data.positions[m_indexA].a;
    const float aB = data.positions[m_indexB].a;
    auto [vA, wA, vB, wB] = b2LoadVelocities(*this, data);

    b2Rot qA(aA), qB(aB);
    m_rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    m_rB = b2Mul(qB, m_localAnchorB - m_localCenterB);

    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;
    const bool fixedRotation = (iA + iB == 0.0f);

    m_mass = b2PointAngleMatrix(m_rA, m_rB, mA, mB, iA, iB);
    // Inverse inertias add up for a relative turn; the reciprocal is the motor's effective mass,
    // left at 0 when neither body can rotate.
    m_motorMass = iA + iB;
    if (m_motorMass > 0.0f)
        m_motorMass = 1.0f / m_motorMass;

    // Drops the stored impulse, or the warm start below would go on applying a motor that is
    // switched off.
    if (!m_enableMotor || fixedRotation)
        m_motorImpulse = 0.0f;

    if (m_enableLimit && !fixedRotation)
    {
        const float jointAngle = aB - aA - m_referenceAngle;
        // Limits this close act as one fixed angle, whatever the present angle is, so this test
        // precedes the one-sided ones.
        if (b2Abs(m_upperAngle - m_lowerAngle) < 2.0f * b2_angularSlop)
        {
            m_limitState = e_equalLimits;
        }
        else if (jointAngle <= m_lowerAngle)
        {
            // An impulse gathered in another state may have the wrong sign for this limit, so z is
            // kept only while the state persists.
            if (m_limitState != e_atLowerLimit)
                m_impulse.z = 0.0f;
            m_limitState = e_atLowerLimit;
        }
        else if (jointAngle >= m_upperAngle)
        {
            if (m_limitState != e_atUpperLimit)
                m_impulse.z = 0.0f;
            m_limitState = e_atUpperLimit;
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
    }

    if (data.step.warmStarting)
    {
        // Stored impulses belong to the previous step's length and are rescaled: with a ratio of
        // 0.5, an impulse of 4 restarts as 2, the same force over half the time.
        m_impulse *= data.step.dtRatio;
        m_motorImpulse *= data.step.dtRatio;
        b2Vec2 P(m_impulse.x, m_impulse.y);
        vA -= mA * P;
        wA -= iA * (b2Cross(m_rA, P) + m_motorImpulse + m_impulse.z);
        vB += mB * P;
        wB += iB * (b2Cross(m_rB, P) + m_motorImpulse + m_impulse.z);
    }
    else
    {
        m_impulse.SetZero();
        m_motorImpulse = 0.0f;
    }

    b2StoreVelocities(*this, data, {vA, wA, vB, wB});
}

void b2RevoluteJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    auto [vA, wA, vB, wB] = b2LoadVelocities(*this, data);

    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;
    const bool fixedRotation = (iA + iB == 0.0f);

    // The motor goes before the limit and the point, so their rows correct whatever it disturbs in
    // this pass. With equal limits there is no angle left to drive.
    if (m_enableMotor && m_limitState != e_equalLimits && !fixedRotation)
    {
        const float Cdot = wB - wA - m_motorSpeed;
        float impulse = -m_motorMass * Cdot;
        const float oldImpulse = m_motorImpulse;
        const float maxImpulse = data.step.dt * m_maxMotorTorque;
        // The clamp bounds the step's running total, not this pass. With a torque of 10 and dt
        // 0.02 the total stays within 0.2: from 0, a wanted impulse of 1 is stored and applied as
        // 0.2.
        m_motorImpulse = b2Clamp(m_motorImpulse + impulse, -maxImpulse, maxImpulse);
        impulse = m_motorImpulse - oldImpulse;
        wA -= iA * impulse;
        wB += iB * impulse;
    }

    if (m_enableLimit && m_limitState != e_inactiveLimit && !fixedRotation)
    {
        b2Vec2 Cdot1 = vB + b2Cross(wB, m_rB) - vA - b2Cross(wA, m_rA);
        const float Cdot2 = wB - wA;
        b2Vec3 Cdot(Cdot1.x, Cdot1.y, Cdot2);
        // Point and angle are solved together, because an impulse at the anchors also changes the
        // relative spin and the other way round.
        b2Vec3 impulse = -m_mass.Solve33(Cdot);

        if (m_limitState == e_equalLimits)
        {
            m_impulse += impulse;
        }
        else
        {
            // The limit row only pushes away from its limit; when it would pull, it lets go and
            // the point rows are solved alone against the remaining limit impulse.
            const float newImpulse = m_impulse.z + impulse.z;
            // Summed over the passes, z may not go below 0 at the lower limit or above 0 at the
            // upper. At the lower limit, 0.5 stored and -0.8 new give -0.3, so the row lets go.
            const bool letsGo = m_limitState == e_atLowerLimit ? newImpulse < 0.0f : newImpulse > 0.0f;
            if (letsGo)
            {
                // Taking back the stored z changes the anchor velocity by -z times the third
                // column; the right-hand side includes that change in advance.
                b2Vec2 rhs = -Cdot1 + m_impulse.z * b2Vec2(m_mass.ez.x, m_mass.ez.y);
                b2Vec2 reduced = m_mass.Solve22(rhs);
                impulse.x = reduced.x;
                impulse.y = reduced.y;
                // Applies the exact opposite of what was stored, so that z ends at 0 and not
                // below.
                impulse.z = -m_impulse.z;
                m_impulse.x += reduced.x;
                m_impulse.y += reduced.y;
                m_impulse.z = 0.0f;
            }
            else
            {
                m_impulse += impulse;
            }
        }

        b2Vec2 P(impulse.x, impulse.y);
        vA -= mA * P;
        wA -= iA * (b2Cross(m_rA, P) + impulse.z);
        vB += mB * P;
        wB += iB * (b2Cross(m_rB, P) + impulse.z);
    }
    else
    {
        b2Vec2 Cdot = vB + b2Cross(wB, m_rB) - vA - b2Cross(wA, m_rA);
        b2Vec2 impulse = m_mass.Solve22(-Cdot);
        m_impulse.x += impulse.x;
        m_impulse.y += impulse.y;

        vA -= mA * impulse;
        wA -= iA * b2Cross(m_rA, impulse);
        vB += mB * impulse;
        wB += iB * b2Cross(m_rB, impulse);
    }

    b2StoreVelocities(*this, data, {vA, wA, vB, wB});
}

// Corrects the angle first, then the anchors, and reports whether both errors were within their
// slop. The angle error is taken before any correction and the point error before the point
// correction, so a pass that fixes a large error still returns false.
bool b2RevoluteJoint::SolvePositionConstraints(const b2SolverData& data)
{
    auto [cA, aA, cB, aB] = b2LoadPositions(*this, data);

    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;
    const bool fixedRotation = (iA + iB == 0.0f);

    float angularError = 0.0f;
    if (m_enableLimit && m_limitState != e_inactiveLimit && !fixedRotation)
    {
        const float angle = aB - aA - m_referenceAngle;
        float C = 0.0f;
        if (m_limitState == e_equalLimits)
        {
            C = b2Clamp(angle - m_lowerAngle, -b2_maxAngularCorrection, b2_maxAngularCorrection);
            angularError = b2Abs(C);
        }
        else if (m_limitState == e_atLowerLimit)
        {
            C = angle - m_lowerAngle;
            angularError = -C;
            // Aims at one slop beyond the limit, not at the limit itself, so the contact with it
            // persists. An angle three slops too low is turned back by two, if the maximum
            // correction allows.
            C = b2Clamp(C + b2_angularSlop, -b2_maxAngularCorrection, 0.0f);
        }
        else if (m_limitState == e_atUpperLimit)
        {
            C = angle - m_upperAngle;
            angularError = C;
            C = b2Clamp(C - b2_angularSlop, 0.0f, b2_maxAngularCorrection);
        }
        const float limitImpulse = -m_motorMass * C;
        aA -= iA * limitImpulse;
        aB += iB * limitImpulse;
    }

    // Rotations and arms are rebuilt from the angles just corrected; the ones from
    // InitVelocityConstraints are out of date here.
    b2Rot qA(aA), qB(aB);
    b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    b2Vec2 C = cB + rB - cA - rA;
    const float positionError = C.Length();

    // The point block of the mass matrix for the new arms, used in place of m_mass; it is
    // symmetric.
    b2Mat22 K;
    K.ex.x = mA + mB + iA * rA.y * rA.y + iB * rB.y * rB.y;
    K.ex.y = -iA * rA.x * rA.y - iB * rB.x * rB.y;
    K.ey.x = K.ex.y;
    K.ey.y = mA + mB + iA * rA.x * rA.x + iB * rB.x * rB.x;
    b2Vec2 impulse = -b2Mul(K.GetInverse(), C);

    cA -= mA * impulse;
    aA -= iA * b2Cross(rA, impulse);
    cB += mB * impulse;
    aB += iB * b2Cross(rB, impulse);

    b2StorePositions(*this, data, {cA, aA, cB, aB});
    return positionError <= b2_linearSlop && angularError <= b2_angularSlop;
}

b2Vec2 b2RevoluteJoint::GetAnchorA() const
{
    return m_bodyA->GetWorldPoint(m_localAnchorA);
}

b2Vec2 b2RevoluteJoint::GetAnchorB() const
{
    return m_bodyB->GetWorldPoint(m_localAnchorB);
}

b2Vec2 b2RevoluteJoint::GetReactionForce(float inv_dt) const
{
    return inv_dt * b2Vec2(m_impulse.x, m_impulse.y);
}

float b2RevoluteJoint::GetReactionTorque(float inv_dt) const
{
    return inv_dt * m_impulse.z;
}

float b2RevoluteJoint::GetJointAngle() const
{
    // The difference is not wrapped to one turn, so the limits compare against the same unwrapped
    // angle in the solver.
    return m_bodyB->m_sweep.a - m_bodyA->m_sweep.a - m_referenceAngle;
}

float b2RevoluteJoint::GetJointSpeed() const
{
    return m_bodyB->m_angularVelocity - m_bodyA->m_angularVelocity;
}

void b2RevoluteJoint::EnableLimit(bool flag)
{
    if (flag == m_enableLimit)
        return;
    WakeBodies();
    m_enableLimit = flag;
    // Otherwise the impulse of an earlier limit period could be warm started.
    m_impulse.z = 0.0f;
}

void b2RevoluteJoint::SetLimits(float lower, float upper)
{
    // Written as negated equalities so that a non-number always counts as a change.
    if (!(lower == m_lowerAngle) || !(upper == m_upperAngle))
    {
        WakeBodies();
        m_impulse.z = 0.0f;
        m_lowerAngle = lower;
        m_upperAngle = upper;
    }
}

void b2RevoluteJoint::EnableMotor(bool flag)
{
    // The impulse is not cleared here; InitVelocityConstraints does so once it finds the motor
    // off.
    WakeBodies();
    m_enableMotor = flag;
}

void b2RevoluteJoint::SetMotorSpeed(float speed)
{
    WakeBodies();
    m_motorSpeed = speed;
}

void b2RevoluteJoint::SetMaxMotorTorque(float torque)
{
    WakeBodies();
    m_maxMotorTorque = torque;
}

// Writes the settings as definition fields. Impulses and limit state are left out, so a rebuilt
// joint starts without them.
void b2RevoluteJoint::Dump()
{
    DumpBegin("  b2RevoluteJointDef jd;\n");
    DumpVec2("localAnchorA", m_localAnchorA);
    DumpVec2("localAnchorB", m_localAnchorB);
    DumpFloat("referenceAngle", m_referenceAngle);
    DumpBool("enableLimit", m_enableLimit);
    DumpFloat("lowerAngle", m_lowerAngle);
    DumpFloat("upperAngle", m_upperAngle);
    DumpBool("enableMotor", m_enableMotor);
    DumpFloat("motorSpeed", m_motorSpeed);
    DumpFloat("maxMotorTorque", m_maxMotorTorque);
    DumpEnd();
}
}
