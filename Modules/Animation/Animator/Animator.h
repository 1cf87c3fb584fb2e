#pragma once
// The component that animates a GameObject hierarchy from a controller and an optional avatar, or
// from playable graphs that target it. It owns one graph with one animation output named
// "AnimatorOuput"; other graphs' animation outputs may target it too, and each output that does is
// one of its bound playables. Binding is lazy: events (avatar, controller, clip changes) only clear
// the bindings, and the next operation that needs them rebuilds them (EnsureInitialized).
// Re-entrancy is guarded by bits of the state word, not by locks. Main thread only.
#include "Modules/Animation/Animator/AnimationEvaluation.h"
#include "Modules/Animation/Animator/AnimationPlayable.h"
#include "Modules/Animation/Animator/AnimatorControllerParameter.h"
#include "Modules/Animation/Animator/AnimatorGraphPasses.h"
#include "Modules/Animation/Animator/AnimatorRecorder.h"
#include "Modules/Animation/Animator/AnimatorTransitionInfo.h"
#include "Modules/Animation/Animator/BindingMemory.h"
#include "Modules/Animation/Bindings/AvatarTransformBindings.h"
#include "Modules/Animation/Bindings/BoundTargetCallbacks.h"
#include "Runtime/Animation/AnimationAllocator.h"
#include "Runtime/Animation/AnimatorClipInfo.h"
#include "Runtime/Animation/AnimatorStateInfo.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Director/PlayableHandles.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/UserList.h"

class AnimationClip;
class AnimationPlayable;
class MonoBehaviour;
struct MonoClass;
class AnimationPlayableOutput;
class Avatar;
class Playable;
class PlayableGraph;
class RuntimeAnimatorController;
class Transform;
struct AvatarInput;
struct AvatarMemory;
struct AvatarOutput;
struct AvatarTransformBindings;
struct AvatarWorkspace;

// One animation output that targets an Animator: the output, its source and the source's port.
struct BoundPlayable
{
    PlayableOutputHandle output;
    PlayableHandle source;
    int32_t sourcePort;
};

// The evaluation data bound to the avatar (or to a default avatar made here).
struct AvatarBindingData
{
    const AvatarConstant* avatarConstant = nullptr;
    AvatarInput* frameInput = nullptr;
    // The value array, mask and motion record of a pass, and the rig and human poses.
    AvatarWorkspace* poseBuffers = nullptr;
    AvatarMemory* rootState = nullptr;
    // The human skeleton's poses and the root motion of a step.
    AvatarOutput* passState = nullptr;
    AvatarTransformBindings* transformBindings = nullptr;
    uint32_t rootStateSize = 0;
    uint8_t ownsAvatarConstant = 0;
    uint8_t bound = 0;
};

// The curve bindings of the clip set and the clip set itself.
struct ControllerBindingData
{
    AnimationSetBindings* curveBindings = nullptr;
    AnimatorClipSet* clipSet = nullptr;
    void (*releaseClipSet)(AnimatorClipSet* set, AnimationAllocator& allocator) = nullptr;
    // Which values each pass evaluates: the root's curves (and the passes' own value) in the
    // root-motion pass, everything else in the pose pass. Made once with the value arrays, or the
    // clip set's own when the root has no curves; read only.
    const ValueArrayMask* rootPassMask = nullptr;
    const ValueArrayMask* posePassMask = nullptr;
};

class Animator final : public Behaviour
{
    DECLARE_OBJECT_CLASS(Animator, Behaviour)
public:
    enum UpdateMode : int32_t
    {
        kUpdateModeNormal = 0,
        kUpdateModeAnimatePhysics = 1,
        kUpdateModeUnscaledTime = 2,
    };
    // Bits of the state word.
    enum StateFlag : uint32_t
    {
        kApplyingRootMotion = 0x2,
        kInIKPass = 0x4,
        kFiringEvents = 0x8,
        // The frame update writes the bindings: clear requests are ignored.
        kBindingsInUse = 0x10,
        kSamplingClip = 0x20,
        kRebindingAll = 0x40,
    };

    Animator(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Animator() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override {}
    // Culling mode, root motion, update mode and the hierarchy flag only.
    void Reset() override;
    void Deactivate(DeactivateOperation operation) override;
    void FixedUpdate() override {}

    // The graph runs at stage 0 for animate physics, else 3 (ignored while it plays).
    virtual void ApplyGraphStage();
    // The state machine behaviour instance ids of the controller playable; null without one.
    virtual const dynamic_array<InstanceID>* GetBehaviourInstanceIDs() { return nullptr; }

    // ---- Binding ------------------------------------------------------------------------------
    // Rebuilds the bindings when they are missing (unless in use, and only while the GameObject is
    // active); true when the avatar and the curve bindings are bound.
    bool EnsureInitialized();
    // Frees every binding (ignored while kBindingsInUse is set); the next use rebuilds.
    void ClearBindings();
    void ClearBindingsUnlessInUse();
    // Clears and rebuilds the bindings now (unless in use, and only while the GameObject is
    // active); with writeDefaultValues the bound properties first get their default values back
    // and the controller playable goes.
    void Rebind(bool writeDefaultValues);
    // Writes the bound float and object-reference values, the human avatar's default skeleton
    // pose and the bindings' default transform values (the Animator's own Transform only while it
    // takes no root motion). Nothing while unbound.
    void WriteDefaultValues();
    bool IsAvatarBound() const { return m_AvatarBinding.bound != 0; }
    const AvatarBindingData& GetAvatarBinding() const { return m_AvatarBinding; }
    const ControllerBindingData& GetControllerBinding() const { return m_ControllerBinding; }
    const AnimationEvaluationConstant& GetEvaluationConstant() const { return m_EvaluationConstant; }
    // The avatar constant, binding the avatar first when it is not bound.
    const AvatarConstant* GetAvatarConstantBinding();
    // The fence of the work that reads this Animator's pose (skinning); waited for before the pose
    // data changes. Whoever schedules such work chains it after this fence and stores its own.
    JobFence& GetPoseJobFence() { return m_PoseJobFence; }
    // Renderers whose material properties the curve bindings drive (consecutive repeats dropped).
    const dynamic_array<InstanceID>& GetPropertyBlockRenderers() const { return m_PropertyBlockRenderers; }
    // The Animator's Transform, or the Transform below it where the avatar's skeleton starts.
    Transform& GetAvatarRoot();

    // An animation output targets this Animator; an output already listed changes nothing.
    void AddBoundPlayable(AnimationPlayableOutput& output);
    void RemoveBoundPlayable(AnimationPlayableOutput& output);
    void OnBoundPlayableSourceChanged(Playable* playable, int32_t port);
    const dynamic_array<BoundPlayable>& GetBoundPlayables() const { return m_BoundPlayables; }
    // The animation playable a bound output reads: its source, or the animation playable found
    // through playables of other kinds along the source port. Null when none.
    static AnimationPlayable* ResolveSource(const BoundPlayable& bound);

    // The controller's clips changed: the clip bindings are made again.
    void RebindControllerClips();
    // The entry of the rebind-all callback: every Animator rebuilds now.
    static void RebindAll();
    // Enters RebindAll in its callback array; false (with the array's error) when it is full.
    static bool RegisterRebindAll();

    // ---- Parameters and controller queries -----------------------------------------------------
    // Forwarded to the controller playables under the bound playables. Setters reach every one
    // and OR their ParameterResult codes; getters and queries ask the first. 64: no bound
    // playables; 0: no controller playable was reached.
    static int32_t StringToHash(const char* name);
    uint32_t SetFloat(int32_t id, float value);
    // Moves toward value by |deltaTime| / (|deltaTime| + dampTime) of the way when dampTime > 0.
    uint32_t SetFloat(int32_t id, float value, float dampTime, float deltaTime);
    uint32_t SetInteger(int32_t id, int32_t value);
    uint32_t SetBool(int32_t id, bool value);
    uint32_t SetTrigger(int32_t id);
    uint32_t ResetTrigger(int32_t id);
    uint32_t GetFloat(int32_t id, float& out) const;
    uint32_t GetInteger(int32_t id, int32_t& out) const;
    uint32_t GetBool(int32_t id, bool& out) const;
    uint32_t IsParameterControlledByCurve(int32_t id) const;
    // Logs the warning of a single failure code; several bits together, success, 0 and 64 log
    // nothing.
    void ReportParameterError(uint32_t code, const char* name) const;
    void ReportParameterError(uint32_t code, int32_t id) const;
    int32_t GetLayerCount() const;
    int32_t GetLayerIndex(const char* name) const;
    core::string GetLayerName(int32_t layer) const;
    float GetLayerWeight(int32_t layer) const;
    void SetLayerWeight(int32_t layer, float weight);
    bool GetAnimatorStateInfo(int32_t layer, bool current, AnimatorStateInfo& out) const;
    bool GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfo& out) const;
    int32_t GetAnimatorClipInfoCount(int32_t layer, bool current) const;
    bool GetAnimatorClipInfo(int32_t layer, bool current, dynamic_array<AnimatorClipInfo>& out) const;
    bool IsInTransition(int32_t layer) const;
    bool HasState(int32_t layer, int32_t stateId) const;
    dynamic_array<AnimatorControllerParameterRecord> GetParameters() const;
    core::string ResolveHash(int32_t id) const;
    // The behaviours of the controller playables: the first of the class (or derived), every one
    // of it, and the live ones registered for a state (its full path hash) of a layer.
    MonoBehaviour* GetBehaviour(MonoClass* klass) const;
    dynamic_array<InstanceID> GetBehaviours(MonoClass* klass) const;
    dynamic_array<InstanceID> GetBehavioursByKey(uint32_t fullPathHash, int32_t layer) const;
    bool HasStateMachineBehaviours() const { return m_HasStateMachineBehaviours != 0; }
    // The behaviour messages of the kinds in `mask` on every controller playable, for every layer
    // or only `onlyLayer`; true when some behaviour handled one.
    bool SendStateMachineBehaviourMessages(uint32_t mask, int32_t onlyLayer = -1);
    // Play and cross-fade: queued on every controller playable.
    void GotoState(int32_t layer, int32_t stateId, bool fixedTime, float time, float transitionDuration, float transitionTime);

    // ---- Settings -----------------------------------------------------------------------------
    Avatar* GetAvatar() const;
    void SetAvatar(Avatar* avatar);
    RuntimeAnimatorController* GetRuntimeAnimatorController() const;
    void SetRuntimeAnimatorControllerID(InstanceID id) { m_Controller.SetInstanceID(id); }
    // The same controller changes nothing; an override controller without a base is refused
    // (logged). Otherwise the bound properties get their defaults back and the Animator rebinds.
    void SetRuntimeAnimatorController(RuntimeAnimatorController* controller);
    int32_t GetUpdateMode() const { return m_UpdateMode; }
    void SetUpdateMode(int32_t mode);
    int32_t GetCullingMode() const { return m_CullingMode; }
    // Stores the mode; an active Animator recomputes its visibility.
    void SetCullingMode(int32_t mode);
    bool GetApplyRootMotion() const { return m_ApplyRootMotion; }
    void SetApplyRootMotion(bool apply) { m_ApplyRootMotion = apply; }
    bool GetLinearVelocityBlending() const { return m_LinearVelocityBlending; }
    void SetLinearVelocityBlending(bool blend) { m_LinearVelocityBlending = blend; }
    bool GetHasTransformHierarchy() const { return m_HasTransformHierarchy; }
    void SetHasTransformHierarchy(bool value);
    bool GetAllowConstantClipSamplingOptimization() const { return m_AllowConstantClipSamplingOptimization; }
    void SetAllowConstantClipSamplingOptimization(bool allow) { m_AllowConstantClipSamplingOptimization = allow; }

    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float speed) { m_Speed = speed; }
    bool GetFireEvents() const { return m_FireEvents != 0; }
    void SetFireEvents(bool fire) { m_FireEvents = fire ? 1 : 0; }
    bool GetLogWarnings() const { return m_LogWarnings != 0; }
    void SetLogWarnings(bool log) { m_LogWarnings = log ? 1 : 0; }
    uint8_t GetVisible() const { return m_Visible; }
    uint32_t GetStateFlags() const { return m_StateFlags; }
    void SetStateFlag(uint32_t flag, bool on) { m_StateFlags = on ? (m_StateFlags | flag) : (m_StateFlags & ~flag); }
    const Quaternionf& GetDeltaRotation() const { return m_DeltaRotation; }
    const Quaternionf& GetTargetRotation() const { return m_TargetRotation; }
    float GetMatchStartTime() const { return m_MatchStartTime; }

    // ---- Root motion, body, IK and avatar facts (AnimatorBody.cpp) ------------------------------
    // Unbound (and, for the body, IK and look-at, not human) getters answer zero, identity, 0 or
    // false and setters do nothing; none of them binds. Goals and hints are 0 to 3, targets 0 to 5,
    // human bones the internal order (-1 and anything out of range answer the default).
    const Vector3f& GetPivotPosition() const { return m_PivotPosition; }
    const Vector3f& GetTargetPosition() const { return m_TargetPosition; }
    // The target rotation, turned into the script's axes when the target is a limb goal.
    Quaternionf GetTargetRotationForScript() const;
    void SetTarget(int32_t target, float targetNormalizedTime);
    Vector3f GetRootPosition() const;
    void SetRootPosition(const Vector3f& position);
    Quaternionf GetRootRotation() const;
    void SetRootRotation(const Quaternionf& rotation);
    float GetPivotWeight() const;
    float GetGravityWeight() const;
    bool IsRootPositionOrRotationControlledByCurves() const;
    bool IsHumanBound() const;
    Vector3f GetBodyPosition() const;
    void SetBodyPosition(const Vector3f& position);
    Quaternionf GetBodyRotation() const;
    void SetBodyRotation(const Quaternionf& rotation);
    Vector3f GetGoalPosition(int32_t goal) const;
    void SetGoalPosition(int32_t goal, const Vector3f& position);
    Quaternionf GetGoalRotation(int32_t goal) const;
    void SetGoalRotation(int32_t goal, const Quaternionf& rotation);
    float GetGoalWeightPosition(int32_t goal) const;
    void SetGoalWeightPosition(int32_t goal, float weight);
    float GetGoalWeightRotation(int32_t goal) const;
    void SetGoalWeightRotation(int32_t goal, float weight);
    Vector3f GetHintPosition(int32_t hint) const;
    void SetHintPosition(int32_t hint, const Vector3f& position);
    float GetHintWeightPosition(int32_t hint) const;
    void SetHintWeightPosition(int32_t hint, float weight);
    void SetLookAtPosition(const Vector3f& position);
    // component: 0 body, 1 head, 2 eyes, 3 clamp.
    void SetLookAtWeightComponent(int32_t component, float weight);
    float GetLookAtWeightComponent(int32_t component) const;
    void SetBoneLocalRotation(int32_t humanBone, const Quaternionf& rotation);
    float GetFeetPivotActive() const;
    void SetFeetPivotActive(float value);
    bool GetStabilizeFeet() const;
    void SetStabilizeFeet(bool value);
    bool GetLayersAffectMassCenter() const;
    void SetLayersAffectMassCenter(bool value);
    bool IsHuman() const;
    bool IsOptimizable() const;
    bool HasRootMotion() const;
    float GetHumanScale() const;
    float GetLeftFeetBottomHeight() const;
    float GetRightFeetBottomHeight() const;
    // The Transform bound to the human bone, null without a human avatar, bone or binding.
    Transform* GetBoneTransform(int32_t humanBone) const;
    bool IsBoneTransform(const Transform* transform) const;
    // A negative speed is kept only while recording or playing back; the controller playable follows.
    void SetSpeedForScript(float speed);
    bool IsInitialized() const { return IsBoundWithCurves(); }
    bool HasBoundPlayables() const { return !m_BoundPlayables.empty(); }
    bool CheckIfInIKPass() const { return (m_StateFlags & kInIKPass) != 0; }

    // ---- Target matching (AnimatorTargetMatching.cpp) ---------------------------------------------
    // How much of the match applies: per axis of the position, and to the rotation.
    struct MatchTargetWeightMask
    {
        Vector3f positionXYZWeight = Vector3f(1, 1, 1);
        float rotationWeight = 0.0f;
    };
    // Bends the root motion so that the target part (0 root, 1 body, 2 to 5 the limb goals) is at
    // position and rotation at targetNormalizedTime of layer 0's current state, starting at
    // startNormalizedTime (now when that time already passed in this loop and the target is still
    // ahead, else in the next loop). Ignored for a target outside 0 to 5, while a match runs,
    // during a transition of layer 0, unbound or without a motion record, and for a non-looping
    // state whose target time has passed.
    void MatchTarget(const Vector3f& position, const Quaternionf& rotation, int32_t target, const MatchTargetWeightMask& weightMask,
        float startNormalizedTime, float targetNormalizedTime);
    // complete: the next root-motion pass finishes the match at once; else it is dropped now.
    void InterruptMatchTarget(bool complete);
    bool IsMatchingTarget() const { return m_MatchStartTime >= 0.0f; }
    // Job, inside the root-motion pass once the frame's step is known: corrects the step of a
    // running match (fully, and ends it, once layer 0 left the matched state).
    void ApplyTargetMatching();
    // A script drops the Animator's own controller playable, as a changed controller does; the
    // next binding makes it again.
    void ClearInternalControllerPlayable()
    {
        ClearBindingsUnlessInUse();
        DestroyControllerPlayable();
    }

    // ---- Frame ----------------------------------------------------------------------------------
    // The steps the frame update runs for this Animator, in its order (main thread unless noted).
    // The frame input of this frame: delta time and velocity blending.
    void PrepareFrame(float deltaTime);
    // Job: the world transform of the Animator's Transform into the root state.
    void UpdateRootStateFromTransform();
    // Job: the root curves and the root motion of the sources; the root-motion results.
    void RootMotionPass(const WeightedPlayableList& sources);
    // Job: every other value of the sources into the pose buffers; a human avatar's pose then
    // becomes its human skeleton's pose, with the feet pinned when the graph asked for foot IK.
    void PosePass(const WeightedPlayableList& sources);
    // The process pass starts: nothing is written until the pose is (re)built. A human avatar
    // computes its hints and solves its goals once before the IK callbacks.
    void BeginPosePass();
    // Job (human avatars): the goals set so far solved and the human skeleton's pose retargeted
    // onto the rig, when the pass flags ask for it.
    void SolveHumanPose();
    // Whether a layer of that index asks for the IK callbacks in some controller it plays.
    bool HasIKPassOnLayer(int32_t layer) const;
    // Calls "OnAnimatorIK" (layer) and the IK messages of that layer's state machine behaviours,
    // then asks for the solve and the writes only when the layer has an IK pass.
    void RunIKPass(int32_t layer);
    // The largest layer count among the controllers it plays (it only grows).
    int32_t GetMaxLayerCount() const { return m_MaxLayerCount; }
    // Job: the event ranges the sources' clips covered this frame (unless events are firing).
    void CollectEvents(const WeightedPlayableList& sources, AnimationEventList& events);
    // Fires the collected events on the GameObject (not re-entrant), then drops them.
    void FireEvents(AnimationEventList& events);
    // The root motion: "OnAnimatorMove" first, else the built-in move; root curves otherwise.
    void ApplyRootMotion(uint64_t interestMask);
    // Moves the Transform by the root motion unless a receiver of "OnAnimatorMoveBuiltin" handles it.
    void ApplyBuiltinRootMotion();
    // A frame with a non-zero delta ends the first evaluation.
    void EndRootStateFrame(float deltaTime);
    // Job (one per hierarchy): the bound Transforms from the pose buffers, the own Transform excepted.
    void WriteTransforms(uint64_t interestMask);
    // The float and object-reference values to their properties, then the Transform change.
    void WriteProperties();
    // Evaluates the Animator now by deltaTime. Refused with a warning from inside its own passes
    // (root motion, IK, events, sampling, property writes), whose buffers it would overwrite.
    // (The behaviour's per-frame Update stays the base's: Animators run from the director stages.)
    using Super::Update;
    void Update(float deltaTime);
    // After the first evaluation of the controllers' states: from now on their clips are no
    // longer entered.
    void AdvanceControllersFirstEval();
    bool IsBoundWithCurves() const { return IsAvatarBound() && m_ControllerBinding.curveBindings != nullptr; }
    // The clip count and the summed curve counts of the clips it plays, as three lines.
    core::string GetStats();

    // ---- Recording and playback of the controller and root state ---------------------------------
    enum RecorderMode : int32_t
    {
        kRecorderOffline = 0,
        kRecorderPlayback = 1,
        kRecorderRecord = 2,
    };
    // Records a frame at the end of every evaluation into a recorder of frameCount frames (0: no
    // limit). Refused while playing back: playback carries on.
    void StartRecording(int32_t frameCount);
    void StopRecording() { m_RecorderMode = kRecorderOffline; }
    // Refused while recording.
    void StartPlayback();
    // A negative speed becomes 0.
    void StopPlayback();
    // -1 outside playback.
    float GetPlaybackTime() const { return m_RecorderMode == kRecorderPlayback ? m_PlaybackTime : -1.0f; }
    // Restores the frame recorded at `time`; ignored outside playback and for a NaN or infinite time.
    void SetPlaybackTime(float time);
    float GetRecorderStartTime() const { return m_Recorder.GetStartTime(); }
    float GetRecorderStopTime() const { return m_Recorder.GetStopTime(); }
    int32_t GetRecorderMode() const { return m_RecorderMode; }
    const AnimatorRecorder& GetRecorder() const { return m_Recorder; }
    // The delta the last prepared frame used.
    float GetFrameDeltaTime() const { return m_FrameDeltaTime; }
    bool IsFirstEvaluation() const;
    const Vector3f& GetDeltaPosition() const { return m_DeltaPosition; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    const Vector3f& GetAngularVelocity() const { return m_AngularVelocity; }

    // ---- Visibility -----------------------------------------------------------------------------
    // Culling mode 0: visible; else watches the first renderer of every GameObject below and is
    // visible while one of them is. Only while the GameObject is active.
    void RecomputeVisibility();
    // A changed visibility; becoming visible updates the Animator at once.
    void SetVisible(bool visible);
    const dynamic_array<InstanceID>& GetSubscribedRenderers() const { return m_SubscribedObjects; }

    // ---- Graph --------------------------------------------------------------------------------
    PlayableGraphHandle GetGraphHandle() const { return m_Graph; }
    PlayableOutputHandle GetOutputHandle() const { return m_Output; }
    // The weight of the Animator's own output (a director blends its animation with it).
    void SetOutputWeight(float weight);

    // Objects that bind this Animator (a director) link here and hear forwarded motion messages.
    void AddObjectUser(UserList& user) { user.AddUser(m_GraphUsers); }
    UserList& GetGraphUsers() { return m_GraphUsers; }
    UserList& GetClipUsers() { return m_ClipUsers; }

    // Class set-up and clean-up (message handlers, name conversions, the rebind-all entry).
    static void InitializeClass();
    static void CleanupClass();

private:
    void AddToManager() override;
    void RemoveFromManager() override;

    bool IsActive() const;
    void PrefetchRebuildReads() const;
    void Rebuild();
    void BindAvatar();
    void BindAvatarData(const AvatarConstant* constant);
    void FreeAvatarBinding();
    void BindController();
    // True when it made the evaluation constant of the bindings it made (none when no clip set
    // could be had).
    bool BindControllerClips();
    // Recording and playback steps of the frame update: the prepare pass's delta time, and the
    // frame recorded once the properties are written.
    float PrepareRecorderFrame(float deltaTime);
    void UpdatePlaybackStateMachines(float deltaTime);
    void RecordFrame();
    void SeekRecording(float time);
    bool IsReplayingRecording() const { return m_RecorderMode == kRecorderPlayback || (m_RecorderMode == kRecorderRecord && m_Speed < 0.0f); }
    // Appends the clips of every bound playable to m_AnimationClips.
    void CollectBoundClips();
    // Whether the clip links left in place through a rebuild are exactly those the bound sources
    // and `animationClips` would make, in the same order.
    bool HeldClipUsersMatch();
    // Binds every bound source with the evaluation constant, made first unless it is current.
    void BindPlayables(bool evaluationConstantCurrent = false);
    void ClearControllerBindings();
    void FreeControllerBinding();
    void CreatePoseValues();
    void RefreshEvaluationConstant();
    void RebuildControllerPlayables();
    void CreateGraph();
    void CreateControllerPlayable();
    void PassSpeedToController();
    void DestroyControllerPlayable();
    void ApplyUpdateMode();
    void CollectPropertyBlockRenderers();
    void Subscribe(Transform& transform);
    void UnsubscribeAll();
    bool IsAnyRendererVisible() const;
    void ClearPropertyBlocks();
    static void OnRendererEvent(void* userData, Object* sender, int32_t kind);
    static void OnDidAddComponent(Object* receiver, int32_t, MessageData& data);
    // Lays the sources over the output in the pass; see AnimatorGraphPasses.cpp.
    void EvaluatePass(const WeightedPlayableList& sources, bool rootMotionPass);
    // A human avatar's steps of the passes; see AnimatorHumanSteps.cpp.
    void HumanRootMotion();
    void HumanPoseSteps();
    void OnAnimatorIK(int32_t layer);
    void WriteHumanSkeletonPose(uint64_t interestMask);
    AnimationPlayableOutput* GetOwnOutput() const;
    PlayableGraph* GetGraph() const;

    static void OnDidModifyAnimatorController(Object* receiver, int32_t, MessageData&);
    static void OnDidModifyOverrideClip(Object* receiver, int32_t, MessageData&);
    static void OnDidModifyMotion(Object* receiver, int32_t, MessageData&);
    static void OnDidModifyAvatar(Object* receiver, int32_t, MessageData&);

    AnimationEvaluationConstant m_EvaluationConstant;
    dynamic_array<BoundPlayable> m_BoundPlayables;
    uint8_t m_Visible = 0;
    int32_t m_CullingMode = 0;
    int32_t m_UpdateMode = kUpdateModeNormal;
    uint32_t m_StateFlags = 0;
    PPtr<Avatar> m_Avatar;
    PPtr<RuntimeAnimatorController> m_Controller;
    // Each binding record's blocks come and go together with it.
    BindingMemory m_AvatarBindingMemory;
    BindingMemory m_ControllerBindingMemory;
    AvatarBindingData m_AvatarBinding;
    ControllerBindingData m_ControllerBinding;
    // What binding the same rig again reuses: the walk of the hierarchy, and the destruction
    // callbacks on the bound objects.
    TransformPathWalk m_PathWalk;
    BoundTargetCallbacks m_TargetCallbacks;
    JobFence m_PoseJobFence;
    Vector3f m_DeltaPosition = Vector3f(0, 0, 0);
    Quaternionf m_DeltaRotation = Quaternionf::Identity();
    Vector3f m_Velocity = Vector3f(0, 0, 0);
    Vector3f m_AngularVelocity = Vector3f(0, 0, 0);
    Vector3f m_PivotPosition = Vector3f(0, 0, 0);
    Vector3f m_TargetPosition = Vector3f(0, 0, 0);
    Quaternionf m_TargetRotation = Quaternionf::Identity();
    float m_MatchStartTime = -1.0f;
    int32_t m_MatchStateHash = -1;
    Vector3f m_MatchPosition = Vector3f(0, 0, 0);
    Quaternionf m_MatchRotation = Quaternionf::Identity();
    Vector3f m_MatchPositionWeight = Vector3f(1, 1, 1);
    float m_MatchRotationWeight = 0.0f;
    uint8_t m_CompleteMatch = 0;
    bool m_ApplyRootMotion = false;
    bool m_LinearVelocityBlending = false;
    float m_Speed = 1.0f;
    uint8_t m_LogWarnings = 1;
    uint8_t m_FireEvents = 1;
    uint8_t m_HasStateMachineBehaviours = 0;
    dynamic_array<AnimationPlayable*> m_ControllerPlayables;
    int32_t m_MaxLayerCount = 0;
    dynamic_array<InstanceID> m_SubscribedObjects;
    dynamic_array<InstanceID> m_PropertyBlockRenderers;
    float m_FrameDeltaTime = 0.0f;
    UserListNode m_AvatarUser;
    UserList m_ClipUsers;
    // Within a rebuild, clearing the controller bindings leaves the clip links in place (stale)
    // for the rebuild's bind to keep when they are unchanged.
    uint8_t m_HoldClipUsers = 0;
    uint8_t m_ClipUsersStale = 0;
    UserList m_ControllerUsers;
    UserList m_GraphUsers;
    int32_t m_RecorderMode = kRecorderOffline;
    float m_PlaybackDeltaTime = 0.0f;
    float m_PlaybackTime = -1.0f;
    AnimatorRecorder m_Recorder{kMemAnimation};
    bool m_AllowConstantClipSamplingOptimization = true;
    bool m_HasTransformHierarchy = true;
    dynamic_array<AnimationClip*> m_AnimationClips;
    AnimationPlayable* m_ControllerPlayable = nullptr;
    PlayableGraphHandle m_Graph;
    PlayableOutputHandle m_Output;

    // ---- Clip sampling and optimised hierarchies (AnimatorClipSampling.cpp, AnimatorOptimizedPose.cpp)
public:
    // Poses the hierarchy once with a non-legacy clip at `time` (seconds, unwrapped), through a
    // second set of evaluation data made for it: the Animator's own bindings, graph and root state
    // stay as they are. False for a legacy clip, during a sampling of this Animator, without a
    // controller, when nothing binds, or when the clip has no compiled curves (a human avatar then
    // takes its default pose).
    bool SampleClip(AnimationClip& clip, float time);
    // The data of the last sampling; unbound before the first and after clean-up.
    const AvatarBindingData& GetSamplingAvatarBinding() const { return m_SamplingAvatarBinding; }
    const ControllerBindingData& GetSamplingControllerBinding() const { return m_SamplingControllerBinding; }

private:
    // The binding of an avatar constant (null: a default one, unless the hierarchy is optimised)
    // into `record`, through `memory`. For sampling the rig is posed like a full hierarchy's.
    void BindAvatarData(const AvatarConstant* constant, AvatarBindingData& record, BindingMemory& memory, bool forSampling);
    void FreeSamplingData();
    bool BindSamplingClip(AnimationClip& clip, RuntimeAnimatorController& controller);
    bool PoseSampledClip(AnimationClip& clip, float time);
    void PoseSampledDefaultHuman();
    // Without a Transform hierarchy: the avatar skeleton's pose from the value array, its global
    // matrices for skinning, and the exposed Transforms from it; then the pose is marked ready.
    void WriteOptimizedSkeletonPose(uint64_t interestMask);

    BindingMemory m_SamplingMemory{kMemAnimation};
    AvatarBindingData m_SamplingAvatarBinding;
    ControllerBindingData m_SamplingControllerBinding;
    struct ControllerConstant* m_SamplingControllerConstant = nullptr;
    struct ControllerMemory* m_SamplingControllerMemory = nullptr;
};
