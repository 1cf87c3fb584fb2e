#pragma once
// The root-motion result of one clip or animation node, and the operations that mix such results
// between the nodes of an animation graph. Each operation but the clears works on the groups of
// fields that two flags and a human pose mask select:
//  - the motion group (velocities, gravity weight, root, motion, start, stop and target
//    transforms) when `motion` is set, or when `goals` is set and the mask's root bit is;
//  - the left and right foot groups when `goals` is set and the mask has that foot's goal bit;
//  - MotionXZWeight whenever `goals` is set.
// With both flags clear nothing is done. DeltaTime belongs to no group: only the clears touch it.
#include "Runtime/Animation/AnimationMath.h"

struct HumanPoseMask;

struct alignas(16) MotionOutput
{
    // Real time covered by the step, seconds.
    float DeltaTime = 0.0f;
    // Of the motion transform, in the frame of the motion at the previous time.
    float4 Velocity;
    // Rotation axis times angle per second.
    float4 AngularVelocity;
    // Root in the frame of the motion at the current time.
    xform RootX;
    xform MotionX;
    xform MotionStartX;
    xform MotionStopX;
    // Humanoid clips only: the foot goals in the motion's frame, their change over the step and
    // their speeds.
    xform LeftFootX;
    xform RightFootX;
    xform LeftFootDeltaX;
    xform RightFootDeltaX;
    float LeftFootSpeedT = 0.0f;
    float LeftFootSpeedQ = 0.0f;
    float RightFootSpeedT = 0.0f;
    float RightFootSpeedQ = 0.0f;
    float GravityWeight = 0.0f;
    // 1 when the clip's horizontal motion is not baked into the pose.
    float MotionXZWeight = 0.0f;
    xform TargetX;
};

// Every float 0, vectors 0, every transform identity.
void ClearMotionOutput(MotionOutput& output);
// As ClearMotionOutput, but RootX, MotionX, GravityWeight and MotionXZWeight are kept.
void ResetMotionOutput(MotionOutput& output);
// Ready to accumulate into: every float but DeltaTime 0, vectors and translations 0, rotations the
// zero quaternion, scales 1.
void ZeroMotionOutput(MotionOutput& output);

void CopyMotionOutput(MotionOutput& destination, const MotionOutput& source, bool motion, bool goals, const HumanPoseMask& mask);
// destination += weight x source; rotations are summed in one hemisphere, foot speeds take the
// maximum, scales are not touched.
void AccumulateMotionOutput(MotionOutput& destination, const MotionOutput& source, bool motion, bool goals, const HumanPoseMask& mask, float weight);
// Finishes an accumulation whose weights summed to weightSum: the weight missing up to 1 goes to
// the identity rotation, the gravity and horizontal weights are averaged.
void NormalizeMotionOutput(MotionOutput& destination, bool motion, bool goals, const HumanPoseMask& mask, float weightSum);
// destination moved towards source by weight; a weight of 1 or more (or NaN) copies.
void BlendMotionOutput(MotionOutput& destination, const MotionOutput& source, bool motion, bool goals, const HumanPoseMask& mask, float weight);
