#pragma once
// One wheel of a ground vehicle. A wheel has no shape: every wheel collider under one body is a
// slot of that body's vehicle, which the vehicles module moves at each physics step. The
// component keeps the wheel's settings, pushes each change into the live vehicle, and answers the
// wheel's state (ground contact, pose, spin, torques, steering) from it.
// Threads: main thread only.
#include <cstdint>
#include "Modules/Physics/Collider.h"
#include "Modules/Physics/HingeJoint.h"
#include "Runtime/Core/Utilities/SerializeDeclarations.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"

namespace pk
{
class VehicleNoDrive;
struct WheelQueryResult;
}

// The five floats in this order: the tire model reads forward and sideways curves as ten
// consecutive floats through one pointer.
struct WheelFrictionCurve
{
    float m_ExtremumSlip = 0.0f;
    float m_ExtremumValue = 0.0f;
    float m_AsymptoteSlip = 0.0f;
    float m_AsymptoteValue = 0.0f;
    float m_Stiffness = 0.0f;
    DECLARE_SERIALIZE_NO_PPTR(WheelFrictionCurve)
};

// What a grounded wheel touches, for scripts.
struct WheelGroundHit
{
    Vector3f point;
    Vector3f normal;
    Vector3f forwardDir;
    Vector3f sidewaysDir;
    float force = 0.0f;
    float forwardSlip = 0.0f;
    float sidewaysSlip = 0.0f;
    Collider* collider = nullptr;
};

using Tovan::JointSpring;

class WheelCollider : public Collider
{
    DECLARE_OBJECT_CLASS(WheelCollider, Collider)
public:
    WheelCollider(MemLabelIdentifier label, ObjectCreationMode mode);

    static void InitializeClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void SmartReset() override;
    void Deactivate(DeactivateOperation operation) override;

    bool SupportsMaterial() const override { return false; }
    Rigidbody* GetRigidbody() const override { return AttachedRigidbody(); }
    void Create(Rigidbody* ignore) override;
    void Destroy() override { Cleanup(); }
    void CreateIfNeeded() override;
    void ReattachToRigidbody() override;
    // A scale change alone does not reach the vehicle; the next move, setter or re-creation does.
    void ScaleChanged() override {}
    void TransformChanged(bool forceMassUpdate) override;

    // Frees the wheel's slot (and the vehicle with its last slot); the wheel becomes detached.
    void Cleanup();
    void UpdateQueryLayer();

    void SetCenter(const Vector3f& value);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetRadius(float value);
    float GetRadius() const { return m_Radius; }
    void SetSuspensionSpring(const JointSpring& value);
    const JointSpring& GetSuspensionSpring() const { return m_SuspensionSpring; }
    void SetSuspensionDistance(float value);
    float GetSuspensionDistance() const { return m_SuspensionDistance; }
    void SetForceAppPointDistance(float value);
    float GetForceAppPointDistance() const { return m_ForceAppPointDistance; }
    void SetMass(float value);
    float GetMass() const { return m_Mass; }
    void SetWheelDampingRate(float value);
    float GetWheelDampingRate() const { return m_WheelDampingRate; }
    void SetForwardFriction(const WheelFrictionCurve& value);
    const WheelFrictionCurve& GetForwardFriction() const { return m_ForwardFriction; }
    void SetSidewaysFriction(const WheelFrictionCurve& value);
    const WheelFrictionCurve& GetSidewaysFriction() const { return m_SidewaysFriction; }

    // Run-time state: 0, false or nothing while the wheel is not live.
    void SetMotorTorque(float value);
    float GetMotorTorque() const;
    void SetBrakeTorque(float value);
    float GetBrakeTorque() const;
    void SetSteerAngle(float degrees);
    float GetSteerAngle() const;
    bool IsGrounded() const;
    bool GetGroundHit(WheelGroundHit& hit) const;
    void GetWorldPose(Vector3f& position, Quaternionf& rotation);
    float GetRpm() const;
    float GetSprungMass() const;
    void ConfigureVehicleSubsteps(float speedThreshold, int stepsBelow, int stepsAbove);

    // Live: a slot in the vehicle of an attached body that has its actor.
    bool IsLive() const;
    int32_t GetWheelIndex() const { return m_WheelIndex; }
    // World sizes from the transform's y scale.
    float GetWorldRadius();
    float GetWorldSuspensionDistance();
    float GetWorldForceAppPointDistance();

    // Vehicle assembly (VehicleAssembly.cpp).
    void AttachToRigidbody(Rigidbody* ignore);
    void AddWheelToVehicle(Rigidbody& body);
    void SetupWheel(Rigidbody& body, pk::VehicleNoDrive& vehicle, uint32_t slot);
    void UpdateWheelOffsets();
    // The ten floats the tire model reads.
    const float* GetTireForceData() const { return &m_ForwardFriction.m_ExtremumSlip; }

private:
    // A live wheel's body cleans its wheels up before it goes; a wheel the body refused (no actor,
    // no free slot) is not told, so it finds its body by id: null once the body is gone.
    Rigidbody* AttachedRigidbody() const;
    void SetAttachedRigidbody(Rigidbody* body);
    // The rigidbody a wheel attaches to: its own game object's, else the nearest parent's, never
    // ignore; the active state is not tested.
    Rigidbody* SearchRigidbody(Rigidbody* ignore) const;
    pk::VehicleNoDrive& Vehicle() const;
    const pk::WheelQueryResult* LatestQueryResult() const;
    void WakeActor() const;
    void PushForceAppPoint();
    void PushWheelMassAndRadius();
    void PushTravel();
    void ApplyDefaults(bool throughSetters);

    Vector3f m_Center;
    float m_Radius = 0.5f;
    JointSpring m_SuspensionSpring;
    float m_SuspensionDistance = 0.3f;
    float m_ForceAppPointDistance = 0.0f;
    float m_Mass = 20.0f;
    float m_WheelDampingRate = 0.25f;
    WheelFrictionCurve m_ForwardFriction;
    WheelFrictionCurve m_SidewaysFriction;
    Rigidbody* m_AttachedRigidbody = nullptr;
    InstanceID m_AttachedRigidbodyID = 0;
    int32_t m_WheelIndex = -1;
};

WheelFrictionCurve DefaultForwardFriction();
WheelFrictionCurve DefaultSidewaysFriction();

template<class TransferFunction>
void WheelFrictionCurve::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_ExtremumSlip);
    TRANSFER(m_ExtremumValue);
    TRANSFER(m_AsymptoteSlip);
    TRANSFER(m_AsymptoteValue);
    TRANSFER(m_Stiffness);
}
