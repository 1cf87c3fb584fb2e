// A human avatar's steps of the Animator's passes. Root motion: the body moves about the pivot
// between its feet, so that a planted foot does not slide. Pose: the evaluated human pose becomes
// the human skeleton's pose (feet pinned when the graph asked for foot IK), the goals are solved
// and the result is retargeted onto the rig, whose pose the write job puts on the Transforms.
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
    const AvatarConstant& constant = *avatar.avatarConstant;
    const AvatarInput& input = *avatar.frameInput;
    AvatarWorkspace& workspace = *avatar.poseBuffers;
    AvatarMemory& memory = *avatar.rootState;
    AvatarOutput& output = *avatar.passState;
    // Every source here lays its whole pose over the body: the base pose the sources evaluated
    // carries the same body, so it places the body unless the layers are meant to move it.
    const bool bodyFromEvaluatedPose = input.m_LayersAffectMassCenter || workspace.m_BaseHumanPose == nullptr;
    AvatarPrepareIKPass(constant, input, workspace, memory, output, bodyFromEvaluatedPose);
    // No layer asks for script IK callbacks here, so the solve follows at once.
    output.m_ComputeHints = true;
    output.m_HumanPass = true;
    output.m_WritePose = true;
    AvatarSolveIK(constant, input, workspace, memory, output, output.m_ComputeHints);
    AvatarRetargetOutput(constant, input, workspace, memory, output);
}

void Animator::WriteHumanSkeletonPose(uint64_t interestMask)
{
    AvatarBindingData& avatar = m_AvatarBinding;
    AvatarOutput* output = avatar.passState;
    if (output == nullptr || !output->m_WritePose || avatar.transformBindings == nullptr || avatar.poseBuffers == nullptr ||
        avatar.poseBuffers->m_RigPose == nullptr)
        return;
    output->m_WritePose = false;
    // Node 0 is the Animator's own Transform, which root motion moves.
    WriteSkeletonPoseToTransforms(*avatar.transformBindings, *avatar.poseBuffers->m_RigPose, 1, interestMask);
}
