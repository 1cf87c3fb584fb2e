// The body's forces, mass overrides, simulation switch and touching tests.
#include "Modules/Physics2D/Rigidbody2D.h"

#include <cmath>
#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Physics2DManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"

using namespace Physics2DKit;

namespace
{
// True only when both components are finite; a single NaN or infinity is enough to reject the
// vector.
bool IsFiniteVector(const Vector2f& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// NaN is tested explicitly because both range comparisons are false for it and it would pass
// through unchanged. So -3 and NaN give 0, while 2000000 and positive infinity give 1000000.
float ClampDrag(float drag) { return std::isnan(drag) || drag < 0.0f ? 0.0f : (drag > Rigidbody2D::kMaxValue ? Rigidbody2D::kMaxValue : drag); }

// The z component of the 3D cross product: (1, 0) with (0, 1) gives 1, so counter-clockwise is
// positive.
float Cross(const Vector2f& a, const Vector2f& b) { return a.x * b.y - a.y * b.x; }

// The inverse rotational inertia about the centre of mass; 0 when rotation is fixed.
float InverseInertia(const b2Body& body)
{
    const b2Vec2 c = body.GetLocalCenter();
    // The body reports inertia about its local origin, so the parallel axis term, mass times
    // squared distance to the centre, is taken off. With inertia 5, mass 2 and centre (1, 0) this
    // leaves 3, and the result is 1/3. The negated comparison below also turns a NaN into 0.
    const float aboutCentre = body.GetInertia() - body.GetMass() * (c.x * c.x + c.y * c.y);
    return body.IsFixedRotation() || !(aboutCentre > 0.0f) ? 0.0f : 1.0f / aboutCentre;
}

// Woken, so that the next step filters its contacts again.
void OnLayersChanged(Object* receiver, int32_t, MessageData&) { static_cast<Rigidbody2D*>(receiver)->WakeUp(); }

// Answers true when the caller must stop. Callers put it last in their conditions, so a missing or
// non-dynamic body returns without logging a warning.
bool RefuseForce(bool finite)
{
    if (!finite)
        WarningString("Rigidbody2D forces must be finite; the force was not applied.");
    return !finite;
}
} // namespace

void Rigidbody2D::InitializeClass()
{
    GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), kOnLayersChanged, &OnLayersChanged, nullptr);
    GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), kOnAnimatorMoveBuiltin, &HandleRootMotionMessage, GetRootMotionDataMessageParameterType());
}

void Rigidbody2D::AddForceAtPosition(const Vector2f& force, const Vector2f& position, ForceMode2D mode)
{
    // Both the stored type and the world body's type are checked, because SetDragBehaviour makes
    // the world body kinematic while m_BodyType stays dynamic. Forces are ignored during such a
    // drag.
    if (!m_Body || m_BodyType != kRigidbodyDynamic || m_Body->GetType() != b2_dynamicBody || RefuseForce(IsFiniteVector(force) && IsFiniteVector(position)))
        return;
    m_Body->SetAwake(true);
    const b2Vec2 c = m_Body->GetWorldCenter();
    // The lever arm runs from the world centre of mass: a force (0, 10) applied 2 units to its
    // right gives 2 * 10 - 0 * 0 = 20.
    const float torque = Cross(position - Vector2f(c.x, c.y), force);
    if (mode == kImpulse)
    {
        // An impulse divided by mass is a velocity change: 6 along x on a mass of 2 moving at 1
        // gives 1 + 0.5 * 6 = 4.
        const float inverseMass = m_Body->GetMass() > 0.0f ? 1.0f / m_Body->GetMass() : 0.0f;
        const b2Vec2 v = m_Body->GetLinearVelocity();
        m_Body->SetLinearVelocity(b2Vec2(v.x + inverseMass * force.x, v.y + inverseMass * force.y));
        // With fixed rotation the inverse inertia is 0, so the spin stays as it was.
        m_Body->SetAngularVelocity(m_Body->GetAngularVelocity() + InverseInertia(*m_Body) * torque);
        return;
    }
    m_Body->ApplyForceToCenter(b2Vec2(force.x, force.y), true);
    m_Body->ApplyTorque(torque, true);
}

void Rigidbody2D::AddForce(const Vector2f& force, ForceMode2D mode)
{
    if (!m_Body)
        return;
    // Using the centre of mass as the point makes the lever arm zero, so no torque arises. The
    // body is read here, before the callee's own null check.
    const b2Vec2 c = m_Body->GetWorldCenter();
    AddForceAtPosition(force, Vector2f(c.x, c.y), mode);
}

void Rigidbody2D::AddRelativeForce(const Vector2f& force, ForceMode2D mode)
{
    if (!m_Body)
        return;
    // Turns the force from body space to world space by the body's angle; at a quarter turn (1, 0)
    // becomes (0, 1).
    const float a = m_Body->GetAngle(), c = std::cos(a), s = std::sin(a);
    AddForce(Vector2f(c * force.x - s * force.y, s * force.x + c * force.y), mode);
}

void Rigidbody2D::AddTorque(float torque, ForceMode2D mode)
{
    if (!m_Body || m_BodyType != kRigidbodyDynamic || m_Body->GetType() != b2_dynamicBody || RefuseForce(std::isfinite(torque)))
        return;
    m_Body->SetAwake(true);
    if (mode == kImpulse)
        m_Body->SetAngularVelocity(m_Body->GetAngularVelocity() + InverseInertia(*m_Body) * torque);
    else
        m_Body->ApplyTorque(torque, true);
}

Vector2f Rigidbody2D::GetCenterOfMass() const
{
    // In body space, and read from the body rather than m_CenterOfMass, so it also answers when no
    // custom centre was set.
    if (!m_Body || m_Body->GetType() == b2_staticBody)
        return Vector2f();
    return Vector2f(m_Body->GetLocalCenter().x, m_Body->GetLocalCenter().y);
}

void Rigidbody2D::SetCenterOfMass(const Vector2f& centre)
{
    if (!m_Body || RefuseNonFiniteValue(IsFiniteVector(centre), "centerOfMass"))
        return;
    m_CenterOfMass = centre;
    // The value and flag are stored before the mass reset, since the body learns of a custom
    // centre through the owner callbacks that read them.
    m_CenterOfMassSet = true;
    m_Body->ResetMassData();
}

float Rigidbody2D::GetInertia() const
{
    if (!m_Body || m_Body->GetType() == b2_staticBody)
        return 0.0f;
    return m_InertiaSet ? m_Inertia : m_Body->GetInertia();
}

void Rigidbody2D::SetInertia(float inertia)
{
    // Only NaN is refused here; infinities go on to the clamp, so positive infinity is stored as
    // 1000000 and 0 as 0.0001.
    if (!m_Body || RefuseNonFiniteValue(!std::isnan(inertia), "inertia"))
        return;
    m_Inertia = inertia < kMinMass ? kMinMass : (inertia > kMaxValue ? kMaxValue : inertia);
    m_InertiaSet = true;
    m_Body->ResetMassData();
}

void Rigidbody2D::SetSimulated(bool simulated, bool resync)
{
    // Stored even without a body, so GetSimulated reflects the request either way.
    m_Simulated = simulated;
    if (!m_Body)
        return;
    if (simulated && resync)
    {
        // Pending moves are ended before the body is placed, so velocities they replaced are back
        // in force and no old move carries on from the new pose.
        m_MotionState.ResetPoses(true);
        m_MotionState.RestoreLinearMove();
        m_MotionState.RestoreAngularMove();
        if (Transform* transform = GetTransformPtr())
        {
            Vector3f p;
            Quaternionf q;
            transform->GetPositionAndRotation(p, q);
            m_Body->SetTransform(b2Vec2(p.x, p.y), AngleOfRotation2D(q));
        }
    }
    // Comes after the placement, so that an activated body enters the broad phase at its new pose.
    m_Body->SetActive(simulated);
}

void Rigidbody2D::SetDrag(float drag)
{
    m_LinearDrag = ClampDrag(drag);
    if (m_Body && !m_MotionState.linearMovePending)
        m_Body->SetLinearDamping(m_LinearDrag);
}

void Rigidbody2D::SetAngularDrag(float drag)
{
    m_AngularDrag = ClampDrag(drag);
    if (m_Body && !m_MotionState.angularMovePending)
        m_Body->SetAngularDamping(m_AngularDrag);
}

void Rigidbody2D::SetDragBehaviour(bool dragged)
{
    if (!m_Body || GetBodyType() != kRigidbodyDynamic)
        return;
    // Must precede SetType, which destroys the body's contacts in Box2D. m_BodyType is left alone,
    // so ending the drag can still pass the dynamic check above.
    KeepTrackedContacts();
    m_Body->SetType(dragged ? b2_kinematicBody : b2_dynamicBody);
}

void Rigidbody2D::Sleep()
{
    if (m_Body)
        m_Body->SetAwake(false);
}

// A conversion of the synchronised body pose; (0, 0) without a body.
template<class Convert>
Vector2f ConvertWithBody(b2Body* body, const Vector2f& in, Convert convert)
{
    // The sync comes before the conversion so that pending Transform changes count in the result;
    // it runs even when there is no body.
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->AutoSyncTransforms();
    if (!body)
        return Vector2f();
    const b2Vec2 out = convert(*body, b2Vec2(in.x, in.y));
    return Vector2f(out.x, out.y);
}

// World to body space; GetRelativePoint goes the other way.
Vector2f Rigidbody2D::GetPoint(const Vector2f& world)
{
    return ConvertWithBody(m_Body, world, [](const b2Body& b, const b2Vec2& v) { return b.GetLocalPoint(v); });
}

Vector2f Rigidbody2D::GetRelativePoint(const Vector2f& local)
{
    return ConvertWithBody(m_Body, local, [](const b2Body& b, const b2Vec2& v) { return b.GetWorldPoint(v); });
}

// Vectors are only rotated, whereas the point conversions also apply the body's position.
Vector2f Rigidbody2D::GetVector(const Vector2f& world)
{
    return ConvertWithBody(m_Body, world, [](const b2Body& b, const b2Vec2& v) { return b.GetLocalVector(v); });
}

Vector2f Rigidbody2D::GetRelativeVector(const Vector2f& local)
{
    return ConvertWithBody(m_Body, local, [](const b2Body& b, const b2Vec2& v) { return b.GetWorldVector(v); });
}

Vector2f Rigidbody2D::GetPointVelocity(const Vector2f& world)
{
    // A static body is passed on as null, which yields (0, 0) while the sync still happens.
    b2Body* body = m_Body && m_Body->GetType() != b2_staticBody ? m_Body : nullptr;
    return ConvertWithBody(body, world, [](const b2Body& b, const b2Vec2& p) {
        const b2Vec2 v = b.GetLinearVelocity(), c = b.GetWorldCenter();
        const float w = b.GetAngularVelocity();
        // Linear velocity plus spin times the lever arm turned by 90 degrees: at 2 radians per
        // second, a point 3 units right of the centre of a body otherwise at rest moves at (0, 6).
        return b2Vec2(v.x - w * (p.y - c.y), v.y + w * (p.x - c.x));
    });
}

Vector2f Rigidbody2D::GetRelativePointVelocity(const Vector2f& local) { return GetPointVelocity(GetRelativePoint(local)); }

bool Rigidbody2D::IsTouching(const Collider2D* other) const
{
    Physics2DManager* manager = GetPhysics2DManager();
    if (!other || !manager)
        return false;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    // Gathered afresh on each call; a body without shapes gives an empty list and the answer
    // false.
    GetAttachedColliders(colliders);
    for (const Collider2D* collider : colliders)
        if (manager->IsTouching(collider, other))
            return true;
    return false;
}

bool Rigidbody2D::IsTouchingLayers(uint32_t layerMask) const
{
    Physics2DManager* manager = GetPhysics2DManager();
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    // One matching collider settles the answer; with no manager the loop finds nothing and the
    // result is false.
    for (const Collider2D* collider : colliders)
        if (manager && manager->IsTouchingLayers(collider, layerMask))
            return true;
    return false;
}

bool Rigidbody2D::OverlapPoint(const Vector2f& point) const
{
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (const Collider2D* collider : colliders)
        if (collider->OverlapPoint(point))
            return true;
    return false;
}
