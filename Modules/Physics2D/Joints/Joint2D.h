#pragma once
// The base of the 2D joint components: it ties the Rigidbody2D of its game object to a connected
// Rigidbody2D (or the world's ground body) by owning one world joint, decides when that joint
// exists, carries the break limits the manager tests after each step and answers the joint's
// reaction force and torque. Each kind builds its own world-joint definition.
// Threads: main thread only.
#include "Modules/Physics2D/AngleUnits2D.h"
#include "Modules/Physics2D/IntrusiveList2D.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"

namespace Physics2DKit
{
class b2Body;
class b2Joint;
struct b2JointDef;
}

class Rigidbody2D;

// The relative angle of the two bodies kept across re-creations of a hinge, slider or fixed joint,
// so that a joint disabled and enabled again keeps its first zero.
struct KeptReferenceAngle2D
{
    // As the world joint goes: true forgets the angle, false keeps a live joint's.
    void Keep(bool resetKeptState, bool live, float liveRadians)
    {
        if (resetKeptState)
            has = false;
        else if (live)
        {
            has = true;
            radians = liveRadians;
        }
    }
    float Or(float fresh) const { return has ? radians : fresh; }

    bool has = false;
    float radians = 0.0f;
};

// The value records several kinds store.
struct JointMotor2D
{
    float m_MotorSpeed = 0.0f;
    float m_MaximumMotorForce = 10000.0f;
    DECLARE_SERIALIZE(JointMotor2D)
};

struct JointAngleLimits2D
{
    float m_LowerAngle = 0.0f;
    float m_UpperAngle = 359.0f;
    DECLARE_SERIALIZE(JointAngleLimits2D)
};

struct JointTranslationLimits2D
{
    float m_LowerTranslation = 0.0f;
    float m_UpperTranslation = 0.0f;
    DECLARE_SERIALIZE(JointTranslationLimits2D)
};

struct JointSuspension2D
{
    float m_DampingRatio = 0.7f;
    float m_Frequency = 2.0f;
    float m_Angle = 90.0f;
    DECLARE_SERIALIZE(JointSuspension2D)
};

template<class TransferFunction>
void JointMotor2D::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_MotorSpeed);
    TRANSFER(m_MaximumMotorForce);
}

template<class TransferFunction>
void JointAngleLimits2D::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_LowerAngle);
    TRANSFER(m_UpperAngle);
}

template<class TransferFunction>
void JointTranslationLimits2D::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_LowerTranslation);
    TRANSFER(m_UpperTranslation);
}

template<class TransferFunction>
void JointSuspension2D::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_DampingRatio);
    TRANSFER(m_Frequency);
    TRANSFER(m_Angle);
}

// A motor's speed held to [-1000000, 1000000] and its force to [0, 1000000].
JointMotor2D ClampedMotor2D(const JointMotor2D& motor);

class Joint2D : public Behaviour
{
    DECLARE_OBJECT_CLASS(Joint2D, Behaviour)
public:
    // The awake flag of values written by animation: kinds push them into the live world joint.
    static constexpr int32_t kAnimatedValuesAwakeFromLoad = 16;
    // The largest force, torque, speed, frequency or distance the kinds keep.
    static constexpr float kMaxJointValue = 1000000.0f;
    static constexpr float kDegreesToRadians2D = 0.017453292f;
    // A stored value held in its range; NaN becomes the low end.
    static float ClampToRange(float value, float low, float high) { return value >= low ? (value <= high ? value : high) : low; }

    Joint2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Joint2D() override;

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(DeactivateOperation operation) override;

    // Each kind fills its definition and ends in CreateWorldJoint.
    virtual void CreateJoint() = 0;
    // Destroys the world joint; true also forgets what a kind keeps across re-creation.
    virtual void DestroyJoint(bool resetKeptState);
    virtual bool IsBodyOrderReversed() const { return false; }
    // Guards both the connected body and the enable-collision flag.
    virtual bool AllowsConnectedBody() const { return true; }

    InstanceID GetConnectedBody() const { return m_ConnectedRigidBody.GetInstanceID(); }
    void SetConnectedBody(InstanceID body);
    bool GetEnableCollision() const { return m_EnableCollision; }
    void SetEnableCollision(bool enable);
    float GetBreakForce() const { return m_BreakForce; }
    void SetBreakForce(float force);
    float GetBreakTorque() const { return m_BreakTorque; }
    void SetBreakTorque(float torque);
    // (0, 0) and 0 without a world joint or for a step shorter than 0.0001 s.
    Vector2f GetReactionForce(float timeStep) const;
    float GetReactionTorque(float timeStep) const;
    Rigidbody2D* GetAttachedRigidbody() const;

    // Destroys the world joint, then creates it again when the joint is enabled on an active
    // game object.
    void RecreateJoint(bool resetKeptState);
    // The world freed the joint with one of its bodies: only the handle is dropped.
    void ForgetWorldJoint();
    Physics2DKit::b2Joint* GetWorldJoint() const { return m_Joint; }
    bool IsJointCreated() const { return m_JointCreated; }
    IntrusiveNode2D<Joint2D>& GetBreakableNode() { return m_BreakableListNode; }
    // Whether the reaction for the step exceeds a finite limit.
    bool ShouldBreak(float timeStep) const;
    // The component behind a world joint's user data, or null for the body constraints' joints.
    static Joint2D* FromWorldJoint(Physics2DKit::b2Joint* joint);

protected:
    void AddToManager() override;
    void RemoveFromManager() override;
    bool IsReadyToCreate() const;
    // The common checks of every kind's creation: an active game object, and a connected body
    // that is not on an inactive one.
    bool CanCreateJoint() const;
    Physics2DKit::b2Body* GetAttachedWorldBody() const;
    // The connected Rigidbody2D, or null for none, a reference that resolves to nothing and a
    // reference to an object of another class.
    Rigidbody2D* GetConnectedRigidbody() const { return m_ConnectedRigidBody.Get(); }
    Physics2DKit::b2Body* GetConnectedWorldBody() const;
    void CreateWorldJoint(Physics2DKit::b2JointDef& definition);
    // Refuses a non-finite value from a script with a warning.
    bool RefuseNonFinite(bool finite, const char* what) const;

    PPtr<Rigidbody2D> m_ConnectedRigidBody;
    bool m_EnableCollision = false;
    float m_BreakForce;
    float m_BreakTorque;
    Physics2DKit::b2Joint* m_Joint = nullptr;
    bool m_JointCreated = false;
    InstanceID m_OldConnectedRigidBody = kInstanceIDNone;

    // The lossy scale of the component's Transform, (1, 1, 1) without one.
    static Vector3f LossyScaleOf(const Component* component);
    // The connected world body's angle minus the attached one's, in radians.
    float GetRelativeBodyAngle() const;

private:
    void ApplyBreakableListRule();
    IntrusiveNode2D<Joint2D> m_BreakableListNode;
};
