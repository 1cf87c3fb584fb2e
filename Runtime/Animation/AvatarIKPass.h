#pragma once
// The avatar steps that turn a human avatar's evaluated HumanPose into a pose of its rig:
//  1. AvatarPrepareIKPass places the pose in the avatar's space, computes the human skeleton's
//     local and global poses from it, clears the goal weights (the script IK callbacks start from
//     nothing) and, when the graph asked for foot IK, pins the feet goals (AvatarFootIK);
//  2. the animator's script IK callbacks set goals and weights in the workspace's m_HumanPose;
//  3. AvatarSolveIK solves the goals set so far and keeps the feet goals for the next update;
//  4. AvatarRetargetOutput writes the human skeleton's pose into the rig pose.
// Each step does nothing unless the avatar is human, and touches only one animator's records.
struct AvatarConstant;
struct AvatarInput;
struct AvatarMemory;
struct AvatarOutput;
struct AvatarWorkspace;

// `bodyFromEvaluatedPose`: the whole evaluated pose places the body (the layers affect the mass
// centre, or cannot move it apart from the base pose); otherwise the body comes from the base pose
// and only the goals and muscles from the evaluated one.
void AvatarPrepareIKPass(const AvatarConstant& constant, const AvatarInput& input, AvatarWorkspace& workspace, AvatarMemory& memory,
    AvatarOutput& output, bool bodyFromEvaluatedPose);
// Pins one foot goal at full weight. With foot stabilisation (after the first evaluation) the goal
// may move from the last update's foot only as fast as the body and the clip's foot allow; a step
// of no time keeps the last foot. Then the avatar's feet spacing is added sideways.
void AvatarFootIK(bool left, const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory, AvatarOutput& output,
    AvatarWorkspace& workspace);
// Hints from the pose when asked, IK when any goal or look-at weight is set; the feet goals are
// kept in the memory and every weight cleared.
void AvatarSolveIK(const AvatarConstant& constant, const AvatarInput& input, AvatarWorkspace& workspace, AvatarMemory& memory,
    AvatarOutput& output, bool computeHints);
// The twist-solved human skeleton pose into the rig pose, over the avatar's default pose with
// m_AvatarX at its root; the hips are re-parented onto the rig node that carries the human root.
void AvatarRetargetOutput(const AvatarConstant& constant, const AvatarInput& input, AvatarWorkspace& workspace, AvatarMemory& memory,
    AvatarOutput& output);
