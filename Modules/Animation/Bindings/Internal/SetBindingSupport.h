#pragma once
// What binding an animation set and writing its values share: the slot counters per value kind
// and the destruction callback of the bindings' targets.
#include <cstdint>
#include "Runtime/Animation/AnimationClipCurves.h"

class Object;
struct AnimationSetBindings;

namespace setbinding
{
// Transform bindings take their value slots in order within their kind: positions, rotations
// (Euler ones too, stored as quaternions) and scales count apart.
struct KindCounters
{
    int32_t position = 0;
    int32_t rotation = 0;
    int32_t scale = 0;

    // The slot of the next binding of `kind`, -1 for a kind that has no transform slot.
    int32_t Next(uint32_t kind)
    {
        switch (kind)
        {
        case kBindTransformPosition: return position++;
        case kBindTransformRotation: case kBindTransformEuler: return rotation++;
        case kBindTransformScale: return scale++;
        default: return -1;
        }
    }
};

// Registered once on every object the bindings write.
void OnBoundTargetEvent(void* user, Object* sender, int32_t kind);
void RegisterTargetCallbacks(AnimationSetBindings& bindings);
void UnregisterTargetCallbacks(AnimationSetBindings& bindings);
}
