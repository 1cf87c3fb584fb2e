/*
 * Sets up, swaps and tears down what the playable holds for one controller. Setting a controller
 * first clears everything made for the previous one, then binds the constant, builds the mixers
 * and creates the behaviours. The constant, input, memory and workspace are allocated and dropped
 * as a group, and the memory pointer doubles as the sign that the playable is initialized.
 * Destruction runs the same teardown steps before the base class does its own.
 */
#include "Modules/Animation/Animator/AnimatorControllerPlayable.h"
#include "Modules/Animation/Animator/AnimationLayerMixerPlayable.h"
#include "Modules/Animation/Animator/ControllerSubtree.h"
#include "Modules/Animation/Animator/RuntimeAnimatorController.h"
#include "Modules/Animation/Animator/StateMachineMixerPlayable.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Director/PlayableFlags.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Memory/MemoryMacros.h"

AnimatorControllerPlayable::AnimatorControllerPlayable()
{
    // The inputs and their weights belong to the subtree this class builds and drives, so scripts
    // are barred from changing either.
    RestrictScripts(kPlayableInputsFixed | kPlayableWeightsFixed);
}

AnimatorControllerPlayable::~AnimatorControllerPlayable() = default;

void AnimatorControllerPlayable::SetController(RuntimeAnimatorController* controller)
{
    // The same controller again keeps state, subtree and behaviours. Null on a new playable also
    // lands here, because the member starts as null, and the flag, which starts as true, must
    // still be turned off.
    if (controller == m_Controller)
    {
        // A new playable given no controller has nothing that may run on a worker.
        m_IsMultithreaded = controller != nullptr && controller->IsMultiThreaded();
        return;
    }
    m_Controller = controller;
    // What the former controller made goes first: its state would otherwise be overwritten
    // without being freed (or outlive it for no controller), and its behaviours would stand in
    // for the new controller's.
    DestroySubtree();
    DestroyStateMachineBehaviours();
    FreeControllerState();
    // Must precede the creation of behaviours, which does nothing on an unbound playable.
    BindControllerConstant();
    BuildPlayableGraph();
    CreateStateMachineBehaviours();
    MarkBindingsDirty(*this);
    m_IsMultithreaded = controller != nullptr && controller->IsMultiThreaded();
}

// The bound constant, the memory and the subtree stay as they are, so the new controller has to
// share the constant. Only the clip list is rebuilt here; handing the new clips to the clip
// playables is the job of AssignStateClips.
void AnimatorControllerPlayable::ReplaceController(RuntimeAnimatorController* controller)
{
    m_Controller = controller;
    ResolveClips();
    MarkBindingsDirty(*this);
}

void AnimatorControllerPlayable::BindControllerConstant()
{
    if (m_Controller == nullptr)
        return;
    // A constant that failed its checks when it was read is not handed out: the playable then
    // stays unbound instead of following indices out of its arrays.
    const ControllerConstant* constant = m_Controller->GetControllerConstant(true);
    if (constant == nullptr)
    {
        WarningStringFormat("The Animator Controller (%s) you have used is not valid. Animations will not play", m_Controller->GetName());
        return;
    }
    AnimationAllocator& allocator = GetAllocator();
    m_ControllerConstant = constant;
    m_ControllerInput = CreateControllerInput(*constant, allocator);
    m_ControllerMemory = CreateControllerMemory(*constant, allocator);
    m_ControllerWorkspace = CreateControllerWorkspace(*constant, allocator);
    // One failed allocation undoes all three: the ones that succeeded are freed and the constant
    // is cleared, so the playable ends up unbound and never half bound.
    if (m_ControllerInput == nullptr || m_ControllerMemory == nullptr || m_ControllerWorkspace == nullptr)
    {
        ErrorStringObjectFormat(m_Controller->GetInstanceID(), "Out of memory for the state of Animator Controller (%s)", m_Controller->GetName());
        FreeControllerState();
    }
}

void AnimatorControllerPlayable::ResolveClips()
{
    m_Clips.clear_dealloc();
    if (m_Controller == nullptr)
        return;
    const AnimationClipPPtrVector& clips = m_Controller->GetAnimationClips();
    m_Clips.reserve(clips.size());
    // Every entry is pushed, even one that resolves to no object, because blend-tree leaves name
    // clips by position and a skipped entry would shift the later ones.
    for (const PPtr<AnimationClip>& clip : clips)
        m_Clips.push_back(clip);
}

StateMachineMixerPlayable* AnimatorControllerPlayable::GetStateMachineMixer(uint32_t s, uint32_t m) const
{
    // The array and its count are reset together in DestroySubtree, so this also answers null
    // between teardown and the next build.
    if (m_StateMachinePlayables == nullptr || s >= uint32_t(m_StateMachinePlayableCount) || m >= m_StateMachinePlayables[s].motionSetCount)
        return nullptr;
    return m_StateMachinePlayables[s].mixers[m];
}

StateMachineOutput* AnimatorControllerPlayable::GetStateMachineOutput(uint32_t s) const
{
    if (m_ControllerWorkspace == nullptr || s >= m_ControllerWorkspace->m_StateMachineCount)
        return nullptr;
    return m_ControllerWorkspace->m_StateMachineOutput[s];
}

const StateMachineBehaviourVectorDescription* AnimatorControllerPlayable::GetBehaviourVectorDescription() const
{
    return m_Controller != nullptr ? &m_Controller->GetBehaviourRanges() : nullptr;
}

void AnimatorControllerPlayable::DestroySubtree()
{
    if (m_LayerMixer != nullptr)
    {
        // The whole private subtree goes, not only its top: the rest would stay in the graph,
        // unreachable, until the graph itself goes.
        if (PlayableGraph* graph = GetGraph())
            graph->DestroySubgraph(m_LayerMixer->GetHandle());
        m_LayerMixer = nullptr;
    }
    AnimationAllocator& allocator = GetAllocator();
    // Each state machine has its own mixer array, which must be freed before the outer array that
    // holds the pointers to them.
    for (int32_t s = 0; s < m_StateMachinePlayableCount; ++s)
        if (m_StateMachinePlayables[s].mixers != nullptr)
            allocator.Deallocate(m_StateMachinePlayables[s].mixers);
    if (m_StateMachinePlayables != nullptr)
        allocator.Deallocate(m_StateMachinePlayables);
    m_StateMachinePlayables = nullptr;
    m_StateMachinePlayableCount = 0;
    // The prefetch lists point at mixers that have just been destroyed; zero counts keep the next
    // prefetch from touching them.
    m_PrefetchedMachineMixerCount = m_PrefetchedStateMixerCount = 0;
}

void AnimatorControllerPlayable::FreeControllerMemory()
{
    if (m_ControllerMemory == nullptr)
        return;
    // A nonzero size means the memory is one block, released by a single call. Otherwise its
    // records were allocated separately and have to be destroyed one by one.
    if (m_MemoryBlockSize != 0)
        GetAllocator().Deallocate(m_ControllerMemory);
    else
        DestroyControllerMemory(m_ControllerMemory, GetAllocator());
    m_ControllerMemory = nullptr;
    m_MemoryBlockSize = 0;
}

void AnimatorControllerPlayable::FreeControllerState()
{
    AnimationAllocator& allocator = GetAllocator();
    if (m_ControllerInput != nullptr)
        DestroyControllerInput(m_ControllerInput, allocator);
    // Clears its own pointer and the block size, so memory created later is again taken as
    // separate records.
    FreeControllerMemory();
    if (m_ControllerWorkspace != nullptr)
        DestroyControllerWorkspace(m_ControllerWorkspace, allocator);
    m_ControllerInput = nullptr;
    m_ControllerWorkspace = nullptr;
    m_ControllerConstant = nullptr;
}

void AnimatorControllerPlayable::BeforeDestroy()
{
    // Our own parts go while the base class is still intact, hence the base call comes last.
    DestroySubtree();
    DestroyStateMachineBehaviours();
    FreeControllerState();
    AnimationPlayable::BeforeDestroy();
}

void AnimatorControllerPlayable::CollectAnimationClips(AnimationClipList& clips)
{
    if (!IsInitialized())
        return;
    // Empty references are skipped by id before the lookup, and those that resolve to nothing are
    // dropped. Positions therefore don't match the controller's list, unlike in ResolveClips.
    for (const PPtr<AnimationClip>& clip : m_Controller->GetAnimationClips())
        if (clip.GetInstanceID() != kInstanceIDNone)
            if (AnimationClip* object = clip)
                clips.push_back(object);
}

void AnimatorControllerPlayable::CollectControllerPlayables(AnimationPlayableList& playables)
{
    playables.push_back(this);
}

void AnimatorControllerPlayable::AddObjectUsers(UserList& users)
{
    if (m_Controller != nullptr)
        m_Controller->AddObjectUser(users);
    AnimationPlayable::AddObjectUsers(users);
}
