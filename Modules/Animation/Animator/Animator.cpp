/*
 * Binds an Animator's avatar and animation clips to the objects they move, and keeps the playable
 * graph that drives them. A rebuild clears the old bindings, binds the avatar, and only then the
 * clips and playables, because curve bindings and pose values need the avatar constant and its
 * buffers. The results are gathered in one evaluation constant that is handed to the playables.
 * Changed settings, sources or assets clear or rebuild these bindings, and the kBindingsInUse flag
 * holds back the full clearing while it is set. EnsureInitialized makes up for bindings that were
 * cleared without a rebuild.
 */
#include "Modules/Animation/Animator/Animator.h"
#include <algorithm>
#include <type_traits>
#include "Modules/Animation/Animator/AnimationPlayable.h"
#include "Modules/Animation/Animator/AnimationPlayableOutput.h"
#include "Modules/Animation/Animator/AnimatorControllerPlayable.h"
#include "Modules/Animation/Animator/Avatar.h"
#include "Modules/Animation/Animator/AnimatorOverrideController.h"
#include "Modules/Animation/Animator/AvatarRootSearch.h"
#include "Modules/Animation/Animator/HumanTrait.h"
#include "Modules/Animation/Animator/RuntimeAnimatorController.h"
#include "Modules/Animation/Bindings/AnimationSetBindings.h"
#include "Modules/Animation/Bindings/AnimatorClipSet.h"
#include "Modules/Animation/Bindings/AvatarTransformBindings.h"
#include "Modules/Animation/Bindings/CurveTarget.h"
#include "Modules/Animation/Bindings/SharedAnimatorClipSets.h"
#include "Modules/Animation/Scripting/StateMachineMessages.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Animation/MotionOutput.h"
#include "Runtime/Animation/RendererMaterialAnimation.h"
#include "Runtime/Animation/Skeleton.h"
#include "Runtime/Animation/SkeletonOperations.h"
#include "Runtime/Animation/ValueArray.h"
#include "Runtime/Animation/ValueArrayBlend.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/Prefetch.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"

Animator::Animator(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode)
    , m_BoundPlayables(kMemDynamicArray)
    , m_AvatarBindingMemory(label)
    , m_ControllerBindingMemory(label)
    , m_ControllerPlayables(kMemAnimation)
    , m_SubscribedObjects(kMemDynamicArray)
    , m_PropertyBlockRenderers(kMemDynamicArray)
    , m_AvatarUser(*this)
    , m_ClipUsers(*this, kMemDynamicArray)
    , m_ControllerUsers(*this, kMemDynamicArray)
    , m_GraphUsers(*this, kMemDynamicArray)
    , m_AnimationClips(kMemDynamicArray)
{
}

Animator::~Animator() = default;

void Animator::Reset()
{
    Super::Reset();
    m_CullingMode = 0;
    m_ApplyRootMotion = false;
    m_UpdateMode = kUpdateModeNormal;
    m_HasTransformHierarchy = true;
}

bool Animator::IsActive() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr && go->IsActive();
}

Avatar* Animator::GetAvatar() const
{
    return m_Avatar.Get();
}

RuntimeAnimatorController* Animator::GetRuntimeAnimatorController() const
{
    return m_Controller.Get();
}

PlayableGraph* Animator::GetGraph() const
{
    return static_cast<PlayableGraph*>(m_Graph.Target());
}

AnimationPlayableOutput* Animator::GetOwnOutput() const
{
    return static_cast<AnimationPlayableOutput*>(m_Output.Target());
}

// ---- Lifecycle ------------------------------------------------------------------------------

void Animator::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // An inactive Animator binds nothing on load; a later rebuild does it once the object is
    // active. Bindings in use are left as they are.
    if ((m_StateFlags & kBindingsInUse) == 0 && IsActive())
        Rebuild();
    RecomputeVisibility();
}

void Animator::AddToManager()
{
    // RemoveFromManager merely stops the graph, so an Animator added again goes on with the graph
    // it had. The graph comes before the controller playable, which cannot be made without one.
    if (!m_Graph.IsValid())
        CreateGraph();
    if (m_ControllerPlayable == nullptr)
        CreateControllerPlayable();
    if (PlayableGraph* graph = GetGraph())
    {
        // The update mode may have changed while the graph was stopped.
        graph->SetTimeUpdateMode(m_UpdateMode == kUpdateModeUnscaledTime ? kDirectorUpdateUnscaledGameTime : kDirectorUpdateGameTime);
        ApplyGraphStage();
        graph->Play();
    }
}

void Animator::RemoveFromManager()
{
    if (PlayableGraph* graph = GetGraph())
        graph->Stop();
}

void Animator::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    ClearPropertyBlocks();
    // The graph itself survives deactivation. Whether the controller playable does depends on
    // ClearBindings, which destroys it when the Animator is no longer in the manager.
    if ((m_StateFlags & kBindingsInUse) == 0)
        ClearBindings();
    UnsubscribeAll();
}

void Animator::MainThreadCleanup()
{
    UnsubscribeAll();
    FreeSamplingData();
    if ((m_StateFlags & kBindingsInUse) == 0)
        ClearBindings();
    if (m_Graph.IsValid())
    {
        // Runs while m_Graph still leads to the graph, since the playable is destroyed through it.
        DestroyControllerPlayable();
        // The graph goes later, when the director applies the command; its output must not
        // reach back to this Animator then.
        if (AnimationPlayableOutput* own = GetOwnOutput())
        {
            // Emptying the source unbinds the output, which takes its entry out of
            // m_BoundPlayables before the remaining entries are copied below.
            own->SetSourcePlayable(nullptr);
            own->ObjectDestroyed(*this);
        }
        if (DirectorManager* director = GetDirectorManagerPtr())
            director->DestroyGraph(m_Graph);
        m_Graph = PlayableGraphHandle();
        m_Output = PlayableOutputHandle();
    }
    m_GraphUsers.Clear();
    // Unbinding changes the list: work on a copy.
    dynamic_array<BoundPlayable> bound(m_BoundPlayables);
    for (const BoundPlayable& entry : bound)
        if (AnimationPlayableOutput* output = static_cast<AnimationPlayableOutput*>(entry.output.Target()))
            output->ObjectDestroyed(*this);
    // Drops what the loop could not: entries whose output handle no longer leads to an output.
    m_BoundPlayables.clear();
    m_AvatarUser.Clear();
    m_ClipUsers.Clear();
    m_ControllerUsers.Clear();
    Super::MainThreadCleanup();
}

// ---- Graph ----------------------------------------------------------------------------------

void Animator::ApplyGraphStage()
{
    // The two passes equal the prepare stages that GetAnimationOutputStages gives in a playing
    // world: 0 for animate physics, 3 for the other modes. The two places must change together.
    if (PlayableGraph* graph = GetGraph())
        graph->SetUpdatePass(m_UpdateMode == kUpdateModeAnimatePhysics ? 0 : 3);
}

void Animator::CreateGraph()
{
    DirectorManager* director = GetDirectorManagerPtr();
    // Without a director m_Graph stays invalid, and CreateControllerPlayable then returns without
    // making anything.
    if (director == nullptr)
        return;
    PlayableGraph* graph = director->CreateGraph();
    m_Graph = graph->GetHandle();
    AnimationPlayableOutput* output = CreateAnimationPlayableOutput(*graph, kAnimatorOutputName);
    m_Output = output->GetHandle();
    // The output has a target but no source yet, so this binds nothing. Its entry in
    // m_BoundPlayables appears when a source is set, just below or in CreateControllerPlayable.
    output->SetTarget(this);
    if (m_ControllerPlayable != nullptr)
        output->SetSourcePlayable(m_ControllerPlayable);
    graph->SetTimeUpdateMode(m_UpdateMode == kUpdateModeUnscaledTime ? kDirectorUpdateUnscaledGameTime : kDirectorUpdateGameTime);
    ApplyGraphStage();
}

void Animator::CreateControllerPlayable()
{
    RuntimeAnimatorController* controller = m_Controller.Get();
    PlayableGraph* graph = GetGraph();
    if (controller == nullptr || graph == nullptr)
        return;
    if (m_ControllerPlayable == nullptr)
    {
        AnimatorControllerPlayable* playable = TOVAN_NEW(AnimatorControllerPlayable, kMemDirector)();
        graph->AddPlayable(*playable);
        // Stored before SetController, because behaviours woken there can call back into this
        // Animator and must find this playable in place. The comparison after the call relies on
        // it too.
        m_ControllerPlayable = playable;
        playable->SetController(controller);
        // A behaviour's Awake may have dropped or rebound the controller meanwhile.
        if (m_ControllerPlayable != playable)
            return;
        // Setting the source binds the output, and AddBoundPlayable then clears the controller
        // bindings and collects the controller playables again. Clips must therefore be bound
        // after this method has run, as BindController does.
        if (AnimationPlayableOutput* own = GetOwnOutput())
            own->SetSourcePlayable(playable);
        controller->AddObjectUser(m_ControllerUsers);
        PassSpeedToController();
    }
    if (IsAddedToManager())
        graph->Play();
}

void Animator::DestroyControllerPlayable()
{
    if (m_ControllerPlayable != nullptr)
    {
        if (PlayableGraph* graph = GetGraph())
        {
            // Destroyed first, then taken out of the output. The unbinding ends in
            // RemoveBoundPlayable, which recognises the playable by its address and already clears
            // m_ControllerPlayable there.
            graph->DestroyPlayable(m_ControllerPlayable->GetHandle());
            if (AnimationPlayableOutput* own = GetOwnOutput())
                own->SetSourcePlayable(nullptr);
        }
    }
    // Covers the cases in which no bound entry was removed, such as a graph or an output that is
    // gone.
    m_ControllerPlayable = nullptr;
    m_ControllerUsers.Clear();
}

void Animator::SetOutputWeight(float weight)
{
    if (AnimationPlayableOutput* own = GetOwnOutput())
        own->SetWeight(weight);
}

void Animator::SetUpdateMode(int32_t mode)
{
    if (mode == m_UpdateMode)
        return;
    m_UpdateMode = mode;
    ApplyUpdateMode();
}

void Animator::ApplyUpdateMode()
{
    PlayableGraph* graph = GetGraph();
    // Outside the manager nothing is applied now: AddToManager sets the clock and the pass from
    // m_UpdateMode when it starts the graph.
    if (!IsAddedToManager() || graph == nullptr)
        return;
    graph->Stop();
    graph->SetTimeUpdateMode(m_UpdateMode == kUpdateModeUnscaledTime ? kDirectorUpdateUnscaledGameTime : kDirectorUpdateGameTime);
    ApplyGraphStage();
    graph->Play();
}

// ---- Settings that clear the bindings -------------------------------------------------------

void Animator::SetAvatar(Avatar* avatar)
{
    PPtr<Avatar> next(avatar);
    if (next == m_Avatar)
        return;
    m_Avatar = next;
    // Writes through the bindings made for the previous avatar, so it has to come before the
    // rebuild clears them.
    WriteDefaultValues();
    // The rebuild makes a new controller playable, so its state starts afresh. An inactive
    // Animator gets one when it is next added to the manager.
    DestroyControllerPlayable();
    if ((m_StateFlags & kBindingsInUse) == 0 && IsActive())
        Rebuild();
    RecomputeVisibility();
}

void Animator::SetRuntimeAnimatorController(RuntimeAnimatorController* controller)
{
    // A null controller is treated as kInstanceIDNone, so clearing an already empty reference
    // returns here as well.
    const InstanceID id = controller != nullptr ? controller->GetInstanceID() : kInstanceIDNone;
    if (id == m_Controller.GetInstanceID())
        return;
    RuntimeAnimatorController* previous = m_Controller.Get();
    AnimatorOverrideController* override = controller != nullptr && controller->Is<AnimatorOverrideController>()
        ? static_cast<AnimatorOverrideController*>(controller) : nullptr;
    // Refused before m_Controller changes, so the Animator keeps the controller it had.
    if (override != nullptr && override->GetBase() == nullptr)
    {
        ErrorStringObjectFormat(GetInstanceID(),
            "Could not set Runtime Animator Controller. The controller %s is an AnimatorOverrideController with no AnimatorController to override.",
            controller->GetName());
        return;
    }
    m_Controller.SetInstanceID(id);
    // Swapping override controllers of one controller keeps the controller playable's state.
    if (override != nullptr && m_ControllerPlayable != nullptr && m_AvatarBinding.avatarConstant != nullptr &&
        GetEffectiveAnimatorController(previous) == override->GetBase())
    {
        // The playable stays, so the user link has to be moved to the new override separately.
        // DestroyControllerPlayable, which drops the link on the slower path, is not called here.
        m_ControllerUsers.Clear();
        override->AddObjectUser(m_ControllerUsers);
        static_cast<AnimatorControllerPlayable*>(m_ControllerPlayable)->ReplaceController(override);
        RebindControllerClips();
        return;
    }
    // On this path the old playable goes together with its state, after the defaults have been
    // written through the bindings that still exist.
    WriteDefaultValues();
    DestroyControllerPlayable();
    if ((m_StateFlags & kBindingsInUse) == 0 && IsActive())
        Rebuild();
    RecomputeVisibility();
}

void Animator::SetHasTransformHierarchy(bool value)
{
    if (value == m_HasTransformHierarchy)
        return;
    m_HasTransformHierarchy = value;
    // Only clears. The two kinds of hierarchy use different transform bindings, and
    // EnsureInitialized makes the right ones when it next finds them missing.
    ClearBindingsUnlessInUse();
}

// ---- Binding --------------------------------------------------------------------------------

// A controller playable starts at its own speed of 1, whatever speed was set before it existed.
void Animator::PassSpeedToController()
{
    if (m_Controller.Get() != nullptr && m_ControllerPlayable != nullptr)
        if (ControllerInput* input = AsController(m_ControllerPlayable).GetControllerInput())
            input->m_SpeedScale = m_Speed;
}

bool Animator::EnsureInitialized()
{
    // Rebuilds when either half is missing, the avatar binding or the curve bindings.
    // AddBoundPlayable and the change messages leave an Animator in that state. The rebuild can
    // still yield nothing, for example with an optimised hierarchy and no avatar, so the result is
    // tested again below.
    if ((!IsAvatarBound() || m_ControllerBinding.curveBindings == nullptr) && (m_StateFlags & kBindingsInUse) == 0 && IsActive())
        Rebuild();
    PassSpeedToController();
    return IsAvatarBound() && m_ControllerBinding.curveBindings != nullptr;
}

// A rebuild reaches most of what it reads through short chains of objects: the Animator's own
// record, then its game object and that object's components, its outputs' handle nodes and the
// outputs and sources behind them, the rig's root and hierarchy. When many Animators rebind one
// after another each link is cold, and each would wait in turn where the rebuild first reads it.
// Here every chain is taken one step at a time, all of them together, so that the misses of a
// step overlap. A hint only: it changes nothing.
void Animator::PrefetchRebuildReads() const
{
    const char* const self = reinterpret_cast<const char*>(this);
    // The record up to the clip sampling's members, which a rebuild leaves alone.
    PrefetchBytes(self, size_t(reinterpret_cast<const char*>(&m_SamplingMemory) - self));
    GameObject* const go = GetGameObjectPtr();
    if (go != nullptr)
        PrefetchBytes(go, sizeof(GameObject));
    const BoundPlayable* const bound = m_BoundPlayables.data();
    const size_t boundCount = m_BoundPlayables.size();
    PrefetchBytes(bound, boundCount * sizeof(BoundPlayable));
    if (m_PathWalk.root != nullptr)
        PrefetchBytes(m_PathWalk.root, sizeof(Transform));
    if (m_PathWalk.hierarchy != nullptr)
        PrefetchBytes(m_PathWalk.hierarchy, sizeof(TransformHierarchy));
    if (m_ClipUsers.GetSize() != 0)
        PrefetchBytes(&m_ClipUsers.GetEntry(0), m_ClipUsers.GetSize() * sizeof(UserList::Entry));
    // The next link of each chain. The root's own local values and parent slot are read (for the
    // root state) before the bind fetches the rig's values.
    if (m_PathWalk.localValues != nullptr && IsTransformPathWalkCurrent(m_PathWalk))
    {
        // The root is the first item of the walk. Its slot is firstSlot when slots follow the
        // items or no list was kept; otherwise it is the first listed slot.
        const uint32_t rootSlot = m_PathWalk.slotsFollowItems || m_PathWalk.slots.empty() ? m_PathWalk.firstSlot : m_PathWalk.slots[0];
        PrefetchLine(m_PathWalk.localValues + rootSlot);
        PrefetchLine(m_PathWalk.hierarchy->parentIndices + rootSlot);
    }
    if (go != nullptr && go->GetComponentCount() != 0)
        PrefetchLine(go->GetComponentContainerInternal().data());
    // The handle nodes are requested for all entries first, because the next loop has to read them
    // to find the outputs and sources behind them.
    for (size_t i = 0; i < boundCount; ++i)
    {
        PrefetchLine(bound[i].output.node);
        PrefetchLine(bound[i].source.node);
    }
    for (size_t i = 0; i < boundCount; ++i)
    {
        if (const void* output = bound[i].output.Target())
            PrefetchBytes(output, sizeof(AnimationPlayableOutput));
        if (const void* source = bound[i].source.Target())
            PrefetchBytes(source, sizeof(AnimationPlayable));
    }
}

void Animator::Rebuild()
{
    PrefetchRebuildReads();
    // A rebuild mostly binds the same objects again: their callbacks and the records' memory stay
    // through it.
    m_TargetCallbacks.BeginHold();
    m_AvatarBindingMemory.BeginKeep();
    m_ControllerBindingMemory.BeginKeep();
    // Saved and restored rather than set to 0 at the end: a rebuild can start inside another one,
    // and the inner one must not end the outer one's hold on the clip links.
    const uint8_t outerClipUserHold = m_HoldClipUsers;
    m_HoldClipUsers = 1;
    if ((m_StateFlags & kBindingsInUse) == 0)
    {
        // The rebuild meets the same rig again; its kept walk, when that holds, spares it the rig's
        // objects but their local values, which the bind fetches itself.
        if (IsTransformPathWalkCurrent(m_PathWalk))
        {
            // Every array the Animator points at, so that their misses overlap.
            PrefetchWalkItems(m_PathWalk);
            m_TargetCallbacks.PrefetchTargets();
            m_ControllerBindingMemory.PrefetchBlocks();
            m_AvatarBindingMemory.PrefetchBlocks();
        }
        else if (m_ControllerBinding.curveBindings != nullptr)
            PrefetchBoundTransforms(*m_ControllerBinding.curveBindings);
        // With the hold set, this marks the clip links as stale instead of dropping them.
        // BindControllerClips then keeps or drops them and resets the mark.
        ClearBindings();
    }
    BindAvatar();
    // Without an avatar constant, as with an optimised hierarchy that has no avatar, neither clips
    // nor playables are bound.
    if (m_AvatarBinding.avatarConstant != nullptr)
        BindController();
    m_HoldClipUsers = outerClipUserHold;
    // Only the outermost rebuild cleans up. The mark is still 1 here if BindControllerClips did
    // not run, for example because the avatar could not be bound; the old links then have no
    // bindings to serve.
    if (m_HoldClipUsers == 0 && m_ClipUsersStale != 0)
    {
        // No bind took the links over.
        m_ClipUsersStale = 0;
        m_ClipUsers.Clear();
    }
    // The keeps and holds end in the reverse of the order in which they began, after the last bind
    // that could take over old memory or callbacks.
    m_ControllerBindingMemory.EndKeep();
    m_AvatarBindingMemory.EndKeep();
    m_TargetCallbacks.EndHold();
}

void Animator::Rebind(bool writeDefaultValues)
{
    // Writing defaults goes with a restart: the controller playable is destroyed and made again.
    // Without it, an Animator in the manager keeps its playable and state, and only the bindings
    // are made anew.
    if (writeDefaultValues)
    {
        WriteDefaultValues();
        DestroyControllerPlayable();
    }
    if ((m_StateFlags & kBindingsInUse) == 0 && IsActive())
        Rebuild();
    RecomputeVisibility();
}

void Animator::WriteDefaultValues()
{
    const AnimationSetBindings* bindings = m_ControllerBinding.curveBindings;
    const AvatarTransformBindings* transforms = m_AvatarBinding.transformBindings;
    // Defaults can only be written through existing bindings, so callers that are about to replace
    // them call this first.
    if (bindings == nullptr || transforms == nullptr)
        return;
    if (const AvatarWorkspace* buffers = m_AvatarBinding.poseBuffers; buffers != nullptr && buffers->m_ValueArray != nullptr)
    {
        ApplyFloatBindings(*bindings, *buffers->m_ValueArray);
        ApplyIntBindings(*bindings, *buffers->m_ValueArray);
    }
    // Animate-physics Animators move bodies: their writes are marked as animation writes.
    const bool animationWrite = m_UpdateMode == kUpdateModeAnimatePhysics;
    // For the other update modes the mask is 0.
    const uint64_t changeMask = animationWrite ? TransformChangeDispatch::Get().GetInterestMask(kTransformAnimationWriteChange) : 0;
    const AvatarConstant* avatar = m_AvatarBinding.avatarConstant;
    // The human default pose goes first, so the bound transform defaults applied next win wherever
    // both write the same transform.
    if (avatar != nullptr && AvatarConstantIsHuman(*avatar) && avatar->m_DefaultPose.Get() != nullptr)
        WriteSkeletonPoseToTransforms(*transforms, *avatar->m_DefaultPose, 1, changeMask);
    Transform& root = GetAvatarRoot();
    if (bindings->valueSet != nullptr && bindings->valueSet->values != nullptr)
    {
        const ValueArray& defaults = *bindings->valueSet->values;
        ApplyTransformValues(*bindings, defaults, root, changeMask);
        // Root motion owns the Animator's own Transform; a root below it is an ordinary bone.
        if (!m_ApplyRootMotion || &root != GetGameObject().QueryTransform())
        {
            // With root motion on and the root being the Animator's own Transform, this is skipped
            // and the object stays where it is. With root motion on and a child as the root, the
            // child still gets its defaults. The hierarchy change below is sent only when the root
            // values were not written here.
            ApplyRootTransformValues(*bindings, defaults, root, false, animationWrite);
            return;
        }
    }
    SendTransformHierarchyChange(root, animationWrite);
}

void Animator::ClearBindingsUnlessInUse()
{
    if ((m_StateFlags & kBindingsInUse) == 0)
        ClearBindings();
}

Transform& Animator::GetAvatarRoot()
{
    Transform& own = *GetGameObject().QueryTransform();
    Avatar* avatar = m_Avatar.Get();
    const AvatarConstant* constant = avatar != nullptr ? avatar->GetAsset() : nullptr;
    const Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
    // No avatar, an avatar without data and an empty skeleton all end with the Animator's own
    // Transform, as does a search without a match. Callers therefore always get a root, provided
    // the game object has a Transform.
    if (skeleton == nullptr || skeleton->m_Count == 0)
        return own;
    Transform* found = FindBestAvatarRoot(*skeleton, skeleton->m_ID.Get(), own, true);
    return found != nullptr ? *found : own;
}

const AvatarConstant* Animator::GetAvatarConstantBinding()
{
    // Binds the avatar alone; clips and playables stay as they are.
    if (!IsAvatarBound())
        BindAvatar();
    return m_AvatarBinding.avatarConstant;
}

void Animator::BindAvatar()
{
    const AvatarConstant* constant = nullptr;
    if (Avatar* avatar = m_Avatar.Get())
    {
        // The asset can be null even when the avatar is not; BindAvatarData then treats it like a
        // missing avatar. The user link is made either way, so this Animator is among the avatar's
        // users.
        constant = avatar->GetAsset();
        m_AvatarUser.SetTarget(avatar->GetUserList());
    }
    BindAvatarData(constant);
}

void Animator::BindAvatarData(const AvatarConstant* constant)
{
    BindAvatarData(constant, m_AvatarBinding, m_AvatarBindingMemory, false);
}

void Animator::BindAvatarData(const AvatarConstant* constant, AvatarBindingData& data, BindingMemory& memory, bool forSampling)
{
    if (constant == nullptr)
    {
        // An optimised hierarchy has nothing to bind without an avatar.
        if (!m_HasTransformHierarchy)
            return;
        // Without an avatar a default-made constant is bound, so that clips can still move plain
        // transforms. It lives in the binding memory and goes when that is released.
        AvatarConstant* created = AnimationNew<AvatarConstant>(memory);
        if (created == nullptr)
            return;
        data.ownsAvatarConstant = 1;
        constant = created;
    }
    data.avatarConstant = constant;
    data.rootStateSize = 0;
    data.rootState = CreateAvatarMemory(memory);
    data.frameInput = CreateAvatarInput(memory);
    data.passState = CreateAvatarOutput(*constant, memory);
    data.poseBuffers = CreateAvatarWorkspace(*constant, m_HasTransformHierarchy || forSampling, memory);

    Transform& root = GetAvatarRoot();
    // A full hierarchy binds the transforms of the whole skeleton. An optimised one binds only the
    // exposed transforms, and BindAnimationSetOptimized later works from this result.
    data.transformBindings = m_HasTransformHierarchy ? BindAvatarSkeletonTransforms(root, *constant, memory)
                                                     : BindExposedTransforms(root, *constant, memory);
    // Set only after the records and transform bindings have been made. The early returns above
    // leave it at 0, which is how callers learn that there is no avatar binding.
    data.bound = 1;

    // The root state starts from the world position, rotation and scale of the Animator's own
    // object, not of the avatar root. An object standing at (1, 0, 2) thus starts with that
    // translation instead of the origin.
    if (data.rootState != nullptr)
    {
        Transform& own = *GetGameObject().QueryTransform();
        const Vector3f p = own.GetPosition();
        const Quaternionf q = own.GetRotation();
        const Vector3f s = own.GetLossyScale();
        data.rootState->m_AvatarX = xform(float3(p.x, p.y, p.z), float4(q.x, q.y, q.z, q.w), float3(s.x, s.y, s.z));
    }
}

// The avatar records and the pose values are plain blocks of binding memory, whose Release frees
// them all: freeing one by one would only read each record (cold by the next rebind) for blocks
// that are not given back singly anyway.
static_assert(std::is_trivially_destructible_v<AvatarInput> && std::is_trivially_destructible_v<AvatarWorkspace> &&
        std::is_trivially_destructible_v<AvatarMemory> && std::is_trivially_destructible_v<AvatarOutput> &&
        std::is_trivially_destructible_v<AvatarConstant> && std::is_trivially_destructible_v<MotionOutput> &&
        std::is_trivially_destructible_v<HumanPose> && std::is_trivially_destructible_v<SkeletonPose> &&
        std::is_trivially_destructible_v<SkeletonMatrixPose> && std::is_trivially_destructible_v<ValueArray> &&
        std::is_trivially_destructible_v<ValueArrayMask>,
    "the binding records need no destruction beyond their memory");

void Animator::FreeAvatarBinding()
{
    AvatarBindingData& data = m_AvatarBinding;
    BindingMemory& memory = m_AvatarBindingMemory;
    // Only the transform bindings hold more than memory: their callbacks on the transforms.
    DestroyAvatarTransformBindings(data.transformBindings, memory);
    // Reset after the callbacks are gone, since the record holds the only pointer to the transform
    // bindings used here. It also nulls the pose buffers, so a FreeControllerBinding that follows
    // does not write into released memory.
    data = AvatarBindingData();
    memory.Release();
}

void Animator::BindController()
{
    if (!m_Graph.IsValid())
        CreateGraph();
    // Has to precede the clip binding: a new playable enters m_BoundPlayables here, and the clips
    // are collected from that list.
    CreateControllerPlayable();
    // False means no clip set was found, in which case the evaluation constant was not refreshed
    // either and BindPlayables has to do it.
    const bool constantCurrent = BindControllerClips();
    BindPlayables(constantCurrent);
    CollectPropertyBlockRenderers();
}

void Animator::CollectPropertyBlockRenderers()
{
    const AnimationSetBindings* bindings = m_ControllerBinding.curveBindings;
    if (bindings == nullptr)
        return;
    const Object* previous = nullptr;
    for (uint64_t i = 0; i < bindings->floatCount; ++i)
    {
        const CurveTarget& target = bindings->floats[i];
        // Only neighbouring repeats are dropped. Material curves on renderers A, A, B, A give the
        // ids A, B, A; a curve of another kind in between does not reset the comparison.
        if (target.kind != kRendererMaterialPropertyHandlerNumber || target.targetObject == previous)
            continue;
        previous = target.targetObject;
        if (previous != nullptr)
            m_PropertyBlockRenderers.push_back(previous->GetInstanceID());
    }
}

AnimationPlayable* Animator::ResolveSource(const BoundPlayable& bound)
{
    Playable* source = static_cast<Playable*>(bound.source.Target());
    if (source == nullptr || source->IsDestroyed())
        return nullptr;
    // An animation playable is the source itself. A playable of another kind is looked through
    // instead: the animation playable at its input number sourcePort is taken, which may be null.
    if (source->GetOutputKind() == kAnimationPlayableKind)
        return static_cast<AnimationPlayable*>(source);
    return AnimationPlayable::GetAnimationInput(source, bound.sourcePort);
}

void Animator::CollectBoundClips()
{
    for (const BoundPlayable& bound : m_BoundPlayables)
        if (AnimationPlayable* source = ResolveSource(bound))
            source->CollectAnimationClips(m_AnimationClips);
}

bool Animator::HeldClipUsersMatch()
{
    // The links the sources make (a controller playable links its controller), made on a scratch
    // list that unlinks them again as it goes.
    UserList sourceLinks(*this, kMemTempAlloc);
    for (const BoundPlayable& bound : m_BoundPlayables)
        if (AnimationPlayable* source = ResolveSource(bound))
            source->AddObjectUsers(sourceLinks);
    const size_t sourceCount = sourceLinks.GetSize();
    // The order counts: source links come first, then one link per clip, just as
    // BindControllerClips adds them. With 1 source link and 3 clips there must be 4 entries, entry
    // 0 compared with the source's and entries 1 to 3 with the clips' lists.
    if (m_ClipUsers.GetSize() != sourceCount + m_AnimationClips.size())
        return false;
    for (size_t i = 0; i < sourceCount; ++i)
    {
        const UserList::Entry& held = m_ClipUsers.GetEntry(i);
        const UserList::Entry& wanted = sourceLinks.GetEntry(i);
        // A negative index on either side counts as a mismatch, so such a link is made again
        // rather than kept.
        if (held.index < 0 || wanted.index < 0 || held.list != wanted.list)
            return false;
    }
    for (size_t i = 0; i < m_AnimationClips.size(); ++i)
    {
        const UserList::Entry& held = m_ClipUsers.GetEntry(sourceCount + i);
        // Clips are compared by the address of their user list, so the same clips in another order
        // do not match.
        if (held.index < 0 || held.list != &m_AnimationClips[i]->GetUserList())
            return false;
    }
    return true;
}

bool Animator::BindControllerClips()
{
    CollectBoundClips();

    AnimatorClipSet* set = nullptr;
    void (*release)(AnimatorClipSet*, AnimationAllocator&) = nullptr;
    RuntimeAnimatorController* controller = m_Controller.Get();
    // With a controller and exactly one bound output, the controller's own clip set is used. The
    // Animator then holds no links to single clips, and release stays null because the set belongs
    // to the controller.
    if (controller != nullptr && m_BoundPlayables.size() == 1)
    {
        if (m_ClipUsersStale != 0)
        {
            m_ClipUsersStale = 0;
            m_ClipUsers.Clear();
        }
        set = controller->GetClipSet();
    }
    else
    {
        // Every Animator playing these clips would build the same layout: one is built and shared.
        set = AcquireSharedAnimatorClipSet(m_AnimationClips.data(), m_AnimationClips.size());
        release = &ReleaseSharedAnimatorClipSet;
        // A rebuild mostly links the same clips again: links held through it stay where they are,
        // instead of leaving every clip's list and joining it again.
        const bool keep = m_ClipUsersStale != 0 && HeldClipUsersMatch();
        if (m_ClipUsersStale != 0 && !keep)
            m_ClipUsers.Clear();
        m_ClipUsersStale = 0;
        if (!keep)
        {
            // Reserves one link per source and one per clip, then adds them in the order that
            // HeldClipUsersMatch expects at the next rebuild.
            m_ClipUsers.Reserve(m_BoundPlayables.size() + m_AnimationClips.size());
            for (const BoundPlayable& bound : m_BoundPlayables)
                if (AnimationPlayable* source = ResolveSource(bound))
                    source->AddObjectUsers(m_ClipUsers);
            for (AnimationClip* clip : m_AnimationClips)
                clip->AddObjectUser(m_ClipUsers);
        }
    }
    // Leaves before anything is freed. The return value tells the caller that the evaluation
    // constant still has to be refreshed.
    if (set == nullptr)
        return false;

    m_TargetCallbacks.BeginHold();
    // Resets the whole controller record, so the new set and its release function can only be
    // stored afterwards. The hold around it lets the target callbacks pass from the old bindings
    // to the new ones.
    FreeControllerBinding();
    m_ControllerBinding.clipSet = set;
    m_ControllerBinding.releaseClipSet = release;
    const AvatarConstant* avatar = m_AvatarBinding.avatarConstant;
    BindingReuse reuse;
    reuse.walk = &m_PathWalk;
    reuse.callbacks = &m_TargetCallbacks;
    // A full hierarchy is bound by walking the transforms, reusing the kept walk and callbacks. An
    // optimised one goes through the avatar's exposed transforms. If neither applies,
    // curveBindings stays null and EnsureInitialized reports false.
    if (avatar != nullptr && m_HasTransformHierarchy)
        m_ControllerBinding.curveBindings =
            BindAnimationSet(*set, GetAvatarRoot(), *avatar, m_AllowConstantClipSamplingOptimization, m_ControllerBindingMemory, this, reuse);
    else if (avatar != nullptr && m_AvatarBinding.transformBindings != nullptr)
        m_ControllerBinding.curveBindings = BindAnimationSetOptimized(*set, GetAvatarRoot(), *avatar, *m_AvatarBinding.transformBindings,
            m_AllowConstantClipSamplingOptimization, m_ControllerBindingMemory);
    m_TargetCallbacks.EndHold();
    // Pose values come first, because the evaluation constant reads from the pose buffers whether
    // a motion record was made.
    CreatePoseValues();
    RefreshEvaluationConstant();
    return true;
}

void Animator::FreeControllerBinding()
{
    BindingMemory& memory = m_ControllerBindingMemory;
    // The pose values and the pass masks are blocks of this memory (see above); the pose buffers
    // may outlive it and forget them.
    if (AvatarWorkspace* buffers = m_AvatarBinding.poseBuffers)
    {
        // These three point into the controller memory released below, while the buffers
        // themselves belong to the avatar memory. Without the reset, rebinding only the clips
        // would leave them dangling.
        buffers->m_MotionOutput = nullptr;
        buffers->m_ValueArray = nullptr;
        buffers->m_ValueArrayMask = nullptr;
    }
    // The bindings go before the clip set they were built from, and the memory goes last because
    // both calls still take it. A set with no release function is left to its owner.
    DestroyAnimationSetBindings(m_ControllerBinding.curveBindings, memory);
    if (m_ControllerBinding.clipSet != nullptr && m_ControllerBinding.releaseClipSet != nullptr)
        m_ControllerBinding.releaseClipSet(m_ControllerBinding.clipSet, memory);
    m_ControllerBinding = ControllerBindingData();
    memory.Release();
}

// The pass's value array and mask for the bound values, with the motion record when root motion
// can occur, starting from the bindings' default values.
void Animator::CreatePoseValues()
{
    const AnimationSetBindings* bindings = m_ControllerBinding.curveBindings;
    AvatarWorkspace* buffers = m_AvatarBinding.poseBuffers;
    if (bindings == nullptr || bindings->valueSet == nullptr || bindings->valueSet->valueConstant == nullptr || buffers == nullptr)
        return;
    const AvatarConstant& avatar = *m_AvatarBinding.avatarConstant;
    // A slot or bone index of -1 means there is none. A non-human avatar without a root motion
    // bone or root position and rotation curves, on an Animator with root motion off, gets no
    // motion record.
    const bool withMotion = m_ApplyRootMotion || AvatarConstantIsHuman(avatar) || avatar.m_RootMotionBoneIndex != -1 ||
        bindings->rootPositionSlot != -1 || bindings->rootRotationSlot != -1;
    // The default values were made for the value constant: their shape spares walking it for
    // each of the records below.
    const ValueArray* defaults = bindings->valueSet->values;
    const ValueKindCounts counts = defaults != nullptr ? CountsOf(*defaults) : CountValueKinds(*bindings->valueSet->valueConstant);
    // Made as a copy of the defaults: setting its values first would only be overwritten.
    const bool made = defaults != nullptr ? CreateAvatarWorkspaceValues(*buffers, withMotion, *defaults, m_ControllerBindingMemory)
                                          : CreateAvatarWorkspaceValues(*buffers, withMotion, counts, m_ControllerBindingMemory);
    if (!made)
        return;
    // Without root curves the masks are all clear and all set for every Animator binding the set
    // with its own counts: the set's are used, instead of each rebind writing its own.
    const AnimatorClipSet* set = m_ControllerBinding.clipSet;
    const bool rootHasCurves = bindings->rootPositionSlot != -1 || bindings->rootRotationSlot != -1 || bindings->rootScaleSlot != -1;
    // The set's masks fit only if they have the same number of values of each kind as this
    // binding. They belong to the set, so they must not be written through this Animator.
    if (!rootHasCurves && set != nullptr && set->rootPassMaskWithoutRootCurves != nullptr && set->posePassMaskWithoutRootCurves != nullptr &&
        set->valueKindCountsKnown && counts == set->valueKindCounts)
    {
        m_ControllerBinding.rootPassMask = set->rootPassMaskWithoutRootCurves;
        m_ControllerBinding.posePassMask = set->posePassMaskWithoutRootCurves;
        return;
    }
    for (bool rootPass : {true, false})
    {
        // The two masks divide the values between the passes. The root mask starts all clear and
        // gets the root slots set; the pose mask starts all set and gets the same slots cleared.
        // With curves for root position only, the root pass handles that one value and the pose
        // pass handles the rest.
        ValueArrayMask* mask = CreateValueArrayMask(counts, !rootPass, m_ControllerBindingMemory);
        if (mask == nullptr)
            continue;
        SetValueArrayMaskTransform(bindings->rootPositionSlot, bindings->rootRotationSlot, bindings->rootScaleSlot, *mask, rootPass);
        (rootPass ? m_ControllerBinding.rootPassMask : m_ControllerBinding.posePassMask) = mask;
    }
}

void Animator::RefreshEvaluationConstant()
{
    // Built from scratch and assigned as a whole, so that pointers to bindings freed since the
    // last refresh cannot survive in it.
    AnimationEvaluationConstant constant;
    constant.owner = this;
    constant.avatarConstant = m_AvatarBinding.avatarConstant;
    constant.clipSet = m_ControllerBinding.clipSet;
    constant.curveBindings = m_ControllerBinding.curveBindings;
    if (const AnimationSetBindings* bindings = m_ControllerBinding.curveBindings)
    {
        if (bindings->valueSet != nullptr)
        {
            constant.valueConstant = bindings->valueSet->valueConstant;
            constant.defaultValues = bindings->valueSet->values;
        }
        constant.rootPositionIndex = bindings->rootPositionSlot;
        constant.rootRotationIndex = bindings->rootRotationSlot;
        constant.rootScaleIndex = bindings->rootScaleSlot;
        constant.hasRootCurves = bindings->rootPositionSlot != -1 || bindings->rootRotationSlot != -1 || bindings->rootScaleSlot != -1;
    }
    if (constant.avatarConstant != nullptr)
    {
        constant.isHuman = AvatarConstantIsHuman(*constant.avatarConstant) ? 1 : 0;
        const AvatarWorkspace* buffers = m_AvatarBinding.poseBuffers;
        // Set only for a non-human avatar whose pose buffers have a motion record, so
        // CreatePoseValues must have run before.
        constant.genericRootMotion = constant.isHuman == 0 && buffers != nullptr && buffers->m_MotionOutput != nullptr ? 1 : 0;
    }
    if (m_ControllerBinding.clipSet != nullptr)
    {
        uint8_t all = 1;
        for (const BoundPlayable& bound : m_BoundPlayables)
        {
            const PlayableOutput* output = static_cast<const PlayableOutput*>(bound.output.Target());
            AnimationPlayable* source = ResolveSource(bound);
            // An output without weight, or without a live source, has no say. If one source at
            // weight 1 has the motion and another at weight 0 has not, the result is still 1. It
            // is also 1 when no output counts.
            if (output != nullptr && output->GetWeight() > 0.0f && source != nullptr)
                all = uint8_t(all & (source->HasMotionXToDelta() ? 1 : 0));
        }
        constant.allSourcesHaveMotionXToDelta = all;
    }
    m_EvaluationConstant = constant;
}

// Allocates the bindings of a playable and, depth first, of every animation playable below it.
static void AllocateBindingsRecursive(AnimationPlayable& playable, const AnimationEvaluationConstant& constant, bool deallocateFirst)
{
    // Needed when a playable may still hold an allocation for an earlier evaluation constant.
    if (deallocateFirst)
        playable.DeallocateBindings();
    playable.AllocateBindings(constant, nullptr);
    for (int32_t i = 0; i < playable.GetInputCount(); ++i)
        if (AnimationPlayable* input = AnimationPlayable::GetAnimationInput(&playable, i))
            AllocateBindingsRecursive(*input, constant, deallocateFirst);
    // Cleared once the inputs have been handled, since by then the whole subtree is allocated for
    // this constant.
    playable.ClearDescendantDirty();
}

static void DeallocateBindingsRecursive(AnimationPlayable& playable)
{
    playable.DeallocateBindings();
    for (int32_t i = 0; i < playable.GetInputCount(); ++i)
        if (AnimationPlayable* input = AnimationPlayable::GetAnimationInput(&playable, i))
            DeallocateBindingsRecursive(*input);
}

void Animator::BindPlayables(bool evaluationConstantCurrent)
{
    // Without this the playables could be allocated against clips and defaults of an earlier
    // binding.
    if (!evaluationConstantCurrent)
        RefreshEvaluationConstant();
    for (const BoundPlayable& bound : m_BoundPlayables)
    {
        AnimationPlayable* source = ResolveSource(bound);
        if (source == nullptr)
            continue;
        // The whole tree below the source is allocated before the source is told to commit.
        AllocateBindingsRecursive(*source, m_EvaluationConstant, true);
        source->CommitBindings(m_EvaluationConstant, nullptr);
    }
    // Worked out anew at each bind, so the flag falls back to 0 once no controller playable has
    // behaviours.
    m_HasStateMachineBehaviours = 0;
    for (AnimationPlayable* playable : m_ControllerPlayables)
    {
        // A playable whose behaviours were destroyed with an earlier binding makes them again.
        AnimatorControllerPlayable& controller = *static_cast<AnimatorControllerPlayable*>(playable);
        controller.CreateStateMachineBehaviours();
        if (controller.HasStateMachineBehaviours())
            m_HasStateMachineBehaviours = 1;
    }
}

void Animator::ClearControllerBindings()
{
    // BindControllerClips adds to this list without emptying it, so it must be cleared here or the
    // clips would be collected twice.
    m_AnimationClips.clear();
    m_PropertyBlockRenderers.clear();
    FreeControllerBinding();
    // Only the tree of the Animator's own controller playable is released here. Other bound
    // sources are released by BindPlayables, just before they are allocated again.
    if (m_ControllerPlayable != nullptr)
        DeallocateBindingsRecursive(*m_ControllerPlayable);
    // During a rebuild the links stay in place, marked as stale, until BindControllerClips has
    // compared them with the new clips.
    if (m_HoldClipUsers != 0)
        m_ClipUsersStale = 1;
    else
        m_ClipUsers.Clear();
    // The constant still points at the bindings just freed; refreshing it now leaves null where
    // they were.
    RefreshEvaluationConstant();
}

void Animator::ClearBindings()
{
    // Sent first, while listeners can still find the bindings in place.
    InvokeEvent(kObjectEventAnimatorClearedBindings);
    // Skinning may still read the pose.
    SyncJobFence(m_PoseJobFence);
    FreeAvatarBinding();
    ClearControllerBindings();
    // Outside the manager nothing plays, so the controller playable goes as well and
    // BindController or AddToManager makes a new one. In the manager it stays, and its state
    // outlives a rebuild.
    if (!IsAddedToManager() && m_Graph.IsValid())
    {
        GetGraph()->Stop();
        DestroyControllerPlayable();
    }
    m_RecorderMode = 0;
    m_AvatarUser.Clear();
}

void Animator::RebuildControllerPlayables()
{
    AnimationPlayableList playables(kMemTempAlloc);
    for (const BoundPlayable& bound : m_BoundPlayables)
        if (AnimationPlayable* source = ResolveSource(bound))
            source->CollectControllerPlayables(playables);
    // Taken from a temporary list, so the member changes only after the sources have all been
    // walked.
    m_ControllerPlayables.assign(playables.begin(), playables.end());
    // Only grows: the frame's IK loop runs over every layer index any controller had.
    for (AnimationPlayable* playable : m_ControllerPlayables)
        if (const ControllerConstant* constant = static_cast<AnimatorControllerPlayable*>(playable)->GetControllerConstant())
            m_MaxLayerCount = std::max(m_MaxLayerCount, int32_t(constant->m_LayerCount));
}

void Animator::AddBoundPlayable(AnimationPlayableOutput& output)
{
    const PlayableOutputHandle handle = output.GetHandle();
    // An output has at most one entry, which is why RemoveBoundPlayable can stop at the first
    // match.
    for (const BoundPlayable& bound : m_BoundPlayables)
        if (bound.output == handle)
            return;
    Playable* source = output.GetSourcePlayable();
    // Stored as handles and not as pointers, because the output or the source may be destroyed
    // while the entry remains. ResolveSource checks for that at each use.
    m_BoundPlayables.push_back(BoundPlayable{handle, source != nullptr ? source->GetHandle() : PlayableHandle(), output.GetSourceInputPort()});
    // The clip layout was made without the new source's clips, so it is dropped. Nothing is bound
    // again here; the missing curve bindings make EnsureInitialized rebuild.
    ClearControllerBindings();
    RebuildControllerPlayables();
}

void Animator::RemoveBoundPlayable(AnimationPlayableOutput& output)
{
    const PlayableOutputHandle handle = output.GetHandle();
    for (size_t i = 0; i < m_BoundPlayables.size(); ++i)
    {
        if (!(m_BoundPlayables[i].output == handle))
            continue;
        // DestroyControllerPlayable destroys the playable before it empties the output, so the
        // pointer is only compared here and not followed. A match also ends the link to the
        // controller, since the Animator no longer has a playable for it.
        if (m_ControllerPlayable != nullptr && output.GetSourcePlayableUnchecked() == m_ControllerPlayable)
        {
            m_RecorderMode = 0;
            m_ControllerPlayable = nullptr;
            m_ControllerUsers.Clear();
        }
        m_BoundPlayables.erase(m_BoundPlayables.begin() + i);
        RebuildControllerPlayables();
        return;
    }
}

void Animator::OnBoundPlayableSourceChanged(Playable* playable, int32_t port)
{
    if (!IsActive() || playable == nullptr)
        return;
    // ResolveSource reads only the source and the port, so the output handle can stay empty.
    BoundPlayable probe{PlayableOutputHandle(), playable->GetHandle(), port};
    AnimationPlayable* source = ResolveSource(probe);
    if (source == nullptr)
        return;
    if (source->NeedsBindingRebuild())
    {
        // With no avatar bound there is nothing to bind the clips against. Just the list of
        // controller playables is brought up to date, and a later rebuild does the rest.
        if (!IsAvatarBound())
        {
            RebuildControllerPlayables();
            return;
        }
        // The avatar binding is kept and only the clip half is made again: clear, bind the clips,
        // then allocate the playables against the fresh constant.
        ClearControllerBindings();
        const bool constantCurrent = BindControllerClips();
        BindPlayables(constantCurrent);
    }
    // Also covers a source that needed no rebuild, since whether all sources have the motion delta
    // may have changed with it.
    if (IsAvatarBound())
        RefreshEvaluationConstant();
    RebuildControllerPlayables();
}

void Animator::RebindAll()
{
    dynamic_array<Object*, 16> animators;
    Object::FindObjectsOfType(GetTypeStatic(), animators);
    for (Object* object : animators)
    {
        Animator& animator = *static_cast<Animator*>(object);
        // Raised around the rebuild and the visibility update of this one Animator, and lowered
        // before the next is handled.
        animator.SetStateFlag(kRebindingAll, true);
        if ((animator.m_StateFlags & kBindingsInUse) == 0 && animator.IsActive())
            animator.Rebuild();
        animator.RecomputeVisibility();
        animator.SetStateFlag(kRebindingAll, false);
    }
}

// ---- Messages -------------------------------------------------------------------------------

void Animator::OnDidModifyAnimatorController(Object* receiver, int32_t, MessageData&)
{
    Animator& animator = *static_cast<Animator*>(receiver);
    // Cleared while the controller playable still exists, because releasing the bindings of its
    // tree starts from it. Nothing is rebuilt here.
    animator.ClearBindingsUnlessInUse();
    animator.DestroyControllerPlayable();
}

void Animator::AdvanceControllersFirstEval()
{
    // Only controller playables collect themselves into this list.
    for (AnimationPlayable* playable : m_ControllerPlayables)
        static_cast<AnimatorControllerPlayable*>(playable)->AdvanceFirstEval();
}

void Animator::RebindControllerClips()
{
    // The states take their clips from the current controller first, so that the clips collected
    // below are the new ones.
    for (AnimationPlayable* playable : m_ControllerPlayables)
        static_cast<AnimatorControllerPlayable*>(playable)->AssignStateClips();
    ClearControllerBindings();
    BindControllerClips();
    for (AnimationPlayable* playable : m_ControllerPlayables)
    {
        // The playables are kept, and with them their state. Passing false skips the release
        // before the allocation, and behaviours are not created here as they are in BindPlayables.
        AllocateBindingsRecursive(*playable, m_EvaluationConstant, false);
        playable->CommitBindings(m_EvaluationConstant, nullptr);
    }
}

void Animator::OnDidModifyOverrideClip(Object* receiver, int32_t, MessageData&)
{
    // Takes the same route as swapping one override controller for another: the clips are bound
    // again and the controller playable stays.
    static_cast<Animator*>(receiver)->RebindControllerClips();
}

// A changed or deleted clip: the bindings go, and whoever binds this Animator hears the clip is gone.
void Animator::OnDidModifyMotion(Object* receiver, int32_t, MessageData&)
{
    Animator& animator = *static_cast<Animator*>(receiver);
    // A clip of the set changed: no Animator binding later may get the set, even while this one
    // still uses it.
    ForgetSharedAnimatorClipSet(animator.m_ControllerBinding.clipSet);
    // Comes after the set was forgotten, because clearing resets the record that names it.
    animator.ClearBindingsUnlessInUse();
    animator.m_GraphUsers.SendMessage(kOnDidDeleteMotion);
}

void Animator::OnDidModifyAvatar(Object* receiver, int32_t, MessageData&)
{
    static_cast<Animator*>(receiver)->ClearBindingsUnlessInUse();
}

void Animator::InitializeClass()
{
    MessageHandler& handler = GetMessageHandler();
    handler.RegisterMessageCallback(GetTypeStatic(), kOnDidModifyAnimatorController, &OnDidModifyAnimatorController, nullptr);
    handler.RegisterMessageCallback(GetTypeStatic(), kOnDidModifyOverrideClip, &OnDidModifyOverrideClip, nullptr);
    handler.RegisterMessageCallback(GetTypeStatic(), kOnDidModifyMotion, &OnDidModifyMotion, nullptr);
    // Deletion shares the handler for changes. That handler sends kOnDidDeleteMotion on to its own
    // graph users in both cases.
    handler.RegisterMessageCallback(GetTypeStatic(), kOnDidDeleteMotion, &OnDidModifyMotion, nullptr);
    handler.RegisterMessageCallback(GetTypeStatic(), kOnDidModifyAvatar, &OnDidModifyAvatar, nullptr);
    handler.RegisterMessageCallback(GetTypeStatic(), kOnDidAddComponent, &OnDidAddComponent, nullptr);
    RegisterAnimationNameConversions();
    RegisterStateMachineMessages();
    HumanTrait::InitializeNames();
    (void)RegisterRebindAll();
}

bool Animator::RegisterRebindAll()
{
    // A full array logs the failure; the Animator works without this entry.
    return GetGlobalCallbacks().unraised25.Register(&Animator::RebindAll);
}

void Animator::CleanupClass()
{
    // Has to name the same function that RegisterRebindAll registered, or the entry would stay
    // behind.
    GetGlobalCallbacks().unraised25.Unregister(&Animator::RebindAll);
    HumanTrait::CleanupNames();
}
