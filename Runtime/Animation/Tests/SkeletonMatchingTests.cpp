// Matching a skeleton's path ids against a transform hierarchy by child names.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Animation/SkeletonMatching.h"
#include "Runtime/Animation/SkeletonOperations.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Objects/TestManagers.h"

namespace skeletonmatchtests
{
// Node i of a skeleton: its parent and its path below the root ("" for the root itself).
struct NodeSpec
{
    int32_t parent;
    const char* path;
};

// Named transforms wired directly through the child lists: matching reads only names and
// children, so no hierarchy block is needed.
class SkeletonMatchingTest : public ::testing::Test
{
protected:
    void SetUp() override { testmanagers::EnsureManagerContext(); }
    void TearDown() override
    {
        // Unwired first, so that no transform refers to one already destroyed.
        for (Transform* t : m_Transforms)
        {
            t->GetChildrenInternal().clear();
            t->SetParentInternal(nullptr);
        }
        for (Transform* t : m_Transforms)
        {
            GameObject* go = t->GetGameObjectPtr();
            go->GetComponentContainerInternal().clear();
            DestroySingleObject(t);
            DestroySingleObject(go);
        }
        if (m_Skeleton != nullptr)
            DestroySkeleton(m_Skeleton, m_Allocator);
    }
    Transform* Node(const char* name, Transform* parent = nullptr)
    {
        GameObject* go = NewObject<GameObject>();
        go->SetName(name);
        Transform* t = NewObject<Transform>();
        go->AppendComponentBare(t);
        if (parent != nullptr)
        {
            parent->GetChildrenInternal().push_back(t);
            t->SetParentInternal(parent);
        }
        m_Transforms.push_back(t);
        return t;
    }
    const Skeleton& MakeSkeleton(std::initializer_list<NodeSpec> nodes)
    {
        m_Skeleton = CreateSkeleton(uint32_t(nodes.size()), 0, m_Allocator);
        uint32_t i = 0;
        for (const NodeSpec& node : nodes)
        {
            m_Skeleton->m_Node[i].m_ParentId = node.parent;
            m_Skeleton->m_ID[i] = ComputeCRC32(node.path, std::string(node.path).size());
            ++i;
        }
        return *m_Skeleton;
    }
    uint32_t CountFromRoot(Transform& root) { return CountMatchingSkeletonNodes(root, *m_Skeleton, 0, CRC32Begin()); }

    LabelAllocator m_Allocator{kMemAnimation};
    Skeleton* m_Skeleton = nullptr;
    std::vector<Transform*> m_Transforms;
};
}

using namespace skeletonmatchtests;

TEST(SkeletonPathState, ChildrenOfTheRootHashTheirBareNamesAndDeeperOnesTheirPath)
{
    const uint32_t hips = ChildPathState(CRC32Begin(), "Hips");
    EXPECT_EQ(CRC32End(hips), ComputeCRC32("Hips", 4));
    EXPECT_EQ(CRC32End(ChildPathState(hips, "Spine")), ComputeCRC32("Hips/Spine", 10));
}

TEST_F(SkeletonMatchingTest, AFullMatchCountsEveryNodeBelowTheStart)
{
    Transform* root = Node("Root");
    Transform* hips = Node("Hips", root);
    Node("Spine", hips);
    Node("LeftLeg", hips);
    MakeSkeleton({{-1, ""}, {0, "Hips"}, {1, "Hips/Spine"}, {1, "Hips/LeftLeg"}});
    EXPECT_EQ(CountFromRoot(*root), 3u);
    // From a node deeper down, only its own subtree counts.
    EXPECT_EQ(CountMatchingSkeletonNodes(*hips, *m_Skeleton, 1, ChildPathState(CRC32Begin(), "Hips")), 2u);
}

TEST_F(SkeletonMatchingTest, ARenamedChildLosesItsSubtreeWhileItsSiblingsMatch)
{
    Transform* root = Node("Root");
    Transform* arm = Node("Arm", root);
    Node("Hand", arm);
    Transform* leg = Node("Leg", root);
    Node("Foot", leg);
    MakeSkeleton({{-1, ""}, {0, "Arm"}, {1, "Arm/Hand"}, {0, "Legg"}, {3, "Legg/Foot"}});
    EXPECT_EQ(CountFromRoot(*root), 2u);
}

TEST_F(SkeletonMatchingTest, ChildrenInReverseOrderStillMatchEveryNode)
{
    Transform* root = Node("Root");
    const char* names[] = {"D", "C", "B", "A"};
    for (const char* name : names)
        Node(name, root);
    MakeSkeleton({{-1, ""}, {0, "A"}, {0, "B"}, {0, "C"}, {0, "D"}});
    EXPECT_EQ(CountFromRoot(*root), 4u);
}

TEST_F(SkeletonMatchingTest, OfTwoChildrenWithOneNameTheFirstTriedWins)
{
    // Both children are called "Twin"; only the second has the grandchild the skeleton names.
    // The search for the first skeleton child starts at child 0, so the first twin is taken and
    // the grandchild is not found below it.
    Transform* root = Node("Root");
    Node("Twin", root);
    Transform* second = Node("Twin", root);
    Node("Tip", second);
    MakeSkeleton({{-1, ""}, {0, "Twin"}, {1, "Twin/Tip"}});
    EXPECT_EQ(CountFromRoot(*root), 1u);
}
