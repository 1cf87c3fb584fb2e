#pragma once
// The run-time records an animated character keeps for the avatar steps: the input the animator
// fills before each step, the memory that lasts from step to step (saved and cloned), scratch
// buffers, the output the steps leave; and the output of one node of the animation graph.
//
// Every record comes from the caller's AnimationAllocator and goes back to it; destroying accepts
// null. A record that cannot have every block it needs is given back whole and the creation
// answers null.
#include <cstdint>
#include "Runtime/Animation/AnimationAllocator.h"
#include "Runtime/Animation/AnimationMath.h"

struct AvatarConstant;
struct HumanPose;
struct HumanPoseMask;
struct MotionOutput;
struct SkeletonPose;
struct SkeletonMatrixPose;
struct ValueArray;
struct ValueArrayConstant;
struct ValueArrayMask;
struct ValueKindCounts;

// The targets an AvatarInput's m_TargetIndex names: the root, the body, then one per human goal
// in the goals' order.
constexpr int32_t kAvatarRootTarget = 0;
constexpr int32_t kAvatarBodyTarget = 1;
constexpr int32_t kAvatarFirstGoalTarget = 2;
constexpr int32_t kAvatarTargetCount = 6;

struct AvatarInput
{
    float m_DeltaTime = 0.0f;
    // Avatar target for target matching (0 to 5), -1 none.
    int32_t m_TargetIndex = -1;
    // Normalised time at which the target is reached.
    float m_TargetTime = 1.0f;
    float m_FeetPivotActive = 1.0f;
    bool m_StabilizeFeet = false;
    bool m_LayersAffectMassCenter = false;
    bool m_LinearVelocityBlending = false;
    // Written by the animator after each evaluation of its graph.
    bool m_ApplyFootIK = false;
};

// Laid out as its blob form: transforms at 0, 48 and 96, the pivot at 144, its weight at 160 and
// the flags at 164 and 165 (176 bytes). Stored with the flags as "UInt8".
struct alignas(16) AvatarMemory
{
    // The body transform accumulated from the root motion of every step so far.
    xform m_AvatarX;
    xform m_LeftFootX;
    xform m_RightFootX;
    float3 m_Pivot;
    // Where the pivot lies between the left (0) and the right (1) foot.
    float m_PivotWeight = 0.5f;
    bool m_FirstEval = true;
    bool m_SkeletonPoseOutputReady = false;

    // Stays the first evaluation until a step with a non-zero delta time runs.
    void UpdateFirstEval(float deltaTime) { m_FirstEval = m_FirstEval && deltaTime == 0.0f; }

    DECLARE_SERIALIZE_NO_PPTR(AvatarMemory)
};

struct AvatarWorkspace
{
    ValueArray* m_ValueArray = nullptr;
    ValueArrayMask* m_ValueArrayMask = nullptr;
    SkeletonPose* m_RigPose = nullptr;
    SkeletonMatrixPose* m_RigMatrixPose = nullptr;
    MotionOutput* m_MotionOutput = nullptr;
    // The body's pose when the layers do not affect the mass centre.
    HumanPose* m_BaseHumanPose = nullptr;
    HumanPose* m_HumanPose = nullptr;
};

struct AvatarOutput
{
    // Of the human skeleton; present for human avatars with a rig skeleton.
    SkeletonPose* m_LocalPose = nullptr;
    SkeletonPose* m_GlobalPose = nullptr;
    SkeletonPose* m_WorkPose = nullptr;
    // The body transform after this step's motion.
    xform m_RootMotionX;
    bool m_ComputeHints = false;
    bool m_HumanPass = false;
    // A skeleton pose waits to be written to the transforms.
    bool m_WritePose = false;
};

struct AnimationNodeOutput
{
    ValueArray* m_ValueArray = nullptr;
    ValueArrayMask* m_ValueArrayMask = nullptr;
    MotionOutput* m_MotionOutput = nullptr;
    // Set by the graph nodes; cleared by ResetMotion.
    bool m_MotionFlag = false;
    HumanPose* m_HumanPose = nullptr;
    HumanPose* m_BaseHumanPose = nullptr;
    // Set by the graph nodes; cleared by ResetHumanPoses.
    bool m_HumanPoseFlag = false;

    // Clears the motion output (when present) and the motion flag.
    void ResetMotion();
    // Resets both human poses (when present) and clears the human pose flag.
    void ResetHumanPoses();
};

AvatarInput* CreateAvatarInput(AnimationAllocator& allocator);
void DestroyAvatarInput(AvatarInput* input, AnimationAllocator& allocator);
AvatarMemory* CreateAvatarMemory(AnimationAllocator& allocator);
void DestroyAvatarMemory(AvatarMemory* memory, AnimationAllocator& allocator);

// Three poses of the human skeleton when the avatar has a human with nodes and a rig skeleton.
AvatarOutput* CreateAvatarOutput(const AvatarConstant& avatar, AnimationAllocator& allocator);
void DestroyAvatarOutput(AvatarOutput* output, AnimationAllocator& allocator);

// With `transformHierarchy` (the animator drives transforms): a rig pose when the rig has nodes
// and the avatar a human. Without: a rig pose and a rig matrix pose when the rig has nodes. Both:
// the two human poses, cleared, for a human avatar.
AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant& avatar, bool transformHierarchy, AnimationAllocator& allocator);
void DestroyAvatarWorkspace(AvatarWorkspace* workspace, AnimationAllocator& allocator);
// The value array and mask of `values`, and a cleared motion output when `withMotion`. False
// (nothing added) when a block cannot be had.
[[nodiscard]] bool CreateAvatarWorkspaceValues(AvatarWorkspace& workspace, bool withMotion, const ValueArrayConstant& values, AnimationAllocator& allocator);
// The same from the counts of the values' kinds (CountValueKinds, or CountsOf an array of them).
[[nodiscard]] bool CreateAvatarWorkspaceValues(AvatarWorkspace& workspace, bool withMotion, const ValueKindCounts& counts, AnimationAllocator& allocator);
// The same with the value array starting as a copy of `defaults` (and of its shape).
[[nodiscard]] bool CreateAvatarWorkspaceValues(AvatarWorkspace& workspace, bool withMotion, const ValueArray& defaults, AnimationAllocator& allocator);
void DestroyAvatarWorkspaceValues(AvatarWorkspace& workspace, AnimationAllocator& allocator);

// Values and mask of `values`; a motion output with motion or for a human; the human pose for a
// human and the base pose for a human whose layers do not affect the mass centre.
AnimationNodeOutput* CreateAnimationNodeOutput(const ValueArrayConstant& values, bool withMotion, bool isHuman,
    bool layersAffectMassCenter, AnimationAllocator& allocator);
void DestroyAnimationNodeOutput(AnimationNodeOutput* output, AnimationAllocator& allocator);

void CopyAnimationNodeValues(const AnimationNodeOutput& source, AnimationNodeOutput& destination);
void CopyAnimationNodeMotion(const AnimationNodeOutput& source, AnimationNodeOutput& destination, bool withMotion, bool isHuman, const HumanPoseMask& mask);
// The parts of the human pose the mask selects (the others neutral), and of the base pose when
// the destination has one; a node without a human pose is left.
void CopyAnimationNodeHumanPoses(const AnimationNodeOutput& source, AnimationNodeOutput& destination, const HumanPoseMask& mask);
// The values and mask, then the motion output (when both nodes have one), then with `isHuman` the
// human poses as above.
void CopyAnimationNodeOutput(const AnimationNodeOutput& source, AnimationNodeOutput& destination, bool withMotion, bool isHuman, const HumanPoseMask& mask);
