#pragma once
// Root motion of one playing clip: from the clip's curve values at the previous and at the
// current playback time, the delta of the motion transform (stored as motion curves, or derived
// from the root curves), the root in the motion's frame and, for humanoid clips, both foot goals
// with their deltas and speeds, all into one MotionOutput. Nothing is sampled here: the caller
// passes both value arrays (one float per clip curve; the same array may be passed twice).
//
// Animation-set slots read: 0-6 motion (T.x, T.y, T.z, Q.x, Q.y, Q.z, Q.w), 7-13 root, 14-20 left
// foot goal, 21-27 right foot goal (goals relative to the root).
#include <cstdint>
#include "Runtime/Animation/AnimationAllocator.h"
#include "Runtime/Animation/MotionOutput.h"

struct ClipMuscleConstant;

struct ClipMuscleInput
{
    // Playback times normalised to the clip (1 = one clip length).
    float Time = 0.0f;
    float PreviousTime = 0.0f;
    // Its sign bit gives the direction, its magnitude scales DeltaTime.
    float Speed = 1.0f;
    // Combined with the clip's own mirror flag by XOR.
    bool Mirror = false;
    // Added to the clip's cycle offset.
    float CycleOffset = 0.0f;
    // MotionX includes the whole loops played so far.
    bool AccumulateLoops = false;
    // MotionX, MotionStartX and MotionStopX relative to the motion start.
    bool StartRelative = true;
};

ClipMuscleInput* CreateClipMuscleInput(AnimationAllocator& allocator);
void DestroyClipMuscleInput(ClipMuscleInput* input, AnimationAllocator& allocator);

const int32_t kMotionSlot = 0;
const int32_t kRootSlot = 7;
const int32_t kFirstGoalSlot = 14;

// The seven slots from `first` as a transform: translation, normalised rotation, unit scale. An
// unmapped slot reads 0 (1 for the rotation's w).
xform GetXformFromValues(const ClipMuscleConstant& constant, const float* values, int32_t first);
// The same from the clip's start or stop values.
xform GetXformFromStartValues(const ClipMuscleConstant& constant, int32_t first);
xform GetXformFromStopValues(const ClipMuscleConstant& constant, int32_t first);
inline xform GetMotionX(const ClipMuscleConstant& c, const float* values) { return GetXformFromValues(c, values, kMotionSlot); }
inline xform GetRootX(const ClipMuscleConstant& c, const float* values) { return GetXformFromValues(c, values, kRootSlot); }
inline xform GetGoalX(const ClipMuscleConstant& c, const float* values, int32_t goal) { return GetXformFromValues(c, values, kFirstGoalSlot + 7 * goal); }
inline xform GetMotionStartX(const ClipMuscleConstant& c) { return GetXformFromStartValues(c, kMotionSlot); }
inline xform GetMotionStopX(const ClipMuscleConstant& c) { return GetXformFromStopValues(c, kMotionSlot); }
inline xform GetRootStartX(const ClipMuscleConstant& c) { return GetXformFromStartValues(c, kRootSlot); }
inline xform GetRootStopX(const ClipMuscleConstant& c) { return GetXformFromStopValues(c, kRootSlot); }

// Clip time in seconds for a normalised playback time. A looping clip wraps time + cycle offset
// into [0, 1) (a negative time into (0, 1]) and counts the loops; another clamps the time to
// [0, 1]. Negative speed plays from the end.
float ComputeClipTime(bool loop, float& normalizedTime, float& loopCount, bool negative, float time,
    float startTime, float stopTime, float cycleOffset, float speed);

// x moved by (dT, dQ) (the translation added, not rotated), then the kept parts taken from the
// reference.
void ApplyMotionOffset(xform& x, const float3& dT, const float4& dQ, const xform& reference, bool keepRotation, bool keepHeight, bool keepHorizontal);
// x advanced by `cycles` whole loops of start -> stop (stop -> start when running backwards).
void AddLoopCycles(xform& out, const xform& x, const xform& start, const xform& stop, int32_t cycles, float speed);
// x composed with itself n times; the identity for n <= 0.
xform XformPower(const xform& x, int32_t n);
inline const xform& SelectXform(bool flag, const xform& a, const xform& b) { return flag ? a : b; }

// The rotation about +y by `degrees` (wrapped into (-180, 180]).
float4 OrientationOffsetY(float degrees);
// The yaw part of a rotation: its rotation about the world up axis.
float4 YawOnly(const float4& q);

void ComputeClipMotion(const ClipMuscleConstant& constant, const ClipMuscleInput& input, const float* previousValues,
    const float* currentValues, MotionOutput& output, bool humanoid);

// 2 atan(s / sqrt(1 - s^2)) / s per unit of the rotation's x, y, z: the angle of a unit rotation
// over its sine; 1 - s^2 rounded below 0 counts as 0.
float RotationAngleOverSine(float s);
