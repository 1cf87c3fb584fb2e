#pragma once
// The builders of an Animator's transform and curve bindings, which live with the binding code
// of the module. The module's start fills the slots; with a slot empty the Animator binds its
// avatar without transform bindings and its clips without curve bindings, and stays usable.
#include <cstdint>

class AnimationAllocator;
class Transform;
struct AnimationSetBindings;
struct AnimatorClipSet;
struct AvatarConstant;
struct AvatarTransformBindings;

struct AnimatorBindingBuilders
{
    // The skeleton's Transforms below the avatar root (a hierarchy with its Transforms).
    AvatarTransformBindings* (*bindSkeletonTransforms)(Transform& root, const AvatarConstant& avatar, AnimationAllocator& allocator) = nullptr;
    // The exposed (Transform, node) pairs of an optimised hierarchy.
    AvatarTransformBindings* (*bindExposedTransforms)(Transform& root, const AvatarConstant& avatar, AnimationAllocator& allocator) = nullptr;
    void (*destroyTransformBindings)(AvatarTransformBindings* bindings, AnimationAllocator& allocator) = nullptr;
    // The curve bindings of a clip set against the avatar root.
    AnimationSetBindings* (*bindAnimationSet)(const AnimatorClipSet& set, Transform& root, const AvatarConstant& avatar,
                                              bool hasTransformHierarchy, bool allowConstantClipSamplingOptimization,
                                              AnimationAllocator& allocator) = nullptr;
    void (*destroyAnimationSetBindings)(AnimationSetBindings* bindings, AnimationAllocator& allocator) = nullptr;
};
AnimatorBindingBuilders& GetAnimatorBindingBuilders();
