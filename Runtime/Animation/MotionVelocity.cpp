/*
 * Turns a motion step into velocities and back, so that a step recorded over one time can be
 * replayed over another: set DeltaTime, store the velocities, change DeltaTime, then call
 * GetMotionStep. The setters divide by DeltaTime, so it has to be in place before they run. The
 * dampers carry their state between updates in PreviousValue.
 */
#include "Runtime/Animation/MotionVelocity.h"
#include <cmath>
#include "Runtime/Animation/ClipMotion.h"
#include "Runtime/Animation/Internal/XformKernels.h"

float4 GetDisplacement(const MotionVelocity& velocity)
{
    return float4(_mm_mul_ps(velocity.Velocity.Load(), math::Splat(velocity.DeltaTime)));
}

float4 GetRotationStep(const MotionVelocity& velocity)
{
    const __m128 a = _mm_mul_ps(velocity.AngularVelocity.Load(), math::Splat(velocity.DeltaTime));
    const float theta = math::Length3(a);
    // Without rotation there is no axis, and s / theta below would be 0 / 0.
    if (theta == 0.0f)
        return float4(0.0f, 0.0f, 0.0f, 1.0f);
    const float half = theta * 0.5f;
    const float s = _mm_cvtss_f32(math::Sin4(math::Splat(half)));
    const float c = _mm_cvtss_f32(math::Cos4(math::Splat(half)));
    // Turning 3.1416 radians per second about y for 0.5 s gives theta 1.5708 and s = c = 0.7071,
    // so the result is (0, 0.7071, 0, 0.7071), a quarter turn.
    const float4 axis(_mm_mul_ps(a, math::Splat(s / theta)));
    return float4(axis.x, axis.y, axis.z, c);
}

xform GetMotionStep(const MotionVelocity& velocity)
{
    const float4 d = GetDisplacement(velocity);
    return xform(float3(d.x, d.y, d.z), GetRotationStep(velocity), float3(1.0f, 1.0f, 1.0f));
}

void SetVelocityFromTranslation(MotionVelocity& velocity, const xform& delta)
{
    const float dt = velocity.DeltaTime;
    velocity.Velocity = dt != 0.0f ? float4(delta.t.x / dt, delta.t.y / dt, delta.t.z / dt, delta.t.w / dt) : float4();
}

float4 SetAngularVelocityFromRotation(MotionVelocity& velocity, const float4& q)
{
    const float4 n = math::Normalize(q);
    // For a unit quaternion this is the sine of half the angle, and x, y, z are the axis times
    // that sine.
    const float s = math::Length3(n.Load());
    const float dt = velocity.DeltaTime;
    velocity.AngularVelocity = float4();
    if (s != 0.0f && dt != 0.0f)
    {
        const float k = RotationAngleOverSine(s) / dt;
        velocity.AngularVelocity = float4(n.x * k, n.y * k, n.z * k, 0.0f);
    }
    return velocity.AngularVelocity;
}

void SetMotionVelocity(MotionVelocity& velocity, const xform& delta)
{
    SetVelocityFromTranslation(velocity, delta);
    SetAngularVelocityFromRotation(velocity, delta.q);
}

float FloatDamper::Update(float value, float deltaTime)
{
    const float d = std::fabs(deltaTime);
    // With DampTime 0.1 a step of 0.1 covers half the remaining distance, and a step of 0 leaves
    // the value unchanged.
    const float result = DampTime > 0.0f ? PreviousValue + (value - PreviousValue) * d / (d + DampTime) : value;
    PreviousValue = result;
    return result;
}

void VectorDamper::Update(const float4& value, float deltaTime)
{
    const float d = std::fabs(deltaTime);
    if (!(DampTime > 0.0f))
    {
        PreviousValue = value;
        return;
    }
    const __m128 previous = PreviousValue.Load();
    PreviousValue = float4(_mm_add_ps(previous, _mm_mul_ps(_mm_sub_ps(value.Load(), previous), math::Splat(d / (d + DampTime)))));
}
