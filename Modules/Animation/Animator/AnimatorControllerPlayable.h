#pragma once
// Plays one controller inside a playable graph. It owns the per-instance state of the controller
// (parameter values, layer weights, the memory of every state machine, queued state changes) and
// builds below itself a private subtree that blends the clips of the active states: a layer mixer
// whose input L is the state machine mixer of layer L. Each frame its prepare step advances the
// state machines and sets the weights of that subtree; the ordinary graph evaluation then blends.
//
// Unbound (no controller, or one whose constant was refused when it was read): no memory, and
// every pass does nothing. Main thread, except the evaluation passes, which may run on a worker
// when the controller allows it.
#include "Modules/Animation/Animator/AnimationPlayable.h"
#include "Modules/Animation/Animator/AnimatorControllerParameter.h"
#include "Modules/Animation/Animator/AnimatorTransitionInfo.h"
#include "Modules/Animation/Animator/StateMachineBehaviourDispatcher.h"
#include "Modules/Animation/Animator/StateMachineStep.h"
#include "Runtime/Animation/AnimatorClipInfo.h"
#include "Runtime/Animation/AnimatorStateInfo.h"
#include "Runtime/Core/Containers/String.h"

class AnimationLayerMixerPlayable;
class AnimationMixerPlayable;
class MonoBehaviour;
struct MonoClass;
struct GenericBinding;
class RuntimeAnimatorController;
struct ControllerConstant;
struct ControllerInput;
struct ControllerMemory;
struct ControllerWorkspace;

class AnimatorControllerPlayable final : public AnimationPlayable, public StateMachineBehaviourPlayer
{
public:
    PlayableManagedClass GetManagedClass() const override { return {"TovanEngine.AnimationModule.dll", "TovanEngine.Animations", "AnimatorControllerPlayable"}; }
    AnimatorControllerPlayable();
    ~AnimatorControllerPlayable() override;

    // Stores the controller, binds its constant, builds the subtree and marks the bindings
    // dirty; the same controller again does nothing. Called once on a new playable.
    void SetController(RuntimeAnimatorController* controller);
    // Another controller over the same constant: only the pointer changes.
    void ReplaceController(RuntimeAnimatorController* controller);
    RuntimeAnimatorController* GetController() const { return m_Controller; }
    const ControllerConstant* GetControllerConstant() const { return m_ControllerConstant; }
    ControllerMemory* GetControllerMemory() const { return m_ControllerMemory; }
    ControllerInput* GetControllerInput() const { return m_ControllerInput; }
    AnimationLayerMixerPlayable* GetLayerMixer() const { return m_LayerMixer; }
    // The state machine mixer of state machine s and motion set m; null when none was built.
    StateMachineMixerPlayable* GetStateMachineMixer(uint32_t s, uint32_t m) const;
    StateMachineOutput* GetStateMachineOutput(uint32_t s) const;

    // Playable base.
    bool CanRunMultithreaded() const override { return m_IsMultithreaded; }
    void PrepareFrame(const PlayableFrameVisit& visit) override;
    void BeforeDestroy() override;

    // Animation playable.
    void ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationOutput& output) override;
    void ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationOutput& output) override;
    // The controller's clips that still resolve to objects.
    void CollectAnimationClips(AnimationClipList& clips) override;
    // Gives each layer's playable the scratch pose of that layer, for cached poses to capture.
    void CommitBindings(const AnimationEvaluationConstant& constant, AnimationEvaluationOutput* pose) override;
    void CollectAnimationEvents(AnimationEventList& events, float weight) override;
    // This playable only: what is below is its own.
    void CollectControllerPlayables(AnimationPlayableList& playables) override;
    void AddObjectUsers(UserList& users) override;
    void AllocateBindings(const AnimationEvaluationConstant& constant, void* reserved) override;
    void DeallocateBindings() override;

    // State machine behaviour player.
    bool IsInitialized() const override { return m_ControllerMemory != nullptr; }
    bool HasStateMachineBehaviours() const override { return !m_Behaviours.empty(); }
    const dynamic_array<InstanceID>& GetStateMachineBehaviours() const override { return m_Behaviours; }
    const StateMachineBehaviourVectorDescription* GetBehaviourVectorDescription() const override;

    // Advances every state machine by deltaTime, consumes the triggers the taken transitions
    // used and applies the layer weights.
    void UpdateStateMachines(float deltaTime);
    // Layer weights into the layer mixer: layer 0 always at full weight.
    void ApplyLayerWeights();
    // The clips of the current and next states into their clip playables (after the controller's
    // clips changed).
    void AssignStateClips();
    // After the Animator's first evaluation "m_FirstEval" moves from 1 to 2.
    void AdvanceFirstEval();
    // Replaces the controller state by a recorded one and freezes the state machines on it
    // ("m_InPlayback"); the subtree takes the layout the record calls for. A record whose shape
    // differs from the controller's (state machines, motion sets, layers, values) is refused with
    // an error.
    bool SetMemory(const ControllerMemory& memory);
    // Moves the controller state into one block that can be copied as bytes (for recording).
    void MakeMemoryRelocatable();
    // The size of that block; 0 while the memory is built of its own records.
    uint64_t GetMemoryBlockSize() const { return m_MemoryBlockSize; }

    StateMachineBehaviourDispatcher& GetBehaviourDispatcher() { return m_BehaviourDispatcher; }

    // The controller's state machine behaviours as this playable plays them, in the controller's
    // order: a clone per playable (hidden), or the controller's own object for a class shared
    // between animators. Creating does nothing while a list exists or the playable is unbound.
    bool CreateStateMachineBehaviours();
    void DestroyStateMachineBehaviours();
    // The ids of the live behaviours whose class is klass or derives from it, in list order.
    dynamic_array<InstanceID> GetStateMachineBehaviours(MonoClass* klass) const;
    MonoBehaviour* GetStateMachineBehaviour(MonoClass* klass) const;

    // Parameters by id. Each answers one ParameterResult code and never logs; a getter's out is
    // always written, 0 on failure. Bools and triggers share one storage and each other's calls.
    uint32_t GetFloat(int32_t id, float& out) const;
    uint32_t SetFloat(int32_t id, float value);
    uint32_t GetInteger(int32_t id, int32_t& out) const;
    uint32_t SetInteger(int32_t id, int32_t value);
    uint32_t GetBool(int32_t id, bool& out) const;
    uint32_t SetBool(int32_t id, bool value);
    uint32_t ResetTrigger(int32_t id) { return SetBool(id, false); }
    uint32_t SetTrigger(int32_t id) { return SetBool(id, true); }
    uint32_t IsParameterControlledByCurve(int32_t id) const;
    bool HasParameter(int32_t id) const;
    // Logs one warning per failure bit of the code, in the order 2, 4, 8, 16.
    void ReportParameterResult(uint32_t code, int32_t id) const;
    void ReportParameterResult(uint32_t code, const char* name) const;
    dynamic_array<AnimatorControllerParameterRecord> GetParameters() const;
    int32_t GetParameterCount() const;

    // Layers and the states their state machines play. Layer arguments are checked first; an
    // invalid index logs "Invalid Layer Index" once initialized.
    bool ValidateLayerIndex(int32_t layer) const;
    int32_t GetLayerCount() const;
    int32_t GetLayerIndex(const char* name) const;
    core::string GetLayerName(int32_t layer) const;
    float GetLayerWeight(int32_t layer) const;
    void SetLayerWeight(int32_t layer, float weight);
    bool IsInTransition(int32_t layer) const;
    bool IsInTransitionUnchecked(int32_t layer) const;
    StateMachineMemory* GetStateMachineMemory(int32_t layer) const;
    const StateMachineConstant* GetStateMachineConstant(int32_t layer) const;
    // kind: 0 current, 1 next (only in a transition), 2 exit, 3 interrupted.
    bool GetAnimatorStateInfo(int32_t layer, int32_t kind, AnimatorStateInfo& out) const;
    // Sends the behaviour messages of the kinds in `mask` (enter 1, exit 2, update 4, move 8,
    // IK 16) to the states each layer (or only `onlyLayer`) plays; enter and exit compare with the states of the last
    // call. True when some behaviour handled a message. Main thread.
    bool SendBehaviourMessages(uint32_t mask, int32_t onlyLayer = -1);
    bool GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfo& out) const;
    bool HasState(int32_t layer, int32_t id) const;
    int32_t GetAnimatorClipInfoCount(int32_t layer, bool isCurrent) const;
    bool GetAnimatorClipInfo(int32_t layer, bool isCurrent, dynamic_array<AnimatorClipInfo>& out) const;
    core::string ResolveHash(int32_t id) const;
    core::string GetStateName(int32_t layer, bool isCurrent) const;

    // Queues a state change for the layer's next state machine step; layer -1 searches the
    // layers for the state. A time of negative infinity means "none given".
    bool ValidateGotoState(int32_t& layer, int32_t stateId) const;
    void GotoState(int32_t layer, int32_t stateId, bool fixedTime, float time, float transitionDuration, float transitionTime);
    void GotoStateNormalized(int32_t layer, int32_t stateId, float time, float transitionDuration, float transitionTime)
    {
        GotoState(layer, stateId, false, time, transitionDuration, transitionTime);
    }
    void GotoStateFixed(int32_t layer, int32_t stateId, float time, float transitionDuration, float transitionTime)
    {
        GotoState(layer, stateId, true, time, transitionDuration, transitionTime);
    }

private:
    void BindControllerConstant();
    void BuildPlayableGraph();
    void DestroySubtree();
    void FreeControllerState();
    void FreeControllerMemory();
    // Replaces the memory by a one-block copy of `memory`.
    bool AdoptMemoryBlock(const ControllerMemory& memory);
    // Starts fetching what the next step of every state machine reads (no effect on the step).
    void PrefetchStepData() const;
    StateMachineStep StepOf(uint32_t s, StateMachineInput& input);
    void FillStepInput(uint32_t s, float deltaTime, float speed, StateMachineInput& input);
    void ResolveClips();
    InstanceID ControllerContext() const;
    // The value entry of a parameter id after the checks common to every accessor; -1 with the
    // failure code in `code` otherwise.
    int32_t FindParameter(int32_t id, bool setter, uint32_t& code) const;

    RuntimeAnimatorController* m_Controller = nullptr;
    const ControllerConstant* m_ControllerConstant = nullptr;
    ControllerInput* m_ControllerInput = nullptr;
    ControllerMemory* m_ControllerMemory = nullptr;
    ControllerWorkspace* m_ControllerWorkspace = nullptr;
    // 0 while the memory is built of its own records; otherwise the size of the one block that
    // holds a recorded memory.
    uint64_t m_MemoryBlockSize = 0;
    dynamic_array<InstanceID> m_Behaviours;
    StateMachineBehaviourDispatcher m_BehaviourDispatcher{*this};
    // Per layer, the current and next state at the last behaviour messages (hash 0: none).
    dynamic_array<AnimatorStateInfo> m_MessagedStates;
    // Per controller value: the index of the curve that drives it, -1 for none. Only while
    // bindings are allocated.
    int32_t* m_ParameterCurveIndices = nullptr;
    ValueArray* m_BoundValues = nullptr;
    AnimationLayerMixerPlayable* m_LayerMixer = nullptr;
    StateMachinePlayables* m_StateMachinePlayables = nullptr;
    int32_t m_StateMachinePlayableCount = 0;
    // The subtree's state machine mixers and their state mixers (the first few), gathered when the
    // subtree is built so that the step's prefetch starts them without walking pointers to them.
    static constexpr int32_t kPrefetchedMachineMixers = 4;
    const StateMachineMixerPlayable* m_PrefetchedMachineMixers[kPrefetchedMachineMixers] = {};
    const AnimationMixerPlayable* m_PrefetchedStateMixers[kPrefetchedMachineMixers * 2] = {};
    int32_t m_PrefetchedMachineMixerCount = 0;
    int32_t m_PrefetchedStateMixerCount = 0;
    // The controller's clips by index, as blend-tree leaves name them.
    dynamic_array<AnimationClip*> m_Clips{kMemAnimation};
    bool m_IsMultithreaded = true;
};

// An Animator stores only controller playables as its controller playables.
inline AnimatorControllerPlayable& AsController(AnimationPlayable* playable)
{
    return *static_cast<AnimatorControllerPlayable*>(playable);
}
