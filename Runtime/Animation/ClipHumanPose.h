#pragma once
// The humanoid pose of a clip: its animation-set slots read into a HumanPose (root, the four goals
// relative to the root, body muscles, both hands' fingers and the translation freedoms), the pose
// of one evaluation (loop blend, mirroring, goals carried into the frame of the clip's motion),
// single slot values read back out of a pose, and the pose mask bit that guards each slot.
//
// Slots: 0-6 motion, 7-13 root, 14 + 7g to 20 + 7g goal g, 42-96 muscles, 97-116 left fingers,
// 117-136 right fingers, 137 + 3k + c translation freedom k, component c.
#include <cstdint>
#include "Runtime/Animation/AnimationMath.h"

struct ClipMuscleConstant;
struct ClipMuscleInput;
struct HumanPose;
struct HumanPoseMask;
struct MotionOutput;

// Writes the mapped fields of `pose` from one float per clip curve. An unmapped slot reads 0, an
// unmapped rotation w 1; rotations are normalised; the root's scale becomes 1, the goals' stay.
// Fields of no slot are left as they were: callers clear the pose first.
void ValuesToHumanPose(const ClipMuscleConstant& constant, const float* values, HumanPose& pose);
// The same from the clip's start values (nothing without value deltas).
void StartValuesToHumanPose(const ClipMuscleConstant& constant, HumanPose& pose);

// The clip's pose at the input's time: the slot values, the loop mismatch spread over the cycle
// when the clip loops with loop blend, mirrored when exactly one of the input and the clip asks
// for it, then the root set to the motion's root and each goal carried by it.
void ComputeClipHumanPose(const ClipMuscleConstant& constant, const ClipMuscleInput& input, const float* values,
    const MotionOutput& motion, HumanPose& pose);

// The clip's pose for a playing clip: ComputeClipHumanPose, then for an additive evaluation the
// pose relative to the clip's reference pose (the reference values, else the clip's start),
// mirrored as the clip is, with the four goals reset to identity.
void HumanPoseFromClip(const ClipMuscleConstant& constant, const ClipMuscleInput& input, const float* values, const MotionOutput& motion,
    bool additive, HumanPose& pose);

// One slot's value: 0-6 from `motion`, 7-160 from the pose, 0 above.
float GetHumanPoseSlotValue(const HumanPose& pose, const xform& motion, int32_t slot);
// 0-2 translation x, y, z, 3-6 rotation x, y, z, w; 0 otherwise.
float GetXformComponent(const xform& x, int32_t component);
// x, y, z for 0, 1, 2; 0 otherwise.
float GetFloat3Component(const float3& v, int32_t component);
// A slot's place in its seven-float transform group (slots 0-41), -1 above.
int32_t GetTQComponent(int32_t slot);
// The mask bit guarding a slot: true for the motion slots 0-6, false above 160.
bool GetHumanPoseMaskBit(const HumanPoseMask& mask, int32_t slot);
