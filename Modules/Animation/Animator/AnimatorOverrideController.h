#pragma once
// A controller that plays another one, its base, with some of the base's clips replaced. It keeps
// the pairs (original clip, override clip) and answers the controller operations by forwarding to
// the base, except the clip list (the base's with each clip replaced by its effective clip), the
// dependencies (the override clips) and the pairs themselves; it builds its own clip set from its
// clip list. Override controllers do not nest: a base that is itself an override controller is
// refused when set and treated as no base when loaded, so forwarding never loops. The caches are
// filled on first use and emptied by every change. Main thread only.
#include "Modules/Animation/Animator/RuntimeAnimatorController.h"
#include "Runtime/Animation/AnimationAllocator.h"

struct MessageData;

class AnimatorOverrideController final : public RuntimeAnimatorController
{
    DECLARE_OBJECT_CLASS(AnimatorOverrideController, RuntimeAnimatorController)
public:
    AnimatorOverrideController(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AnimatorOverrideController() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    const ControllerConstant* GetControllerConstant(bool flag) override;
    AnimatorClipSet* GetClipSet() override;
    // The effective clip list, in the base's order.
    const AnimationClipPPtrVector& GetAnimationClips() override;
    core::string StringFromID(uint32_t id) const override;
    const StateMachineBehaviourVector& GetBehaviours() override;
    const StateMachineBehaviourVectorDescription& GetBehaviourRanges() override;
    bool IsMultiThreaded() const override;
    const AnimationClipOverrideVector* GetOverrides() const override { return &m_Clips; }
    // The override clip of each distinct original clip (0 without a pair): what the controller
    // depends on.
    AnimationClipPPtrVector CopyAnimationClips() override;

    // Clears the caches; with a base that has a constant, relinks the dependencies and builds the
    // clip set. The pairs stay either way, so a base that loads later finds them.
    virtual void RebuildClipBindingSet();
    // Empties both clip caches and frees the clip set.
    virtual void ClearCaches();

    InstanceID GetControllerID() const { return m_Controller.GetInstanceID(); }
    // The base controller; null without one, when it is gone, or when it is an override controller.
    RuntimeAnimatorController* GetBase() const;
    // Refuses an override controller as base (logged); otherwise relinks, clears the caches and
    // tells the users, unless the base is the current one.
    void SetController(InstanceID id);

    // The distinct clips of the base, ascending.
    const dynamic_array<InstanceID>& GetOriginalClips();
    // 0 outside 0 .. count - 1.
    InstanceID GetOriginalClip(int32_t index);
    InstanceID GetOverrideClip(InstanceID original) const;
    // 0 unless the base plays `original`; the original itself without a pair.
    InstanceID GetClip(InstanceID original, bool effective);
    InstanceID GetClipByName(const char* name, bool effective);
    InstanceID FindOriginalClipByName(const char* name);
    bool IsOriginalClip(InstanceID clip);
    // Only for a clip the base plays.
    void SetClip(InstanceID original, InstanceID override, bool notify);
    void SetClipByName(const char* name, InstanceID override, bool notify);
    // Sets or adds the pair; with notify the caches go. The users always hear of the change.
    void SetOverrideClip(InstanceID original, InstanceID override, bool notify);
    void SendNotification();
    // Drops pairs whose clips are gone or that the base does not play.
    void PurgeInvalidOverrides();

    static void InitializeClass();

private:
    // Links into the base's user list, or unlinks when there is none.
    void LinkBase();
    const ClipPair* FindPair(InstanceID original) const;
    static void OnBaseOrClipChanged(Object* receiver, int32_t, MessageData&);

    PPtr<RuntimeAnimatorController> m_Controller;
    AnimationClipOverrideVector m_Clips;
    AnimatorClipSet* m_ClipSet = nullptr;
    LabelAllocator m_Allocator;
    UserListNode m_ControllerLink;
    dynamic_array<InstanceID> m_OriginalClips;
    AnimationClipPPtrVector m_EffectiveClips;
};

// The first controller along the chain of bases that is no override controller; null when a link
// is missing or the chain comes back on itself.
RuntimeAnimatorController* GetEffectiveAnimatorController(RuntimeAnimatorController* controller);
