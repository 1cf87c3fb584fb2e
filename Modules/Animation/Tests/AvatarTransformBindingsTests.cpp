// The hierarchy walk with its path hashes, the skeleton-node and exposed-transform tables an
// avatar binds, their poses, and how they follow destroyed transforms.
#include <gtest/gtest.h>
#include "Modules/Animation/Bindings/AvatarTransformBindings.h"
#include "Modules/Animation/Tests/AnimatorBindingFixture.h"
#include "Runtime/Animation/AnimatorClipInfo.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/SkeletonOperations.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"

using namespace bindingtest;

namespace
{
// Adds a shorthand for a game object's transform, which must exist because it is dereferenced
// unchecked.
class AvatarBindingTest : public AnimatorBindingTest
{
protected:
    Transform& T(GameObject* go) { return *go->QueryTransform(); }
};

// Listed in pre-order, so the root, A, A/C and B have the node indices 0, 1, 2 and 3 that the
// tests expect.
const std::vector<RigNode> kRig = {{"", -1}, {"A", 0}, {"A/C", 1}, {"B", 0}};
}

// B is made before C, yet C must be listed first because it lies below A. The root's own name is
// left out of the paths, so its hash is 0 and its child is "A", not "Root/A".
TEST_F(AvatarBindingTest, TheWalkListsTransformsInPreOrderWithTheirPathHashes)
{
    GameObject* root = Node("Root");
    GameObject* a = Node("A", root);
    GameObject* b = Node("B", root);
    GameObject* c = Node("C", a);
    TestAvatar avatar(kRig);

    struct Case
    {
        // Chooses whether the path hash is looked up among the skeleton's node ids or among its
        // name ids.
        bool bySkeleton;
        int32_t nodes[4];
    };
    // By name, the position among the name ids: "A/C" is not a name, "C" would be.
    for (const Case& test : {Case{true, {0, 1, 2, 3}}, Case{false, {0, 1, -1, 3}}})
    {
        dynamic_array<TransformPathItem> items(kMemTempAlloc);
        CollectTransformPathHashes(T(root), CRC32Begin(), items, avatar.Constant(), test.bySkeleton);
        ASSERT_EQ(items.size(), 4u);
        const Transform* expected[] = {&T(root), &T(a), &T(c), &T(b)};
        // The hashes are written out as numbers so that the walk is not compared with the helper
        // that hashed the avatar's paths.
        const uint32_t hashes[] = {0u, 0xD3D99E8Bu, 0x73D016A2u, 0x4AD0CF31u};
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ(items[i].transform, expected[i]) << i;
            EXPECT_EQ(items[i].pathHash, hashes[i]) << i;
            EXPECT_EQ(items[i].skeletonNodeIndex, test.nodes[i]) << i;
        }
    }
    EXPECT_EQ(PathHash("A/C"), 0x73D016A2u);

    // A has no counterpart in this rig, whose nodes are the root and Z, so the walk still lists it
    // but with node index -1.
    TestAvatar unrelated({{"", -1}, {"Z", 0}});
    dynamic_array<TransformPathItem> items(kMemTempAlloc);
    CollectTransformPathHashes(T(root), CRC32Begin(), items, unrelated.Constant(), true);
    EXPECT_EQ(items[1].skeletonNodeIndex, -1) << "a path the avatar lacks has no node";
}

// One stack frame for each level could overflow the stack at this depth, so the walk has to keep
// its pending transforms elsewhere.
TEST_F(AvatarBindingTest, AChainTensOfThousandsDeepIsWalkedWithoutRecursion)
{
    const int32_t kDepth = 100000;
    std::vector<GameObject*> chain;
    chain.reserve(kDepth);
    // Linked bare: the walk reads only names and child lists, and the chain needs no hierarchy block.
    for (int32_t i = 0; i < kDepth; ++i)
    {
        chain.push_back(CreateGameObjectWithHideFlags("N", false, 0, "Transform", nullptr));
        if (i != 0)
            T(chain[size_t(i) - 1]).AppendChildBare(T(chain.back()));
    }
    // The first object is enough, as all the others hang below it.
    roots.push_back(chain.front());
    TestAvatar avatar(kRig);
    dynamic_array<TransformPathItem> items(kMemTempAlloc);
    CollectTransformPathHashes(T(chain.front()), CRC32Begin(), items, avatar.Constant(), false);
    ASSERT_EQ(items.size(), size_t(kDepth));
    // Paths start below the top object although it is called N too, so item 1 has the path "N" and
    // item 2 "N/N".
    EXPECT_EQ(items[1].pathHash, PathHash("N"));
    EXPECT_EQ(items[2].pathHash, PathHash("N/N"));
    EXPECT_EQ(items.back().transform, &T(chain.back()));
}

// Binding looks for human bones and their ancestors. Other nodes keep an empty entry even when the
// hierarchy has a transform with the right path.
TEST_F(AvatarBindingTest, OnlyHumanNodesBindAndTheFirstTransformOfANodeWins)
{
    GameObject* root = Node("Root");
    GameObject* hips = Node("Hips", root);
    GameObject* twin = Node("Hips", root);
    GameObject* spine = Node("Spine", hips);
    Node("Prop", root);
    const std::vector<RigNode> rig = {{"", -1}, {"Hips", 0}, {"Hips/Spine", 1}, {"Prop", 0}};

    TestAvatar generic(rig);
    AvatarTransformBindings* bindings = BindAvatarSkeletonTransforms(T(root), generic.Constant(), heap);
    ASSERT_NE(bindings, nullptr);
    // The table has one entry for each skeleton node, bound or not, so that node indices can be
    // used on it directly.
    EXPECT_EQ(bindings->nodeCount, 4u);
    for (uint32_t i = 0; i < bindings->nodeCount; ++i)
        EXPECT_EQ(bindings->nodeTransforms[i], nullptr) << i;
    EXPECT_EQ(bindings->boundFlag, 0);
    EXPECT_EQ(bindings->rootObjectID, root->GetInstanceID());
    // Freed here because the pointer is used again for the human avatar below.
    DestroyAvatarTransformBindings(bindings, heap);

    // The human skeleton starts at Spine: Spine's chain up to the root, then each human node.
    TestAvatar human(rig, {"Hips/Spine", "Hips"});
    bindings = BindAvatarSkeletonTransforms(T(root), human.Constant(), heap);
    ASSERT_NE(bindings, nullptr);
    EXPECT_EQ(bindings->boundFlag, 3);
    // The root is not in the human list; it is bound because the chain from Spine passes through
    // Hips up to it.
    EXPECT_EQ(bindings->nodeTransforms[0], &T(root));
    EXPECT_EQ(bindings->nodeTransforms[1], &T(hips)) << "the first of two transforms with one path";
    EXPECT_EQ(bindings->nodeTransforms[2], &T(spine));
    // Prop is both in the rig and in the hierarchy, so its entry is empty only because it is no
    // human bone or ancestor of one.
    EXPECT_EQ(bindings->nodeTransforms[3], nullptr) << "not a human node";
    EXPECT_NE(bindings->nodeTransforms[1], &T(twin));
    DestroyAvatarTransformBindings(bindings, heap);
}

// Binding fills a pose from the transforms, and writing goes back through the same table. Spine is
// first in the human list, so its chain binds all three nodes.
TEST_F(AvatarBindingTest, PosesAreReadAndWrittenThroughTheBoundNodesOnly)
{
    GameObject* root = Node("Root");
    GameObject* hips = Node("Hips", root);
    GameObject* spine = Node("Spine", hips);
    T(hips).SetLocalPosition(Vector3f(1, 2, 3));
    T(hips).SetLocalRotation(Quaternionf(0, 1, 0, 0));
    T(hips).SetLocalScale(Vector3f(2, 2, 2));
    TestAvatar avatar({{"", -1}, {"Hips", 0}, {"Hips/Spine", 1}}, {"Hips/Spine", "Hips"});
    AvatarTransformBindings* bindings = BindAvatarSkeletonTransforms(T(root), avatar.Constant(), heap);
    ASSERT_NE(bindings, nullptr);
    ASSERT_NE(bindings->skeletonPose, nullptr);
    // Node 1 is Hips. Its scale of 2 must come out as 1, while position and rotation are taken
    // over.
    const xform& read = bindings->skeletonPose->m_X[1];
    EXPECT_EQ(read.t, float3(1, 2, 3));
    EXPECT_EQ(read.q, float4(0, 1, 0, 0));
    EXPECT_EQ(read.s, float3(1, 1, 1)) << "scales are not read";

    // Destroying Spine leaves its node empty; a pose written afterwards skips it.
    DestroyGameObjectHierarchy(*spine);
    // The table follows the destruction by itself, so later writes find null and not a dangling
    // pointer.
    EXPECT_EQ(bindings->nodeTransforms[2], nullptr);
    SkeletonPose* pose = CreateSkeletonPose(*avatar.Constant().m_AvatarSkeleton, heap);
    for (uint32_t i = 0; i < pose->m_Count; ++i)
        pose->m_X[i].t = float3(float(i), 0, 0);
    // The write starts at node 1. The loop gave node i the position (i, 0, 0), so Hips receives
    // (1, 0, 0), and the pose's unset rotation replaces the earlier one with identity.
    WriteSkeletonPoseToTransforms(*bindings, *pose, 1, 0);
    EXPECT_EQ(T(hips).GetLocalPosition(), Vector3f(1, 0, 0));
    EXPECT_EQ(T(hips).GetLocalRotation(), Quaternionf(0, 0, 0, 1));
    EXPECT_EQ(T(root).GetLocalPosition(), Vector3f(0, 0, 0)) << "nodes before the first one stay";
    DestroySkeletonPose(pose, heap);
    DestroyAvatarTransformBindings(bindings, heap);
    // The table is gone: destroying a transform it named must not reach it (the sanitizer build
    // sees a write into the freed record otherwise).
    roots.clear();
    DestroyGameObjectHierarchy(*root);
}

// Hips is exposed through its own path. Body matches no node itself and is exposed through the
// root bone its mesh names, here Hips/Spine.
TEST_F(AvatarBindingTest, ExposedTransformsAreDirectChildrenNamedByPathOrByTheirMeshRootBone)
{
    GameObject* root = Node("Root");
    GameObject* hips = Node("Hips", root);
    GameObject* body = Node("Body", root);
    GameObject* loose = Node("Loose", root);
    Node("Spine", hips);
    Mesh* mesh = meshtest::NewQuadMesh();
    mesh->SetRootBoneNameHash(PathHash("Hips/Spine"));
    auto* renderer = AddTo<SkinnedMeshRenderer>(*body);
    renderer->SetMesh(mesh);
    TestAvatar avatar({{"", -1}, {"Hips", 0}, {"Hips/Spine", 1}});

    AvatarTransformBindings* bindings = BindExposedTransforms(T(root), avatar.Constant(), heap);
    ASSERT_NE(bindings, nullptr);
    // An exposed-transform table uses the same record type but leaves the node part and the pose
    // empty.
    EXPECT_EQ(bindings->nodeCount, 0u);
    EXPECT_EQ(bindings->skeletonPose, nullptr);
    ASSERT_EQ(bindings->exposedCount, 2u) << "Loose names no node and Spine is not a direct child";
    EXPECT_EQ(bindings->exposed[0].transform, &T(hips));
    EXPECT_EQ(bindings->exposed[0].nameIndex, 1);
    EXPECT_EQ(bindings->exposed[0].skeletonNodeIndex, 1);
    EXPECT_EQ(bindings->exposed[1].transform, &T(body));
    // Body has no name in the avatar, hence -1, while the node index 2 comes from the mesh's root
    // bone hash.
    EXPECT_EQ(bindings->exposed[1].nameIndex, -1);
    EXPECT_EQ(bindings->exposed[1].skeletonNodeIndex, 2);

    DestroyGameObjectHierarchy(*body);
    // The entry stays in the list with a null transform, so the positions of other entries do not
    // shift.
    EXPECT_EQ(bindings->exposed[1].transform, nullptr);
    DestroyAvatarTransformBindings(bindings, heap);
    (void)loose;
    // Destroyed last, after Body and the renderer that used it.
    meshtest::DestroyMesh(mesh);
}

// The id is checked for existence and not for type: Live is a game object and no clip, yet its id
// is kept. The weight is copied in each case, even when the id becomes none.
TEST_F(AvatarBindingTest, ClipInfoForScriptsKeepsOnlyIdsOfObjectsThatExist)
{
    GameObject* live = Node("Live");
    GameObject* gone = Node("Gone");
    const InstanceID goneID = gone->GetInstanceID();
    // Gone was the last root added, so this removes it from the fixture's list before it is
    // destroyed by hand.
    roots.pop_back();
    DestroyGameObjectHierarchy(*gone);
    struct Case
    {
        InstanceID id;
        InstanceID expected;
    };
    for (const Case& test : {Case{live->GetInstanceID(), live->GetInstanceID()}, Case{goneID, kInstanceIDNone}, Case{kInstanceIDNone, kInstanceIDNone}})
    {
        AnimatorClipInfo out;
        CopyClipInfoForScript(AnimatorClipInfo{test.id, 0.25f}, out);
        EXPECT_EQ(out.clipInstanceID, test.expected);
        EXPECT_EQ(out.weight, 0.25f);
    }
}
