#pragma once
// The base of every playable that produces animation. On top of the generic playable it carries
// the operations an Animator uses to bind a graph of such playables to its values and to evaluate
// it in two passes; every operation forwards to the inputs, so one call on an output's source
// reaches the whole animation graph below it. Playables of other kinds (scripts, audio) between
// animation playables are transparent: GetAnimationInput looks through them along the same input
// index. Main thread, except the evaluation passes that the Animator runs in jobs.
#include "Runtime/Animation/AnimationAllocator.h"
#include "Runtime/Animation/AnimatorClipInfo.h"
#include "Runtime/Animation/AnimatorStateInfo.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Director/Playable.h"

class AnimationClip;
class UserList;
struct AnimationEvaluationConstant;
struct AnimationEvaluationInput;
struct AnimationEvaluationOutput;

// The playable kind (and output kind) of animation.
const int32_t kAnimationPlayableKind = 0;

class AnimationPlayable;
typedef dynamic_array<AnimationPlayable*> AnimationPlayableList;
typedef dynamic_array<AnimationClip*> AnimationClipList;

// The stretch of one clip's time that a frame covered, for firing the clip's events in it: the
// times are clip times (seconds), the current one past the end by the loops the frame wrapped.
struct ClipEventRange
{
    AnimationClip* clip;
    float time;
    float previousTime;
    AnimatorStateInfo stateInfo;
    InstanceID clipInstanceID;
    float weight;
    float speed;
    bool fire;
};
typedef dynamic_array<ClipEventRange> AnimationEventList;

class AnimationPlayable : public Playable
{
public:
    AnimationPlayable();
    ~AnimationPlayable() override;

    // The graph deletes it: bindings go first.
    void BeforeDestroy() override;
    // Connecting an input asks the Animator to rebuild the bindings.
    bool SetInputConnection(Playable* source, int32_t port) override;

    virtual void PrepareBindings(const AnimationEvaluationConstant& constant, void* reserved) { AllocateBindings(constant, reserved); }
    virtual void ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationOutput& output);
    virtual void ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationOutput& output);
    virtual void CollectAnimationClips(AnimationClipList& clips);
    // Clears connectionsChanged, then forwards. `pose` may be null.
    virtual void CommitBindings(const AnimationEvaluationConstant& constant, AnimationEvaluationOutput* pose);
    // Each input receives weight x its input weight, a weight of 0 included.
    virtual void CollectAnimationEvents(AnimationEventList& events, float weight);
    virtual void CollectControllerPlayables(AnimationPlayableList& playables);
    virtual void CollectClipPlayables(AnimationPlayableList& playables);
    virtual void AddObjectUsers(UserList& users);
    virtual void AllocateBindings(const AnimationEvaluationConstant& constant, void* reserved);
    virtual void DeallocateBindings();
    // connectionsChanged, or any input's answer.
    virtual bool NeedsBindingRebuild();
    // Any input's answer; false without inputs.
    virtual bool HasMotionXToDelta();
    virtual AnimationClip* GetAnimationClip() { return nullptr; }
    virtual void SetStateEventCode(uint32_t) {}

    // The animation playable at input i, looking through playables of other kinds along the same
    // index; null for a null playable, an index past the inputs or an empty port.
    static AnimationPlayable* GetAnimationInput(const Playable* playable, int32_t i);
    // Sets bindingsDirty and marks the topmost single-parent animation ancestor below the output.
    static void MarkBindingsDirty(AnimationPlayable& playable);
    // The topmost single-parent animation ancestor below the output (the playable itself when it
    // has no animation parent); null when the walk meets a fork or a non-animation top.
    static AnimationPlayable* FindBindingRoot(Playable& playable);

    bool GetConnectionsChanged() const { return m_ConnectionsChanged; }
    // For connections a playable makes inside its own subtree: they need no new bindings.
    void ClearConnectionsChanged() { m_ConnectionsChanged = false; }
    // Playables a controller builds for itself are closed to scripts (PlayableRestrictions bits).
    void RestrictScripts(uint32_t restrictions) { SetRestrictions(restrictions); }
    bool GetStateChanged() const { return m_StateChanged; }
    void SetStateChanged(bool changed) { m_StateChanged = changed; }
    bool GetBindingsDirty() const { return m_BindingsDirty; }
    bool GetDescendantDirty() const { return m_DescendantDirty; }
    void ClearDescendantDirty() { m_DescendantDirty = false; }
    void SetDescendantDirty() { m_DescendantDirty = true; }
    bool GetBindingsAllocated() const { return m_BindingsAllocated; }
    AnimationAllocator& GetAllocator() { return m_Allocator; }

private:
    LabelAllocator m_Allocator{kMemAnimation};
    bool m_ConnectionsChanged = false;
    bool m_StateChanged = false;
    bool m_BindingsDirty = false;
    bool m_DescendantDirty = false;
    bool m_BindingsAllocated = false;
};
