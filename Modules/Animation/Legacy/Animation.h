#pragma once
// The legacy animation component: a Behaviour that references legacy AnimationClips, keeps one
// AnimationState per clip, and plays, cross-fades, blends and queues them. The legacy animation
// manager (AnimationUpdateLists) advances it once per frame, or per fixed step when it animates
// physics, and it writes the blended pose into the Transforms and properties of its hierarchy.
//
// States are built lazily from the clip list. While the component updates (and its states fire
// clip events), a state that is destroyed is only marked and disabled; the update deletes it
// when it has finished with its states, so that a handler may remove clips, stop or replace
// events without the update touching a deleted state. Main thread only; no jobs, no locks.
#include "Modules/Animation/Bindings/CurveTarget.h"
#include "Modules/Animation/Legacy/AnimationUpdateLists.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"

class AnimationClip;
class AnimationState;
class CurveKeyTable;
class Renderer;
class Transform;

enum AnimationPlayMode : int32_t
{
    // Stops (fades out) the other states of the target's layer.
    kPlayStopSameLayer = 0,
    // Queues a clone behind the others (play calls only).
    kPlayQueued = 1,
    kPlayStopAll = 4,
};

enum AnimationCullingType : int32_t
{
    kCullingAlwaysAnimate = 0,
    kCullingBasedOnRenderers = 1,
};

enum AnimationDirty : uint32_t
{
    kAnimationDirtyBindings = 1 << 0,
    kAnimationDirtySort = 1 << 1,
};

struct QueuedAnimation
{
    int32_t playMode;
    float fadeLength;
    AnimationState* state;
};

const int32_t kMaxActiveStates = 32;

// The largest remaining play time of the enabled states, over all and over one layer; both
// start at 0. A state whose wrap mode is neither Default nor Once never ends.
void GetLongestRemainingTime(const dynamic_array<AnimationState*>& states, int32_t layer, float& overall, float& inLayer);

// Inserts the keys of every curve of the clip, in binding order.
void AddClipCurveKeys(CurveKeyTable& table, AnimationClip& clip);

class Animation final : public Behaviour
{
    DECLARE_OBJECT_CLASS(Animation, Behaviour)
public:
    typedef dynamic_array<PPtr<AnimationClip>> Clips;
    typedef dynamic_array<AnimationState*> States;

    Animation(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Animation() override;

    static void InitializeClass();
    static void CleanupClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(DeactivateOperation operation) override;

    // ---- Settings ----------------------------------------------------------------------------
    AnimationClip* GetClip() const;
    void SetClip(AnimationClip* clip);
    bool GetPlayAutomatically() const { return m_PlayAutomatically; }
    void SetPlayAutomatically(bool play) { m_PlayAutomatically = play; }
    int32_t GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int32_t mode);
    bool GetAnimatePhysics() const { return m_AnimatePhysics; }
    void SetAnimatePhysics(bool animatePhysics);
    int32_t GetCullingType() const { return m_CullingType; }
    void SetCullingType(int32_t type);
    bool IsVisible() const { return m_Visible; }
    void SetVisible(bool visible);

    // ---- Clips and states --------------------------------------------------------------------
    void BuildAnimationStates();
    void EnsureStatesBuilt();
    void AddClip(AnimationClip* clip, const core::string& name, int32_t firstFrame, int32_t lastFrame, bool addLoopFrame);
    void AddClip(AnimationClip* clip);
    void RemoveClip(AnimationClip* clip);
    void RemoveClipByName(const core::string& name);
    AnimationState* GetState(const core::string& name);
    int32_t GetStateCount();
    AnimationState* GetStateAtIndex(int32_t index);
    int32_t GetClipCount() const { return int32_t(m_Animations.size()); }
    AnimationState* GetStateForClip(AnimationClip* clip);
    AnimationState* HasState(AnimationState* state);
    AnimationClip* GetClipByName(const core::string& name) const;
    void SetClips(const Clips& clips) { m_Animations = clips; }
    const Clips& GetClips() const { return m_Animations; }
    void SampleDefaultClip(double time);
    bool GetFirstPlayingStateOnLayer(int32_t layer, AnimationState*& state);
    const States& GetStates() const { return m_AnimationStates; }
    const dynamic_array<InstanceID>& GetOwnedClips() const { return m_OwnedClips; }

    // ---- Playback ----------------------------------------------------------------------------
    void CrossFade(AnimationState& target, int32_t playMode, bool removeQueued, float fadeLength);
    void CrossFadeByName(const core::string& name, int32_t playMode, float fadeLength);
    void Blend(AnimationState& state, float targetWeight, float fadeLength);
    void BlendByName(const core::string& name, float targetWeight, float fadeLength);
    bool Play(const core::string& name, int32_t playMode);
    bool PlayDefault(int32_t playMode);
    void PlayState(AnimationState& state, int32_t playMode);
    AnimationState* QueueCrossFade(AnimationState* state, int32_t queueMode, int32_t playMode, float fadeLength);
    AnimationState* QueueCrossFadeByName(const core::string& name, int32_t queueMode, int32_t playMode, float fadeLength);
    AnimationState* QueuePlay(AnimationState* state);
    void Stop();
    void StopByName(const core::string& name);
    void Rewind();
    void RewindByName(const core::string& name);
    bool IsPlaying() const;
    bool IsPlayingByName(const core::string& name);
    // Synchronises the layer at every update from now on.
    void AddSyncedLayer(int32_t layer);
    // Ascending, without duplicates.
    const dynamic_array<int32_t>& GetSyncedLayers() const { return m_SyncedLayers; }
    // Gives the enabled states of the layer their weighted mean normalised time and speed.
    void SyncLayer(int32_t layer);
    void Sample();
    const dynamic_array<QueuedAnimation>& GetQueue() const { return m_Queue; }

    // ---- Update, manager and culling ---------------------------------------------------------
    void UpdateAnimation(double time);
    bool IsInManagerList() const { return m_ManagerNode.IsInList(); }
    const dynamic_array<Renderer*>& GetRenderers() const { return m_Renderers; }
    static void OnRendererEvent(void* userData, Object* sender, int32_t kind);

    // ---- Binding and blending ----------------------------------------------------------------
    void SampleInternal();
    const dynamic_array<CurveTarget>& GetBoundCurves() const { return m_BoundCurves; }
    int32_t GetActiveStateCount() const { return m_ActiveStateCount; }
    uint32_t GetDirtyMask() const { return m_DirtyMask; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    template<class TransferFunction> void TransferClips(TransferFunction& transfer);

    // Clips and states.
    static AnimationClip* DereferenceClip(const PPtr<AnimationClip>& clip);
    bool CheckLegacyClip(AnimationClip& clip);
    int32_t WrapModeFor(AnimationClip& clip) const;
    AnimationState* NewState(const core::string& name, AnimationClip* clip, double startTime);
    // Deletes at once, or marks and disables while the component updates.
    void DestroyState(AnimationState* state);
    // The deletion itself: the queue, the active list and borrowing clones let go of it first.
    void DeleteState(size_t index);
    // Deletes every marked state, dropping it from the given list too.
    void DeleteMarkedStates(AnimationState** alsoDropFrom, size_t& dropCount);
    AnimationState* CloneStateForQueue(AnimationState& source);
    void RemoveQueuedEntry(size_t index, bool flagForDestruction);
    bool OwnsState(const AnimationState* state) const;

    // Playback.
    void ProcessQueue(bool& needsSample);
    void LogStateNotFound(const core::string& name) const;
    void LogStateNotAttached(const AnimationState& state) const;

    // Manager and culling.
    void ReRegister();
    void CollectRenderers(Transform& transform);
    void RebuildRendererList();
    void UpdateVisibility();
    void RemoveRenderer(Renderer* renderer);
    void ClearRenderers();

    // Binding and blending.
    void CollectStateDirtyBits();
    void ValidateBoundCurves();
    void CollectBoundObjects();
    void RebuildStateBindings();
    void SortStates();
    bool RebuildActiveStates();
    void BlendActiveStates();
    void BlendAllStates();
    void ApplyAdditiveStates();
    void ApplyReferenceCurves();

    int32_t m_WrapMode;
    bool m_PlayAutomatically;
    bool m_AnimatePhysics;
    bool m_Visible;
    int32_t m_CullingType;
    dynamic_array<Transform*> m_AnimatedTransforms{kMemAnimation};
    uint32_t m_AnimatedChannelMask;
    dynamic_array<Renderer*> m_Renderers{kMemAnimation};
    dynamic_array<CurveTarget> m_BoundCurves;
    // The distinct (instance id, object) pairs of m_BoundCurves: one lookup each validates them.
    struct BoundObject
    {
        InstanceID id;
        Object* object;
    };
    dynamic_array<BoundObject> m_BoundObjects{kMemAnimation};
    States m_AnimationStates{kMemAnimation};
    AnimationState* m_ActiveStates[kMaxActiveStates];
    int32_t m_ActiveStateCount;
    uint32_t m_DirtyMask;
    AnimationListNode m_ManagerNode;
    dynamic_array<int32_t> m_SyncedLayers = dynamic_array<int32_t>(kMemAnimation);
    PPtr<AnimationClip> m_Animation;
    Clips m_Animations{kMemAnimation};
    dynamic_array<InstanceID> m_OwnedClips = dynamic_array<InstanceID>(kMemAnimation);
    dynamic_array<QueuedAnimation> m_Queue{kMemAnimation};
    // Above 0 while the component updates: state destruction is deferred.
    int32_t m_UpdateDepth;
};
