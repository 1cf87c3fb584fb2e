// The body arithmetic the force effectors share, written out because its exact form matters.
#include "Modules/Physics2D/Effectors/ForceEffectors2D.h"

#include <cmath>
#include "External/Physics2DKit/Body.h"
#include "External/Physics2DKit/Fixture.h"

using namespace Physics2DKit;

namespace effector2d
{
// The negated comparison catches NaN: comparing it with low is false, so low is returned.
float ClampSetting(float value, float low, float high) { return !(value >= low) ? low : (value > high ? high : value); }

void WakeBody(b2Body& body)
{
    // An awake body keeps its accumulated sleep time; zeroing it on each push could stop a
    // steadily pushed body from ever resting.
    if (body.IsAwake())
        return;
    body.m_flags |= b2Body::e_awakeFlag;
    body.m_sleepTime = 0.0f;
}

void ApplyForceAtPoint(b2Body& body, const Vector2f& force, const Vector2f& point)
{
    WakeBody(body);
    const b2Vec2& c = body.GetWorldCenter();
    body.m_force.x += force.x;
    body.m_force.y += force.y;
    // Lever arm from the centre of mass crossed with the force: centre (1, 0), point (3, 0) and
    // force (0, 5) add 2 * 5 - 0 * 0 = 10.
    body.m_torque += (point.x - c.x) * force.y - (point.y - c.y) * force.x;
}

void ApplyLinearDrag(b2Body& body, float drag, float timeStep)
{
    if (!(drag > 0.0f) || body.GetType() == b2_staticBody)
        return;
    // For a positive time step the factor lies between 0 and 1, so strong drag slows a body
    // without reversing it: drag 2 over 0.5 s gives 0.5.
    const float factor = 1.0f / (drag * timeStep + 1.0f);
    b2Vec2 v = body.m_linearVelocity;
    v.x *= factor;
    v.y *= factor;
    if (v.x * v.x + v.y * v.y > 0.0f)
        WakeBody(body);
    body.m_linearVelocity = v;
}

void ApplyAngularDrag(b2Body& body, float drag, float timeStep)
{
    if (!(drag > 0.0f) || body.GetType() == b2_staticBody || body.IsFixedRotation())
        return;
    const float w = body.m_angularVelocity * (1.0f / (drag * timeStep + 1.0f));
    if (w * w > 0.0f)
        WakeBody(body);
    body.m_angularVelocity = w;
}

Vector2f ShapeBoundsCentre(const b2Fixture& fixture, int32_t childIndex)
{
    b2AABB box;
    fixture.GetShape()->ComputeAABB(&box, fixture.GetBody()->GetTransform(), childIndex, true);
    return Vector2f((box.lowerBound.x + box.upperBound.x) * 0.5f, (box.lowerBound.y + box.upperBound.y) * 0.5f);
}
}
