#pragma once
// The animation interface for the life of one test: clip changes and clip events go to the
// handlers the test sets (nowhere while unset), every other operation to the interface installed
// before it (the base class's answers when there was none), which is installed again at the end.
// A new interface operation must be forwarded here too: its base answer would otherwise compile
// and silently stand in for the module's.
// Main thread only, like the interface registry.
#include <functional>
#include "Runtime/Animation/AnimationInterface.h"

class AnimationModuleTestDouble final : public AnimationInterface
{
public:
    using ClipChangedHandler = std::function<void(AnimationClip* clip, AnimationClipStateNode& attachedStates)>;
    using EventHandler = std::function<void(const AnimationEvent& event, Component* target, const void* sendingState,
                                            const AnimatorStateInfo* stateInfo, const AnimatorClipInfo* clipInfo)>;

    AnimationModuleTestDouble();
    ~AnimationModuleTestDouble() override;
    AnimationModuleTestDouble(const AnimationModuleTestDouble&) = delete;
    AnimationModuleTestDouble& operator=(const AnimationModuleTestDouble&) = delete;

    ClipChangedHandler onClipChanged;
    EventHandler onEvent;

    void OnClipChanged(AnimationClip* clip, AnimationClipStateNode& attachedStates) override;
    void DispatchEvent(const AnimationEvent& event, Component* target, const void* sendingState, const AnimatorStateInfo* stateInfo,
                       const AnimatorClipInfo* clipInfo) override;

    void RegisterCustomBinding(const RTTI& type, int32_t index, AnimatedPropertyHandler* handler) override;
    void UnregisterCustomBinding(int32_t index) override;
    const RTTI* GetAnimatorType() const override;
    bool FindBonesInAvatarSkeleton(Component& animator, const uint32_t* hashes, int32_t count, uint16_t* indices) override;
    JobFence* GetAnimatorJobFence(Component& animator) override;
    AnimatorSkinJobFunction GetSkinJobFunction() const override;
    AnimationPropertyBindings* CreatePropertyBindings(AnimationClip* clip, Object* target) override;
    void DestroyPropertyBindings(AnimationPropertyBindings*& set) override;
    void SetAnimationOutputTarget(PlayableOutput& output, Object* animator) override;
    void AddAnimatorUser(Object& animator, UserList& directorUsers) override;
    void* CreateScriptPlayableBinding(MonoObject* clip, MonoObject* behaviour) override;
    void ReleaseScriptPlayableBinding(void* binding) override;
    void ApplyScriptPlayableBinding(void* binding, MonoObject* behaviour, float time) override;

private:
    AnimationInterface& Before() const;
    AnimationInterface* m_Before;
};
