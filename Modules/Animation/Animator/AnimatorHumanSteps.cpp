// A human avatar's steps of the Animator's passes. Root motion: the body moves about the pivot
// between its feet, so that a planted foot does not slide. Pose: the evaluated human pose becomes
// the human skeleton's pose (feet pinned when the graph asked for foot IK); then, once before the
// IK callbacks and again after each layer's, the goals are solved and the result is retargeted
// onto the rig, whose pose the write job puts on the Transforms.
// Each step runs in the Animator's own job and touches only its records.
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Bindings/AvatarTransformBindings.h"
#include "Runtime/Animation/AvatarIKPass.h"
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Animation/AvatarRootMotion.h"

void Animator::HumanRootMotion()
{
    AvatarBindingData& avatar = m_AvatarBinding;
    if (avatar.avatarConstant == nullptr || avatar.frameInput == nullptr || avatar.rootState == nullptr || avatar.passState == nullptr ||
        avatar.poseBuffers == nullptr)
        return;
    // Corrects the step's velocity by the pivot's drift; the root-motion results follow from it.
    AvatarEvaluateRootMotion(*avatar.avatarConstant, *avatar.frameInput, *avatar.rootState, *avatar.passState, *avatar.poseBuffers);
}

void Animator::HumanPoseSteps()
{
    AvatarBindingData& avatar = m_AvatarBinding;
    if (avatar.avatarConstant == nullptr || avatar.frameInput == nullptr || avatar.rootState == nullptr || avatar.passState == nullptr ||
        avatar.poseBuffers == nullptr)
        return;
    const AvatarInput& input = *avatar.frameInput;
    // Every source here lays its whole pose over the body: the base pose the sources evaluated
    // carries the same body, so it places the body unless the layers are meant to move it.
    const bool bodyFromEvaluatedPose = input.m_LayersAffectMassCenter || avatar.poseBuffers->m_BaseHumanPose == nullptr;
    AvatarPrepareIKPass(*avatar.avatarConstant, input, *avatar.poseBuffers, *avatar.rootState, *avatar.passState, bodyFromEvaluatedPose);
}

void Animator::BeginPosePass()
{
    AvatarOutput* output = m_AvatarBinding.passState;
    if (output == nullptr)
        return;
    const bool human = m_EvaluationConstant.isHuman != 0;
    output->m_ComputeHints = human;
    output->m_HumanPass = human;
    output->m_WritePose = true;
}

void Animator::SolveHumanPose()
{
    AvatarBindingData& avatar = m_AvatarBinding;
    if (!m_EvaluationConstant.isHuman || avatar.avatarConstant == nullptr || avatar.frameInput == nullptr || avatar.rootState == nullptr ||
        avatar.passState == nullptr || avatar.poseBuffers == nullptr)
        return;
    AvatarOutput& output = *avatar.passState;
    if (!output.m_HumanPass)
        return;
    const AvatarConstant& constant = *avatar.avatarConstant;
    const AvatarInput& input = *avatar.frameInput;
    AvatarWorkspace& workspace = *avatar.poseBuffers;
    AvatarMemory& memory = *avatar.rootState;
    AvatarSolveIK(constant, input, workspace, memory, output, output.m_ComputeHints);
    AvatarRetargetOutput(constant, input, workspace, memory, output);
}

void Animator::WriteHumanSkeletonPose(uint64_t interestMask)
{
    AvatarBindingData& avatar = m_AvatarBinding;
    AvatarOutput* output = avatar.passState;
    if (output == nullptr || avatar.transformBindings == nullptr || avatar.poseBuffers == nullptr || avatar.poseBuffers->m_RigPose == nullptr)
        return;
    // Node 0 is the Animator's own Transform, which root motion moves.
    WriteSkeletonPoseToTransforms(*avatar.transformBindings, *avatar.poseBuffers->m_RigPose, 1, interestMask);
}
