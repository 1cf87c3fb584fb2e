#pragma once
// An Animator's curve bindings: its clip set's transform, float and object-reference bindings
// bound once to its hierarchy, with where each value lives in the evaluated value array, and the
// per-frame writes of those values into the scene.
//
// Two variants: one for an animator that keeps its full transform hierarchy (transform bindings
// write transforms), one for an optimised hierarchy (transform values stay in the skeleton's
// slots; only exposed transforms remain, and they only learn whether a scale reaches them).
// When allowed, the clip set's trailing constant transform bindings are dropped, as long as the
// scene already holds their values; the bindings from the first differing one on are kept.
//
// The bindings follow the destruction of what they write: a destroyed target is nulled and its
// values skipped from then on. Main thread only.
#include <cstdint>

class AnimationAllocator;
class BoundTargetCallbacks;
class Object;
class Transform;
struct AnimatorClipSet;
struct AvatarConstant;
struct AvatarTransformBindings;
struct CurveTarget;
struct TransformPathWalk;
struct ValueArray;
struct ValueArrayConstant;

// The value slots of one skeleton node, -1 for none.
struct SkeletonValueSlots
{
    int32_t position;
    int32_t rotation;
    int32_t scale;
};

struct BindingValueSet
{
    // The first value descriptions of the set's constant: all but the dropped ones. With none
    // dropped, the set's own constant (not owned), else a copy.
    ValueArrayConstant* valueConstant = nullptr;
    bool ownsValueConstant = false;
    ValueArray* values = nullptr;
    // One entry per avatar skeleton node; null without a skeleton.
    SkeletonValueSlots* skeletonSlots = nullptr;
    uint32_t skeletonSlotCount = 0;
    // The clip set's own value description (not owned).
    const ValueArrayConstant* setValueConstant = nullptr;
};

struct AnimationSetBindings
{
    // Per kept transform binding: its kind (position 1, rotation 2, scale 3, Euler 4) and its
    // target transform in targetObject, null when unbound.
    uint64_t transformCount = 0;
    CurveTarget* transforms = nullptr;
    uint64_t floatCount = 0;
    CurveTarget* floats = nullptr;
    uint64_t intCount = 0;
    CurveTarget* ints = nullptr;
    // Optimised variant: one byte per exposed transform, 1 when a scale binding reaches it.
    uint32_t exposedCount = 0;
    uint8_t* exposedScaleFlags = nullptr;
    // 0 without bound transform entries, 3 with some, 11 when one of them writes a scale.
    int32_t changeMask = 0;
    BindingValueSet* valueSet = nullptr;
    // The constant transform bindings were dropped and the scene holds their values.
    bool constantOptimization = false;
    // The value slots that drive the root transform itself, -1 for none.
    int32_t rootPositionSlot = -1;
    int32_t rootRotationSlot = -1;
    int32_t rootScaleSlot = -1;
    // The owner's keeper of the targets' destruction callbacks; null when the record registered
    // them itself.
    BoundTargetCallbacks* callbacks = nullptr;
};

// What an owner that binds the same rig again and again keeps between its binds, each optional:
// the walk of its hierarchy, and the destruction callbacks on its targets.
struct BindingReuse
{
    TransformPathWalk* walk = nullptr;
    BoundTargetCallbacks* callbacks = nullptr;
};

// Bindings for an animator that keeps its full hierarchy under `root`. Transform bindings on
// human bones of a human avatar stay unbound (the human pose writes those). `animator` names the
// logs. Null when memory runs out (logged).
AnimationSetBindings* BindAnimationSet(const AnimatorClipSet& set, Transform& root, const AvatarConstant& avatar,
    bool allowConstantOptimization, AnimationAllocator& allocator, const Object* animator, const BindingReuse& reuse = BindingReuse());
// Bindings for an animator whose hierarchy was optimised away: `exposed` is its exposed-form
// avatar table. Null when memory runs out (logged).
AnimationSetBindings* BindAnimationSetOptimized(const AnimatorClipSet& set, Transform& root, const AvatarConstant& avatar,
    const AvatarTransformBindings& exposed, bool allowConstantOptimization, AnimationAllocator& allocator);
// Starts fetching the bound transforms, their game objects and names into the cache, all at
// once. A rebind meets the same rig again: its clear, its walk and its default reads would
// otherwise wait for each cold transform one after another. Changes nothing.
void PrefetchBoundTransforms(const AnimationSetBindings& bindings);
// Unregisters from every target (or leaves that to the owner's keeper), frees the value set and
// the bindings. Null does nothing.
void DestroyAnimationSetBindings(AnimationSetBindings* bindings, AnimationAllocator& allocator);

// Writes each bound float curve from the values' float slots; each object whose values changed
// is told once per run of consecutive changed curves on it.
void ApplyFloatBindings(const AnimationSetBindings& bindings, const ValueArray& values);
// The same for object-reference curves, from the integer slots (instance ids).
void ApplyIntBindings(const AnimationSetBindings& bindings, const ValueArray& values);
// Every bound transform entry but the root's, without notification; `changeMask` marks the
// change systems to tell later.
void ApplyTransformValues(const AnimationSetBindings& bindings, const ValueArray& values, const Transform& root, uint64_t changeMask);
// With `scaleOnly`, or without root position and rotation slots: whether a root scale slot
// exists; otherwise true.
bool HasRootTransformValues(const AnimationSetBindings& bindings, bool scaleOnly);
// The root's position and rotation (unless skipped) and scale from their slots, then the root's
// hierarchy change; `notify` marks the writes and the change as animation writes.
void ApplyRootTransformValues(const AnimationSetBindings& bindings, const ValueArray& values, Transform& root,
    bool skipPositionAndRotation, bool notify);

// Slots for every node of the avatar skeleton over all of the set's transform bindings; null
// without a skeleton. Freed through the allocator's Deallocate.
SkeletonValueSlots* CreateSkeletonValueSlots(const AvatarConstant& avatar, const AnimatorClipSet& set, AnimationAllocator& allocator);
