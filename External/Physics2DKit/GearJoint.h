#pragma once
// Couples the coordinates of two revolute or prismatic joints so that
// coordinate1 + ratio * coordinate2 stays constant. It copies what it needs from both joints when
// it is built; destroying either coupled joint destroys the gear first.
#include "External/Physics2DKit/Joint.h"

namespace Physics2DKit
{
struct b2GearJointDef : public b2JointDef
{
    b2GearJointDef() { type = e_gearJoint; }

    // Each a revolute or a prismatic joint.
    b2Joint* joint1 = nullptr;
    b2Joint* joint2 = nullptr;
    float ratio = 1.0f;
};

class b2GearJoint : public b2Joint
{
public:
    explicit b2GearJoint(const b2GearJointDef* def);

    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;

    b2Joint* GetJoint1() { return m_joint1; }
    b2Joint* GetJoint2() { return m_joint2; }
    // The coupling constant stays, so the bodies are driven to the old constant with the new ratio.
    void SetRatio(float ratio) { m_ratio = ratio; }
    float GetRatio() const { return m_ratio; }
    // True when the gear couples the given joint.
    bool Couples(const b2Joint* joint) const { return joint == m_joint1 || joint == m_joint2; }

    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    b2Joint* m_joint1;
    b2Joint* m_joint2;
    b2JointType m_typeA;
    b2JointType m_typeB;
    b2Body* m_bodyC;
    b2Body* m_bodyD;
    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    b2Vec2 m_localAnchorC;
    b2Vec2 m_localAnchorD;
    b2Vec2 m_localAxisC;
    b2Vec2 m_localAxisD;
    float m_referenceAngleA;
    float m_referenceAngleB;
    float m_constant;
    float m_ratio;
    float m_impulse;
    int32_t m_indexA, m_indexB, m_indexC, m_indexD;
    b2Vec2 m_lcA, m_lcB, m_lcC, m_lcD;
    float m_mA, m_mB, m_mC, m_mD;
    float m_iA, m_iB, m_iC, m_iD;
    b2Vec2 m_JvAC, m_JvBD;
    float m_JwA, m_JwB, m_JwC, m_JwD;
    float m_mass;

private:
    // The coupling's Jacobians and its inverse effective mass (not yet inverted) at given angles.
    struct Rows
    {
        b2Vec2 JvAC, JvBD;
        float JwA, JwB, JwC, JwD;
        float mass;
    };
    Rows ComputeRows(const b2Rot& qA, const b2Rot& qB, const b2Rot& qC, const b2Rot& qD) const;
    // Adds the impulse along the stored Jacobians to the four bodies' velocities.
    void ApplyImpulse(const b2SolverData& data, float impulse) const;
};
}
