#pragma once
// A T-pose humanoid made of GameObjects for avatar builds: "Rig" at the origin holding the 25 body
// bones and 30 finger bones (each transform named after the human bone it plays), facing +z with
// its left side at -x, every global rotation the identity. Optional bones can be left out, and a
// description mapping every present bone with the rig's pose as its reference skeleton is made.
#include <vector>
#include "Modules/Animation/AvatarBuilder/AvatarTransformLists.h"
#include "Runtime/Testing/Animation/BindingTestSupport.h"
#include "Runtime/Animation/HumanTraits.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Objects/TestManagers.h"

namespace humanoidrig
{
inline Vector3f BodyPosition(int32_t bone)
{
    static const float kPositions[kHumanBoneCount][3] = {
        {0, 1.0f, 0}, {-0.1f, 0.95f, 0}, {0.1f, 0.95f, 0}, {-0.1f, 0.5f, 0}, {0.1f, 0.5f, 0}, {-0.1f, 0.08f, 0}, {0.1f, 0.08f, 0},
        {0, 1.1f, 0}, {0, 1.25f, 0}, {0, 1.4f, 0}, {0, 1.55f, 0}, {0, 1.65f, 0}, {-0.05f, 1.5f, 0}, {0.05f, 1.5f, 0},
        {-0.18f, 1.5f, 0}, {0.18f, 1.5f, 0}, {-0.45f, 1.5f, 0}, {0.45f, 1.5f, 0}, {-0.7f, 1.5f, 0}, {0.7f, 1.5f, 0},
        {-0.1f, 0.02f, 0.12f}, {0.1f, 0.02f, 0.12f}, {-0.03f, 1.72f, 0.08f}, {0.03f, 1.72f, 0.08f}, {0, 1.62f, 0.05f},
    };
    return Vector3f(kPositions[bone][0], kPositions[bone][1], kPositions[bone][2]);
}

inline Vector3f FingerPosition(float side, int32_t k)
{
    static const float kThumbReach[3] = {0.72f, 0.75f, 0.78f};
    static const float kFingerReach[3] = {0.78f, 0.82f, 0.85f};
    static const float kFingerZ[5] = {0.04f, 0.03f, 0.01f, -0.01f, -0.03f};
    const int32_t finger = k / 3;
    if (finger == 0)
        return Vector3f(side * kThumbReach[k % 3], 1.49f, kFingerZ[0]);
    return Vector3f(side * kFingerReach[k % 3], 1.5f, kFingerZ[finger]);
}

struct Rig
{
    // `onlyRequired` leaves out every optional body bone and the fingers.
    explicit Rig(bool onlyRequired = false)
    {
        rendertest::EnsureRendererEnvironment();
        testmanagers::EnsureManagerContext();
        root = bindingtest::MakeNode("Rig", nullptr);
        GameObject* nodes[kHumanBoneWithFingersCount] = {};
        for (int32_t bone = 0; bone < kHumanBoneWithFingersCount; ++bone)
        {
            const bool finger = bone >= kHumanBoneCount;
            if (onlyRequired && (finger || !IsRequiredHumanBone(bone)))
                continue;
            int32_t parent = GetParentHumanBone(bone);
            while (parent >= 0 && nodes[parent] == nullptr)
                parent = GetParentHumanBone(parent);
            nodes[bone] = bindingtest::MakeNode(GetHumanBoneNameWithFingers(bone), parent >= 0 ? nodes[parent] : root);
            const bool left = bone < kFirstRightFingerBone;
            const int32_t k = left ? bone - kFirstLeftFingerBone : bone - kFirstRightFingerBone;
            nodes[bone]->QueryTransform()->SetPosition(finger ? FingerPosition(left ? -1.0f : 1.0f, k) : BodyPosition(bone));
            present.push_back(bone);
        }
    }
    ~Rig() { DestroyGameObjectHierarchy(*root); }

    Transform& Find(const char* name)
    {
        NamedTransformList list;
        core::string path;
        AvatarBuilder::CollectTransforms(*root->QueryTransform(), path, list, TransformNameFilter());
        return *AvatarBuilder::FindTransformByName(core::string(name), list);
    }

    // Every present bone mapped to its transform; the reference skeleton is the rig's pose now.
    HumanDescription Describe()
    {
        HumanDescription d;
        for (int32_t bone : present)
        {
            HumanBone& b = d.m_Human.emplace_back(core::string(GetHumanBoneNameWithFingers(bone)));
            b.m_BoneName = b.m_HumanName;
        }
        NamedTransformList list;
        core::string path;
        AvatarBuilder::CollectTransforms(*root->QueryTransform(), path, list, TransformNameFilter());
        for (const NamedTransform& record : list)
        {
            SkeletonBone& s = d.m_Skeleton.emplace_back();
            s.m_Name = record.name;
            if (Transform* parent = record.transform->GetParent())
                s.m_ParentName = AvatarBuilder::TransformName(*parent);
            s.m_Position = record.transform->GetLocalPosition();
            s.m_Rotation = record.transform->GetLocalRotation();
            s.m_Scale = record.transform->GetLocalScale();
        }
        return d;
    }

    GameObject* root = nullptr;
    std::vector<int32_t> present;
};
}
