/*
 * Ties one graph output to the Animator it drives. Changing the source, port or target first takes
 * the output's entry out of the Animator's list, then stores the new value and enters it again if
 * both ends exist. Evaluation goes through two file-local callbacks that pass batches of outputs
 * on to the animator update, at stages picked from the target's update mode.
 */
#include "Modules/Animation/Animator/AnimationPlayableOutput.h"
#include <cstring>
#include "Modules/Animation/Animator/AnimationPlayable.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/AnimatorUpdate.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Memory/MemoryMacros.h"

const char* const kAnimatorOutputName = "AnimatorOuput";

namespace
{
void PrepareAnimators(PlayableOutput* const* outputs, int32_t count)
{
    PrepareAnimatorsStage(outputs, count);
}

void ProcessAnimators(PlayableOutput* const* outputs, int32_t count)
{
    ProcessAnimatorsStage(outputs, count);
}
}

Animator* AnimationPlayableOutput::GetTarget() const
{
    return m_Animator.IsNull() ? nullptr : m_Animator.Get();
}

AnimationOutputStages GetAnimationOutputStages(const Animator* target, bool worldPlaying)
{
    // With a playing world an animate-physics target gives prepare 0 and process 1, while another
    // mode or a null target gives 3 and 4. Without a playing world both cases give 2 and 5.
    if (target != nullptr && target->GetUpdateMode() == Animator::kUpdateModeAnimatePhysics)
        return worldPlaying ? AnimationOutputStages{0, 1} : AnimationOutputStages{2, 5};
    return worldPlaying ? AnimationOutputStages{3, 4} : AnimationOutputStages{2, 5};
}

int32_t AnimationPlayableOutput::GetOutputKind() const
{
    return kAnimationPlayableKind;
}

void AnimationPlayableOutput::GetProcessCallbacks(dynamic_array<OutputProcessCallback>& callbacks) const
{
    // The player always plays its world.
    const AnimationOutputStages stages = GetAnimationOutputStages(GetTarget(), true);
    callbacks.push_back(OutputProcessCallback{&PrepareAnimators, stages.prepare});
    callbacks.push_back(OutputProcessCallback{&ProcessAnimators, stages.process});
}

void AnimationPlayableOutput::Bind()
{
    Animator* animator = GetTarget();
    if (animator != nullptr && GetSourcePlayable() != nullptr)
    {
        m_Bound = true;
        animator->AddBoundPlayable(*this);
    }
}

void AnimationPlayableOutput::Unbind()
{
    if (!m_Bound)
        return;
    // Cleared before the lookup, so the output counts as unbound even when its Animator no longer
    // exists.
    m_Bound = false;
    if (Animator* animator = GetTarget())
        animator->RemoveBoundPlayable(*this);
}

bool AnimationPlayableOutput::SetSourcePlayable(Playable* playable)
{
    // The old source must still be set here: the Animator compares it with its own controller
    // playable when the entry is removed.
    Unbind();
    const bool accepted = PlayableOutput::SetSourcePlayable(playable);
    Bind();
    return accepted;
}

void AnimationPlayableOutput::SetSourceInputPort(int32_t port)
{
    Unbind();
    PlayableOutput::SetSourceInputPort(port);
    Bind();
}

void AnimationPlayableOutput::OnConnectionsChanged()
{
    if (Animator* animator = GetTarget())
        animator->OnBoundPlayableSourceChanged(GetSourcePlayable(), GetSourceInputPort());
}

void AnimationPlayableOutput::OnOutputDestroy()
{
    Unbind();
}

void AnimationPlayableOutput::SetTarget(Animator* animator)
{
    Unbind();
    m_Animator = PPtr<Animator>(animator);
    PlayableOutput::SetTarget(animator);
    Bind();
}

void AnimationPlayableOutput::ObjectDestroyed(Animator& animator)
{
    if (m_Animator.GetInstanceID() != animator.GetInstanceID())
        return;
    // Unbind finds the Animator through m_Animator, so it has to run before that is emptied.
    Unbind();
    m_Animator = PPtr<Animator>();
    PlayableOutput::SetTarget(nullptr);
}

AnimationPlayableOutput* CreateAnimationPlayableOutput(PlayableGraph& graph, const char* name)
{
    // The output's id is the CRC32 of its name, so the name must not be null.
    AnimationPlayableOutput* output = TOVAN_NEW_ALIGNED(AnimationPlayableOutput, kMemDirector, 16)(ComputeCRC32(name, strlen(name)), &graph);
    graph.AddOutput(*output);
    return output;
}
