#pragma once
// Pulls a point of its own body towards a world target through a spring of bounded force. It has
// no connected body: the ground holds the other end, and its colliders always collide.
// Threads: main thread only.
#include "Modules/Physics2D/Joints/Joint2D.h"

class TargetJoint2D : public Joint2D
{
    DECLARE_OBJECT_CLASS(TargetJoint2D, Joint2D)
public:
    TargetJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;
    void SmartReset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CreateJoint() override;
    bool IsBodyOrderReversed() const override { return true; }
    bool AllowsConnectedBody() const override { return false; }

    Vector2f GetAnchor() const { return m_Anchor; }
    void SetAnchor(const Vector2f& anchor);
    Vector2f GetTarget() const { return m_Target; }
    void SetTarget(const Vector2f& target);
    bool GetAutoConfigureTarget() const { return m_AutoConfigureTarget; }
    void SetAutoConfigureTarget(bool value) { m_AutoConfigureTarget = value; }
    float GetMaxForce() const { return m_MaxForce; }
    void SetMaxForce(float force);
    float GetDampingRatio() const { return m_DampingRatio; }
    void SetDampingRatio(float ratio);
    float GetFrequency() const { return m_Frequency; }
    void SetFrequency(float frequency);

private:
    void ClampValues();
    void WriteValues();
    // The x and y of the own Transform's world position; false without one.
    bool GetTransformPosition(Vector2f& out) const;

    Vector2f m_Anchor;
    Vector2f m_Target;
    bool m_AutoConfigureTarget = true;
    float m_MaxForce = 10000.0f;
    float m_DampingRatio = 1.0f;
    float m_Frequency = 5.0f;
};
