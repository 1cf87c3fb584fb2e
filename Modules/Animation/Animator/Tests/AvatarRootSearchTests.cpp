// Path hashes while walking a hierarchy, and the choice of the Transform at which an avatar's
// skeleton starts.
#include <gtest/gtest.h>
#include <cstring>
#include "Modules/Animation/Animator/AvatarRootSearch.h"
#include "Runtime/Testing/Animation/BindingTestSupport.h"
#include "Runtime/Animation/SkeletonOperations.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Objects/TestManagers.h"

namespace avatarroottest
{
// Hashes a whole path in one go, as the reference for hashes that the code under test builds one
// name at a time.
uint32_t PathCrc(const char* text) { return ComputeCRC32(text, std::strlen(text)); }

// Holds at most one hierarchy and one skeleton per test and frees whichever of them was made.
// Tests build the hierarchy with Node, take the ids to search for from HipsSpineSkeleton, and then
// ask which Transform fits them best.
class AvatarRootSearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Renderer test classes are linked in: their class set-up needs the renderer scene.
        rendertest::EnsureRendererEnvironment();
        testmanagers::EnsureManagerContext();
    }
    void TearDown() override
    {
        if (skeleton != nullptr)
            DestroySkeleton(skeleton, allocator);
        if (root != nullptr)
            DestroyGameObjectHierarchy(*root);
    }
    GameObject* Node(const char* name, GameObject* parent)
    {
        GameObject* go = bindingtest::MakeNode(name, parent);
        // Only the first node is remembered. Later nodes must be placed somewhere below it, or
        // TearDown will not destroy them.
        if (root == nullptr)
            root = go;
        return go;
    }
    Transform& T(GameObject* go) { return *go->QueryTransform(); }
    // The skeleton of a rig whose root is followed by "Hips" and "Hips/Spine".
    const Skeleton& HipsSpineSkeleton()
    {
        const char* paths[] = {"", "Hips", "Hips/Spine"};
        // Call this once per test: the member holds a single skeleton, and that is the one
        // TearDown frees.
        skeleton = CreateSkeleton(3, 0, allocator);
        for (int32_t i = 0; i < 3; ++i)
        {
            // The parents become -1, 0 and 1, a straight chain.
            skeleton->m_Node[i].m_ParentId = i - 1;
            skeleton->m_ID[i] = PathCrc(paths[i]);
        }
        return *skeleton;
    }
    LabelAllocator allocator{kMemAnimation};
    Skeleton* skeleton = nullptr;
    GameObject* root = nullptr;
};

TEST(PathHash, AppendsNamesWithSeparators)
{
    // The state is an unfinished CRC that further names can be added to. CRC32End gives the
    // finished value and leaves the state usable, so hips is continued on the next step.
    const uint32_t hips = AppendPathHash(CRC32Begin(), "Hips");
    EXPECT_EQ(CRC32End(hips), PathCrc("Hips"));
    // A separator goes in before "Spine" but not before the first name, which gives the hash of
    // "Hips/Spine".
    EXPECT_EQ(CRC32End(AppendPathHash(hips, "Spine")), 0x8C21C2CEu);
    EXPECT_EQ(0x8C21C2CEu, PathCrc("Hips/Spine"));
}

TEST_F(AvatarRootSearchTest, FindsAChildByItsPathFromAnyStart)
{
    GameObject* top = Node("Top", nullptr);
    Node("A", top);
    GameObject* b = Node("B", top);
    const uint32_t topState = AppendPathHash(CRC32Begin(), "Top");
    // The start index only says where the search begins. Top has children 0 and 1, so 2, 5 and -1
    // lie outside and must still lead to B.
    for (int32_t start : {0, 1, 2, 5, -1})
    {
        uint32_t state = 0;
        EXPECT_EQ(FindChildByPathHash(T(top), topState, PathCrc("Top/B"), state, start), &T(b)) << start;
        // On success the state belongs to the child that was found, so a caller can go on to hash
        // names below it.
        EXPECT_EQ(CRC32End(state), PathCrc("Top/B"));
    }
    uint32_t state = 0;
    EXPECT_EQ(FindChildByPathHash(T(top), topState, PathCrc("Top/C"), state, 0), nullptr);
}

TEST_F(AvatarRootSearchTest, SkeletonTwoLevelsDownMakesThatGrandchildTheRoot)
{
    GameObject* animator = Node("Character", nullptr);
    GameObject* rig = Node("Rig", animator);
    GameObject* armature = Node("Armature", rig);
    GameObject* hips = Node("Hips", armature);
    Node("Spine", hips);
    const Skeleton& s = HipsSpineSkeleton();
    // Paths are hashed relative to each candidate. Only below Armature do the names read "Hips"
    // and "Hips/Spine", so the two levels above it cannot match.
    EXPECT_EQ(FindBestAvatarRoot(s, s.m_ID.Get(), T(animator), true), &T(armature));
    // Counts the matches below the given Transform: Hips and Spine, not the starting Transform
    // itself.
    EXPECT_EQ(MatchSkeletonBelow(T(armature), s, 0, CRC32Begin()), 2);
    // By bare child names only the ids of the first level can match.
    EXPECT_EQ(FindBestAvatarRoot(s, s.m_ID.Get(), T(animator), false), &T(armature));
}

TEST_F(AvatarRootSearchTest, NoMatchingNameGivesNull)
{
    GameObject* animator = Node("Character", nullptr);
    // The inner call runs first, so Spine ends up below Pelvis. Its path is "Pelvis/Spine" and its
    // bare name "Spine", and neither has the hash of "Hips/Spine".
    Node("Spine", Node("Pelvis", animator));
    const Skeleton& s = HipsSpineSkeleton();
    EXPECT_EQ(FindBestAvatarRoot(s, s.m_ID.Get(), T(animator), true), nullptr);
    EXPECT_EQ(FindBestAvatarRoot(s, s.m_ID.Get(), T(animator), false), nullptr);
}

TEST_F(AvatarRootSearchTest, EqualScoresKeepTheEarlierInPreOrder)
{
    GameObject* animator = Node("Character", nullptr);
    GameObject* first = Node("First", animator);
    Node("Spine", Node("Hips", first));
    GameObject* second = Node("Second", animator);
    Node("Spine", Node("Hips", second));
    const Skeleton& s = HipsSpineSkeleton();
    // First and Second have the same shape and so the same score. A later candidate has to beat
    // the best so far, not just equal it.
    EXPECT_EQ(FindBestAvatarRoot(s, s.m_ID.Get(), T(animator), true), &T(first));
    // A better match later in the order still wins.
    Node("Spine", Node("Hips", Node("Third", animator)));
    // Fourth gets two children named Hips. By bare names each child counts, so it scores 2 where
    // First, Second and Third score 1.
    GameObject* fourth = Node("Fourth", animator);
    GameObject* hips = Node("Hips", fourth);
    Node("Spine", hips);
    Node("Hips", fourth);
    EXPECT_EQ(FindBestAvatarRoot(s, s.m_ID.Get(), T(animator), false), &T(fourth));
}

TEST_F(AvatarRootSearchTest, CountsChildrenAgainstTheFirstIds)
{
    GameObject* top = Node("Top", nullptr);
    Node("Hips", top);
    Node("Tail", top);
    // The second argument of the calls below limits how many ids are used. With all three, Hips
    // and Tail match; with one, only Tail does; with none, nothing can.
    const uint32_t ids[] = {PathCrc("Tail"), PathCrc("Hips"), PathCrc("Ear")};
    EXPECT_EQ(CountChildrenMatchingIds(T(top), 3, ids), 2);
    EXPECT_EQ(CountChildrenMatchingIds(T(top), 1, ids), 1);
    EXPECT_EQ(CountChildrenMatchingIds(T(top), 0, ids), 0);
}
}
