#pragma once
// The constant description of an avatar: the rig's skeleton and poses and, for a humanoid, the
// Human record that maps the 25 body bones onto a human skeleton with the body's proportions.
// Built once, stored in the avatar asset as one position-independent block, then only read.
#include "Runtime/Animation/AnimationAllocator.h"
#include "Runtime/Animation/HumanTraits.h"
#include "Runtime/Animation/Skeleton.h"
#include "Runtime/Core/Containers/String.h"

const uint32_t kHandBoneCount = 15;

struct Hand
{
    // Per finger bone (five fingers, three bones each) its node in the human skeleton, -1 none.
    int32_t m_HandBoneIndex[kHandBoneCount];

    Hand();

    // Finger bone k = 3 finger + phalange. The finger muscle (0 to 19) of bone k about axis
    // 0 (x), 1 (y) or 2 (z), -1 when none; and the bone a finger muscle drives.
    static int32_t GetMuscleIndex(int32_t fingerBone, int32_t axis);
    static int32_t GetMuscleBone(int32_t muscle);
    // Muscle frames of the present finger bones from the global reference pose; the left hand's
    // frames are mirrored.
    static void SetupAxes(const Hand& hand, const SkeletonPose& global, Skeleton& skeleton, bool rightHand);
    static void CopyAxes(const Hand& sourceHand, const Skeleton& sourceSkeleton, const Hand& destinationHand, Skeleton& destinationSkeleton);
    static void HandPoseToSkeletonPose(const Hand& hand, const Skeleton& skeleton, const HandPose& handPose, SkeletonPose& local);
    // Finger muscles of present bones read back (plus `offset`); muscles of absent bones stay.
    static void SkeletonPoseToHandPose(const Hand& hand, const Skeleton& skeleton, const SkeletonPose& local, HandPose& handPose, float offset);
    // Per finger the summed frame length of its present bones.
    static void ComputeFingerLengths(const Hand& hand, const Skeleton& skeleton, float (&lengths)[5]);

    static constexpr uint64_t kMinStoredSize = 4;
    DECLARE_SERIALIZE_NO_PPTR(Hand)
};

// Stored as "Handle" and "Collider"; the longer names keep them apart from other parts of the
// engine.
struct alignas(16) HumanHandle
{
    xform m_X;
    uint32_t m_ParentHumanIndex = 0xFFFFFFFFu;
    uint32_t m_ID = 0xFFFFFFFFu;

    static constexpr uint64_t kMinStoredSize = 48;
    DECLARE_SERIALIZE_NO_PPTR(Handle)
};

struct alignas(16) HumanCollider
{
    xform m_X;
    uint32_t m_Type = 1;
    uint32_t m_XMotionType = 0;
    uint32_t m_YMotionType = 0;
    uint32_t m_ZMotionType = 0;
    float m_MinLimitX = 0.0f;
    float m_MaxLimitX = 0.0f;
    float m_MaxLimitY = 0.0f;
    float m_MaxLimitZ = 0.0f;

    static constexpr uint64_t kMinStoredSize = 72;
    DECLARE_SERIALIZE_NO_PPTR(Collider)
};

struct alignas(16) Human
{
    xform m_RootX;
    OffsetPtr<Skeleton> m_Skeleton;
    OffsetPtr<SkeletonPose> m_SkeletonPose;
    OffsetPtr<Hand> m_LeftHand;
    OffsetPtr<Hand> m_RightHand;
    uint32_t m_HandlesCount = 0;
    OffsetPtr<HumanHandle> m_Handles;
    uint32_t m_ColliderCount = 0;
    OffsetPtr<HumanCollider> m_ColliderArray;
    // Per body bone: its node in m_Skeleton, its share of the body mass, its collider.
    int32_t m_HumanBoneIndex[kHumanBoneCount];
    float m_HumanBoneMass[kHumanBoneCount];
    int32_t m_ColliderIndex[kHumanBoneCount];
    float m_Scale = 1.0f;
    float m_ArmTwist = 0.5f;
    float m_ForeArmTwist = 0.5f;
    float m_UpperLegTwist = 0.5f;
    float m_LegTwist = 0.5f;
    float m_ArmStretch = 0.05f;
    float m_LegStretch = 0.05f;
    float m_FeetSpacing = 0.0f;
    bool m_HasLeftHand = false;
    bool m_HasRightHand = false;
    bool m_HasTDoF = false;

    // No bone mapped, the default masses normalised to sum 1.
    Human();

    // ---- Muscle space: pose muscles to local bone rotations and back, fingers included --------
    static void MusclesToBone(const Human& human, const HumanPose& pose, SkeletonPose& local, int32_t bone);
    static void MusclesToSkeletonPose(const Human& human, const HumanPose& pose, SkeletonPose& local);
    static void BoneToMuscles(const Human& human, const SkeletonPose& local, HumanPose& pose, int32_t bone);
    static void SkeletonPoseToMuscles(const Human& human, const SkeletonPose& local, HumanPose& pose);
    // Limits (radians) of the muscle's axis; returns the axis.
    static int32_t GetMuscleRange(const Human& human, int32_t muscle, float& minimum, float& maximum);
    // The bone's muscle frame, or the default Axes when the bone or its frame is absent.
    static void GetBoneAxes(Axes& axes, const Human& human, int32_t bone);
    // Between a node's rotation and its muscle frame's; the node must have a frame.
    static float4 BoneToAxesRotation(const Human& human, int32_t node, const float4& q);
    static float4 AxesToBoneRotation(const Human& human, int32_t node, const float4& q);
    static void CopyAxes(const Human& source, Human& destination);
    // A handle's transform in its parent bone's muscle frame, in the human's reference pose.
    static void GetHandleX(xform& x, const Human& human, uint32_t handle);

    // ---- Set-up and body measures (positions from a global pose of the human skeleton) --------
    static void AdjustMassForMissingBones(Human& human);
    static float3 GetBodyPartPosition(const Human& human, const SkeletonPose& global, int32_t bone);
    static float3 ComputeCenterOfMass(const Human& human, const SkeletonPose& global);
    static float ComputeMomentOfInertia(const Human& human, const SkeletonPose& global);
    // Body rotation relative to m_RootX.
    static float4 ComputeBodyOrientation(const Human& human, const SkeletonPose& global);
    static xform ComputeBodyX(const Human& human, const SkeletonPose& global);
    // Root, scale, local reference pose and the present bones' muscle frames.
    static void Setup(Human& human, const SkeletonPose& global);

    // ---- Colliders, goal helpers and foot height ---------------------------------------------
    // Collider indices dense in bone order over the present bones, each collider sized from the
    // bone's frame length, the hip width and the shoulder width of the global reference pose.
    // Bones beyond m_ColliderCount get no collider.
    static void SetupColliders(Human& human, const SkeletonPose& global);
    // Between a bone's global xform and its collider's; identity when the bone is absent, has no
    // collider or no frame.
    static void BoneXToColliderX(xform& out, const Human& human, const xform& bone, int32_t humanBone);
    static void ColliderXToBoneX(xform& out, const Human& human, const xform& collider, int32_t humanBone);
    // The fixed turn between a goal's internal rotation and the one scripts see (goal 0 to 3).
    static float4 GetGoalOrientationOffset(int32_t goal);
    // The default hint of a limb goal: the elbow, or the knee moved forward along the foot frame.
    static float3 GetHintPosition(const Human& human, const SkeletonPose& global, int32_t goal);
    // The foot's height above the ground of the reference pose (its frame length).
    static float GetFootBottomHeight(const Human& human, bool left);

    // ---- Bone helpers for IK and retargeting (bones are human bone numbers) -------------------
    // Bone a keeps the share f.x of its twist; child b keeps its rotation relative to a's parent.
    // W's rotations of a's parent, a and b are left relative to that parent.
    static void DistributeTwist(const Human& human, SkeletonPose& local, SkeletonPose& work, int32_t a, int32_t b, const float4& f);
    // The bone's local rotation reduced to what its muscles express, its axis pointing as in
    // `reference`; `scratch` receives the bone's muscles.
    static void ClampBoneToMuscleRange(const Human& human, const SkeletonPose& reference, HumanPose& scratch, SkeletonPose& global, SkeletonPose& local, int32_t bone, int32_t top);
    // Turns the top bone so the direction from top to end points as in `target`.
    static void AimBone(const Human& human, const SkeletonPose& target, SkeletonPose& global, SkeletonPose& local, int32_t end, int32_t top);
    static void CopyBoneRotation(const Human& human, const SkeletonPose& source, SkeletonPose& global, SkeletonPose& local, int32_t bone);

    // ---- Twist transfer and IK ------------------------------------------------------------------
    // Moves the child's twist (MoveTwist) or its swing about the muscle frame's y axis (MoveSwing)
    // into the parent in at most `steps` steps, stopping below `threshold` degrees; the child keeps
    // its rotation relative to the parent's parent.
    static void MoveTwistToParent(const Human& human, SkeletonPose& local, SkeletonPose& work, int32_t parent, int32_t child, int32_t steps, float threshold);
    static void MoveSwingToParent(const Human& human, SkeletonPose& local, SkeletonPose& work, int32_t parent, int32_t child, int32_t steps, float threshold);
    static void FixLimbMidSwing(const Human& human, SkeletonPose& local, SkeletonPose& work, int32_t top, int32_t middle);
    static void SetGoalRotation(const Human& human, const float4& rotation, int32_t goal, SkeletonPose& local, const SkeletonPose& global, SkeletonPose& work);
    static void ApplyLimbTwist(const Human& human, SkeletonPose& local, SkeletonPose& work);
    // Look-at, then goal positions and hints, then goal rotations. G must match L on entry; W is
    // scratch. A weight that is not a number switches its step off.
    static void ApplyIK(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global, SkeletonPose& work);

    // ---- Human pose from and to a skeleton pose -------------------------------------------------
    // Work poses are the caller's, sized for m_Skeleton. Both answer false and write nothing when
    // m_Scale is not finite or not above 1e-6 (goals and root are divided by it).
    [[nodiscard]] static bool SkeletonPoseToHumanPose(const Human& human, const SkeletonPose& in, HumanPose& out, SkeletonPose& g1, SkeletonPose& g2, SkeletonPose& l2, SkeletonPose& work, const float4* referenceTDoF);
    [[nodiscard]] static bool HumanPoseToSkeletonPose(const Human& human, const HumanPose& a, const HumanPose* b, const xform& x, HumanPose& work, SkeletonPose& local, SkeletonPose& global);
    static void ComputeTDoF(const Human& human, const SkeletonPose& g1, const float4* referenceTDoF, HumanPose& out, SkeletonPose& workLocal, SkeletonPose& workGlobal);
    static void ApplyTDoF(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global);
    static void ComputeTDoFReference(const Human& human, SkeletonPose& work, float4 (&out)[kHumanTDoFCount]);

    static constexpr uint64_t kMinStoredSize = 40 + 12 * 3 + 8 + 3;
    DECLARE_SERIALIZE_NO_PPTR(Human)
};

struct alignas(16) AvatarConstant
{
    OffsetPtr<Skeleton> m_AvatarSkeleton;
    OffsetPtr<SkeletonPose> m_AvatarSkeletonPose;
    OffsetPtr<SkeletonPose> m_DefaultPose;
    uint32_t m_SkeletonNameIDCount = 0;
    OffsetPtr<uint32_t> m_SkeletonNameIDArray;
    OffsetPtr<Human> m_Human;
    uint32_t m_HumanSkeletonIndexCount = 0;
    OffsetPtr<int32_t> m_HumanSkeletonIndexArray;
    uint32_t m_HumanSkeletonReverseIndexCount = 0;
    OffsetPtr<int32_t> m_HumanSkeletonReverseIndexArray;
    int32_t m_RootMotionBoneIndex = -1;
    xform m_RootMotionBoneX;
    OffsetPtr<Skeleton> m_RootMotionSkeleton;
    OffsetPtr<SkeletonPose> m_RootMotionSkeletonPose;
    uint32_t m_RootMotionSkeletonIndexCount = 0;
    OffsetPtr<int32_t> m_RootMotionSkeletonIndexArray;

    static constexpr uint64_t kMinStoredSize = 4 * 4 + 4 + 40;
    DECLARE_SERIALIZE_NO_PPTR(AvatarConstant)
};

// Handle and collider arrays of the given counts (default records); skeleton and pose are the
// caller's and stay so. Null when a block cannot be had.
Human* CreateHuman(Skeleton* skeleton, SkeletonPose* pose, uint32_t handleCount, uint32_t colliderCount, AnimationAllocator& allocator);
// Frees the handle and collider arrays, then the human; null is ignored.
void DestroyHuman(Human* human, AnimationAllocator& allocator);
Hand* CreateHand(AnimationAllocator& allocator);
void DestroyHand(Hand* hand, AnimationAllocator& allocator);

// Points at the given records (null stays null) and builds the node maps between the human or
// root-motion skeleton and the rig.
AvatarConstant* CreateAvatarConstant(Skeleton* skeleton, SkeletonPose* pose, SkeletonPose* defaultPose, Human* human,
    Skeleton* rootMotionSkeleton, int32_t rootMotionBoneIndex, const xform& rootMotionBoneX, AnimationAllocator& allocator);
// Frees the node maps and the constant; the skeletons, poses and human belong to the caller.
void DestroyAvatarConstant(AvatarConstant* constant, AnimationAllocator& allocator);

// A human is set and its skeleton has at least one node.
bool AvatarConstantIsHuman(const AvatarConstant& constant);

// Whether every index the evaluation follows stays inside its target: parents and axes within
// each skeleton, pose counts equal to node counts, the human's bone, hand and collider indices,
// and the human, reverse and root-motion node maps. On failure `problem` names the first fault.
bool AvatarConstantIsValid(const AvatarConstant& constant, core::string* problem = nullptr);
