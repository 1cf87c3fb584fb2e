#pragma once
// Drives the connected body (or the ground) to keep a linear and an angular offset from the own
// body, with bounded force and torque; the offsets can be taken from the poses at creation.
// Threads: main thread only.
#include "Modules/Physics2D/Joints/Joint2D.h"

class RelativeJoint2D : public Joint2D
{
    DECLARE_OBJECT_CLASS(RelativeJoint2D, Joint2D)
public:
    RelativeJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CreateJoint() override;

    float GetMaxForce() const { return m_MaxForce; }
    void SetMaxForce(float force);
    float GetMaxTorque() const { return m_MaxTorque; }
    void SetMaxTorque(float torque);
    float GetCorrectionScale() const { return m_CorrectionScale; }
    void SetCorrectionScale(float scale);
    bool GetAutoConfigureOffset() const { return m_AutoConfigureOffset; }
    void SetAutoConfigureOffset(bool value) { m_AutoConfigureOffset = value; }
    // The live joint's offsets, else the stored ones; the angle in degrees.
    Vector2f GetLinearOffset() const;
    void SetLinearOffset(const Vector2f& offset);
    float GetAngularOffset() const;
    void SetAngularOffset(float degrees);
    // Where the own body is driven to; (0, 0) without a world joint.
    Vector2f GetTarget() const;

private:
    void ClampValues();
    void WriteValues();

    float m_MaxForce = 10000.0f;
    float m_MaxTorque = 10000.0f;
    float m_CorrectionScale = 0.3f;
    bool m_AutoConfigureOffset = true;
    Vector2f m_LinearOffset;
    float m_AngularOffset = 0.0f;
};
