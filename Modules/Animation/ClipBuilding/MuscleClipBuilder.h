#pragma once
// Compiling a clip's curves into the form the Animator samples: each curve, as it is added, goes
// to the streamed (keyed cubic segments), dense (sampled per frame) or constant (one value) part
// of a Clip, with one binding per curve; finalisation counts values and maps animation-set slots
// to curves; the build makes the Clip and its ClipMuscleConstant. Curves stay the caller's and
// must outlive the build. Main thread or any one thread at a time.
#include "Runtime/Animation/AnimationClipCurves.h"
#include "Runtime/Animation/ClipMuscleConstant.h"

class AnimationAllocator;

enum ClipCurveKind : int32_t
{
    kStreamedCurves = 0,
    kDenseCurves = 1,
    kConstantCurves = 2,
    kClipCurveKindCount = 3,
};

typedef dynamic_array<PPtrKeyframe> PPtrKeyframes;

struct ClipCurveGroup
{
    dynamic_array<AnimationCurveVec3*> positionCurves{kMemDynamicArray};
    dynamic_array<AnimationCurveVec3*> eulerCurves{kMemDynamicArray};
    dynamic_array<AnimationCurveQuat*> rotationCurves{kMemDynamicArray};
    dynamic_array<AnimationCurveVec3*> scaleCurves{kMemDynamicArray};
    dynamic_array<AnimationCurve*> floatCurves{kMemDynamicArray};
    // Only the streamed group holds any.
    dynamic_array<PPtrKeyframes*> pptrCurves{kMemDynamicArray};
    size_t valueCount = 0;
    size_t keyCount = 0;
    // One per added curve, in the order of the add calls.
    dynamic_array<GenericBinding> bindings{kMemDynamicArray};
};

struct MuscleClipBuildInfo
{
    MuscleClipBuildInfo();

    // Per animation-set slot the clip curve that drives it, -1 none.
    int32_t indexMap[kClipIndexArrayCount];
    ClipCurveGroup groups[kClipCurveKindCount];
    size_t totalBindingCount = 0;
    size_t totalValueCount = 0;
    // Makes finalisation answer true even without curves.
    bool build = false;
    // The dense part's range and rate; the rate also decides which curves may go dense.
    float startTime;
    float stopTime;
    float sampleRate = 30.0f;
};

// Add every position curve, then the rotation, Euler, scale, float and object-reference curves:
// the values of each part follow that order, and finalisation lines float bindings up with their
// values by it. A curve without keys or with a non-finite first or last key time is not added. A
// constant curve is constant whatever `streamedOnly` says.
void AddPositionCurve(AnimationCurveVec3& curve, const core::string& path, MuscleClipBuildInfo& info, bool streamedOnly);
void AddRotationCurve(AnimationCurveQuat& curve, const core::string& path, MuscleClipBuildInfo& info, bool streamedOnly);
void AddEulerCurve(AnimationCurveVec3& curve, const core::string& path, MuscleClipBuildInfo& info, bool streamedOnly);
void AddScaleCurve(AnimationCurveVec3& curve, const core::string& path, MuscleClipBuildInfo& info, bool streamedOnly);
// A float curve bound to the Transform class itself is refused with a warning (transforms are
// animated through their position, rotation and scale curves).
void AddFloatCurve(AnimationCurve& curve, const GenericBinding& binding, MuscleClipBuildInfo& info, bool streamedOnly);
// Always streamed; one bound to Transform is dropped silently.
void AddPPtrCurve(PPtrKeyframes& curve, const GenericBinding& binding, MuscleClipBuildInfo& info);

// Value and key counts, the slot map; whether there is anything to build. A muscle binding whose
// slot lies outside the animation set is left out of the map with a warning.
bool FinalizeMuscleClipBuildInfo(MuscleClipBuildInfo& info);
// Fills `bindings` (its object table gets the PPtr curves' objects) and builds the Clip and a new
// ClipMuscleConstant from `allocator`; null, with an error, when the allocator gives no clip or
// the constant cannot be made.
ClipMuscleConstant* BuildMuscleClip(const MuscleClipBuildInfo& info, AnimationClipBindingConstant& bindings, AnimationAllocator& allocator);

// The storage tests, exposed for tests.
bool IsConstantCurve(const AnimationCurve& curve);
bool IsConstantCurve(const AnimationCurveVec3& curve);
bool IsConstantCurve(const AnimationCurveQuat& curve);
bool IsDenseCurve(const AnimationCurve& curve, float sampleRate);
bool IsDenseCurve(const AnimationCurveVec3& curve, float sampleRate);
bool IsDenseCurve(const AnimationCurveQuat& curve, float sampleRate);
