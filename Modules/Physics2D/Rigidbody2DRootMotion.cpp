// An animator's root motion moving a 2D body: a kinematic body is placed, a dynamic one is given
// the velocity that covers the motion while the simulation keeps its share of the fall.
#include "Modules/Physics2D/Rigidbody2D.h"

#include <cmath>
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/RootMotionData.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/TimeManager.h"

using namespace Physics2DKit;

namespace
{
// The velocity that covers a frame's motion; none while the clock has no usable frame time, as
// the inverse of a zero frame would turn the motion itself into a velocity.
bool InverseDeltaTime(float& inverse)
{
    const TimeManager* time = GetTimeManagerPtr();
    if (!time || !(time->GetDeltaTime() > 0.0f) || !std::isfinite(time->GetDeltaTime()))
        return false;
    inverse = time->GetInverseDeltaTime();
    return std::isfinite(inverse);
}
} // namespace

void Rigidbody2D::HandleRootMotionMessage(Object* receiver, int32_t, MessageData& data)
{
    if (RootMotionData* motion = data.GetPointer<RootMotionData>())
        static_cast<Rigidbody2D*>(receiver)->ApplyRootMotion(*motion);
}

void Rigidbody2D::ApplyRootMotion(RootMotionData& motion)
{
    if (!m_Body || m_Body->GetType() == b2_staticBody || motion.handled)
        return;
    const float angle = AngleOfRotation2D(motion.targetRotation);
    if (m_Body->GetType() == b2_kinematicBody)
    {
        const b2Vec2 p = m_Body->GetPosition();
        m_Body->SetTransform(b2Vec2(p.x + motion.deltaPosition.x, p.y + motion.deltaPosition.y), angle);
    }
    else
    {
        const float weight = motion.gravityWeight;
        const Physics2DSettings* settings = GetPhysics2DSettings();
        // The share of gravity the animation takes over is cancelled for this step.
        if (m_GravityScale > 0.0f && settings)
            AddForce(settings->GetGravity() * (-(1.0f - weight) * m_GravityScale * m_Mass), kForce);
        float inverseDelta = 0.0f;
        Transform* transform = GetTransformPtr();
        if (transform && InverseDeltaTime(inverseDelta))
        {
            const Quaternionf rotation = transform->GetRotation();
            const Quaternionf inverse = Conjugate(rotation);
            const Vector2f current = GetVelocity();
            const Vector3f a = RotateVectorByQuaternion(inverse, motion.deltaPosition * inverseDelta);
            const Vector3f v = RotateVectorByQuaternion(inverse, Vector3f(current.x, current.y, 0.0f));
            const Vector3f world = RotateVectorByQuaternion(rotation, Vector3f(a.x, weight * v.y + (1.0f - weight) * a.y, a.z));
            SetVelocity(Vector2f(world.x, world.y));
        }
        MoveRotation(angle * kDegreesPerRadian);
    }
    m_Body->SetAwake(true);
    motion.handled = true;
}
