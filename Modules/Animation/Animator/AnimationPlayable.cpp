/*
 * Supplies the default behaviour of animation playables: most operations visit the animation
 * inputs in port order and recurse, so a call at the top travels down the graph. GetAnimationInput
 * does the downward lookup for all of them, and FindBindingRoot walks the other way to tell an
 * ancestor about changed bindings. The flags kept here link the steps: connecting sets a flag that
 * NeedsBindingRebuild reports and CommitBindings clears.
 */
#include "Modules/Animation/Animator/AnimationPlayable.h"

AnimationPlayable::AnimationPlayable() : Playable(kAnimationPlayableKind)
{
}

AnimationPlayable::~AnimationPlayable() = default;

void AnimationPlayable::BeforeDestroy()
{
    // Done here and not in the destructor because a virtual call still reaches the derived
    // override at this point.
    DeallocateBindings();
    Playable::BeforeDestroy();
}

bool AnimationPlayable::SetInputConnection(Playable* source, int32_t port)
{
    const bool connected = Playable::SetInputConnection(source, port);
    // A refused connection leaves the flag alone, so it causes no rebuild.
    if (connected)
        m_ConnectionsChanged = true;
    return connected;
}

AnimationPlayable* AnimationPlayable::GetAnimationInput(const Playable* playable, int32_t i)
{
    // Connections never form a cycle, so the walk through other kinds ends.
    while (playable != nullptr)
    {
        // The same index is checked again at each level. If port 2 leads to a script playable with
        // a single input, the answer is null.
        if (i < 0 || i >= playable->GetInputCount())
            return nullptr;
        Playable* input = playable->GetInput(i);
        if (input == nullptr)
            return nullptr;
        if (input->GetOutputKind() == kAnimationPlayableKind)
            return static_cast<AnimationPlayable*>(input);
        playable = input;
    }
    return nullptr;
}

// Runs `call` on every animation input in input order.
template<class Call>
static void ForEachAnimationInput(const AnimationPlayable& playable, Call call)
{
    // Ports without an animation playable are skipped, but the callback still gets the real port
    // number, which the event weights depend on.
    for (int32_t i = 0; i < playable.GetInputCount(); ++i)
        if (AnimationPlayable* input = AnimationPlayable::GetAnimationInput(&playable, i))
            call(*input, i);
}

void AnimationPlayable::ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationOutput& output)
{
    // No weights are applied: with several inputs, each is handed the same output one after
    // another. Weighted blending is left to overrides.
    ForEachAnimationInput(*this, [&](AnimationPlayable& p, int32_t) { p.ProcessRootMotion(constant, input, output); });
}

void AnimationPlayable::ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationOutput& output)
{
    ForEachAnimationInput(*this, [&](AnimationPlayable& p, int32_t) { p.ProcessAnimation(constant, input, output); });
}

void AnimationPlayable::CollectAnimationClips(AnimationClipList& clips)
{
    ForEachAnimationInput(*this, [&](AnimationPlayable& p, int32_t) { p.CollectAnimationClips(clips); });
}

void AnimationPlayable::CommitBindings(const AnimationEvaluationConstant& constant, AnimationEvaluationOutput* pose)
{
    m_ConnectionsChanged = false;
    ForEachAnimationInput(*this, [&](AnimationPlayable& p, int32_t) { p.CommitBindings(constant, pose); });
}

void AnimationPlayable::CollectAnimationEvents(AnimationEventList& events, float weight)
{
    // Only the weight of this playable's own port is multiplied in; weights on playables of other
    // kinds in between do not count. A weight of 0.5 through a port of 0.5 arrives as 0.25.
    ForEachAnimationInput(*this, [&](AnimationPlayable& p, int32_t i) { p.CollectAnimationEvents(events, weight * GetInputWeight(i)); });
}

void AnimationPlayable::CollectControllerPlayables(AnimationPlayableList& playables)
{
    ForEachAnimationInput(*this, [&](AnimationPlayable& p, int32_t) { p.CollectControllerPlayables(playables); });
}

void AnimationPlayable::CollectClipPlayables(AnimationPlayableList& playables)
{
    ForEachAnimationInput(*this, [&](AnimationPlayable& p, int32_t) { p.CollectClipPlayables(playables); });
}

void AnimationPlayable::AddObjectUsers(UserList& users)
{
    ForEachAnimationInput(*this, [&](AnimationPlayable& p, int32_t) { p.AddObjectUsers(users); });
}

void AnimationPlayable::AllocateBindings(const AnimationEvaluationConstant&, void*)
{
    // Unlike most operations here, this one and DeallocateBindings do not visit the inputs; they
    // change the flags of this playable alone.
    m_BindingsAllocated = true;
    m_BindingsDirty = false;
}

void AnimationPlayable::DeallocateBindings()
{
    m_BindingsAllocated = false;
}

bool AnimationPlayable::NeedsBindingRebuild()
{
    bool needed = m_ConnectionsChanged;
    // The call stands before the ||, so each input is asked even when the answer is already true.
    ForEachAnimationInput(*this, [&](AnimationPlayable& p, int32_t) { needed = p.NeedsBindingRebuild() || needed; });
    return needed;
}

bool AnimationPlayable::HasMotionXToDelta()
{
    bool any = false;
    ForEachAnimationInput(*this, [&](AnimationPlayable& p, int32_t) { any = p.HasMotionXToDelta() || any; });
    return any;
}

AnimationPlayable* AnimationPlayable::FindBindingRoot(Playable& playable)
{
    Playable* current = &playable;
    for (;;)
    {
        // With more than one output there is no single parent to follow, and the whole search
        // gives null.
        if (current->GetOutputCount() > 1)
            return nullptr;
        const Playable* parentSlot = current->GetOutputCount() == 1 ? current->GetPorts().outputs[0].playable : nullptr;
        if (parentSlot == nullptr)
        {
            if (current->GetOutputKind() != kAnimationPlayableKind)
                return nullptr;
            break;
        }
        // An output of the graph sits above: the branch has no animation parent to tell.
        if (parentSlot == kReservedPlayablePort)
            return nullptr;
        // The ports store const pointers, while the caller needs a playable it can mark.
        Playable* parent = const_cast<Playable*>(parentSlot);
        // The climb ends below a parent of another kind, and the playable reached so far is the
        // root. Other kinds are not looked through here, unlike in GetAnimationInput.
        if (parent->GetOutputKind() != kAnimationPlayableKind)
            break;
        current = parent;
    }
    return current->GetOutputKind() == kAnimationPlayableKind ? static_cast<AnimationPlayable*>(current) : nullptr;
}

void AnimationPlayable::MarkBindingsDirty(AnimationPlayable& playable)
{
    playable.m_BindingsDirty = true;
    AnimationPlayable* root = FindBindingRoot(playable);
    // When the playable is its own root, m_BindingsDirty already tells the story; when no root is
    // found, no ancestor is marked.
    if (root != nullptr && root != &playable)
        root->m_DescendantDirty = true;
}
