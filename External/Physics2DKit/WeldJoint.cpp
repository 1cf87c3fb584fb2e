/*
 * Holds two bodies together at a shared anchor and a fixed relative angle. For each step
 * InitVelocityConstraints prepares the lever arms and effective mass and applies the previous
 * impulse; the velocity iterations then add to that impulse, and the position iterations remove
 * remaining drift. A positive frequency turns the angle into a damped spring while the anchor
 * stays rigid. The accumulated impulse links the steps and is also the source of the reaction
 * force and torque.
 */
#include "External/Physics2DKit/WeldJoint.h"

#include "External/Physics2DKit/Body.h"
#include "External/Physics2DKit/JointSolverCache.h"
#include "External/Physics2DKit/JointGeometry.h"
#include "External/Physics2DKit/JointSpring.h"

namespace Physics2DKit
{
// Takes the anchor in world space and freezes the bodies' present relative pose as the rest pose.
// With angles 0.2 and 0.5 the reference angle is 0.3, so the joint starts without error.
void b2WeldJointDef::Initialize(b2Body* bA, b2Body* bB, const b2Vec2& anchor)
{
    bodyA = bA;
    bodyB = bB;
    localAnchorA = bodyA->GetLocalPoint(anchor);
    localAnchorB = bodyB->GetLocalPoint(anchor);
    referenceAngle = bodyB->GetAngle() - bodyA->GetAngle();
}

b2WeldJoint::b2WeldJoint(const b2WeldJointDef* def) : b2Joint(def)
{
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_referenceAngle = def->referenceAngle;
    m_frequencyHz = def->frequencyHz;
    m_dampingRatio = def->dampingRatio;
    m_impulse.SetZero();
    m_gamma = 0.0f;
    m_bias = 0.0f;
}

void b2WeldJoint::InitVelocityConstraints(const b2SolverData& data)
{
    // Comes first, since the island indices, centres and inverse masses used below are read from
    // what it caches.
    b2CacheSolverBodies(*this);

    const float aA = data.positions[m_indexA].a;
    const float aB = data.positions[m_indexB].a;
    auto [vA, wA, vB, wB] = b2LoadVelocities(*this, data);

    b2Rot qA(aA), qB(aB);
    // Lever arms from each centre of mass to the anchor, in world orientation. They stay fixed for
    // this step's velocity iterations.
    m_rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    m_rB = b2Mul(qB, m_localAnchorB - m_localCenterB);

    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;
    const b2Mat33 K = b2PointAngleMatrix(m_rA, m_rB, mA, mB, iA, iB);

    if (m_frequencyHz > 0.0f)
    {
        K.GetInverse22(&m_mass);
        float invM = iA + iB;
        const float m = invM > 0.0f ? 1.0f / invM : 0.0f;
        const float C = aB - aA - m_referenceAngle;
        const b2SpringTerms spring = b2ComputeSpring(m, m_frequencyHz, m_dampingRatio, data.step.dt, C);
        m_gamma = spring.gamma;
        m_bias = spring.bias;
        // The spring's gamma acts as extra inverse mass and softens the row. An inverse inertia
        // sum of 2 with a gamma of 2 gives an effective mass of 0.25 instead of 0.5.
        invM += m_gamma;
        m_mass.ez.z = invM != 0.0f ? 1.0f / invM : 0.0f;
    }
    else if (K.ez.z == 0.0f)
    {
        // Neither body can turn: only the point rows remain.
        K.GetInverse22(&m_mass);
        m_gamma = 0.0f;
        m_bias = 0.0f;
    }
    else
    {
        K.GetSymInverse33(&m_mass);
        m_gamma = 0.0f;
        m_bias = 0.0f;
    }

    if (data.step.warmStarting)
    {
        // Rescales the old impulse to the new step length: at half the previous step, an impulse
        // of 6 starts as 3.
        m_impulse *= data.step.dtRatio;
        b2Vec2 P(m_impulse.x, m_impulse.y);
        vA -= mA * P;
        wA -= iA * (b2Cross(m_rA, P) + m_impulse.z);
        vB += mB * P;
        wB += iB * (b2Cross(m_rB, P) + m_impulse.z);
    }
    else
    {
        // Without warm starting the sum must begin at zero, or old impulses would be counted in
        // this step's reaction.
        m_impulse.SetZero();
    }

    b2StoreVelocities(*this, data, {vA, wA, vB, wB});
}

void b2WeldJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    auto [vA, wA, vB, wB] = b2LoadVelocities(*this, data);

    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;

    if (m_frequencyHz > 0.0f)
    {
        const float Cdot2 = wB - wA;
        // Feeding back the accumulated impulse through gamma is what lets the angle yield like a
        // spring instead of being forced to the reference.
        const float impulse2 = -m_mass.ez.z * (Cdot2 + m_bias + m_gamma * m_impulse.z);
        m_impulse.z += impulse2;
        wA -= iA * impulse2;
        wB += iB * impulse2;

        // Uses the angular velocities just changed by the spring, so the anchor is corrected last
        // and ends this iteration without relative motion.
        b2Vec2 Cdot1 = vB + b2Cross(wB, m_rB) - vA - b2Cross(wA, m_rA);
        b2Vec2 impulse1 = -b2Mul22(m_mass, Cdot1);
        m_impulse.x += impulse1.x;
        m_impulse.y += impulse1.y;

        b2Vec2 P = impulse1;
        vA -= mA * P;
        wA -= iA * b2Cross(m_rA, P);
        vB += mB * P;
        wB += iB * b2Cross(m_rB, P);
    }
    else
    {
        b2Vec2 Cdot1 = vB + b2Cross(wB, m_rB) - vA - b2Cross(wA, m_rA);
        const float Cdot2 = wB - wA;
        b2Vec3 Cdot(Cdot1.x, Cdot1.y, Cdot2);

        // Solves point and angle together, since a push at the anchor also turns the bodies. No
        // clamping is needed, because a weld may both push and pull.
        b2Vec3 impulse = -b2Mul(m_mass, Cdot);
        m_impulse += impulse;

        b2Vec2 P(impulse.x, impulse.y);
        vA -= mA * P;
        wA -= iA * (b2Cross(m_rA, P) + impulse.z);
        vB += mB * P;
        wB += iB * (b2Cross(m_rB, P) + impulse.z);
    }

    b2StoreVelocities(*this, data, {vA, wA, vB, wB});
}

bool b2WeldJoint::SolvePositionConstraints(const b2SolverData& data)
{
    auto [cA, aA, cB, aB] = b2LoadPositions(*this, data);

    b2Rot qA(aA), qB(aB);
    const float mA = m_invMassA, mB = m_invMassB;
    const float iA = m_invIA, iB = m_invIB;

    // Arms and matrix are rebuilt from the current angles, because every position iteration moves
    // the bodies.
    b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_localCenterB);

    float positionError, angularError;
    const b2Mat33 K = b2PointAngleMatrix(rA, rB, mA, mB, iA, iB);

    if (m_frequencyHz > 0.0f)
    {
        b2Vec2 C1 = cB + rB - cA - rA;
        positionError = C1.Length();
        // The spring owns the angle in this mode, so a deviation from the reference is not an
        // error to correct here.
        angularError = 0.0f;

        b2Vec2 P = -K.Solve22(C1);
        cA -= mA * P;
        aA -= iA * b2Cross(rA, P);
        cB += mB * P;
        aB += iB * b2Cross(rB, P);
    }
    else
    {
        b2Vec2 C1 = cB + rB - cA - rA;
        const float C2 = aB - aA - m_referenceAngle;
        positionError = C1.Length();
        angularError = b2Abs(C2);

        b2Vec3 impulse;
        // If neither body can turn, the angular row is zero and the full matrix has no inverse, so
        // only the anchor is corrected.
        if (K.ez.z > 0.0f)
        {
            impulse = -K.Solve33(b2Vec3(C1.x, C1.y, C2));
        }
        else
        {
            b2Vec2 impulse2 = -K.Solve22(C1);
            impulse.Set(impulse2.x, impulse2.y, 0.0f);
        }

        b2Vec2 P(impulse.x, impulse.y);
        cA -= mA * P;
        aA -= iA * (b2Cross(rA, P) + impulse.z);
        cB += mB * P;
        aB += iB * (b2Cross(rB, P) + impulse.z);
    }

    b2StorePositions(*this, data, {cA, aA, cB, aB});
    // True means that both errors, measured before this correction, were within their slops.
    return positionError <= b2_linearSlop && angularError <= b2_angularSlop;
}

b2Vec2 b2WeldJoint::GetAnchorA() const
{
    return m_bodyA->GetWorldPoint(m_localAnchorA);
}

b2Vec2 b2WeldJoint::GetAnchorB() const
{
    return m_bodyB->GetWorldPoint(m_localAnchorB);
}

b2Vec2 b2WeldJoint::GetReactionForce(float inv_dt) const
{
    // Dividing impulse by time gives force: an impulse of 0.5 at 60 steps per second is a force of
    // 30.
    return inv_dt * b2Vec2(m_impulse.x, m_impulse.y);
}

float b2WeldJoint::GetReactionTorque(float inv_dt) const
{
    return inv_dt * m_impulse.z;
}

void b2WeldJoint::Dump()
{
    DumpBegin("  b2WeldJointDef jd;\n");
    // Anchors and angle are written as stored, in local terms, so the dumped definition does not
    // depend on where the bodies are now.
    DumpVec2("localAnchorA", m_localAnchorA);
    DumpVec2("localAnchorB", m_localAnchorB);
    DumpFloat("referenceAngle", m_referenceAngle);
    DumpFloat("frequencyHz", m_frequencyHz);
    DumpFloat("dampingRatio", m_dampingRatio);
    DumpEnd();
}
}
