#pragma once
// The shared value layout of a set of clips that one Animator plays: every distinct property the
// clips animate, once, sorted into transform, float and object-reference bindings, with the value
// constant that describes them and, per clip, the table that maps its curves to those values.
// Transform channels that are constant and equal in every clip are kept as constant values, to be
// applied once instead of evaluated. Built when an Animator (re)binds, through the caller's
// allocator, and owned by the caller. Main thread only.
#include <cstddef>
#include <cstdint>
#include "Runtime/Animation/ValueArray.h"
#include "Runtime/Transfer/InstanceID.h"

class AnimationAllocator;
class AnimationClip;
class MonoScript;
struct ClipBindingTable;
struct GenericBinding;

struct TransformBindingEntry
{
    uint32_t path;
    uint32_t channel;
};

struct AnimatorClipSet
{
    uint64_t floatBindingCount = 0;
    GenericBinding* floatBindings = nullptr;
    uint64_t objectReferenceBindingCount = 0;
    GenericBinding* objectReferenceBindings = nullptr;
    // The first animatedTransformCount transform bindings are animated; the rest are constant.
    int32_t animatedTransformCount = 0;
    uint64_t transformBindingCount = 0;
    TransformBindingEntry* transformBindings = nullptr;
    // The components of every constant transform binding, in transform binding order.
    uint64_t constantValueCount = 0;
    float* constantValues = nullptr;
    // One ClipBindings per clip, in clip order: m_Clip is the clip's compiled curve data and
    // m_Reserved the number of curves its evaluation must produce. Null and refused clips keep a
    // zeroed entry.
    ClipBindingTable* clipBindings = nullptr;
    // The clips, in clip order; null where the entry is empty.
    AnimationClip** clips = nullptr;
    // The layout follows from the clips' bindings and compiled data alone: every clip given was
    // null or laid out, and no two script ids had to be compared through their scripts' classes
    // (which may load, unload or change). Only such a set may serve another Animator.
    bool reusable = true;
    // Set while SharedAnimatorClipSets hands the set out.
    struct SharedAnimatorClipSet* sharedEntry = nullptr;
    // Where each binding's path sits among the set's distinct paths; null for a set laid out by
    // hand (binding then makes a temporary one).
    struct ClipSetPathIndex* pathIndex = nullptr;
    // How many values of each kind the set's value constant describes, counted once with the
    // layout for every Animator that binds it; a set laid out by hand leaves it unknown.
    ValueKindCounts valueKindCounts;
    bool valueKindCountsKnown = false;
    // The pass masks of every Animator whose bindings keep the set's value counts and give the
    // root no curve: the root-motion pass evaluates none of the values, the pose pass all of
    // them. Made with the layout, never written after (jobs read them); null for a set laid out
    // by hand or when memory ran out, and such Animators make their own.
    ValueArrayMask* rootPassMaskWithoutRootCurves = nullptr;
    ValueArrayMask* posePassMaskWithoutRootCurves = nullptr;
};

// Clips may be null. A clip whose curve indices do not fit the 16-bit slots (more than 32,768
// curves) is refused with one error and laid out as a null clip; null only when memory runs out.
AnimatorClipSet* CreateAnimatorClipSet(AnimationClip* const* clips, size_t count, AnimationAllocator& allocator);
// The same from clip instance ids; a missing object counts as a null clip.
AnimatorClipSet* CreateAnimatorClipSetFromIds(const InstanceID* ids, size_t count, AnimationAllocator& allocator);
// Frees everything through the allocator; null does nothing.
void DestroyAnimatorClipSet(AnimatorClipSet* set, AnimationAllocator& allocator);

// The script of an id when the object exists and is a MonoScript.
MonoScript* ResolveScript(InstanceID id);
// Curves of a binding: 3 for position, scale and Euler channels, 4 for rotation, 1 otherwise.
int32_t CountBindingComponents(uint32_t channel);
// The same for a whole binding: channels count only for Transform bindings.
int32_t CountBindingComponents(const GenericBinding& binding);
