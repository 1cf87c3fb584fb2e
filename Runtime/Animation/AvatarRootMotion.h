#pragma once
// The avatar's body transform from each step's root motion. A human avatar's body moves about a
// pivot between its feet so that a planted foot does not slide: the pivot and where it lies
// between the feet are kept from one step to the next, and the motion is corrected by how far the
// pivot drifted. Then every avatar's accumulated transform takes the step's motion.
struct AvatarConstant;
struct AvatarInput;
struct AvatarMemory;
struct AvatarOutput;
struct AvatarWorkspace;

// Human avatars only: corrects the workspace motion's velocity by the pivot's drift (not on the
// first evaluation), moves the pivot and its weight toward the slower foot and writes the body
// transform after the step into the output's m_RootMotionX.
void AvatarEvaluateRootMotion(const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory, AvatarOutput& output,
    AvatarWorkspace& workspace);
// m_AvatarX composed with the step's motion, its translation scaled by the human's scale.
void AvatarAccumulateRootMotion(const AvatarConstant& constant, const AvatarInput& input, AvatarWorkspace& workspace,
    AvatarMemory& memory, AvatarOutput& output);
