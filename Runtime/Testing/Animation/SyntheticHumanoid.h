#pragma once
// A synthetic humanoid for tests and benchmarks: a root node, the 25 body bones and 30 finger
// bones, standing upright in a T-pose facing +z with its left side at -x, hips 1.0 and feet 0.08
// above the ground, every global rotation the identity. Optional bones can be left out. Every
// node but the root has its own muscle frame, numbered one below the node, so that code reading
// frames by node index instead of through the node's frame index is caught.
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/SkeletonOperations.h"
#include <vector>

struct SyntheticHumanoidOptions
{
    bool neck = true;
    bool chest = true;
    bool upperChest = true;
    bool leftShoulder = true;
    bool rightShoulder = true;
    bool toes = true;
    bool eyes = true;
    bool jaw = true;
    bool distalFingers = true;
    // Room for one collider per body bone; SetUp then fills them.
    bool colliders = false;
};

class SyntheticHumanoid
{
public:
    // Builds the rig and maps the human's bones and hands; SetUp fills masses, root and frames.
    SyntheticHumanoid(AnimationAllocator& allocator, const SyntheticHumanoidOptions& options = {}) : m_Allocator(allocator)
    {
        std::vector<int32_t> parents{-1};
        std::vector<float3> positions{float3(0, 0, 0)};
        int32_t bodyNode[kHumanBoneCount];
        for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
        {
            bodyNode[bone] = -1;
            if (!Wanted(bone, options))
                continue;
            int32_t parentBone = GetParentHumanBone(bone);
            while (parentBone >= 0 && bodyNode[parentBone] < 0)
                parentBone = GetParentHumanBone(parentBone);
            bodyNode[bone] = int32_t(positions.size());
            parents.push_back(parentBone >= 0 ? bodyNode[parentBone] : 0);
            positions.push_back(BodyPosition(bone));
        }
        int32_t fingerNode[2][kHandBoneCount];
        for (int32_t side = 0; side < 2; ++side)
            for (int32_t k = 0; k < int32_t(kHandBoneCount); ++k)
            {
                fingerNode[side][k] = -1;
                if (k % 3 == 2 && !options.distalFingers)
                    continue;
                int32_t parent = k % 3 == 0 ? bodyNode[side == 0 ? kLeftHand : kRightHand] : fingerNode[side][k - 1];
                fingerNode[side][k] = int32_t(positions.size());
                parents.push_back(parent);
                positions.push_back(FingerPosition(side == 0 ? -1.0f : 1.0f, k));
            }

        uint32_t count = uint32_t(positions.size());
        skeleton = CreateSkeleton(count, count - 1, allocator);
        for (uint32_t i = 0; i < count; ++i)
        {
            skeleton->m_Node[i].m_ParentId = parents[i];
            skeleton->m_Node[i].m_AxesId = int32_t(i) - 1;
            skeleton->m_ID[i] = 1000 + i;
        }
        global = CreateSkeletonPose(*skeleton, allocator);
        local = CreateSkeletonPose(*skeleton, allocator);
        reference = CreateSkeletonPose(*skeleton, allocator);
        for (uint32_t i = 0; i < count; ++i)
            global->m_X[i].t = positions[i];
        SkeletonPoseComputeLocal(*skeleton, *global, *local);

        human = CreateHuman(skeleton, reference, 0, options.colliders ? kHumanBoneCount : 0, allocator);
        for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
            human->m_HumanBoneIndex[bone] = bodyNode[bone];
        leftHand = CreateHand(allocator);
        rightHand = CreateHand(allocator);
        for (int32_t k = 0; k < int32_t(kHandBoneCount); ++k)
        {
            leftHand->m_HandBoneIndex[k] = fingerNode[0][k];
            rightHand->m_HandBoneIndex[k] = fingerNode[1][k];
        }
        human->m_LeftHand.Set(leftHand);
        human->m_RightHand.Set(rightHand);
        human->m_HasLeftHand = human->m_HasRightHand = true;
    }

    ~SyntheticHumanoid()
    {
        DestroyHand(rightHand, m_Allocator);
        DestroyHand(leftHand, m_Allocator);
        DestroyHuman(human, m_Allocator);
        DestroySkeletonPose(reference, m_Allocator);
        DestroySkeletonPose(local, m_Allocator);
        DestroySkeletonPose(global, m_Allocator);
        DestroySkeleton(skeleton, m_Allocator);
    }

    SyntheticHumanoid(const SyntheticHumanoid&) = delete;
    SyntheticHumanoid& operator=(const SyntheticHumanoid&) = delete;

    // What an avatar build does: masses of absent bones moved, root, scale and body frames from
    // the T-pose, then the finger frames.
    void SetUp()
    {
        Human::AdjustMassForMissingBones(*human);
        Human::Setup(*human, *global);
        if (human->m_ColliderCount != 0)
            Human::SetupColliders(*human, *global);
        Hand::SetupAxes(*leftHand, *global, *skeleton, false);
        Hand::SetupAxes(*rightHand, *global, *skeleton, true);
    }

    int32_t Node(int32_t bone) const { return human->m_HumanBoneIndex[bone]; }

    Skeleton* skeleton = nullptr;
    // The T-pose in global and local form, and the human's own reference pose.
    SkeletonPose* global = nullptr;
    SkeletonPose* local = nullptr;
    SkeletonPose* reference = nullptr;
    Human* human = nullptr;
    Hand* leftHand = nullptr;
    Hand* rightHand = nullptr;

    static constexpr float kFootHeight = 0.08f;
    static constexpr float kForearmLength = 0.25f;

private:
    static bool Wanted(int32_t bone, const SyntheticHumanoidOptions& o)
    {
        switch (bone)
        {
            case kNeck: return o.neck;
            case kChest: return o.chest;
            case kUpperChest: return o.upperChest;
            case kLeftShoulder: return o.leftShoulder;
            case kRightShoulder: return o.rightShoulder;
            case kLeftToes:
            case kRightToes: return o.toes;
            case kLeftEye:
            case kRightEye: return o.eyes;
            case kJaw: return o.jaw;
            default: return true;
        }
    }

    static float3 BodyPosition(int32_t bone)
    {
        static const float3 kPositions[kHumanBoneCount] = {
            {0, 1.0f, 0},                                      // Hips
            {-0.1f, 0.95f, 0}, {0.1f, 0.95f, 0},               // upper legs
            {-0.1f, 0.5f, 0}, {0.1f, 0.5f, 0},                 // lower legs
            {-0.1f, kFootHeight, 0}, {0.1f, kFootHeight, 0},   // feet
            {0, 1.1f, 0}, {0, 1.25f, 0}, {0, 1.4f, 0},         // Spine, Chest, UpperChest
            {0, 1.55f, 0}, {0, 1.65f, 0},                      // Neck, Head
            {-0.05f, 1.5f, 0}, {0.05f, 1.5f, 0},               // shoulders
            {-0.18f, 1.5f, 0}, {0.18f, 1.5f, 0},               // upper arms
            {-0.45f, 1.5f, 0}, {0.45f, 1.5f, 0},               // lower arms
            {-0.7f, 1.5f, 0}, {0.7f, 1.5f, 0},                 // hands
            {-0.1f, 0.02f, 0.12f}, {0.1f, 0.02f, 0.12f},       // toes
            {-0.03f, 1.72f, 0.08f}, {0.03f, 1.72f, 0.08f},     // eyes
            {0, 1.62f, 0.05f},                                 // Jaw
        };
        return kPositions[bone];
    }

    // Fingers spread along the arm's direction (sign -1 left, +1 right); the thumb sits forward
    // and a little lower.
    static float3 FingerPosition(float side, int32_t k)
    {
        static const float kThumbReach[3] = {0.72f, 0.75f, 0.78f};
        static const float kFingerReach[3] = {0.78f, 0.82f, 0.85f};
        static const float kFingerZ[5] = {0.04f, 0.03f, 0.01f, -0.01f, -0.03f};
        int32_t finger = k / 3;
        int32_t phalange = k % 3;
        if (finger == 0)
            return float3(side * kThumbReach[phalange], 1.49f, kFingerZ[0]);
        return float3(side * kFingerReach[phalange], 1.5f, kFingerZ[finger]);
    }

    AnimationAllocator& m_Allocator;
};
