#pragma once
// The leaf of an animation graph: plays one AnimationClip. It turns the playable's time into clip
// time, samples the clip in the evaluation passes and reports the clip's events for the time a
// frame covers. The state fields (event code, first-advance state) tell event collection whether
// the owning state was entered or left this frame.
#include "Modules/Animation/Animator/AnimationPlayable.h"
#include "Runtime/Animation/MotionOutput.h"
#include "Runtime/Transfer/InstanceID.h"

struct AvatarInput;
struct ClipMuscleInput;
struct ClipBindings;
struct ClipMemory;
struct ClipMuscleConstant;
struct ClipOutput;
struct StateMachineMemory;

class AnimationClipPlayable : public AnimationPlayable
{
public:
    PlayableManagedClass GetManagedClass() const override { return {"TovanEngine.AnimationModule.dll", "TovanEngine.Animations", "AnimationClipPlayable"}; }
    // stateEventCode bits; kNoStateEvent means no flag.
    static constexpr int32_t kStateEntered = 1;
    static constexpr int32_t kStateLeft = 2;
    static constexpr int32_t kNoStateEvent = 128;
    // firstEvalState values.
    enum FirstEvalState : int32_t { kNeverAdvanced = 0, kFirstAdvance = 1, kAdvanced = 2 };

    // A different clip replaces the current one and asks the Animator for new bindings; the same
    // clip changes nothing.
    void SetClip(AnimationClip* clip);
    AnimationClip* GetAnimationClip() override { return m_Clip; }
    // The clip while it exists: a clip destroyed under the playable is forgotten, and the playable
    // then plays as one without a clip. Main thread (it looks the clip up by its instance id).
    AnimationClip* GetLiveClip();

    void SetTime(double time) override;
    // Unless paused, remembers the time before the step and moves the entered-state flag: the
    // first step with a non-zero delta marks the state entered, so events at time 0 fire once.
    void AdvanceTime(double delta) override;
    void SetStateEventCode(uint32_t code) override { m_StateEventCode = int32_t(code); }

    void CollectAnimationClips(AnimationClipList& clips) override;
    void CollectClipPlayables(AnimationPlayableList& playables) override;
    // A record for the clip's events over the time this frame covered (see ClipEventRange).
    void CollectAnimationEvents(AnimationEventList& events, float weight) override;

    // The clip's evaluation memory for the evaluation constant's clip set; nothing without a clip.
    void AllocateBindings(const AnimationEvaluationConstant& constant, void* reserved) override;
    void DeallocateBindings() override;
    // Samples the clip at the previous and current time: the root's values, the floats when all
    // values are asked for, and the root motion between both samples.
    void ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationOutput& output) override;
    // The clip's values (those the input's evaluation mask selects) from the last sample; for a
    // humanoid evaluation also the clip's human pose and the foot IK and human curve flags.
    void ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationOutput& output) override;

    int32_t GetStateEventCode() const { return m_StateEventCode; }
    float GetCycle() const { return m_Cycle; }
    const ClipMuscleConstant* GetClipConstant() const { return m_ClipConstant; }
    int32_t GetFirstEvalState() const { return m_FirstEvalState; }
    float GetPreviousTime() const { return m_PreviousTime; }
    // A state machine places the clip on its state's time line, both ends of the step. The graph
    // does not advance such a clip; it counts as advanced (its events are collected) once its
    // state's time has moved.
    void PlaceOnStateTime(double time, float previousTime);
    // Starts fetching the lines of this object that a state machine step reads and writes.
    void PrefetchStateFields() const;

    // What the state machine that plays the clip last wrote about its state (for the clip and
    // state queries of the Animator).
    struct StateInfo
    {
        uint32_t nameID = 0, pathID = 0, fullPathID = 0, tagID = 0;
        bool loop = false;
        float normalizedTime = 0.0f;
        float duration = 0.0f;
        float speed = 1.0f;
        float speedMultiplier = 1.0f;
        // The latest and the previous value of the state's time parameter; -1 when it has none.
        float timeParameter = -1.0f;
        float previousTimeParameter = -1.0f;
        const StateMachineMemory* memory = nullptr;
        int32_t entering = 0;
    };
    StateInfo stateInfo;

    float timeScale = 1.0f;
    bool mirror = false;
    float cycleOffset = 0.0f;
    // Values the clip does not animate take the defaults (true) or keep the previous values.
    bool writeDefaultValues = true;
    bool applyFootIK = true;
    bool removeStartOffset = false;

private:
    // The clip's normalised time now and before the last step (0 for a clip of length 0).
    void NormalizedTimes(float& now, float& previous) const;
    // The clip runtime's time input at the two normalised times: the playable's speed, mirror and
    // cycle offset; whole loops counted into the motion transform when the evaluation turns
    // absolute motion into deltas (`accumulateLoops`); the motion measured from the clip's start
    // pose when the start offset is removed.
    ClipMuscleInput TimeInput(float now, float previous, bool accumulateLoops) const;
    // Ends the event range of a left looping state at the end of the transition that left it.
    void TrimToExitTransition(const StateMachineMemory& memory, bool negative, float previousCycle, float& current, float& previous,
        bool& fire) const;
    // Samples the clip at a normalised time into `output`; answers the loop count.
    float SampleAt(float normalizedTime, ClipMemory& memory, ClipOutput& output) const;
    void NoClipRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationOutput& output) const;
    void NoClipAnimation(const AnimationEvaluationInput& input, AnimationEvaluationOutput& output) const;
    // Where the frame input's target (the motion's root, the body or a limb goal) stands at the
    // target time, seen from the clip's motion now: the motion's TargetX.
    void ComputeTargetX(const AnimationEvaluationConstant& constant, const AvatarInput& frame, MotionOutput& motion) const;

    AnimationClip* m_Clip = nullptr;
    // Written by every state machine step: kept on the lines of the state fields above, ahead of
    // the large pose buffer.
    float m_PreviousTime = 0.0f;
    int32_t m_FirstEvalState = kNeverAdvanced;
    int32_t m_StateEventCode = kNoStateEvent;
    const ClipMuscleConstant* m_ClipConstant = nullptr;
    const ClipBindings* m_ClipBindings = nullptr;
    ClipMemory* m_ClipMemory = nullptr;
    ClipOutput* m_ClipOutput = nullptr;
    float m_Cycle = 0.0f;
    bool m_HasRootCurves = false;
    bool m_HasHumanCurves = false;
    // The motion of the last root-motion pass, for the humanoid pose of the animation pass (a
    // mixer's inputs share one output, so the output's own record is another input's by then).
    MotionOutput m_PoseBuffer;
    // The clip's id, to tell whether the clip still exists.
    InstanceID m_ClipID = kInstanceIDNone;
};
