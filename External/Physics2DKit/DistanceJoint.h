/*
 * Declares the joint and the definition it is built from. Construction copies the definition's
 * values; the setters change that copy, and the solver methods read it directly, so a change needs
 * no new joint. Working values such as the axis and the mass are recomputed in
 * InitVelocityConstraints, while the accumulated impulse carries over between steps.
 */
#pragma once
// Keeps two anchor points at a fixed distance, rigidly or as a damped spring.
#include "External/Physics2DKit/Joint.h"

namespace Physics2DKit
{
struct b2DistanceJointDef : public b2JointDef
{
    b2DistanceJointDef() { type = e_distanceJoint; }
    // The bodies, the local points of both world anchors and their distance as the length.
    void Initialize(b2Body* bA, b2Body* bB, const b2Vec2& anchorA, const b2Vec2& anchorB);

    b2Vec2 localAnchorA = b2Vec2(0.0f, 0.0f);
    b2Vec2 localAnchorB = b2Vec2(0.0f, 0.0f);
    float length = 1.0f;
    // 0 or less makes the joint rigid.
    float frequencyHz = 0.0f;
    float dampingRatio = 0.0f;
};

class b2DistanceJoint : public b2Joint
{
public:
    explicit b2DistanceJoint(const b2DistanceJointDef* def);

    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;

    const b2Vec2& GetLocalAnchorA() const { return m_localAnchorA; }
    const b2Vec2& GetLocalAnchorB() const { return m_localAnchorB; }
    // Keeps the accumulated impulse, so the next warm start still applies the load built up at the
    // old length.
    void SetLength(float length) { m_length = length; }
    float GetLength() const { return m_length; }
    void SetFrequency(float hz) { m_frequencyHz = hz; }
    float GetFrequency() const { return m_frequencyHz; }
    void SetDampingRatio(float ratio) { m_dampingRatio = ratio; }
    float GetDampingRatio() const { return m_dampingRatio; }

    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    float m_frequencyHz;
    float m_dampingRatio;
    float m_bias;
    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    float m_gamma;
    // Total along m_u, kept between steps for warm starting and reset to 0 when that is off.
    float m_impulse;
    float m_length;
    int32_t m_indexA;
    int32_t m_indexB;
    // Unit vector from anchor A to anchor B, or zero when they nearly coincide.
    b2Vec2 m_u;
    b2Vec2 m_rA;
    b2Vec2 m_rB;
    b2Vec2 m_localCenterA;
    b2Vec2 m_localCenterB;
    float m_invMassA;
    float m_invMassB;
    float m_invIA;
    float m_invIB;
    float m_mass;
};
}
