#pragma once
// The base of the 3D joint components. A joint ties the Rigidbody of its game object (actor 0)
// to a connected Rigidbody (actor 1) or to the world, through at most one kit joint that it owns.
// The base keeps what every kind shares (connected body, anchors, axis, break thresholds,
// collision and preprocessing switches, mass scales), turns anchors and axis into the two local
// frames, attaches the kit joint to the bodies' actors and releases it on deactivation and
// destruction. The kinds create their kit joint and push their own settings.
// Threads: main thread only.
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"

class Rigidbody;
class Transform;
namespace pk
{
class Joint;
class RigidActor;
} // namespace pk

namespace Tovan
{
class Joint : public Component
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(Joint, Component)
public:
    Joint(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

    enum FrameFlags
    {
        kFrameRotation = 1,
        kFramePosition = 2,
        kFrameBoth = 3,
    };

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void Deactivate(DeactivateOperation operation) override;

    virtual void SetAxis(const Vector3f& axis);
    virtual void SetAnchor(const Vector3f& anchor);
    virtual void SetConnectedAnchor(const Vector3f& anchor);
    virtual void SetAutoConfigureConnectedAnchor(bool value);
    virtual void SetEnableCollision(bool value);
    // The world anchor and the two frame directions (X = axis, Y = normal).
    virtual void CalculateWorldFrame(Vector3f& worldAnchor, Vector3f& worldAxis, Vector3f& worldNormal);
    // Creates the kit joint when none exists (replacing a broken one), applies the kind's
    // settings and attaches it. A kit joint the kit refuses leaves the component without one.
    virtual void Create() = 0;
    // Recomputes the frames' rotations (kFrameRotation) and positions (kFramePosition) while
    // the game object is active and the kit joint exists unbroken.
    virtual void UpdateFrames(int flags);

    const Vector3f& GetAxis() const { return m_Axis; }
    const Vector3f& GetAnchor() const { return m_Anchor; }
    const Vector3f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    bool GetAutoConfigureConnectedAnchor() const { return m_AutoConfigureConnectedAnchor; }
    bool GetEnableCollision() const { return m_EnableCollision; }
    bool GetEnablePreprocessing() const { return m_EnablePreprocessing; }
    void SetEnablePreprocessing(bool enable);
    float GetBreakForce() const { return m_BreakForce; }
    float GetBreakTorque() const { return m_BreakTorque; }
    void SetBreakForce(float force);
    void SetBreakTorque(float torque);
    float GetMassScale() const { return m_MassScale; }
    float GetConnectedMassScale() const { return m_ConnectedMassScale; }
    void SetMassScale(float scale);
    void SetConnectedMassScale(float scale);
    // Only a Rigidbody is taken; the own body is refused with an error. Re-creates the joint
    // when the game object is active, in every case.
    void SetConnectedBody(InstanceID instanceID);
    InstanceID GetConnectedBodyInstanceID() const { return m_ConnectedBody.GetInstanceID(); }
    Rigidbody* GetConnectedBody() const { return m_ConnectedBody.Get(); }
    // What the solver applied in the last step; zero without a kit joint.
    void GetCurrentForces(Vector3f& force, Vector3f& torque) const;

    pk::Joint* GetKitJoint() const { return m_KitJoint; }
    bool IsKitJointBroken() const;

    // The base's stored fields, placed by each kind around its own (JointTransfer.h).
    template<class TransferFunction> void TransferHead(TransferFunction& transfer, bool withAxis);
    template<class TransferFunction> void TransferTail(TransferFunction& transfer);

protected:
    // A kit joint that exists and is not broken: the only kind the setters write to.
    pk::Joint* LiveKitJoint() const { return IsKitJointBroken() ? nullptr : m_KitJoint; }
    void AttachToActors(bool swapBodies);
    void SetupFrames(int flags);
    void SetupAllFrames() { SetupFrames(kFrameBoth); }
    Vector3f CalculateConnectedAnchor(bool autoConfigure);
    void ReleaseJoint();
    // The kinds of kit joint a component holds.
    enum KitJointKind
    {
        kKitJointFixed,
        kKitJointD6,
        kKitJointDistance,
    };
    // Makes the kit's joint of `kind` when the component holds none (again after a break), once
    // the own body exists. False when it holds none afterwards: there is no kit, or the kit
    // refused the joint. `made` tells whether the joint is new.
    bool EnsureKitJoint(KitJointKind kind, bool* made = nullptr);
    void WakeJointActors();
    Rigidbody* OwnBody() const;
    // The actors a new kit joint is created with: the own body's, and the connected body's.
    pk::RigidActor* OwnActor() const;
    pk::RigidActor* ConnectedActor() const;
    Transform* ConnectedTransform() const;

    pk::Joint* m_KitJoint = nullptr;
    bool m_AutoConfigureConnectedAnchor = true;
    Vector3f m_Anchor = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_ConnectedAnchor = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_Axis = Vector3f(1.0f, 0.0f, 0.0f);
    bool m_FramesPending = true;
    float m_BreakForce = __builtin_inff();
    float m_BreakTorque = __builtin_inff();
    bool m_EnableCollision = false;
    bool m_EnablePreprocessing = true;
    float m_MassScale = 1.0f;
    float m_ConnectedMassScale = 1.0f;
    PPtr<Rigidbody> m_ConnectedBody;
    // Set by the last attach: the own body is actor 1 and the connected one actor 0.
    bool m_AttachedSwapped = false;
};

// The rotation whose X axis is x and whose Y axis is y (Z = x × y).
Quaternionf JointFrameRotation(const Vector3f& x, const Vector3f& y);
} // namespace Tovan
