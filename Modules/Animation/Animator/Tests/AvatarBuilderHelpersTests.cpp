// Marking node chains in a node bit set and reading bone poses from Transforms.
#include <gtest/gtest.h>
#include "Modules/Animation/Animator/AvatarBuilderHelpers.h"
#include "Runtime/Testing/Animation/BindingTestSupport.h"
#include "Runtime/Animation/SkeletonOperations.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Objects/TestManagers.h"

namespace avatarbuildertest
{
// A chain 0 <- 1 <- ... <- 79 except that node 70's parent is 3 and node 3's parent is 1.
struct Branching
{
    // The allocator is declared before the skeleton because members are initialised in declaration
    // order and CreateSkeleton already needs it.
    LabelAllocator heap{kMemAnimation};
    Skeleton* skeleton = CreateSkeleton(80, 0, heap);
    Branching()
    {
        // Node 0 gets parent -1, which ends every walk up the chain.
        for (int32_t i = 0; i < 80; ++i)
            skeleton->m_Node[i].m_ParentId = i - 1;
        // The two shortcuts make the ancestors of node 70 just 3, 1 and 0, so nodes 2 and 4 to 69
        // must stay unmarked in a walk from 70.
        skeleton->m_Node[70].m_ParentId = 3;
        skeleton->m_Node[3].m_ParentId = 1;
    }
    ~Branching() { DestroySkeleton(skeleton, heap); }
};

// Both ends of the path are marked: start 5 with stop 5 gives bit 5 alone, and start 70 with stop
// 3 gives bits 70 and 3.
TEST(MarkNodePath, MarksTheChainUpToTheStop)
{
    Branching b;
    struct Case
    {
        int32_t start, stop;
        uint64_t word0, word1;
    } cases[] = {
        {5, 5, uint64_t(1) << 5, 0},
        {70, 3, uint64_t(1) << 3, uint64_t(1) << 6},
        {70, 1, (uint64_t(1) << 3) | (uint64_t(1) << 1), uint64_t(1) << 6},
        // A stop that is not an ancestor marks the chain up to the root.
        {70, 50, (uint64_t(1) << 3) | (uint64_t(1) << 1) | 1, uint64_t(1) << 6},
    };
    for (const Case& c : cases)
    {
        // Two words are enough for 80 nodes. Node n is bit n % 64 of word n / 64, so node 70 is
        // bit 6 of the second word.
        uint64_t bits[2] = {0, 0};
        MarkNodePath(*b.skeleton, bits, c.start, c.stop);
        EXPECT_EQ(bits[0], c.word0) << c.start << "->" << c.stop;
        EXPECT_EQ(bits[1], c.word1) << c.start << "->" << c.stop;
    }
}

TEST(ReadBonePoses, ReadsLocalPosesWithZeroFourthLanes)
{
    rendertest::EnsureRendererEnvironment();
    testmanagers::EnsureManagerContext();
    GameObject* root = bindingtest::MakeNode("Root", nullptr);
    GameObject* bone = bindingtest::MakeNode("Bone", root);
    Transform* t = bone->QueryTransform();
    t->SetLocalPosition(Vector3f(1, 2, 3));
    // 0.36 + 0.64 = 1, so this is already a unit quaternion and can be compared with the same
    // numbers after it is read back.
    t->SetLocalRotation(Quaternionf(0, 0.6f, 0, 0.8f));
    t->SetLocalScale(Vector3f(2, 3, 4));

    LabelAllocator heap{kMemAnimation};
    Skeleton* skeleton = CreateSkeleton(2, 0, heap);
    SkeletonPose* pose = CreateSkeletonPose(*skeleton, heap);
    // The fourth lanes start at 7 so that the zeros expected below can only have been written by
    // ReadBonePoses.
    pose->m_X[1].t.w = 7.0f;
    pose->m_X[1].s.w = 7.0f;
    Transform* bones[] = {root->QueryTransform(), t};
    ReadBonePoses(*pose, bones, 2);
    const xform& x = pose->m_X[1];
    EXPECT_EQ(x.t, float3(1, 2, 3));
    EXPECT_EQ(x.t.w, 0.0f);
    EXPECT_FLOAT_EQ(x.q.y, 0.6f);
    EXPECT_FLOAT_EQ(x.q.w, 0.8f);
    EXPECT_EQ(x.s, float3(2, 3, 4));
    EXPECT_EQ(x.s.w, 0.0f);
    // Entry i of the bones array fills m_X[i], so the unmoved root lands in slot 0.
    EXPECT_EQ(pose->m_X[0].t, float3(0, 0, 0));
    DestroySkeletonPose(pose, heap);
    DestroySkeleton(skeleton, heap);
    DestroyGameObjectHierarchy(*root);
}
}
