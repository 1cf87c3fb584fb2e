#pragma once
// Clip sets shared by the Animators that play the same clips in the same order. A clip set is a
// function of its clips alone (their bindings and compiled data), so every Animator bound to one
// list of clips would build the same layout: the first builds it, the others take a reference,
// and the last release frees it. Sets are built with the module's own allocator (label
// "Animation"), not with an Animator's.
//
// A set stops being handed out once its clips may have changed: an Animator holding it forgets it
// when one of its clips tells it "OnDidModifyMotion" or "OnDidDeleteMotion" (every holder is a
// user of every clip of its set, so the first told does it), and the holders keep it until they
// release it. Sets whose layout does not follow from the clips alone (AnimatorClipSet::reusable
// clear) are never handed to a second Animator. Main thread only.
#include <cstddef>

class AnimationAllocator;
class AnimationClip;
struct AnimatorClipSet;

// A set for the clips, shared with the Animators already holding one for the same list; null only
// when memory runs out. Give it back with ReleaseSharedAnimatorClipSet.
AnimatorClipSet* AcquireSharedAnimatorClipSet(AnimationClip* const* clips, size_t count);
// Drops one reference; the last frees the set. The allocator argument (the holder's own) is not
// used: the signature is that of a clip set's release function.
void ReleaseSharedAnimatorClipSet(AnimatorClipSet* set, AnimationAllocator& unused);
// No later acquire gets this set; its holders keep it until they release it. Null, or a set not
// from here, does nothing.
void ForgetSharedAnimatorClipSet(const AnimatorClipSet* set);

// For inspection: the sets handed out and not yet released, and those a new acquire can still get.
size_t GetSharedAnimatorClipSetCount();
size_t GetListedAnimatorClipSetCount();
// The module's clean-up: frees what is left (nothing, once every Animator is gone).
void DestroySharedAnimatorClipSets();
