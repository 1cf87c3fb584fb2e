#pragma once
// The component that turns a playable asset (a script object whose class derives from the core
// PlayableAsset) into a running playable graph and drives it. It owns the graph: it alone creates
// and destroys it, and treats its handles as invalid the moment it asks for destruction (play,
// stop and destroy are commands the director manager applies later). Without a graph it keeps
// its time and the state to return to, and builds the graph again on the next play, evaluation
// or enable. Outputs reach the scene through its bindings, exposed references through its
// reference table. Main thread only.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Director/ExposedReferenceTable.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableHandles.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/UserList.h"

// One output binding: the key object an output names, and the object it plays into (0 for none).
struct DirectorGenericBinding
{
    PPtr<Object> key;
    PPtr<Object> value;

    DECLARE_SERIALIZE(DirectorGenericBinding)
    static constexpr uint64_t kMinStoredSize = 24;
};

class PlayableDirector : public Behaviour
{
    DECLARE_OBJECT_CLASS(PlayableDirector, Behaviour)
public:
    static const int32_t kExecutionOrder = -1;
    static const int32_t kClassVersion = 3;

    PlayableDirector(MemLabelIdentifier label, ObjectCreationMode mode);
    ~PlayableDirector() override;
    // Registers the handler of "OnDidDeleteMotion", which the bound animators relay.
    static void InitializeClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Deactivate(DeactivateOperation operation) override;
    void LateUpdate() override;

    // Builds the graph when needed (active game object, resolving asset) and plays it when
    // enabled; in every case the director is to be playing from now on.
    void Play();
    void Pause();
    // Back to the initial state and time; the graph goes.
    void Stop();
    void StopImmediately() { Stop(); }
    // Plays an existing graph again; never builds one.
    void Resume();
    // Plays (building the graph) when there is no graph, then evaluates once with delta 0.
    void Evaluate();
    // Builds the graph without playing it, then asks for an evaluation later in the frame.
    void DeferredEvaluate();
    PlayState GetState() const;
    // The root playable's time while there is one, else the stored time.
    virtual double GetTime() const;
    void SetTime(double time);
    // Moves the initial and the stored time; a playing root playable keeps its time.
    void SetInitialTime(double time);
    // The asset script's duration, asked each time; 0 without an asset or an answer.
    double GetDuration() const;
    void SetWrapMode(DirectorWrapMode mode);
    // Taken by the next graph built; an existing graph keeps its mode.
    void SetUpdateMode(DirectorUpdateMode mode) { m_DirectorUpdateMode = mode; }
    // Destroys the graph (even for the same asset); nothing is rebuilt or played.
    void SetPlayableAsset(Object* asset);

    InstanceID GetPlayableAssetID() const { return m_PlayableAsset.GetInstanceID(); }
    PlayState GetInitialState() const { return m_InitialState; }
    void SetInitialState(PlayState state) { m_InitialState = state; }
    DirectorWrapMode GetWrapMode() const { return m_WrapMode; }
    DirectorUpdateMode GetUpdateMode() const { return m_DirectorUpdateMode; }
    double GetInitialTime() const { return m_InitialTime; }
    PlayState GetPendingPlayState() const { return m_PendingPlayState; }
    const PlayableGraphHandle& GetGraphHandle() const { return m_Graph; }
    const PlayableHandle& GetRootPlayable() const { return m_RootPlayable; }

    // Bindings: keys are unique, a null value keeps its binding, nothing is ever removed.
    void SetGenericBinding(Object* key, Object* value);
    Object* GetGenericBinding(Object* key) const;
    bool HasGenericBinding(Object* key) const;
    const dynamic_array<DirectorGenericBinding>& GetBindings() const { return m_SceneBindings; }
    // Points every output of the graph at what its key is bound to.
    void RebindOutputs();

    // Exposed references by name id; the object is loaded when needed.
    void SetReferenceValue(int32_t name, InstanceID object);
    InstanceID GetReferenceValue(int32_t name, bool& found) const;
    void ClearReferenceValue(int32_t name);
    const ExposedReferenceTable& GetExposedReferences() const { return m_ExposedReferences; }

    const UserList& GetAnimatorUsers() const { return m_AnimatorUsers; }
    // A bound animator's motion went away: the graph goes, nothing else changes.
    void OnMotionDeleted();

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    void RebuildGraph();
    void DestroyGraph();
    PlayableHandle InstantiateAsset(double& duration);
    void StopIfFinished();
    bool HasActiveGameObject() const;
    Object* FindAnimatorBinding(InstanceID key) const;
    const DirectorGenericBinding* FindBinding(InstanceID key) const;
    PlayableGraph* Graph() const { return static_cast<PlayableGraph*>(m_Graph.Target()); }
    Playable* Root() const { return static_cast<Playable*>(m_RootPlayable.Target()); }

    PPtr<Object> m_PlayableAsset;
    PlayState m_InitialState = kPlayStatePlaying;
    DirectorWrapMode m_WrapMode = kDirectorWrapNone;
    DirectorUpdateMode m_DirectorUpdateMode = kDirectorUpdateGameTime;
    dynamic_array<DirectorGenericBinding> m_SceneBindings;
    double m_InitialTime = 0.0;
    double m_StoredTime = 0.0;
    PlayState m_PendingPlayState = kPlayStatePlaying;
    PlayableGraphHandle m_Graph;
    PlayableHandle m_RootPlayable;
    ExposedReferenceTable m_ExposedReferences;
    UserList m_AnimatorUsers;
    BehaviourListNode m_LateUpdateNode;
};

template<class TransferFunction>
void DirectorGenericBinding::Transfer(TransferFunction& transfer)
{
    TRANSFER(key);
    TRANSFER(value);
}
