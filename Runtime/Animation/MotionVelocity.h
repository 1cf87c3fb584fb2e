#pragma once
// Root motion stored as velocities and re-integrated over another step, and parameter damping.
#include "Runtime/Animation/AnimationMath.h"

struct alignas(16) MotionVelocity
{
    float DeltaTime = 0.0f;
    // x, y, z used.
    float4 Velocity;
    // Rotation axis times angle per second; x, y, z used.
    float4 AngularVelocity;
};

// Velocity x DeltaTime (all four lanes).
float4 GetDisplacement(const MotionVelocity& velocity);
// The rotation by AngularVelocity x DeltaTime; identity for no rotation.
float4 GetRotationStep(const MotionVelocity& velocity);
// Translation GetDisplacement, rotation GetRotationStep, unit scale.
xform GetMotionStep(const MotionVelocity& velocity);
// delta.t / DeltaTime; 0 when DeltaTime is 0.
void SetVelocityFromTranslation(MotionVelocity& velocity, const xform& delta);
// The angular velocity of rotation q over DeltaTime (the sign of q.w is ignored), also returned;
// 0 for no rotation or a DeltaTime of 0.
float4 SetAngularVelocityFromRotation(MotionVelocity& velocity, const float4& q);
void SetMotionVelocity(MotionVelocity& velocity, const xform& delta);

// Moves towards a value by |dt| / (|dt| + DampTime) of the remaining distance per update; a
// DampTime not above 0 jumps to the value.
struct FloatDamper
{
    float DampTime = 0.0f;
    float PreviousValue = 0.0f;

    float Update(float value, float deltaTime);
};

struct VectorDamper
{
    float DampTime = 0.0f;
    float4 PreviousValue;

    void Update(const float4& value, float deltaTime);
};
