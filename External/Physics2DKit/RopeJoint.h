/*
 * Declares the rope joint's definition and the joint itself, whose solver state is refreshed by
 * InitVelocityConstraints and read by the two solve passes.
 */
#pragma once
// Keeps two anchors no farther apart than a maximum length; it only pulls, never pushes.
#include "External/Physics2DKit/Joint.h"

namespace Physics2DKit
{
struct b2RopeJointDef : public b2JointDef
{
    b2RopeJointDef() { type = e_ropeJoint; }

    b2Vec2 localAnchorA = b2Vec2(-1.0f, 0.0f);
    b2Vec2 localAnchorB = b2Vec2(1.0f, 0.0f);
    // At the default of 0 any separation counts as overstretched.
    float maxLength = 0.0f;
};

class b2RopeJoint : public b2Joint
{
public:
    explicit b2RopeJoint(const b2RopeJointDef* def);

    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;

    const b2Vec2& GetLocalAnchorA() const { return m_localAnchorA; }
    const b2Vec2& GetLocalAnchorB() const { return m_localAnchorB; }
    // Wakes no body and keeps the stored impulse; the solver reads the new length when it next
    // runs.
    void SetMaxLength(float length) { m_maxLength = length; }
    float GetMaxLength() const { return m_maxLength; }
    // At the upper limit exactly when the last preparation found the anchors beyond the maximum.
    b2LimitState GetLimitState() const { return m_state; }

    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    float m_maxLength;
    // Anchor distance at the last preparation; the velocity passes do not update it.
    float m_length;
    // Total over the passes, never above 0 after a velocity pass.
    float m_impulse;
    int32_t m_indexA;
    int32_t m_indexB;
    // Unit vector from A's anchor to B's, or zero when they nearly coincide.
    b2Vec2 m_u;
    b2Vec2 m_rA;
    b2Vec2 m_rB;
    b2Vec2 m_localCenterA;
    b2Vec2 m_localCenterB;
    float m_invMassA;
    float m_invMassB;
    float m_invIA;
    float m_invIB;
    // Effective mass along m_u; 0 switches the joint's impulses off.
    float m_mass;
    b2LimitState m_state;
};
}
