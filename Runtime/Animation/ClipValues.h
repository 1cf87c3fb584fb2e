#pragma once
// Moving values across the border between clip curves and value arrays: a ValueArray (with its
// written mask) filled from one clip's curve values through that clip's bindings, or from its
// start, stop and reference values, Euler-angle curves turned into quaternions on the way; and
// transforms moved between a SkeletonPose and a ValueArray through index triples.
#include <cstdint>
#include "Runtime/Animation/AnimationAllocator.h"
#include "Runtime/Animation/AnimationMath.h"
#include "Runtime/Animation/ValueArray.h"

struct Clip;
struct ClipMuscleConstant;
struct Skeleton;
struct SkeletonPose;
struct SkeletonMatrixPose;

// One clip's map from the values of a value constant to its curves. Each index entry is the first
// curve of the value in the clip's curve values (three curves for a position, Euler rotation or
// scale, four for a quaternion, one for a float or int), -1 when the clip does not animate it.
struct ClipBindings
{
    const Clip* m_Clip = nullptr;
    uint32_t m_Reserved = 0;
    int16_t* m_PositionIndex = nullptr;
    int16_t* m_QuaternionIndex = nullptr;
    int16_t* m_EulerIndex = nullptr;
    // Euler rotation order (0 to 5) per rotation.
    int16_t* m_RotationOrder = nullptr;
    int16_t* m_ScaleIndex = nullptr;
    int16_t* m_FloatIndex = nullptr;
    int16_t* m_IntIndex = nullptr;
    // The clip's values for int curves (not owned); an int curve's value selects an entry.
    const int32_t* m_IntTable = nullptr;
    // Entries of m_IntTable, each `int stride` bytes apart.
    uint32_t m_IntTableCount = 0;
};

struct ClipBindingTable
{
    uint32_t m_Count = 0;
    ClipBindings* m_Bindings = nullptr;
    ValueArrayConstant* m_ValueConstant = nullptr;
    // The "GravityWeight" float value, -1 when none.
    int32_t m_GravityWeightIndex = -1;
    int32_t m_SecondIndex = -1;
    bool m_Flag = false;
};

// `count` zeroed entries; null when a block cannot be had.
ClipBindingTable* CreateClipBindingTable(uint32_t count, AnimationAllocator& allocator);
// Frees every entry's index arrays, the entries, the value constant and the table.
void DestroyClipBindingTable(ClipBindingTable* table, AnimationAllocator& allocator);

// The rotation of Euler angles in degrees, composed in the given order (0 to 5): 0 z y x, 1 y z x,
// 2 x z y, 3 z x y, 4 y x z, 5 x y z (left to right as Hamilton products). Not normalised.
float4 EulerToQuaternion(float x, float y, float z, int32_t order);

// Output entries the clip animates get the curve values and a written flag; the others get the
// default and `defaultFlag`. Entries whose read-mask entry is false (positions, rotations, scales,
// floats; a null mask reads every entry) are left as they are; ints are always written. An int
// curve value that is not finite or selects no table entry gives the default.
void ValuesFromClip(const ValueArray& defaults, const float* values, const ClipBindings& bindings, int32_t intStride,
    ValueArray& output, ValueArrayMask& written, bool defaultFlag, const ValueArrayMask* readMask);
void FloatValuesFromClip(const ValueArray& defaults, const float* values, const ClipBindings& bindings,
    ValueArray& output, ValueArrayMask& written, bool defaultFlag, const ValueArrayMask* readMask);
// One index triple (-1 entries skipped), without read mask.
void TransformValuesFromClip(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const ValueArray& defaults,
    const float* values, const ClipBindings& bindings, ValueArray& output, ValueArrayMask& written, bool defaultFlag);

// The clip's start, stop and reference values (the reference falls back to the start without a
// reference pose) of every read, bound entry; other entries are left as they are.
void DeltasFromClip(const ClipMuscleConstant& constant, const ClipBindings& bindings, const ValueArrayMask& readMask,
    ValueArray& start, ValueArray& stop, ValueArray& reference);
void FloatDeltasFromClip(const ClipMuscleConstant& constant, const ClipBindings& bindings, const ValueArrayMask& readMask,
    ValueArray& start, ValueArray& stop, ValueArray& reference);
// One index triple; an entry not read or not bound gives the identity part in all three.
void TransformDeltasFromClip(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const ClipMuscleConstant& constant,
    const ClipBindings& bindings, const ValueArrayMask& readMask, xform& start, xform& stop, xform& reference);

// (position, rotation, scale) indices into a ValueArray, -1 where the transform has none.
struct ValueIndexTriple
{
    int32_t m_PositionIndex = -1;
    int32_t m_RotationIndex = -1;
    int32_t m_ScaleIndex = -1;
};

// Node i of the pose to the values of triple i.
void SkeletonPoseToValues(const Skeleton& skeleton, const SkeletonPose& pose, const ValueIndexTriple* triples, ValueArray& values);
// Nodes from `firstNode` on, except those whose skip entry is not -1: the default pose with the
// values of triple i where it has them.
void ValuesToSkeletonPose(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values,
    const ValueIndexTriple* triples, SkeletonPose& output, const int32_t* skip, int32_t firstNode);
void ValuesToSkeletonMatrixPose(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values,
    const ValueIndexTriple* triples, SkeletonMatrixPose& output, const int32_t* skip, int32_t firstNode);
// `node` and its ancestors below `stop`, parents first, through triple map[node] (the default
// pose entry of the same index where the triple has no value). Nothing for node -1 or stop.
void ValuesToSkeletonPoseChain(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values,
    const ValueIndexTriple* triples, const int32_t* nodeToTriple, SkeletonPose& output, int32_t node, int32_t stop);
void SkeletonPoseChainToValues(const Skeleton& skeleton, const SkeletonPose& pose, const ValueIndexTriple* triples,
    const int32_t* nodeToTriple, ValueArray& values, int32_t node, int32_t stop);
