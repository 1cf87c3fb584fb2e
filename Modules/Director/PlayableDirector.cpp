/*
 * Plays an asset by building a playable graph from it, and keeps the state that must outlive that
 * graph. The graph is disposable: disabling only stops it, while stopping, deactivating or
 * changing the asset destroys it, and RebuildGraph makes a new one on demand. What survives is
 * m_StoredTime and m_PendingPlayState, which carry the playhead and the wish to play into the next
 * graph or activation. Code that ends a graph must therefore save or reset these two first, as
 * DestroyGraph touches neither.
 */
#include "Modules/Director/PlayableDirector.h"
#include <limits>
#include "Modules/Director/PlayableOutputKinds.h"
#include "Runtime/Animation/AnimationInterface.h"
#include "Runtime/Core/Modules/AudioInterface.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Modules/Director/ScriptPlayables.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableOutput.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"

IMPLEMENT_OBJECT_CLASS(PlayableDirector, {.persistentTypeID = 320, .callbacks = {.initialize = &PlayableDirector::InitializeClass}})

namespace
{
void HandleMotionDeleted(Object* receiver, int32_t, MessageData&)
{
    static_cast<PlayableDirector*>(receiver)->OnMotionDeleted();
}
}

PlayableDirector::PlayableDirector(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_SceneBindings(kMemDynamicArray), m_AnimatorUsers(*this, kMemDynamicArray), m_LateUpdateNode(this)
{
}

PlayableDirector::~PlayableDirector() = default;

void PlayableDirector::InitializeClass()
{
    GetMessageHandler().RegisterMessageCallback(GetTypeStatic(), kOnDidDeleteMotion, &HandleMotionDeleted, nullptr);
}

// The graph goes before the base class cleans up, because detaching its outputs still uses the
// director.
void PlayableDirector::MainThreadCleanup()
{
    m_AnimatorUsers.Clear();
    if (m_Graph.IsValid())
        DestroyGraph();
    Super::MainThreadCleanup();
}

// Drops the whole graph, which may refer to the deleted motion. The pending state and stored time
// stay as they are, so the next Play builds a fresh graph starting at m_StoredTime.
void PlayableDirector::OnMotionDeleted()
{
    if (m_Graph.IsValid())
        DestroyGraph();
}

bool PlayableDirector::HasActiveGameObject() const
{
    const GameObject* go = GetGameObjectPtr();
    return go != nullptr && go->IsActive();
}

void PlayableDirector::RebuildGraph()
{
    if (m_Graph.IsValid())
        DestroyGraph();
    DirectorManager* manager = GetDirectorManagerPtr();
    if (manager == nullptr)
        return;
    m_Graph = manager->CreateGraphHandle();
    PlayableGraph* graph = Graph();
    graph->SetTimeUpdateMode(m_DirectorUpdateMode);
    graph->SetResolver(GetScriptingWrapper(this));
    double duration = 0.0;
    const PlayableHandle root = InstantiateAsset(duration);
    // The manager is called directly because no output has been bound yet. Resetting the handle
    // matters: callers test m_Graph.IsValid() afterwards to learn whether the build worked.
    if (!root.IsValid())
    {
        manager->DestroyGraph(m_Graph);
        m_Graph = PlayableGraphHandle();
        ErrorStringObject("PlayableAsset returned a null Playable on Instantiate", GetInstanceID());
        return;
    }
    m_RootPlayable = root;
    Playable* rootPlayable = Root();
    // Carries the playhead over from the previous graph: with m_StoredTime at 2.5 the new root
    // starts at 2.5, not at 0.
    rootPlayable->SetTime(m_StoredTime);
    rootPlayable->SetWrapMode(m_WrapMode);
    rootPlayable->SetDuration(duration);
    // The asset creates its outputs while it is instantiated, so they can be bound only from here
    // on.
    RebindOutputs();
    if (graph->GetOutputCount() == 0)
    {
        // Made after the rebinding above, so the asset's binding reaches it at the next rebinding.
        PlayableOutput* output = static_cast<PlayableOutput*>(graph->CreateScriptOutput("root").Target());
        output->SetReferenceObject(m_PlayableAsset.Get() != nullptr ? m_PlayableAsset.GetInstanceID() : kInstanceIDNone);
        output->SetSourcePlayable(rootPlayable);
        output->SetSourceInputPort(-1);
    }
}

// The asset's own duration wins, and the root playable's is used only when the asset gives none.
// An invalid handle is returned both for an object that is no playable asset and for a failed
// creation.
PlayableHandle PlayableDirector::InstantiateAsset(double& duration)
{
    const InstanceID asset = m_PlayableAsset.GetInstanceID();
    if (!IsPlayableAsset(asset))
        return PlayableHandle();
    duration = std::numeric_limits<double>::infinity();
    const PlayableHandle root = CreatePlayableFromAsset(asset, m_Graph, GetGameObjectPtr());
    if (!root.IsValid())
        return PlayableHandle();
    if (!GetPlayableAssetDuration(asset, duration))
        duration = static_cast<Playable*>(root.Target())->GetDuration();
    return root;
}

// Animation and audio targets are detached while the outputs still exist, then the manager frees
// the graph. The handles are reset even if the graph or the manager is already gone, so calling
// this again does no harm.
void PlayableDirector::DestroyGraph()
{
    PlayableGraph* graph = Graph();
    if (graph != nullptr)
    {
        AnimationInterface& animation = GetAnimationModule();
        IAudio* audio = GetAudioInterface();
        for (int32_t i = 0; i < graph->GetOutputCount(); ++i)
        {
            PlayableOutput* output = graph->GetOutput(i);
            if (output->GetOutputKind() == kDirectorAnimationOutputKind)
                animation.SetAnimationOutputTarget(*output, nullptr);
            else if (output->GetOutputKind() == kDirectorAudioOutputKind && audio != nullptr)
                audio->SetPlayableOutputTarget(*output, kInstanceIDNone);
        }
        if (DirectorManager* manager = GetDirectorManagerPtr())
            manager->DestroyGraph(m_Graph);
    }
    m_RootPlayable = PlayableHandle();
    m_Graph = PlayableGraphHandle();
}

void PlayableDirector::Play()
{
    // A finished graph is thrown away first, so Play starts over from the initial time and does
    // not resume at the end.
    StopIfFinished();
    if (!m_Graph.IsValid() && HasActiveGameObject() && m_PlayableAsset.Get() != nullptr)
        RebuildGraph();
    // A disabled director may build its graph but does not start it. The pending state below is
    // set in every case, so AddToManager can start playback once the director is enabled.
    if (m_Graph.IsValid() && GetEnabled())
        Graph()->Play();
    m_PendingPlayState = kPlayStatePlaying;
}

// The graph is stopped but kept, so its root holds the current time and Resume can go on from
// there.
void PlayableDirector::Pause()
{
    if (m_Graph.IsValid())
        Graph()->Stop();
    m_PendingPlayState = kPlayStatePaused;
}

// Goes back to the initial state, which need not be paused. With an initial time of 1.0 and the
// playhead at 4.0, GetTime returns 1.0 afterwards, as the graph is gone and the stored time
// answers.
void PlayableDirector::Stop()
{
    m_PendingPlayState = m_InitialState;
    m_StoredTime = m_InitialTime;
    if (m_Graph.IsValid())
        DestroyGraph();
}

// Unlike Play, this never builds a graph, and on an inactive or disabled director it leaves the
// pending state alone. If StopIfFinished has just destroyed a finished graph, nothing is resumed.
void PlayableDirector::Resume()
{
    StopIfFinished();
    if (!m_Graph.IsValid() || !HasActiveGameObject() || !GetEnabled())
        return;
    m_PendingPlayState = kPlayStatePlaying;
    Graph()->Play();
}

void PlayableDirector::Evaluate()
{
    // Without a graph this goes through Play, so evaluating also sets the pending state to
    // playing. Play can still end without a graph, hence the second test; the step of 0.0
    // evaluates at the current time without advancing it.
    if (!m_Graph.IsValid())
        Play();
    if (m_Graph.IsValid())
        Graph()->Evaluate(0.0);
}

void PlayableDirector::DeferredEvaluate()
{
    if (!HasActiveGameObject() || !GetEnabled())
        return;
    if (!m_Graph.IsValid() && m_PlayableAsset.Get() != nullptr)
        RebuildGraph();
    if (m_Graph.IsValid())
        Graph()->DeferredEvaluate();
}

// A playing graph is reported as paused when it is set to manual update but the director is not,
// when the director is not added to its manager, or when its root is done. The graph's own flag
// decides only after these.
PlayState PlayableDirector::GetState() const
{
    const PlayableGraph* graph = Graph();
    if (graph == nullptr)
        return kPlayStatePaused;
    if (graph->GetTimeUpdateMode() == kDirectorUpdateManual && m_DirectorUpdateMode != kDirectorUpdateManual)
        return kPlayStatePaused;
    if (!IsAddedToManager())
        return kPlayStatePaused;
    const Playable* root = Root();
    if (root != nullptr && root->IsDone())
        return kPlayStatePaused;
    return graph->IsPlaying() ? kPlayStatePlaying : kPlayStatePaused;
}

double PlayableDirector::GetTime() const
{
    const Playable* root = m_Graph.IsValid() ? Root() : nullptr;
    return root != nullptr ? root->GetTime() : m_StoredTime;
}

void PlayableDirector::SetTime(double time)
{
    // Written with or without a graph, so the time also applies to a graph built later.
    m_StoredTime = time;
    Playable* root = m_Graph.IsValid() ? Root() : nullptr;
    if (root != nullptr)
        root->SetTime(time);
}

// A live root keeps its time: until the graph is gone GetTime still returns the root's, and the
// new value is used by the next build.
void PlayableDirector::SetInitialTime(double time)
{
    m_InitialTime = time;
    m_StoredTime = time;
}

// Asks the asset and not the running root, so it works without a graph. An asset that gives no
// duration yields 0.0 here, although RebuildGraph then uses the root's own.
double PlayableDirector::GetDuration() const
{
    double duration = 0.0;
    if (m_PlayableAsset.Get() == nullptr || !GetPlayableAssetDuration(m_PlayableAsset.GetInstanceID(), duration))
        return 0.0;
    return duration;
}

void PlayableDirector::SetWrapMode(DirectorWrapMode mode)
{
    m_WrapMode = mode;
    if (Playable* root = Root())
        root->SetWrapMode(mode);
}

void PlayableDirector::SetPlayableAsset(Object* asset)
{
    if (m_Graph.IsValid())
        DestroyGraph();
    m_PlayableAsset = PPtr<Object>(asset);
}

void PlayableDirector::StopIfFinished()
{
    // Only wrap mode none ends by itself. The graph must also still be playing, so one that was
    // paused after its end is kept.
    if (m_WrapMode != kDirectorWrapNone)
        return;
    const PlayableGraph* graph = Graph();
    const Playable* root = Root();
    if (graph == nullptr || !graph->IsPlaying() || root == nullptr || !root->IsDone())
        return;
    m_PendingPlayState = m_InitialState;
    m_StoredTime = m_InitialTime;
    DestroyGraph();
}

void PlayableDirector::LateUpdate()
{
    StopIfFinished();
}

// Reloaded data resets time and state to the initial values. The wrap mode is pushed to a live
// root only for a default load.
void PlayableDirector::AwakeFromLoad(AwakeFromLoadMode mode)
{
    m_StoredTime = m_InitialTime;
    m_PendingPlayState = m_InitialState;
    if (mode == kDefaultAwakeFromLoad)
    {
        if (Playable* root = Root())
            root->SetWrapMode(m_WrapMode);
    }
    Super::AwakeFromLoad(mode);
}

void PlayableDirector::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_PlayableAsset.Get() != nullptr && !IsPlayableAsset(m_PlayableAsset.GetInstanceID()))
        m_PlayableAsset = PPtr<Object>();
}

void PlayableDirector::AddToManager()
{
    // The late update, which ends finished graphs, runs only while the world is playing.
    if (IsWorldPlaying())
    {
        if (BehaviourManager* manager = GetLateUpdateBehaviourManager())
            manager->AddBehaviour(m_LateUpdateNode, kExecutionOrder);
    }
    // Playback begins here when the initial state asks for it, or when the state saved at
    // disabling or deactivation was playing.
    if (m_PendingPlayState != kPlayStatePlaying)
        return;
    if (!m_Graph.IsValid() && m_PlayableAsset.Get() != nullptr)
        RebuildGraph();
    if (m_Graph.IsValid())
        Play();
}

void PlayableDirector::RemoveFromManager()
{
    if (m_LateUpdateNode.IsInList())
    {
        if (BehaviourManager* manager = GetLateUpdateBehaviourManager())
            manager->RemoveBehaviour(m_LateUpdateNode);
    }
    // Still enabled means the game object is being deactivated, which Deactivate has dealt with.
    if (!m_Graph.IsValid() || GetEnabled())
        return;
    if (const Playable* root = Root())
        m_StoredTime = root->GetTime();
    // Must be read before the Stop below, or it would always be paused and enabling the director
    // again would not continue playback. The graph itself is kept.
    m_PendingPlayState = Graph()->IsPlaying() ? kPlayStatePlaying : kPlayStatePaused;
    Graph()->Stop();
}

void PlayableDirector::Deactivate(DeactivateOperation operation)
{
    // Either of the two lowest bits means starting over: operations 1, 2 and 3 reset to the
    // initial values, while 0 or 4 saves the present ones. A director playing at 3.2 that is
    // deactivated with 0 thus continues from 3.2 in a new graph.
    if ((operation & 3) != 0)
    {
        m_PendingPlayState = m_InitialState;
        m_StoredTime = m_InitialTime;
    }
    else if (m_Graph.IsValid())
    {
        if (const Playable* root = Root())
            m_StoredTime = root->GetTime();
        m_PendingPlayState = Graph()->IsPlaying() ? kPlayStatePlaying : kPlayStatePaused;
    }
    // Comes after the saving above, since the root and its time are lost with the graph.
    if (m_Graph.IsValid())
        DestroyGraph();
    Super::Deactivate(operation);
}
