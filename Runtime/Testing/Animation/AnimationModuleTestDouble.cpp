/*
 * Swaps itself into the interface registry on construction and puts the saved interface back on
 * destruction. Clip changes and events end at the test's handlers and are not passed on, while the
 * other operations go through Before() to the saved interface. Since each object restores what it
 * found, nested ones must be destroyed in reverse order of construction.
 */
#include "Runtime/Testing/Animation/AnimationModuleTestDouble.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"

// The initializer reads the registry before the body replaces its entry. In the other order
// m_Before would be this object and every forwarded call would recurse without end.
AnimationModuleTestDouble::AnimationModuleTestDouble() : m_Before(GetAnimationInterface())
{
    SetAnimationInterface(this);
}

// Puts back the saved pointer even when it is null, so the registry ends as it was found.
AnimationModuleTestDouble::~AnimationModuleTestDouble()
{
    SetAnimationInterface(m_Before);
}

// Gives a reference even when m_Before is null, so the forwarding methods need no check of their
// own.
AnimationInterface& AnimationModuleTestDouble::Before() const
{
    return ModuleOrNullObject(m_Before);
}

void AnimationModuleTestDouble::OnClipChanged(AnimationClip* clip, AnimationClipStateNode& attachedStates)
{
    // Calling an empty std::function throws, so an unset handler is skipped.
    if (onClipChanged)
        onClipChanged(clip, attachedStates);
}

void AnimationModuleTestDouble::DispatchEvent(const AnimationEvent& event, Component* target, const void* sendingState,
                                              const AnimatorStateInfo* stateInfo, const AnimatorClipInfo* clipInfo)
{
    if (onEvent)
        onEvent(event, target, sendingState, stateInfo, clipInfo);
}

void AnimationModuleTestDouble::RegisterCustomBinding(const RTTI& type, int32_t index, AnimatedPropertyHandler* handler)
{
    Before().RegisterCustomBinding(type, index, handler);
}

void AnimationModuleTestDouble::UnregisterCustomBinding(int32_t index)
{
    Before().UnregisterCustomBinding(index);
}

const RTTI* AnimationModuleTestDouble::GetAnimatorType() const
{
    return Before().GetAnimatorType();
}

bool AnimationModuleTestDouble::FindBonesInAvatarSkeleton(Component& animator, const uint32_t* hashes, int32_t count, uint16_t* indices)
{
    return Before().FindBonesInAvatarSkeleton(animator, hashes, count, indices);
}

JobFence* AnimationModuleTestDouble::GetAnimatorJobFence(Component& animator)
{
    return Before().GetAnimatorJobFence(animator);
}

AnimatorSkinJobFunction AnimationModuleTestDouble::GetSkinJobFunction() const
{
    return Before().GetSkinJobFunction();
}

// Creation and destruction both forward to the same saved interface, so a set goes back to the one
// that made it.
AnimationPropertyBindings* AnimationModuleTestDouble::CreatePropertyBindings(AnimationClip* clip, Object* target)
{
    return Before().CreatePropertyBindings(clip, target);
}

void AnimationModuleTestDouble::DestroyPropertyBindings(AnimationPropertyBindings*& set)
{
    Before().DestroyPropertyBindings(set);
}

void AnimationModuleTestDouble::SetAnimationOutputTarget(PlayableOutput& output, Object* animator)
{
    Before().SetAnimationOutputTarget(output, animator);
}

void AnimationModuleTestDouble::AddAnimatorUser(Object& animator, UserList& directorUsers)
{
    Before().AddAnimatorUser(animator, directorUsers);
}

void* AnimationModuleTestDouble::CreateScriptPlayableBinding(MonoObject* clip, MonoObject* behaviour)
{
    return Before().CreateScriptPlayableBinding(clip, behaviour);
}

void AnimationModuleTestDouble::ReleaseScriptPlayableBinding(void* binding)
{
    Before().ReleaseScriptPlayableBinding(binding);
}

void AnimationModuleTestDouble::ApplyScriptPlayableBinding(void* binding, MonoObject* behaviour, float time)
{
    Before().ApplyScriptPlayableBinding(binding, behaviour, time);
}
