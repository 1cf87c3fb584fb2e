// The clip playable's part in an Animator's evaluation: its clip memory for the Animator's clip
// set, the two evaluation passes and the event range of a frame. Both passes may run on a worker
// thread; they read the clip constant and write only this playable's clip memory and output and
// the pass's output.
#include "Modules/Animation/Animator/AnimationClipPlayable.h"
#include <cmath>
#include "Modules/Animation/Animator/AnimationEvaluation.h"
#include "Modules/Animation/Animator/Internal/EvaluationHelpers.h"
#include "Modules/Animation/Bindings/AnimatorClipSet.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Animation/ClipHumanPose.h"
#include "Runtime/Animation/ClipMemory.h"
#include "Runtime/Animation/ClipMuscleConstantOperations.h"
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Animation/ClipMotion.h"
#include "Runtime/Animation/ClipValues.h"
#include "Runtime/Animation/Internal/XformKernels.h"
#include "Runtime/Animation/MotionOutput.h"
#include "Runtime/Animation/StateMachineRecords.h"
#include "Runtime/Animation/ValueArrayBlend.h"

namespace
{

// The values a value the clip does not animate falls back to.
const ValueArray* Defaults(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, bool writeDefaultValues)
{
    // The previous frame's values serve as fallback only if defaults are not to be written and the
    // input is not additive. An additive input gets the defaults whatever writeDefaultValues says.
    if (!input.additive && !writeDefaultValues && input.valuesSnapshot != nullptr)
        return input.valuesSnapshot;
    // An override beats the Animator's own defaults. The result can still be null, which both
    // passes test before they use it.
    return input.defaultValuesOverride != nullptr ? input.defaultValuesOverride : constant.defaultValues;
}

void SetRootMask(const AnimationEvaluationConstant& c, ValueArrayMask& mask, bool value)
{
    SetValueArrayMaskTransform(c.rootPositionIndex, c.rootRotationIndex, c.rootScaleIndex, mask, value);
}

// Entries of the clip set of a clip, or -1.
int32_t FindClipEntry(const AnimatorClipSet& set, const AnimationClip* clip)
{
    // The two arrays run in parallel, so the index found in clips also selects the entry in
    // clipBindings. If a clip is listed twice, the first entry wins.
    if (set.clipBindings == nullptr || set.clips == nullptr)
        return -1;
    for (uint32_t i = 0; i < set.clipBindings->m_Count; ++i)
        if (set.clips[i] == clip)
            return int32_t(i);
    return -1;
}
}

// Finds the clip's bindings in the Animator's clip set and allocates the memory and output that
// the passes sample into. The constant, bindings, memory and output pointers are set together or
// not at all, which is why the passes test m_ClipConstant alone before using the other three.
void AnimationClipPlayable::AllocateBindings(const AnimationEvaluationConstant& constant, void* reserved)
{
    if (GetBindingsAllocated() || GetLiveClip() == nullptr)
        return;
    // The clip caches its range on first use; the passes read it from jobs, several at once when
    // Animators share the clip, so it is cached here on the main thread.
    (void)m_Clip->GetLength();
    const int32_t entry = constant.clipSet != nullptr ? FindClipEntry(*constant.clipSet, m_Clip) : -1;
    const ClipMuscleConstant* clipConstant = m_Clip->GetMuscleClip();
    const Clip* clip = clipConstant != nullptr ? clipConstant->m_Clip.Get() : nullptr;
    if (entry >= 0 && clip != nullptr)
    {
        const ClipBindings& bindings = constant.clipSet->clipBindings->m_Bindings[entry];
        AnimationAllocator& allocator = GetAllocator();
        const uint32_t produced = bindings.m_Reserved;
        // The stored count sizes the memory only if it is not zero, does not exceed the clip's
        // curve count and covers at least the streamed and dense curves. With 10 streamed and 5
        // dense curves out of 20, counts from 15 to 20 are accepted, while 12 or 25 falls back to
        // CreateClipMemory.
        ClipMemory* memory = produced != 0 && produced <= GetClipCurveCount(*clip) && produced >= clip->m_StreamedClip.curveCount + clip->m_DenseClip.m_CurveCount
            ? CreateClipMemoryForCount(*clip, int32_t(produced), allocator)
            : CreateClipMemory(*clip, allocator);
        ClipOutput* output = CreateClipOutput(*clip, allocator);
        if (memory != nullptr && output != nullptr)
        {
            m_ClipConstant = clipConstant;
            m_ClipBindings = &bindings;
            m_ClipMemory = memory;
            m_ClipOutput = output;
            m_HasRootCurves = m_HasRootCurves || constant.hasRootCurves != 0;
            m_HasHumanCurves = constant.isHuman != 0 && HasHumanCurves(*clipConstant);
        }
        else
        {
            // One of the two allocations failed. Both are given back and m_ClipConstant is not
            // set, so the passes treat the playable as one without a clip.
            DestroyClipMemory(memory, allocator);
            DestroyClipOutput(output, allocator);
        }
    }
    // The base class runs even if the clip is not in the set or its memory could not be made.
    AnimationPlayable::AllocateBindings(constant, reserved);
}

void AnimationClipPlayable::DeallocateBindings()
{
    if (GetBindingsAllocated())
    {
        DestroyClipMemory(m_ClipMemory, GetAllocator());
        DestroyClipOutput(m_ClipOutput, GetAllocator());
        m_ClipMemory = nullptr;
        m_ClipOutput = nullptr;
        // The constant and the bindings are borrowed from the clip and the clip set, so they are
        // dropped and not freed. Clearing the constant together with the memory keeps a later pass
        // on the path without a clip, away from the freed buffers.
        m_ClipConstant = nullptr;
        m_ClipBindings = nullptr;
    }
    AnimationPlayable::DeallocateBindings();
}

// Expresses both times in clip lengths: at 3 seconds in a 2 second clip, now is 1.5. A missing
// clip or a length of zero gives 0 for both, which avoids the division.
void AnimationClipPlayable::NormalizedTimes(float& now, float& previous) const
{
    const float length = m_Clip != nullptr ? m_Clip->GetLength() : 0.0f;
    now = length != 0.0f ? float(GetTime()) / length : 0.0f;
    previous = length != 0.0f ? m_PreviousTime / length : 0.0f;
}

// Joins the given times with the playable's own speed, mirroring and offsets, so that root motion,
// target and human pose all read the clip under the same settings. Passing the same time twice
// asks for a placement and not for a movement.
ClipMuscleInput AnimationClipPlayable::TimeInput(float now, float previous, bool accumulateLoops) const
{
    ClipMuscleInput input;
    input.Time = now;
    input.PreviousTime = previous;
    input.Speed = timeScale;
    input.Mirror = mirror;
    input.CycleOffset = cycleOffset;
    input.AccumulateLoops = accumulateLoops;
    input.StartRelative = removeStartOffset;
    return input;
}

// Samples into buffers chosen by the caller, so that another moment can be sampled without losing
// the current frame's values. It returns the cycle the time falls in and needs m_ClipConstant to
// be set.
float AnimationClipPlayable::SampleAt(float normalizedTime, ClipMemory& memory, ClipOutput& output) const
{
    const ClipMuscleConstant& c = *m_ClipConstant;
    float fraction = 0.0f;
    float cycle = 0.0f;
    // The clip's cycle offset and the playable's add up: 0.25 and 0.5 are passed on as 0.75. The
    // event code uses the same sum, which keeps event times in step with the sampled pose.
    const float clipTime = ComputeClipTime(c.m_LoopTime, fraction, cycle, normalizedTime < 0.0f, normalizedTime, c.m_StartTime, c.m_StopTime,
        c.m_CycleOffset + cycleOffset, timeScale);
    EvaluateClip(*c.m_Clip, clipTime, memory, output);
    return cycle;
}

// Stands in for the root motion pass when there is no clip to sample. With writeDefaultValues the
// masks end up false, so this playable contributes no values. Without it the root keeps the
// snapshot's placement, and the floats do too if all values are wanted.
void AnimationClipPlayable::NoClipRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
    AnimationEvaluationOutput& output) const
{
    AnimationNodeOutput& pose = *output.pose;
    pose.ResetMotion();
    if (!constant.hasRootCurves && !input.allValues)
        return;
    SetValueArrayMask(*pose.m_ValueArrayMask, false);
    SetRootMask(constant, *pose.m_ValueArrayMask, !writeDefaultValues);
    if (writeDefaultValues || input.valuesSnapshot == nullptr)
        return;
    // Nothing plays: the values stay those of the previous frame.
    CopyValueArrayTransform(constant.rootPositionIndex, constant.rootRotationIndex, constant.rootScaleIndex, *input.valuesSnapshot, *pose.m_ValueArray);
    if (input.allValues && input.evaluationMask != nullptr)
    {
        // The evaluation mask becomes the output's float mask first, because the copy on the next
        // line reads that mask to decide which floats to take.
        ValueArrayMaskCopyFloats(*input.evaluationMask, *pose.m_ValueArrayMask);
        ValueArrayCopyMaskedFloats(*input.valuesSnapshot, *pose.m_ValueArray, *pose.m_ValueArrayMask);
    }
}

// The first of the two passes, and it has to run before ProcessAnimation in a frame. It leaves the
// current sample in m_ClipOutput and the finished motion in m_PoseBuffer, and ProcessAnimation
// reads both without sampling the clip again.
void AnimationClipPlayable::ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
    AnimationEvaluationOutput& output)
{
    AnimationNodeOutput& pose = *output.pose;
    pose.m_MotionFlag = pose.m_MotionFlag || m_HasRootCurves;
    if (m_ClipConstant == nullptr)
    {
        NoClipRootMotion(constant, input, output);
        return;
    }
    float now, previous;
    NormalizedTimes(now, previous);
    m_Cycle = SampleAt(now, *m_ClipMemory, *m_ClipOutput);
    const float* values = m_ClipOutput->m_Values;

    if (constant.hasRootCurves || input.allValues)
    {
        const ValueArray* defaults = Defaults(constant, input, writeDefaultValues);
        // The mask is cleared first, so that no mark from earlier use of this output survives
        // beside those made for this clip.
        SetValueArrayMask(*pose.m_ValueArrayMask, false);
        if (defaults != nullptr)
        {
            TransformValuesFromClip(constant.rootPositionIndex, constant.rootRotationIndex, constant.rootScaleIndex, *defaults, values,
                *m_ClipBindings, *pose.m_ValueArray, *pose.m_ValueArrayMask, !writeDefaultValues);
            // Floats are filled in this pass only if the input asks for all values. Otherwise they
            // wait for ProcessAnimation.
            if (input.allValues)
                FloatValuesFromClip(*defaults, values, *m_ClipBindings, *pose.m_ValueArray, *pose.m_ValueArrayMask, !writeDefaultValues,
                    input.evaluationMask);
        }
    }

    // The values above are written whether or not motion is wanted. Leaving here saves sampling
    // the clip a second time.
    if (!WantsMotion(constant) || pose.m_MotionOutput == nullptr)
        return;
    // The motion between the previous and the current sample.
    LabelAllocator temp(kMemTempJobAlloc);
    // The previous moment needs buffers of its own: values points into m_ClipOutput, and sampling
    // there again would replace the current sample with the previous one before the two are
    // compared.
    ClipMemory* previousMemory = CreateClipMemory(*m_ClipConstant->m_Clip, temp);
    ClipOutput* previousOutput = CreateClipOutput(*m_ClipConstant->m_Clip, temp);
    if (previousMemory != nullptr && previousOutput != nullptr)
    {
        (void)SampleAt(previous, *previousMemory, *previousOutput);
        const ClipMuscleInput motionInput = TimeInput(now, previous, constant.allSourcesHaveMotionXToDelta != 0);
        MotionOutput& motion = *pose.m_MotionOutput;
        ComputeClipMotion(*m_ClipConstant, motionInput, previousOutput->m_Values, values, motion, constant.isHuman != 0);
        // Without linear velocity blending, which includes a missing frame input, the velocities
        // are turned into the movement of this one frame. A velocity of 2 with a DeltaTime of 0.5
        // becomes 1, and w is carried over unscaled.
        if (input.frameInput == nullptr || !input.frameInput->m_LinearVelocityBlending)
        {
            const float dt = motion.DeltaTime;
            motion.Velocity = float4(motion.Velocity.x * dt, motion.Velocity.y * dt, motion.Velocity.z * dt, motion.Velocity.w);
            motion.AngularVelocity = float4(motion.AngularVelocity.x * dt, motion.AngularVelocity.y * dt, motion.AngularVelocity.z * dt,
                motion.AngularVelocity.w);
        }
        // A generic clip has no gravity curve of its own: gravity applies in full.
        motion.GravityWeight = constant.isHuman != 0 ? (m_ClipConstant->m_LoopBlendPositionY ? 1.0f : 0.0f) : 1.0f;
        if (input.additive)
            motion.RootX = xform();
        // A target index of -1 means that no target is asked for. This call relies on m_ClipOutput
        // still holding the current sample.
        if (input.frameInput != nullptr && input.frameInput->m_TargetIndex != -1)
            ComputeTargetX(constant, *input.frameInput, motion);
        pose.m_MotionFlag = true;
        // Stored last, so that the copy ProcessAnimation uses includes the scaled velocities, the
        // gravity weight, the additive reset and the target.
        m_PoseBuffer = motion;
    }
    // Reached also when only one of the two buffers could be made. The motion output is then left
    // as it was.
    DestroyClipMemory(previousMemory, temp);
    DestroyClipOutput(previousOutput, temp);
}

// Finds where the target lies as seen from the motion's current placement. The clip is sampled at
// the target time into temporary buffers, the target's placement is taken from that sample, and
// the result is made relative to the motion computed from the sample in m_ClipOutput.
void AnimationClipPlayable::ComputeTargetX(const AnimationEvaluationConstant& constant, const AvatarInput& frame, MotionOutput& motion) const
{
    const ClipMuscleConstant& c = *m_ClipConstant;
    const bool human = constant.isHuman != 0;
    LabelAllocator temp(kMemTempJobAlloc);
    ClipMemory* memory = CreateClipMemory(*c.m_Clip, temp);
    ClipOutput* sample = CreateClipOutput(*c.m_Clip, temp);
    if (memory != nullptr && sample != nullptr)
    {
        // Both motions count the loops played, so a target in a later loop lies that many cycles on.
        ClipMuscleInput at = TimeInput(frame.m_TargetTime, frame.m_TargetTime, true);
        (void)SampleAt(frame.m_TargetTime, *memory, *sample);
        MotionOutput atTarget;
        ComputeClipMotion(c, at, sample->m_Values, sample->m_Values, atTarget, human);
        // The motion's own placement at the target time is the answer for a clip that is not human
        // and for an index outside the body and goal range.
        xform target = atTarget.MotionX;
        const int32_t index = frame.m_TargetIndex;
        if (human && index >= kAvatarBodyTarget && index < kAvatarTargetCount)
        {
            // The body or a goal, in the motion's frame at the target time.
            HumanPose pose;
            pose.Clear();
            ComputeClipHumanPose(c, at, sample->m_Values, atTarget, pose);
            // Target indices count the goals from kAvatarFirstGoalTarget, while m_GoalArray counts
            // them from 0. If the first goal were target 2, target 3 would read element 1.
            const xform& part = index == kAvatarBodyTarget ? pose.m_RootX : pose.m_GoalArray[index - kAvatarFirstGoalTarget].m_X;
            math::ComposeXform(atTarget.MotionX, part, target);
        }
        // The root-motion pass places the result on the root as this frame's motion leaves it.
        float now, previous;
        NormalizedTimes(now, previous);
        MotionOutput current;
        // Reusing the input keeps the loop counting the same for both placements, without which
        // their difference would lose whole cycles. Both times are equal and the same values are
        // passed twice, because only the placement now is needed.
        at.Time = at.PreviousTime = now;
        ComputeClipMotion(c, at, m_ClipOutput->m_Values, m_ClipOutput->m_Values, current, human);
        math::RelativeXform(current.MotionX, target, motion.TargetX);
    }
    DestroyClipMemory(memory, temp);
    DestroyClipOutput(sample, temp);
}

// Without a clip the playable either contributes nothing, with the mask all false when defaults
// are written, or holds the previous frame's values.
void AnimationClipPlayable::NoClipAnimation(const AnimationEvaluationInput& input, AnimationEvaluationOutput& output) const
{
    AnimationNodeOutput& pose = *output.pose;
    if (writeDefaultValues || input.valuesSnapshot == nullptr)
    {
        SetValueArrayMask(*pose.m_ValueArrayMask, writeDefaultValues ? false : true);
        return;
    }
    // The mask starts full and is then narrowed by the evaluation mask. The copy comes last
    // because it takes only the values still marked.
    SetValueArrayMask(*pose.m_ValueArrayMask, true);
    if (input.evaluationMask != nullptr)
        ValueArrayMaskAnd(*input.evaluationMask, *pose.m_ValueArrayMask);
    ValueArrayCopyMasked(*input.valuesSnapshot, *pose.m_ValueArray, *pose.m_ValueArrayMask);
}

// Turns the sample made by the root motion pass into the output's values and, for a human, into a
// human pose. The foot IK and human pose flags are combined with what the output already holds, so
// this playable can raise them but not lower them.
void AnimationClipPlayable::ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
    AnimationEvaluationOutput& output)
{
    AnimationNodeOutput& pose = *output.pose;
    if (m_ClipConstant == nullptr)
    {
        NoClipAnimation(input, output);
        // A human output carries motion and poses beside the plain values. They are reset here so
        // that nothing left from earlier use is taken for this playable's result.
        if (constant.isHuman)
        {
            output.footIK = output.footIK || applyFootIK;
            pose.ResetMotion();
            pose.ResetHumanPoses();
        }
        return;
    }
    const ValueArray* defaults = Defaults(constant, input, writeDefaultValues);
    if (defaults != nullptr)
        ValuesFromClip(*defaults, m_ClipOutput->m_Values, *m_ClipBindings, int32_t(sizeof(int32_t)), *pose.m_ValueArray, *pose.m_ValueArrayMask,
            !writeDefaultValues, input.evaluationMask);
    if (!constant.isHuman)
        return;
    output.footIK = output.footIK || applyFootIK;
    pose.m_HumanPoseFlag = pose.m_HumanPoseFlag || m_HasHumanCurves;
    // The motion comes from the playable's own buffer, where the first pass left it, and is
    // limited to the human parts the input selects.
    if (pose.m_MotionOutput != nullptr)
        CopyMotionOutput(*pose.m_MotionOutput, m_PoseBuffer, false, true, ToPoseMask(input.humanParts));
    if (pose.m_HumanPose == nullptr)
        return;
    float now, previous;
    NormalizedTimes(now, previous);
    // Built with the same arguments as in the root motion pass, so that the pose and the stored
    // motion it is combined with count loops alike.
    const ClipMuscleInput timeInput = TimeInput(now, previous, constant.allSourcesHaveMotionXToDelta != 0);
    HumanPoseFromClip(*m_ClipConstant, timeInput, m_ClipOutput->m_Values, m_PoseBuffer, input.additive, *pose.m_HumanPose);
    // A clip moves the whole body: its base pose is the same.
    if (pose.m_BaseHumanPose != nullptr)
        HumanPose::Copy(*pose.m_BaseHumanPose, *pose.m_HumanPose, false);
}

// A state left through a transition has faded out when the transition ends: its events past
// that end, within the last frame it played, no longer belong to it.
void AnimationClipPlayable::TrimToExitTransition(const StateMachineMemory& memory, bool negative, float previousCycle, float& current,
    float& previous, bool& fire) const
{
    const ClipMuscleConstant& c = *m_ClipConstant;
    const float length = m_Clip->GetLength();
    float fraction, startCycle;
    // Converts the transition's start to clip time with the same offsets and speed as the event
    // times, so that they can be compared directly. Looping is passed as true because the caller
    // comes here only for a looping clip.
    float end = ComputeClipTime(true, fraction, startCycle, negative, memory.m_TransitionStartTime, c.m_StartTime, c.m_StopTime,
        c.m_CycleOffset + cycleOffset, timeScale);
    // A transition that starts exactly where a later cycle begins starts at the end of this one.
    if (fraction == 0.0f && startCycle > previousCycle)
        end += length;
    // A fixed transition adds its duration as it stands, and any other gives it as a share of the
    // clip: 0.25 of a 2 second clip adds 0.5 seconds.
    end += memory.m_FixedTransition ? memory.m_TransitionDuration : memory.m_TransitionDuration * length;
    // A sum that misses the stop time only by rounding is set to it exactly, because the
    // comparison and the test for a cycle boundary below are exact.
    if (std::fabs(end - c.m_StopTime) <= 1e-6f)
        end = c.m_StopTime;
    // A frame that stops short of the transition's end needs no trimming. With an end of 1.5, a
    // frame from 1.2 to 1.8 is cut to 1.2 to 1.5, and one from 1.6 to 1.8 shrinks to the single
    // point 1.5.
    if (current < end)
        return;
    current = end;
    // A transition that ends exactly on a cycle boundary leaves this frame nothing to fire.
    if (length > 0.0f && std::fmod(end, length) == 0.0f)
        fire = false;
    if (previous > end)
        previous = end;
}

// Reports the stretch of clip time covered since the previous sample as one range, and does not
// pick out single events.
void AnimationClipPlayable::CollectAnimationEvents(AnimationEventList& events, float weight)
{
    // Entering or leaving a state lets a clip with no weight report its range, so events at the
    // edge of a state are not lost while its weight is zero.
    const bool stateChanged = (m_StateEventCode & (kStateEntered | kStateLeft)) != 0;
    if (m_FirstEvalState != kNeverAdvanced && m_Clip != nullptr && m_ClipConstant != nullptr && !m_Clip->GetEvents().empty() &&
        (weight > 0.0f || stateChanged))
    {
        const ClipMuscleConstant& c = *m_ClipConstant;
        const float length = m_Clip->GetLength();
        float now, previous;
        NormalizedTimes(now, previous);
        const bool negative = GetTime() < 0.0;
        float fraction, currentCycle, previousCycle;
        float current = ComputeClipTime(c.m_LoopTime, fraction, currentCycle, negative, now, c.m_StartTime, c.m_StopTime,
            c.m_CycleOffset + cycleOffset, timeScale);
        // Both times lie within one cycle, and the cycle numbers are kept for the correction
        // below. In a 2 second clip, moving from 1.9 to 0.1 in the next cycle is reported as 1.9
        // to 2.1. Played backwards, 0.1 to 1.9 in the cycle before becomes 0.1 to -0.1.
        float before = ComputeClipTime(c.m_LoopTime, fraction, previousCycle, negative, previous, c.m_StartTime, c.m_StopTime,
            c.m_CycleOffset + cycleOffset, timeScale);
        // A frame that wrapped reports the time past the end by the loops it wrapped.
        if (currentCycle > previousCycle && timeScale > 0.0f)
            current += (currentCycle - previousCycle) * length;
        else if (currentCycle < previousCycle && timeScale < 0.0f)
            current -= (previousCycle - currentCycle) * length;
        // Only TrimToExitTransition clears this. The range is added to the list even then, with
        // fire set to false.
        bool fire = true;
        // An event exactly at the start of a state that was just entered fires.
        if ((m_StateEventCode & kStateEntered) != 0)
            before += timeScale >= 0.0f ? -1e-6f : 1e-6f;
        else if ((m_StateEventCode & kStateLeft) != 0 && c.m_LoopTime && stateInfo.memory != nullptr)
            TrimToExitTransition(*stateInfo.memory, negative, previousCycle, current, before, fire);
        ClipEventRange range;
        range.clip = m_Clip;
        range.time = current;
        range.previousTime = before;
        range.stateInfo = AnimatorStateInfo();
        range.clipInstanceID = m_Clip->GetInstanceID();
        range.weight = weight;
        range.speed = timeScale;
        range.fire = fire;
        events.push_back(range);
    }
    // The base class is called in every case, also when this clip had no range to add.
    AnimationPlayable::CollectAnimationEvents(events, weight);
}
