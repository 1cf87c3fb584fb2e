/*
 * Moves one state machine on by a step: it plays the current state, looks for a transition, blends
 * towards the next state and hands over when the blend is done. Progress lives in the memory, so a
 * transition can span many steps, while the mixers receive the weights, clips and event codes
 * derived from it. A script's request for an existing state goes first, and the controller's own
 * transitions are then not checked. A finished transition swaps the states in memory at once, but
 * the mixers are rearranged only at the start of the following step, so the last weights still
 * play in the layout they were set for.
 */
#include "Modules/Animation/Animator/StateMachineStep.h"
#include <cmath>
#include "Modules/Animation/Animator/AnimationCachedPosePlayable.h"
#include "Modules/Animation/Animator/AnimationClipPlayable.h"
#include "Modules/Animation/Animator/Internal/StateEvaluation.h"
#include "Modules/Animation/Animator/StateMachineBehaviourDispatcher.h"
#include "Modules/Animation/Animator/StateMachineMixerPlayable.h"
#include "Modules/Animation/Animator/StateMachineTransitions.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Animation/StateMachineRecords.h"

// The output must already point at a StateMachinePlayables when a step runs; the cast checks
// neither its type nor null.
StateMachinePlayables& StateMachineStep::Playables() const
{
    return *static_cast<StateMachinePlayables*>(output.m_MotionSetPlayables);
}

using namespace state_evaluation;

namespace
{
void SetMotionSetWeights(const StateMachineStep& step, float value)
{
    for (uint32_t m = 0; m < step.memory.m_MotionSetCount; ++m)
        step.memory.m_MotionSetAutoWeightArray[m] = value;
}

// Visits the motion sets that have a mixer and skips the others. The action is a plain function
// pointer, so a lambda passed here cannot capture; what it needs comes in through the step
// argument.
void ForEachMixer(const StateMachineStep& step, void (*action)(StateMachineMixerPlayable&, const StateMachineStep&))
{
    const uint32_t count = MotionSetCount(step);
    for (uint32_t m = 0; m < count; ++m)
        if (StateMachineMixerPlayable* mixer = MixerOf(step, m))
            action(*mixer, step);
}

bool CurrentHasWeightedClip(const StateMachineStep& step, uint32_t motionSet)
{
    return HasWeightedClip(StateMixerOf(step, motionSet, Side::Current));
}
// The event codes of this step start empty; the next side's only where it may hold something.
void ClearStepEvents(const StateMachineStep& step)
{
    StateMachineMemory& memory = step.memory;
    StateMachineOutput& output = step.output;
    output.m_TransitionCompleted = false;
    output.m_CurrentStateEvent = output.m_NextStateEvent = output.m_InterruptedStateEvent = kNoStateEvent;
    SetSideEventCodes(step, kNoStateEvent, Side::Current);
    // Outside a transition (and once its end was cleaned up) the next state's clips all weigh 0:
    // there is nothing to reset on that side.
    if (memory.m_InTransition || memory.m_CleanAfterTransition || memory.m_InInterruptedTransition)
        SetSideEventCodes(step, kNoStateEvent, Side::Next);
}

// While the frozen blend plays, m_CurrentStatePreviousTime is not advanced here. The caller then
// sees equal times before and after, an empty window in which no exit time of the current state
// can fire.
void EvaluateCurrentState(const StateMachineStep& step)
{
    StateMachineMemory& memory = step.memory;
    if (!Mixing(step))
        EvaluateState(step, Side::Current, false);
    else if (const StateConstant* current = StateAt(step, memory.m_CurrentStateIndex))
    {
        // The frozen blend stands in for the current state: only its timing is kept up to date.
        const float multiplier = SpeedMultiplier(step, *current);
        memory.m_CurrentStateSpeedModifier = multiplier;
        // The sign is dropped because a state played backwards lasts as long as one played
        // forwards. Speed 0 gives an infinite duration instead of a division by zero, and
        // TransitionIncrement and CheckTransitions test for that infinity.
        const float speed = std::fabs(EffectiveSpeed(current->m_Speed, multiplier, step.input.speed));
        memory.m_CurrentStateDuration = speed == 0.0f ? kInfinity : memory.m_NextStateBaseDuration / speed;
        step.output.m_CurrentStateEvent = kUpdateEvent;
    }
}

// A transition under way may be interrupted in this step: its next state is kept as the
// interrupted one.
void KeepInterruptedState(const StateMachineStep& step)
{
    StateMachineMemory& memory = step.memory;
    memory.m_InterruptedStateIndex = memory.m_NextStateIndex;
    memory.m_InterruptedStatePreviousTime = memory.m_NextStatePreviousTime;
    memory.m_InterruptedStateDuration = memory.m_NextStateDuration;
    memory.m_InterruptedStateSpeedModifier = memory.m_NextStateSpeedModifier;
    // Starts each motion set from 1, or 0 if its current side has nothing to play.
    // BlendTransitionInputs later overwrites this only where exactly one side has something to
    // play, so the value set here stands in the other cases.
    for (uint32_t m = 0; m < memory.m_MotionSetCount; ++m)
        memory.m_MotionSetAutoWeightArray[m] = (!Mixing(step) && !CurrentHasWeightedClip(step, m)) ? 0.0f : 1.0f;
}

// A script's request to go to a state starts a dynamic transition to it; true when one was taken.
bool TakeGotoRequest(const StateMachineStep& step, bool wasActive)
{
    GotoStateRequest* request = step.input.request;
    // State ID 0 marks an empty request record.
    if (request == nullptr || request->m_StateID == 0)
        return false;
    StateMachineMemory& memory = step.memory;
    const int32_t target = FindStateIndex(step.constant, request->m_StateID);
    const bool taken = target >= 0;
    if (taken)
    {
        memory.m_ActiveGotoState = false;
        memory.m_InTransition = true;
        memory.m_InDynamicTransition = true;
        memory.m_NextStateIndex = uint32_t(target);
        // No transition record stands behind a requested move, hence -1. The index is not looked
        // up meanwhile, because EvaluateStateMachine checks no transitions during a dynamic
        // transition; only another request can replace it.
        memory.m_TransitionIndex = memory.m_TransitionSourceStateIndex = -1;
        memory.m_TransitionDuration = request->m_TransitionDuration;
        memory.m_TransitionOffset = request->m_NormalizedTime;
        memory.m_TransitionTime = request->m_TransitionTime;
        memory.m_FixedTransition = request->m_IsTimeInSeconds;
        memory.m_TransitionStartTime = memory.m_CurrentStatePreviousTime;
        memory.m_NextStatePreviousTime = request->m_TransitionTime + request->m_NormalizedTime;
        step.output.m_TransitionInterrupted = wasActive;
        step.output.m_NextStateEvent = kEnterEvent;
    }
    // Cleared even when no state has that ID, so an unknown state is tried once and not again on
    // every step.
    request->m_StateID = 0;
    return taken;
}

// The layout changes only on the first interruption. If a frozen blend is already playing, the
// snapshot is in place at input 0 and a further interruption just asks it to capture again, so
// that the new blend starts from the pose shown now.
void BeginInterruption(const StateMachineStep& step)
{
    step.output.m_InterruptedStateEvent = kExitEvent;
    if (!Mixing(step))
    {
        const bool footIK = step.output.m_FootIK;
        const uint32_t count = MotionSetCount(step);
        for (uint32_t m = 0; m < count; ++m)
            if (StateMachineMixerPlayable* mixer = MixerOf(step, m))
                mixer->BeginInterruption(footIK);
        step.memory.m_InInterruptedTransition = true;
    }
    ForEachMixer(step, [](StateMachineMixerPlayable& mixer, const StateMachineStep&) {
        if (AnimationCachedPosePlayable* snapshot = mixer.GetSnapshot())
            snapshot->captureRequested = true;
    });
}

// How far the transition moves in this step: the overshoot of a transition just taken, else the
// step's time over the transition's length; a transition without length completes at once.
float TransitionIncrement(const StateMachineStep& step, const TransitionCheck& check)
{
    const StateMachineMemory& memory = step.memory;
    // Stays 1 when the transition has no length, which is enough to finish it in this step
    // whatever the state's duration.
    float increment = 1.0f;
    if (memory.m_TransitionDuration != 0.0f)
    {
        const float currentDuration = memory.m_CurrentStateDuration;
        if (check.taken)
        {
            // The overshoot is a fraction of the current state, so a transition measured in
            // seconds needs it multiplied by the state's duration. With a 2 s state, an overshoot
            // of 0.1 and a 0.5 s transition, the increment is 0.1 * 2 / 0.5 = 0.4.
            const float scale = memory.m_FixedTransition ? (std::isinf(currentDuration) ? 1.0f : currentDuration) : 1.0f;
            increment = check.overshoot * scale / memory.m_TransitionDuration;
        }
        else
        {
            // A fixed length is in seconds, any other in current state lengths. For 0.02 s at
            // speed 1 and a length of 0.25, the fixed increment is 0.08; with a 2 s state the
            // relative one is 0.02 / 2 / 0.25 = 0.04. Transitions that come from a request also
            // take this path.
            float span = memory.m_FixedTransition ? 1.0f : (currentDuration == 0.0f ? 1.0f : currentDuration);
            increment = (step.input.deltaTime * step.input.speed / span) / memory.m_TransitionDuration;
        }
    }
    // An infinite or NaN increment would stay in m_TransitionTime for the rest of the transition,
    // so the blend stands still for this step instead.
    return std::isfinite(increment) ? increment : 0.0f;
}

// Expects w in 0 to 1. With w = 0.25 and both sides playing, the inputs get 0.75 and 0.25. If only
// the next state plays they get 0 and 1 with a memory weight of 0.25; if only the current side
// plays, 1 and 0 with 0.75.
void BlendTransitionInputs(const StateMachineStep& step, float w)
{
    StateMachineMemory& memory = step.memory;
    const uint32_t count = MotionSetCount(step);
    for (uint32_t m = 0; m < count; ++m)
    {
        StateMachineMixerPlayable* mixer = MixerOf(step, m);
        if (mixer == nullptr)
            continue;
        // Null is passed here while the snapshot sits at input 0, so this flag says nothing about
        // the frozen pose. The Mixing tests below make that pose count as something to play.
        const bool currentWeighted = HasWeightedClip(mixer->GetStateMixer(true));
        const bool nextWeighted = HasWeightedClip(mixer->GetStateMixer(false));
        // The playables and the memory keep separate motion set counts; a mixer beyond the
        // memory's count is still blended but has no weight to store.
        float* memoryWeight = m < memory.m_MotionSetCount ? &memory.m_MotionSetAutoWeightArray[m] : nullptr;
        // Blend by progress unless only one side has anything to play: that side then plays at
        // full weight and the memory's motion-set weight carries the fade.
        float currentInput = 1.0f - w, nextInput = w;
        if (!Mixing(step) && !currentWeighted && nextWeighted)
        {
            if (memoryWeight != nullptr)
                *memoryWeight = w;
            currentInput = 0.0f, nextInput = 1.0f;
        }
        else if (!nextWeighted && (Mixing(step) || currentWeighted))
        {
            if (memoryWeight != nullptr)
                *memoryWeight = 1.0f - w;
            currentInput = 1.0f, nextInput = 0.0f;
        }
        mixer->SetInputWeight(0, currentInput);
        mixer->SetInputWeight(1, nextInput);
    }
}

// The next state becomes the current one; the old current state is kept as the exited one.
void CompleteTransition(const StateMachineStep& step)
{
    // The order matters: the exited state's fields must be copied before the next state's values
    // overwrite the current ones.
    StateMachineMemory& memory = step.memory;
    step.output.m_TransitionCompleted = true;
    memory.m_ExitStateIndex = memory.m_CurrentStateIndex;
    memory.m_ExitStatePreviousTime = memory.m_CurrentStatePreviousTime;
    memory.m_ExitStateDuration = memory.m_CurrentStateDuration;
    memory.m_ExitStateSpeedModifier = memory.m_CurrentStateSpeedModifier;
    step.output.m_CurrentStateEvent = kExitEvent;
    SetSideEventCodes(step, kExitEvent, Side::Current);
    memory.m_InTransition = false;
    memory.m_TransitionTime = 0.0f;
    memory.m_TransitionIndex = memory.m_TransitionSourceStateIndex = -1;
    memory.m_TransitionOffset = 0.0f;
    memory.m_CurrentStateIndex = memory.m_NextStateIndex;
    memory.m_CurrentStatePreviousTime = memory.m_NextStatePreviousTime;
    memory.m_CurrentStateDuration = memory.m_NextStateDuration;
    memory.m_CurrentStateSpeedModifier = memory.m_NextStateSpeedModifier;
    memory.m_InDynamicTransition = false;
    // Leaves the mixers as they are for this step's output. The next step sees the flag, clears
    // the event codes on both sides and then calls EndTransition.
    memory.m_CleanAfterTransition = true;
}
} // namespace

void EvaluateStateMachine(const StateMachineStep& step)
{
    StateMachineMemory& memory = step.memory;
    StateMachineOutput& output = step.output;
    output.m_TransitionInterrupted = false;
    if (step.constant.m_StateConstantCount == 0)
    {
        SetMotionSetWeights(step, 0.0f);
        return;
    }
    // Must run before the cleanup below, which resets flags that decide whether the next side's
    // codes are cleared.
    ClearStepEvents(step);
    if (memory.m_CleanAfterTransition)
    {
        ForEachMixer(step, [](StateMachineMixerPlayable& mixer, const StateMachineStep&) { mixer.EndTransition(); });
        memory.m_CleanAfterTransition = false;
        memory.m_InInterruptedTransition = false;
    }
    // Comes after EndTransition, so that the clips go to the mixer that now sits at input 0. Only
    // motion set 0 is asked whether anything is bound, and a current state without a weighted clip
    // there is bound again on each step.
    if (!Mixing(step) && (!CurrentHasWeightedClip(step, 0) || memory.m_ResetPlayableGraph))
        BindStateMotions(step, Side::Current);

    // Full weight on the current side is the starting point; BlendTransitionInputs replaces it if
    // a transition is active further down.
    ForEachMixer(step, [](StateMachineMixerPlayable& mixer, const StateMachineStep&) {
        mixer.SetInputWeight(0, 1.0f);
        mixer.SetInputWeight(1, 0.0f);
    });
    // Both values have to be read now: evaluating the current state moves its time, and a request
    // or a check may set m_InTransition. The time before and after the move forms the window for
    // exit times.
    const float prev = memory.m_CurrentStatePreviousTime;
    const bool wasActive = memory.m_InTransition;
    EvaluateCurrentState(step);
    // The request and the transition check can both overwrite the next state's fields, so they are
    // saved first.
    if (memory.m_InTransition)
        KeepInterruptedState(step);
    const bool requestTaken = TakeGotoRequest(step, wasActive);

    StateMachineBehaviourDispatcher* host = step.input.host;
    if (host == nullptr)
        return;
    TransitionCheck check;
    if (!memory.m_InDynamicTransition && !requestTaken)
    {
        check = CheckTransitions(step, prev, memory.m_CurrentStatePreviousTime, wasActive);
        // Checking can send messages to behaviours, after which the dispatcher may no longer be
        // valid; the step then stops without touching the mixers again.
        if (!host->IsValid())
            return;
    }
    const bool taken = check.taken || requestTaken;
    // Done before the weights are blended, because input 0 must hold the snapshot by the time
    // BlendTransitionInputs looks at it.
    if (output.m_TransitionInterrupted)
        BeginInterruption(step);

    if (!memory.m_InTransition)
        return;
    if (taken || memory.m_ResetPlayableGraph)
        BindStateMotions(step, Side::Next);
    memory.m_TransitionTime += TransitionIncrement(step, check);
    // Only the blend weight is clamped. The running time may pass 1, and completion is tested on
    // that unclamped value.
    const float w = std::fmin(std::fmax(memory.m_TransitionTime, 0.0f), 1.0f);

    const StateConstant* next = StateAt(step, memory.m_NextStateIndex);
    EvaluateState(step, Side::Next, memory.m_InDynamicTransition && taken);
    if (next != nullptr)
        output.m_FootIK = output.m_FootIK || next->m_IKOnFeet;
    if (taken)
        SetSideEventCodes(step, kEnterEvent, Side::Next);
    BlendTransitionInputs(step, w);
    // A transition can be taken and completed in one step, for example when its length is 0. The
    // next side then carries enter codes and the current side exit codes together.
    if (memory.m_TransitionTime >= 1.0f)
        CompleteTransition(step);
}

void StartStateMachine(const StateMachineStep& step)
{
    if (step.constant.m_StateConstantCount == 0)
        return;
    BindStateMotions(step, Side::Current);
    EvaluateState(step, Side::Current, false);
    // There is no transition here to fade, so each motion set gets 1 if its current side has
    // something to play and 0 if not.
    for (uint32_t m = 0; m < step.memory.m_MotionSetCount; ++m)
        step.memory.m_MotionSetAutoWeightArray[m] = (Mixing(step) || CurrentHasWeightedClip(step, m)) ? 1.0f : 0.0f;
}
