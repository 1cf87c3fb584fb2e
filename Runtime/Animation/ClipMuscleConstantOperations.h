#pragma once
// Creating a clip muscle constant at run time, the queries on it, the import-time precomputations
// of its derived fields, and the check a loaded one passes before anything evaluates it.
#include <cstdint>
#include "Runtime/Animation/AnimationAllocator.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Core/Containers/String.h"

// One block (alignment 16) with the defaults of a new constant, m_Clip set to `clip`, and one
// zeroed ValueDelta per curve of the clip (none when it has no curves or that block fails). Null
// when the constant cannot be allocated, or (with an error) when the clip cannot be sampled
// safely.
ClipMuscleConstant* CreateClipMuscleConstant(Clip* clip, AnimationAllocator& allocator);
// Frees the reference pose values, the value deltas and the constant; the clip stays.
void DestroyClipMuscleConstant(ClipMuscleConstant* constant, AnimationAllocator& allocator);

// Streamed + dense + constant curves of the constant's clip (0 without a clip).
uint32_t GetClipCurveCount(const ClipMuscleConstant& constant);
bool HasMotionCurves(const ClipMuscleConstant& constant);
bool HasRootCurves(const ClipMuscleConstant& constant);
bool HasHumanCurves(const ClipMuscleConstant& constant);

// Samples the clip at its start and stop into m_ValueArrayDelta, m_StartX and m_StopX; for a
// humanoid clip also m_DeltaPose (the start pose relative to the stop pose) and the feet goals at
// the start. A generic clip leaves those as they are.
void InitClipMuscleConstant(ClipMuscleConstant& constant, bool humanoid);
// The same humanoid computation between any two clip times, into the outputs: the first pose
// relative to the second, both roots and the first pose's feet goals. The constant is not changed;
// nothing is written when the clip cannot be sampled.
void ComputeClipDeltaPose(const ClipMuscleConstant& constant, HumanPose& deltaPose, xform& firstRoot, xform& secondRoot,
    xform& firstLeftFoot, xform& firstRightFoot, float firstTime, float secondTime, AnimationAllocator& allocator);
// m_AverageSpeed and m_AverageAngularSpeed from `sampleCount` + 1 samples over the clip; 0 for a
// count below 1.
void ComputeClipAverageSpeed(ClipMuscleConstant& constant, int32_t sampleCount);

// Whether the evaluation can use a loaded constant without reading outside it: the clip itself
// (ClipIsValid), every index entry -1 or below the curve count, a value delta per curve and a
// reference pose, when present, of one value per curve. On failure `problem` (when given) says
// what is wrong.
bool ClipMuscleConstantIsValid(const ClipMuscleConstant& constant, core::string* problem);
