/*
 * Declares the pulley's definition and the joint built from it. The constructor copies the
 * definition's values, so later changes to the definition do not reach the joint. Of the solver's
 * members, m_impulse carries over between steps, while directions, arms and m_mass are computed
 * anew in each.
 */
#pragma once
// Ties two bodies to two fixed ground points so that lengthA + ratio * lengthB stays constant.
#include "External/Physics2DKit/Joint.h"

namespace Physics2DKit
{
struct b2PulleyJointDef : public b2JointDef
{
    b2PulleyJointDef()
    {
        type = e_pulleyJoint;
        // Replaces whatever the base set, so bodies joined by a pulley collide with each other
        // unless the caller turns this off.
        collideConnected = true;
    }
    // The rope lengths are measured from the given world points.
    void Initialize(b2Body* bA, b2Body* bB, const b2Vec2& groundA, const b2Vec2& groundB, const b2Vec2& anchorA,
                    const b2Vec2& anchorB, float r);

    b2Vec2 groundAnchorA = b2Vec2(-1.0f, 1.0f);
    b2Vec2 groundAnchorB = b2Vec2(1.0f, 1.0f);
    b2Vec2 localAnchorA = b2Vec2(-1.0f, 0.0f);
    b2Vec2 localAnchorB = b2Vec2(1.0f, 0.0f);
    // Both lengths must be set, by Initialize or by hand, because the constant total is built from
    // them.
    float lengthA = 0.0f;
    float lengthB = 0.0f;
    float ratio = 1.0f;
};

class b2PulleyJoint : public b2Joint
{
public:
    explicit b2PulleyJoint(const b2PulleyJointDef* def);

    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;
    void ShiftOrigin(const b2Vec2& newOrigin) override;

    b2Vec2 GetGroundAnchorA() const { return m_groundAnchorA; }
    b2Vec2 GetGroundAnchorB() const { return m_groundAnchorB; }
    // The length given at creation; it does not follow the bodies.
    float GetLengthA() const { return m_lengthA; }
    float GetLengthB() const { return m_lengthB; }
    float GetRatio() const { return m_ratio; }
    float GetCurrentLengthA() const;
    float GetCurrentLengthB() const;

    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    b2Vec2 m_groundAnchorA;
    b2Vec2 m_groundAnchorB;
    float m_lengthA;
    float m_lengthB;
    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    // Fixed at construction as m_lengthA + m_ratio * m_lengthB.
    float m_constant;
    float m_ratio;
    float m_impulse;
    int32_t m_indexA;
    int32_t m_indexB;
    // Unit length, or zero while the rope is too short to have a direction.
    b2Vec2 m_uA;
    b2Vec2 m_uB;
    b2Vec2 m_rA;
    b2Vec2 m_rB;
    b2Vec2 m_localCenterA;
    b2Vec2 m_localCenterB;
    float m_invMassA;
    float m_invMassB;
    float m_invIA;
    float m_invIB;
    // Inverse of the summed response of both sides, or 0 when neither side can move.
    float m_mass;
};
}
