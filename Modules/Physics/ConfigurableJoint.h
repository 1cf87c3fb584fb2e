/*
 * Keeps the joint's whole setup in the component: the inline getters read the members and do not
 * ask the kit joint. Axis and DriveIndex are the indices into m_Motions and m_Drives, and their
 * last entries size those arrays. Limits, springs and drives are passed as whole structs, so
 * changing one field means reading the struct, editing the copy and setting it again. The clamp
 * functions stand outside the class, work on values alone and return a new limit.
 */
#pragma once
// The general joint: each of the six degrees of freedom (along the frame's X, Y, Z; twist about X,
// swing about Y and Z) is locked (0), limited (1) or free (2), with soft limits, drives towards a
// target pose and velocities, projection, a secondary axis for the frame's Y, frames given in
// world space, and swapped bodies (the own body as actor 1).
#include "Modules/Physics/Joint.h"
#include "Modules/Physics/JointRecords.h"

namespace Tovan
{
class ConfigurableJoint : public Joint
{
    DECLARE_OBJECT_CLASS(ConfigurableJoint, Joint)
public:
    ConfigurableJoint(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    void Reset() override;
    void CheckConsistency() override;
    void Create() override;
    void CalculateWorldFrame(Vector3f& worldAnchor, Vector3f& worldAxis, Vector3f& worldNormal) override;

    // The numbers are part of the interface, because GetMotion and SetMotion pass plain int32_t
    // and m_Motions stores it. Renumbering would change what a stored motion means.
    enum Motion
    {
        kLocked = 0,
        kLimited = 1,
        kFree = 2,
    };
    // A new axis has to go before kAxisCount, and the initializer of m_Motions must grow with it:
    // an element left out there becomes 0, which is kLocked and not kFree.
    enum Axis
    {
        kX = 0,
        kY,
        kZ,
        kAngularX,
        kAngularY,
        kAngularZ,
        kAxisCount
    };
    // The index is not checked; kAxisCount itself would read one past the array.
    int32_t GetMotion(Axis axis) const { return m_Motions[axis]; }
    void SetMotion(Axis axis, int32_t motion);

    // A reference to the member, as with the other struct getters: it shows later changes and must
    // not outlive the component.
    const Vector3f& GetSecondaryAxis() const { return m_SecondaryAxis; }
    const SoftJointLimitSpring& GetLinearLimitSpring() const { return m_LinearLimitSpring; }
    const SoftJointLimitSpring& GetAngularYZLimitSpring() const { return m_AngularYZLimitSpring; }
    const Vector3f& GetTargetVelocity() const { return m_TargetVelocity; }
    const Vector3f& GetTargetAngularVelocity() const { return m_TargetAngularVelocity; }
    int32_t GetRotationDriveMode() const { return m_RotationDriveMode; }
    int32_t GetProjectionMode() const { return m_ProjectionMode; }
    bool GetConfiguredInWorldSpace() const { return m_ConfiguredInWorldSpace; }
    bool GetSwapBodies() const { return m_SwapBodies; }
    const SoftJointLimit& GetLinearLimit() const { return m_LinearLimit; }
    // Twist has its own low and high limit and so may be lopsided, say -20 to 70, while Y and Z
    // have one limit struct each.
    const SoftJointLimit& GetLowAngularXLimit() const { return m_LowAngularXLimit; }
    const SoftJointLimit& GetHighAngularXLimit() const { return m_HighAngularXLimit; }
    const SoftJointLimit& GetAngularYLimit() const { return m_AngularYLimit; }
    const SoftJointLimit& GetAngularZLimit() const { return m_AngularZLimit; }
    void SetLinearLimit(const SoftJointLimit& limit);
    void SetLowAngularXLimit(const SoftJointLimit& limit);
    void SetHighAngularXLimit(const SoftJointLimit& limit);
    void SetAngularYLimit(const SoftJointLimit& limit);
    void SetAngularZLimit(const SoftJointLimit& limit);
    const SoftJointLimitSpring& GetAngularXLimitSpring() const { return m_AngularXLimitSpring; }
    void SetLinearLimitSpring(const SoftJointLimitSpring& spring);
    void SetAngularXLimitSpring(const SoftJointLimitSpring& spring);
    void SetAngularYZLimitSpring(const SoftJointLimitSpring& spring);

    // Not interchangeable with Axis, though both run from 0 to 5 and agree up to 3: index 4 is
    // kAngularY there but the drive shared by Y and Z here, and 5 is kAngularZ there but
    // kSlerpDrive here.
    enum DriveIndex
    {
        kXDrive = 0,
        kYDrive,
        kZDrive,
        kAngularXDrive,
        kAngularYZDrive,
        kSlerpDrive,
        kDriveCount
    };
    const JointDrive& GetDrive(DriveIndex index) const { return m_Drives[index]; }
    void SetDrive(DriveIndex index, const JointDrive& drive);
    void SetProjectionMode(int32_t mode);
    void SetRotationDriveMode(int32_t mode);
    float GetProjectionDistance() const { return m_ProjectionDistance; }
    float GetProjectionAngle() const { return m_ProjectionAngle; }
    void SetProjectionDistance(float value);
    void SetProjectionAngle(float value);
    const Vector3f& GetTargetPosition() const { return m_TargetPosition; }
    const Quaternionf& GetTargetRotation() const { return m_TargetRotation; }
    void SetTargetPosition(const Vector3f& value);
    void SetTargetRotation(const Quaternionf& value);
    void SetTargetVelocity(const Vector3f& value);
    void SetTargetAngularVelocity(const Vector3f& value);
    void SetConfiguredInWorldSpace(bool value);
    void SetSwapBodies(bool value);
    void SetSecondaryAxis(const Vector3f& axis);

private:
    void ApplySettings();
    pk::D6Joint* LiveD6() const;
    void ApplyIfLive();

    Vector3f m_SecondaryAxis = Vector3f(0.0f, 1.0f, 0.0f);
    // All free by default, so these motions hold nothing until one is changed.
    int32_t m_Motions[kAxisCount] = {kFree, kFree, kFree, kFree, kFree, kFree};
    SoftJointLimitSpring m_LinearLimitSpring;
    SoftJointLimit m_LinearLimit;
    SoftJointLimitSpring m_AngularXLimitSpring;
    SoftJointLimit m_LowAngularXLimit;
    SoftJointLimit m_HighAngularXLimit;
    SoftJointLimitSpring m_AngularYZLimitSpring;
    SoftJointLimit m_AngularYLimit;
    SoftJointLimit m_AngularZLimit;
    JointDrive m_Drives[kDriveCount];
    int32_t m_ProjectionMode = 0;
    float m_ProjectionDistance = 0.1f;
    float m_ProjectionAngle = 180.0f;
    int32_t m_RotationDriveMode = 0;
    bool m_ConfiguredInWorldSpace = false;
    bool m_SwapBodies = false;
    Vector3f m_TargetPosition = Vector3f(0.0f, 0.0f, 0.0f);
    // The identity, with w last: no turn away from the rest pose.
    Quaternionf m_TargetRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    Vector3f m_TargetVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_TargetAngularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
};

// The setters' clamps, shared with the consistency check.
SoftJointLimit ClampLinearLimit(const SoftJointLimit& limit);
SoftJointLimit ClampSwingLimit(const SoftJointLimit& limit);
// A new low (or high) twist limit against the other one: within ±177 and never past it.
SoftJointLimit ClampLowTwistLimit(const SoftJointLimit& low, const SoftJointLimit& high);
// The order stays low, high although the high limit is the new one here. Both have the same type,
// so swapped arguments would still compile.
SoftJointLimit ClampHighTwistLimit(const SoftJointLimit& low, const SoftJointLimit& high);
} // namespace Tovan
