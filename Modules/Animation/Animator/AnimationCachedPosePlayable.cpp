/*
 * Keeps one private copy of an evaluated pose and plays it back as the node's output.
 * AllocateBindings creates the storage, CommitBindings fills it when captureRequested is set, and
 * the two passes read it back. ProcessRootMotion writes the motion, the root values and, if asked,
 * the floats, while ProcessAnimation writes the other values and the human poses. Without storage
 * both passes leave the output untouched.
 */
#include "Modules/Animation/Animator/AnimationCachedPosePlayable.h"
#include "Modules/Animation/Animator/AnimationEvaluation.h"
#include "Modules/Animation/Animator/Internal/EvaluationHelpers.h"
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Animation/MotionOutput.h"
#include "Runtime/Animation/ValueArrayBlend.h"

AnimationCachedPosePlayable::~AnimationCachedPosePlayable()
{
    DestroyAnimationNodeOutput(m_CachedPose, GetAllocator());
}

void AnimationCachedPosePlayable::AllocateBindings(const AnimationEvaluationConstant& constant, void* reserved)
{
    // Skipped while bindings exist, because a second output would overwrite the only pointer to
    // the first and leak it.
    if (!GetBindingsAllocated() && constant.valueConstant != nullptr)
        m_CachedPose = CreateAnimationNodeOutput(*constant.valueConstant, WantsMotion(constant), constant.isHuman != 0,
            constant.layersAffectMassCenter != 0, GetAllocator());
    AnimationPlayable::AllocateBindings(constant, reserved);
}

void AnimationCachedPosePlayable::DeallocateBindings()
{
    DestroyAnimationNodeOutput(m_CachedPose, GetAllocator());
    // Cleared because the destructor destroys this pointer again and both passes test it for null.
    m_CachedPose = nullptr;
    AnimationPlayable::DeallocateBindings();
}

void AnimationCachedPosePlayable::CommitBindings(const AnimationEvaluationConstant& constant, AnimationEvaluationOutput* pose)
{
    if (captureRequested && pose != nullptr && pose->pose != nullptr)
    {
        if (m_CachedPose != nullptr)
        {
            const AnimationNodeOutput& from = *pose->pose;
            AnimationNodeOutput& to = *m_CachedPose;
            // Values and mask are captured together: the mask decides which of the values the
            // passes later replay.
            ValueArrayCopy(*from.m_ValueArray, *to.m_ValueArray);
            ValueArrayMaskCopy(*from.m_ValueArrayMask, *to.m_ValueArrayMask);
            if (WantsMotion(constant) && from.m_MotionOutput != nullptr && to.m_MotionOutput != nullptr)
                *to.m_MotionOutput = *from.m_MotionOutput;
            if (constant.isHuman)
            {
                // Both sides are tested because an output may carry no human poses. The capture
                // takes the full pose; input.humanParts narrows it only at replay, so one capture
                // serves different part masks.
                if (from.m_HumanPose != nullptr && to.m_HumanPose != nullptr)
                    HumanPose::CopyMasked(*to.m_HumanPose, *from.m_HumanPose, HumanPoseMask::Full());
                if (from.m_BaseHumanPose != nullptr && to.m_BaseHumanPose != nullptr)
                    HumanPose::CopyMasked(*to.m_BaseHumanPose, *from.m_BaseHumanPose, HumanPoseMask::Full());
            }
        }
        // The request is used up by the first pose that arrives, so later commits keep the
        // captured pose until a new request is made.
        captureRequested = false;
    }
    AnimationPlayable::CommitBindings(constant, pose);
}

void AnimationCachedPosePlayable::ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
    AnimationEvaluationOutput& output)
{
    if (m_CachedPose == nullptr)
        return;
    const AnimationNodeOutput& cached = *m_CachedPose;
    AnimationNodeOutput& out = *output.pose;
    if (WantsMotion(constant) && cached.m_MotionOutput != nullptr && out.m_MotionOutput != nullptr)
        CopyMotionOutput(*out.m_MotionOutput, *cached.m_MotionOutput, constant.genericRootMotion != 0, constant.isHuman != 0,
            ToPoseMask(input.humanParts));
    if (constant.hasRootCurves)
    {
        // The root is written in this pass because ProcessAnimation takes it out of the mask.
        const int32_t p = constant.rootPositionIndex, r = constant.rootRotationIndex, s = constant.rootScaleIndex;
        CopyValueArrayTransform(p, r, s, *cached.m_ValueArray, *out.m_ValueArray);
        CopyValueArrayMaskTransform(p, r, s, *cached.m_ValueArrayMask, *out.m_ValueArrayMask);
    }
    if (input.allValues)
    {
        // The cached bits are added to those already set in the output, but the copy below goes by
        // the cached mask, so floats that were not captured keep their value.
        ValueArrayMaskOrFloats(*cached.m_ValueArrayMask, *out.m_ValueArrayMask);
        ValueArrayCopyMaskedFloats(*cached.m_ValueArray, *out.m_ValueArray, *cached.m_ValueArrayMask);
    }
    out.m_MotionFlag = constant.genericRootMotion != 0;
}

void AnimationCachedPosePlayable::ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
    AnimationEvaluationOutput& output)
{
    if (m_CachedPose == nullptr)
        return;
    const AnimationNodeOutput& cached = *m_CachedPose;
    AnimationNodeOutput& out = *output.pose;
    ValueArrayMaskOr(*cached.m_ValueArrayMask, *out.m_ValueArrayMask);
    // This must stand between the OR and the copy: the copy goes by the output's mask, and a root
    // bit left set would write the root again here.
    if (constant.hasRootCurves)
        ClearValueArrayMaskTransform(constant.rootPositionIndex, constant.rootRotationIndex, constant.rootScaleIndex, *out.m_ValueArrayMask);
    ValueArrayCopyMasked(*cached.m_ValueArray, *out.m_ValueArray, *out.m_ValueArrayMask);
    // A generic evaluation ends here, so its human pose flag and footIK stay as the caller set
    // them.
    if (!constant.isHuman)
        return;
    const HumanPoseMask parts = ToPoseMask(input.humanParts);
    if (cached.m_HumanPose != nullptr && out.m_HumanPose != nullptr)
        HumanPose::CopyMasked(*out.m_HumanPose, *cached.m_HumanPose, parts);
    if (cached.m_BaseHumanPose != nullptr && out.m_BaseHumanPose != nullptr)
        HumanPose::CopyMasked(*out.m_BaseHumanPose, *cached.m_BaseHumanPose, parts);
    out.m_HumanPoseFlag = true;
    output.footIK = footIK;
}
