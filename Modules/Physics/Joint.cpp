/*
 * Keeps one kit joint in step with a component's stored settings. EnsureKitJoint makes the joint
 * with identity local poses, AttachToActors then gives it the settings, the bodies' actors and its
 * frames, and ReleaseJoint frees it. The setters for break, mass and switch values store first and
 * write to the kit only while an unbroken joint exists; the next attach sends what was stored in
 * between. SetupFrames works from anchor and axis in world space and expresses the result in each
 * body's space. m_FramesPending and m_AttachedSwapped carry state between these calls.
 */
#include "Modules/Physics/Joint.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/Joint.h"
#include "Modules/Physics/KitConversions.h"
#include "Modules/Physics/PhysicsSetup.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/RendererBounds.h"
#include "Runtime/Math/VectorUtility.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace Tovan
{
namespace
{
const char* const kConnectToItself = "A joint can't connect the body to itself.";
// Squared axis length below which the axis counts as unset.
const float kMinAxisSqr = 9.99999975e-6f;

bool GameObjectActive(const Component& component)
{
    GameObject* go = component.GetGameObjectPtr();
    return go && go->IsActive();
}

Transform* TransformOf(const Component& component)
{
    GameObject* go = component.GetGameObjectPtr();
    return go ? go->QueryComponent<Transform>() : nullptr;
}
} // namespace

// x and y must be perpendicular unit vectors: the closing Normalize evens out rounding, not a
// skewed basis. Each branch first derives a quaternion part large enough to divide by, w for a
// trace of 0 or more, else the part belonging to the largest diagonal entry, which keeps s at
// about 1 or above. For x = (0, 1, 0) and y = (-1, 0, 0), z is (0, 0, 1), the trace 1 and s 1.414,
// so q.w and q.z both become 0.707: a quarter turn about Z.
Quaternionf JointFrameRotation(const Vector3f& x, const Vector3f& y)
{
    const Vector3f z = Cross(x, y);
    // Columns x, y, z; mRC is row R, column C.
    const float m00 = x.x, m10 = x.y, m20 = x.z;
    const float m01 = y.x, m11 = y.y, m21 = y.z;
    const float m02 = z.x, m12 = z.y, m22 = z.z;
    Quaternionf q;
    const float trace = m00 + m11 + m22;
    if (trace >= 0.0f)
    {
        const float s = std::sqrt(trace + 1.0f);
        q.w = s * 0.5f;
        const float r = 0.5f / s;
        q.x = (m21 - m12) * r;
        q.y = (m02 - m20) * r;
        q.z = (m10 - m01) * r;
    }
    else if (m22 > std::max(m00, m11))
    {
        const float s = std::sqrt(m22 - m00 - m11 + 1.0f);
        q.z = s * 0.5f;
        const float r = 0.5f / s;
        q.x = (m02 + m20) * r;
        q.y = (m12 + m21) * r;
        q.w = (m10 - m01) * r;
    }
    else if (m11 > m00)
    {
        const float s = std::sqrt(m11 - m22 - m00 + 1.0f);
        q.y = s * 0.5f;
        const float r = 0.5f / s;
        q.z = (m21 + m12) * r;
        q.x = (m01 + m10) * r;
        q.w = (m02 - m20) * r;
    }
    else
    {
        const float s = std::sqrt(m00 - m11 - m22 + 1.0f);
        q.x = s * 0.5f;
        const float r = 0.5f / s;
        q.y = (m10 + m01) * r;
        q.z = (m20 + m02) * r;
        q.w = (m21 - m12) * r;
    }
    return Normalize(q);
}

void Joint::Reset()
{
    Super::Reset();
    m_AutoConfigureConnectedAnchor = true;
    // The anchor sits on top of the renderer's box (in the renderer's transform space); an
    // object without renderer bounds keeps it at the body's origin.
    AABB bounds;
    if (GetGameObjectPtr() != nullptr && GetRendererLocalAABB(GetGameObject(), bounds))
        m_Anchor = Vector3f(0.0f, bounds.m_Center.y + bounds.m_Extent.y, 0.0f);
    else
        m_Anchor = Vector3f(0.0f, 0.0f, 0.0f);
    m_ConnectedAnchor = Vector3f(0.0f, 0.0f, 0.0f);
    m_Axis = Vector3f(1.0f, 0.0f, 0.0f);
    m_MassScale = 1.0f;
    m_ConnectedMassScale = 1.0f;
}

void Joint::CheckConsistency()
{
    Super::CheckConsistency();
    Rigidbody* own = OwnBody();
    // A stored link to the own body is dropped without a message, while SetConnectedBody reports
    // the same case as an error.
    if (own && m_ConnectedBody.Get() == own)
        m_ConnectedBody = PPtr<Rigidbody>();
    // Negative values and NaN become 0.
    m_MassScale = m_MassScale > 0.0f ? std::min(m_MassScale, FLT_MAX) : 0.0f;
    m_ConnectedMassScale = m_ConnectedMassScale > 0.0f ? std::min(m_ConnectedMassScale, FLT_MAX) : 0.0f;
}

void Joint::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (GameObjectActive(*this))
        Create();
    else
        ReleaseJoint();
}

void Joint::MainThreadCleanup()
{
    ReleaseJoint();
    Super::MainThreadCleanup();
}

void Joint::Deactivate(DeactivateOperation operation)
{
    ReleaseJoint();
    Super::Deactivate(operation);
}

bool Joint::IsKitJointBroken() const
{
    // Also false without a kit joint; LiveKitJoint then hands out the null m_KitJoint itself.
    return m_KitJoint && (m_KitJoint->getConstraintFlags() & pk::kConstraintBroken) != 0;
}

Rigidbody* Joint::OwnBody() const
{
    GameObject* go = GetGameObjectPtr();
    return go ? go->QueryComponent<Rigidbody>() : nullptr;
}

pk::RigidActor* Joint::OwnActor() const
{
    Rigidbody* body = OwnBody();
    return body ? body->GetActor() : nullptr;
}

pk::RigidActor* Joint::ConnectedActor() const
{
    Rigidbody* body = m_ConnectedBody.Get();
    return body ? body->GetActor() : nullptr;
}

Transform* Joint::ConnectedTransform() const
{
    Rigidbody* body = m_ConnectedBody.Get();
    return body ? TransformOf(*body) : nullptr;
}

void Joint::SetAxis(const Vector3f& axis)
{
    m_Axis = axis;
    UpdateFrames(kFrameRotation);
}

void Joint::SetAnchor(const Vector3f& anchor)
{
    m_Anchor = anchor;
    UpdateFrames(kFramePosition);
}

void Joint::SetConnectedAnchor(const Vector3f& anchor)
{
    // With auto-configuration on and a live joint, the update below computes this field anew from
    // m_Anchor, so the value given here does not last.
    m_ConnectedAnchor = anchor;
    UpdateFrames(kFramePosition);
}

void Joint::SetAutoConfigureConnectedAnchor(bool value)
{
    // Switching on overwrites m_ConnectedAnchor during the update; switching off keeps the last
    // computed value as the stored one.
    m_AutoConfigureConnectedAnchor = value;
    UpdateFrames(kFrameBoth);
}

void Joint::UpdateFrames(int flags)
{
    if (GameObjectActive(*this) && LiveKitJoint())
        SetupFrames(flags);
}

void Joint::SetEnableCollision(bool value)
{
    m_EnableCollision = value;
    if (pk::Joint* joint = LiveKitJoint())
        joint->setConstraintFlag(pk::kConstraintCollisionEnabled, value);
}

void Joint::SetEnablePreprocessing(bool enable)
{
    m_EnablePreprocessing = enable;
    if (pk::Joint* joint = LiveKitJoint())
    {
        // The kit's flag disables preprocessing, hence the negation. The response threshold is
        // above zero only while preprocessing is off.
        joint->setConstraintFlag(pk::kConstraintDisablePreprocessing, !enable);
        joint->setMinResponseThreshold(enable ? 0.0f : 1e-8f);
    }
}

void Joint::SetBreakForce(float force)
{
    // The kit takes both thresholds in one call, so the stored torque goes along. Infinity, the
    // default, is sent as FLT_MAX while the field itself keeps infinity.
    m_BreakForce = force;
    if (pk::Joint* joint = LiveKitJoint())
        joint->setBreakForce(std::min(m_BreakForce, FLT_MAX), std::min(m_BreakTorque, FLT_MAX));
}

void Joint::SetBreakTorque(float torque)
{
    m_BreakTorque = torque;
    if (pk::Joint* joint = LiveKitJoint())
        joint->setBreakForce(std::min(m_BreakForce, FLT_MAX), std::min(m_BreakTorque, FLT_MAX));
}

void Joint::SetMassScale(float scale)
{
    m_MassScale = scale;
    if (pk::Joint* joint = LiveKitJoint())
    {
        joint->setInvMassScale0(scale);
        joint->setInvInertiaScale0(scale);
    }
}

void Joint::SetConnectedMassScale(float scale)
{
    m_ConnectedMassScale = scale;
    if (pk::Joint* joint = LiveKitJoint())
    {
        joint->setInvMassScale1(scale);
        joint->setInvInertiaScale1(scale);
    }
}

void Joint::GetCurrentForces(Vector3f& force, Vector3f& torque) const
{
    force = torque = Vector3f(0.0f, 0.0f, 0.0f);
    // Tests m_KitJoint and not LiveKitJoint: CollectJointBreaks reads the force of joints that
    // have just broken.
    if (!m_KitJoint)
        return;
    pk::Vec3 f, t;
    m_KitJoint->getForce(f, t);
    force = FromKit(f);
    torque = FromKit(t);
}

void Joint::SetConnectedBody(InstanceID instanceID)
{
    if (instanceID != m_ConnectedBody.GetInstanceID())
    {
        // An id that resolves to no object is still stored. Only one that resolves to the own body
        // is refused, and the earlier connection then stays.
        Object* target = instanceID == kInstanceIDNone ? nullptr : PPtr<Object>::FromInstanceID(instanceID).Get();
        Rigidbody* own = OwnBody();
        if (target && own && target == own)
            ErrorString(kConnectToItself);
        else
            m_ConnectedBody.SetInstanceID(instanceID);
    }
    if (GameObjectActive(*this))
        Create();
}

void Joint::CalculateWorldFrame(Vector3f& worldAnchor, Vector3f& worldAxis, Vector3f& worldNormal)
{
    Vector3f axis = SqrMagnitude(m_Axis) < kMinAxisSqr ? Vector3f(1.0f, 0.0f, 0.0f) : m_Axis;
    // The normal is perpendicular to both anchor and axis: anchor (0, 1, 0) with axis (1, 0, 0)
    // gives (0, 0, 1). An anchor at the origin or parallel to the axis gives a zero vector, and
    // the normal is then whatever OrthoNormalize makes of it.
    Vector3f normal = Cross(-m_Anchor, axis);
    OrthoNormalize(axis, normal);
    Transform& own = *TransformOf(*this);
    worldAnchor = own.TransformPoint(m_Anchor);
    worldAxis = own.TransformDirection(axis);
    worldNormal = own.TransformDirection(normal);
}

// Returns the connected anchor in world space. m_ConnectedAnchor is in the connected body's space,
// or in world space without one; autoConfigure first overwrites it so that it meets the own anchor
// at the current poses.
Vector3f Joint::CalculateConnectedAnchor(bool autoConfigure)
{
    Transform* other = ConnectedTransform();
    if (autoConfigure)
    {
        const Vector3f world = TransformOf(*this)->TransformPoint(m_Anchor);
        m_ConnectedAnchor = other ? other->InverseTransformPoint(world) : world;
    }
    return other ? other->TransformPoint(m_ConnectedAnchor) : m_ConnectedAnchor;
}

void Joint::SetupFrames(int flags)
{
    if (!m_KitJoint)
        return;
    Vector3f worldAnchor, worldAxis, worldNormal;
    CalculateWorldFrame(worldAnchor, worldAxis, worldNormal);
    const Vector3f connectedWorld = CalculateConnectedAnchor(m_AutoConfigureConnectedAnchor);
    Transform& own = *TransformOf(*this);
    Transform* other = ConnectedTransform();
    // AttachToActors may have put the own body in slot 1, so both pose indices follow
    // m_AttachedSwapped.
    const uint32_t ownIndex = m_AttachedSwapped ? 1 : 0;
    const uint32_t otherIndex = 1 - ownIndex;

    // Starting from the present pose keeps the half that flags leaves out: a change of anchor
    // alone must not disturb the rotation.
    pk::Transform pose0 = m_KitJoint->getLocalPose(ownIndex);
    if (flags & kFramePosition)
        pose0.p = ToKit(own.InverseTransformDirection(worldAnchor - own.GetPosition()));
    if (flags & kFrameRotation)
        pose0.q = ToKit(JointFrameRotation(own.InverseTransformDirection(worldAxis), own.InverseTransformDirection(worldNormal)));
    m_KitJoint->setLocalPose(ownIndex, pose0);

    pk::Transform pose1 = m_KitJoint->getLocalPose(otherIndex);
    if (flags & kFramePosition)
        pose1.p = ToKit(other ? other->InverseTransformDirection(connectedWorld - other->GetPosition()) : connectedWorld);
    // Both rotations come from the same world axis and normal, so the two frames line up at this
    // moment and the bodies' current relative rotation becomes the joint's zero.
    if (flags & kFrameRotation)
        pose1.q = ToKit(other ? JointFrameRotation(other->InverseTransformDirection(worldAxis), other->InverseTransformDirection(worldNormal))
                              : JointFrameRotation(worldAxis, worldNormal));
    m_KitJoint->setLocalPose(otherIndex, pose1);
}

void Joint::AttachToActors(bool swapBodies)
{
    pk::Joint* joint = LiveKitJoint();
    if (!joint)
        return;
    joint->setBreakForce(std::min(m_BreakForce, FLT_MAX), std::min(m_BreakTorque, FLT_MAX));
    // CollectJointBreaks finds the component through this pointer.
    joint->userData = this;
    SetEnablePreprocessing(m_EnablePreprocessing);
    SetMassScale(m_MassScale);
    SetConnectedMassScale(m_ConnectedMassScale);
    joint->setConstraintFlag(pk::kConstraintCollisionEnabled, m_EnableCollision);
    joint->setConstraintFlag(pk::kConstraintVisualization, true);

    Rigidbody* own = OwnBody();
    if (own)
    {
        // The actor must exist and stand at the transform's pose before the frames are computed
        // from the transforms.
        own->Create(true);
        own->SetPoseFromTransform();
    }
    pk::RigidActor* wantedOwn = own ? own->GetActor() : nullptr;
    // Stays null, meaning the world, when there is no connected body, when it is the own body or
    // when its game object is inactive.
    pk::RigidActor* wantedOther = nullptr;
    Rigidbody* connected = m_ConnectedBody.Get();
    if (connected && connected != own && GameObjectActive(*connected))
    {
        connected->Create(true);
        connected->SetPoseFromTransform();
        wantedOther = connected->GetActor();
    }
    pk::RigidActor* actors[2];
    joint->getActors(actors[0], actors[1]);
    const uint32_t ownIndex = swapBodies ? 1 : 0;
    const bool changed = actors[ownIndex] != wantedOwn || actors[1 - ownIndex] != wantedOther || m_AttachedSwapped != swapBodies;
    // Must be set before SetupAllFrames, which picks the pose slots by it; the comparison above
    // still needs the old value.
    m_AttachedSwapped = swapBodies;
    // The actors are left as they are when neither body has one, so the kit is not handed a joint
    // between two nulls.
    if (changed && (wantedOwn || wantedOther))
    {
        actors[ownIndex] = wantedOwn;
        actors[1 - ownIndex] = wantedOther;
        joint->setActors(actors[0], actors[1]);
        SetupAllFrames();
    }
    // Covers a new joint whose actors already match: nothing counts as changed, yet its poses are
    // still the identity ones from creation.
    if (m_FramesPending)
    {
        SetupAllFrames();
        m_FramesPending = false;
    }
}

bool Joint::EnsureKitJoint(KitJointKind kind, bool* made)
{
    if (made != nullptr)
        *made = false;
    // A broken joint is not reused; releasing it lets the code below make a fresh one.
    if (IsKitJointBroken())
        ReleaseJoint();
    // An existing joint is kept whatever `kind` asks for, so a caller that needs another kind has
    // to release it first.
    if (m_KitJoint != nullptr)
        return true;
    pk::Physics* physics = GetPhysicsSDK();
    // Creates the body first so that OwnActor below can return its actor. The connected body is
    // not created here; AttachToActors does that and sets the actors again if they differ.
    if (Rigidbody* own = OwnBody())
        own->Create(true);
    if (physics == nullptr)
        return false;
    switch (kind)
    {
        case kKitJointFixed: m_KitJoint = pk::createFixedJoint(*physics, OwnActor(), pk::Transform(), ConnectedActor(), pk::Transform()); break;
        case kKitJointD6: m_KitJoint = pk::createD6Joint(*physics, OwnActor(), pk::Transform(), ConnectedActor(), pk::Transform()); break;
        case kKitJointDistance: m_KitJoint = pk::createDistanceJoint(*physics, OwnActor(), pk::Transform(), ConnectedActor(), pk::Transform()); break;
    }
    if (m_KitJoint == nullptr)
        return false;
    // The joint was made with identity poses, so the next attach has to compute both frames.
    m_FramesPending = true;
    if (made != nullptr)
        *made = true;
    return true;
}

void Joint::ReleaseJoint()
{
    if (!m_KitJoint)
        return;
    m_KitJoint->release();
    m_KitJoint = nullptr;
    // Any later joint starts without valid frames.
    m_FramesPending = true;
    // A sleeping body may have been resting on the joint's hold; waking both lets them react to
    // its loss.
    if (Rigidbody* connected = m_ConnectedBody.Get())
        connected->WakeUp();
    if (Rigidbody* own = OwnBody())
        own->WakeUp();
}

void Joint::WakeJointActors()
{
    if (!m_KitJoint)
        return;
    pk::RigidActor* actors[2];
    m_KitJoint->getActors(actors[0], actors[1]);
    // A null actor stands for the world. The order of the tests matters: isDynamic has to hold
    // before the cast to RigidDynamic is valid.
    for (pk::RigidActor* actor : actors)
        if (actor && actor->isDynamic() && actor->getScene())
        {
            pk::RigidDynamic* dynamic = static_cast<pk::RigidDynamic*>(actor);
            if (!dynamic->isKinematic() && dynamic->isSleeping())
                dynamic->wakeUp();
        }
}
} // namespace Tovan
