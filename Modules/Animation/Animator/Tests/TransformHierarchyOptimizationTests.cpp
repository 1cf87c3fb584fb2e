// Optimising a character's hierarchy away and back: a generic avatar over a 12-bone rig with a
// skinned mesh. Bone-only GameObjects go (exposed ones stay, flattened under the root), the
// renderer loses its bone list, a second call changes nothing, deoptimising rebuilds every bone
// reusing survivors, and a call from inside an animation callback is refused whole. The optimised
// Animator's evaluated skeleton gives the skin matrices the Transforms would have given.
#include "Modules/Animation/Animator/TransformHierarchyOptimization.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "Modules/Animation/AnimationModule.h"
#include "Modules/Animation/Animator/AnimatedPoseSkinning.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/Avatar.h"
#include "Modules/Animation/Animator/Internal/AnimationCallbackGuard.h"
#include "Runtime/Testing/Animation/AnimatorSceneSupport.h"
#include "Modules/Animation/AvatarBuilder/AvatarBuilder.h"
#include "Modules/Animation/Bindings/PropertyBindingCache.h"
#include "Runtime/Testing/Animation/BindingTestSupport.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationInterface.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Animation/Skeleton.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/TestManagers.h"
#include "Runtime/Threads/ThreadId.h"

namespace hierarchyoptimizationtest
{
// Parents before children.
const char* const kBonePaths[] = {"Hips", "Hips/Spine", "Hips/Spine/Chest", "Hips/Spine/Chest/Neck", "Hips/Spine/Chest/Neck/Head",
    "Hips/Spine/Chest/LeftArm", "Hips/Spine/Chest/LeftArm/LeftForeArm", "Hips/Spine/Chest/LeftArm/LeftForeArm/LeftHand",
    "Hips/Spine/Chest/RightArm", "Hips/Spine/Chest/RightArm/RightForeArm", "Hips/LeftLeg", "Hips/RightLeg"};
// Index i means the same bone in the paths, in the character's bones and in the mesh's hashes and
// bind poses, so this count is used for all of them.
const size_t kBoneCount = sizeof(kBonePaths) / sizeof(kBonePaths[0]);

// Hashes the whole path below the root, not the leaf name. The skeleton's nodes are looked up by
// the same value in the skinning test.
uint32_t PathHash(const char* path)
{
    return ComputeCRC32(path, std::strlen(path));
}

// "Hips/Spine" gives "Spine"; a path without a slash is returned whole.
std::string Leaf(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// A character: the rig, a "Body" with a skinned mesh over every bone, and a generic avatar of it.
struct Character
{
    GameObject* root = nullptr;
    GameObject* body = nullptr;
    Animator* animator = nullptr;
    Avatar* avatar = nullptr;
    Mesh* mesh = nullptr;
    SkinnedMeshRenderer* renderer = nullptr;
    // In the order of kBonePaths. Optimising destroys most of these objects, so the pointers must
    // not be used on an optimised character.
    std::vector<Transform*> bones;

    void Build(const char* name)
    {
        root = CreateGameObject(name, "Transform", nullptr);
        // Away from the origin, so that mixing up world space and root space shows in the results.
        root->QueryTransform()->SetPosition(Vector3f(1.0f, 0.0f, -2.0f));
        for (size_t i = 0; i < kBoneCount; ++i)
        {
            const std::string path = kBonePaths[i];
            const size_t slash = path.rfind('/');
            // The parent is found by cutting off the last part of the path, which works because
            // parents come first in the list. "Hips" has no slash and goes directly under the
            // root.
            Transform* parent = slash == std::string::npos ? root->QueryTransform() : root->QueryTransform()->FindByPath(path.substr(0, slash).c_str());
            GameObject* node = bindingtest::MakeNode(Leaf(kBonePaths[i]).c_str(), &parent->GetGameObject());
            Transform& t = *node->QueryTransform();
            // Offsets and rotations vary from bone to bone, so swapped bones give different
            // matrices. Bone 4, for example, stands at (0.05, 0.24, 0).
            t.SetLocalPosition(Vector3f(0.05f * float(i % 3), 0.2f + 0.01f * float(i), 0.02f * float(i % 2)));
            // The components alone do not have length 1, as w is already 1, so the quaternion is
            // normalized to be a pure rotation.
            t.SetLocalRotation(Normalize(Quaternionf(0.05f * float(i % 4), 0.03f * float(i % 3), 0.0f, 1.0f)));
            bones.push_back(&t);
        }
        body = bindingtest::MakeNode("Body", root);
        renderer = static_cast<SkinnedMeshRenderer*>(AddComponentByName(*body, "SkinnedMeshRenderer", nullptr));
        mesh = meshtest::NewQuadMesh();
        std::vector<uint32_t> hashes;
        std::vector<Matrix4x4f> bindPoses;
        std::vector<InstanceID> ids;
        for (size_t i = 0; i < kBoneCount; ++i)
        {
            hashes.push_back(PathHash(kBonePaths[i]));
            // The inverse of the bone's world matrix in the pose just built, so this pose is the
            // one in which the mesh is bound.
            bindPoses.push_back(bones[i]->GetWorldToLocalMatrix());
            ids.push_back(bones[i]->GetInstanceID());
        }
        mesh->SetBoneNameHashes(hashes.data(), uint32_t(hashes.size()));
        mesh->SetBindposes(bindPoses.data(), uint32_t(bindPoses.size()));
        mesh->SetRootBoneNameHash(PathHash("Hips"));
        renderer->SetMesh(mesh);
        renderer->SetBones(ids.data(), uint32_t(ids.size()));
        renderer->SetRootBone(bones[0]);
        // Built once the rig is complete. A node added later is not part of the skeleton, which
        // the test with the prop relies on.
        avatar = NewObject<Avatar>();
        EXPECT_EQ(AvatarBuilder::BuildAvatar(*avatar, *root, HumanDescription(), AvatarBuilderOptions{kGenericAvatar, false}), core::string());
        animator = static_cast<Animator*>(AddComponentByName(*root, "Animator", nullptr));
        animator->SetAvatar(avatar);
    }
    // The body, the bones and the components go with the root's hierarchy. The avatar and the mesh
    // are objects of their own and have to be destroyed separately, after the components that use
    // them.
    void Destroy()
    {
        DestroyGameObjectHierarchy(*root);
        DestroySingleObject(avatar);
        meshtest::DestroyMesh(mesh);
    }
    Transform& Root() const { return *root->QueryTransform(); }
    // Every Transform below the root, depth first.
    std::vector<Transform*> Below() const
    {
        std::vector<Transform*> out;
        std::vector<Transform*> stack{&Root()};
        while (!stack.empty())
        {
            Transform* t = stack.back();
            stack.pop_back();
            if (t != &Root())
                out.push_back(t);
            // Children are pushed last to first, so the first child is popped first and siblings
            // keep their order. The counter stops at 1 and the index is c - 1, because an unsigned
            // value cannot go below zero.
            for (size_t c = t->GetChildrenCount(); c > 0; --c)
                stack.push_back(&t->GetChild(c - 1));
        }
        return out;
    }
};

class TransformHierarchyOptimizationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rendertest::EnsureRendererEnvironment();
        testmanagers::EnsureManagerContext();
        SetMainThreadIdIfUnset();
        // The job system outlives a single test: it is created by the first one that needs it and
        // is not torn down here.
        if (!JobSystemExists())
            CreateJobSystem(2);
        // Every frame advances by a fixed 1/30 s, so the animated pose does not depend on how fast
        // the test runs.
        stages = std::make_unique<animatorscene::StageRunner>(1.0f / 30.0f);
        CreatePropertyBindingCache();
        OnAnimationEngineInitialized();
        // Skinned mesh renderers ask the device for their resources when they wake.
        CreateGraphicsCapsInstance();
        SetGfxDevice(&device);
        SetThreadGfxDevice(&device);
        character.Build("Character");
    }
    void TearDown() override
    {
        // Roughly the reverse of SetUp: characters and clips go first, while the animation engine,
        // the binding cache and the graphics device still exist, and the device is taken away
        // last.
        character.Destroy();
        // The twin is built by one test only; its root stays null in the others.
        if (twin.root != nullptr)
            twin.Destroy();
        for (Object* o : objects)
            DestroySingleObject(o);
        OnAnimationEngineCleanup();
        DestroyPropertyBindingCache();
        stages.reset();
        SetThreadGfxDevice(nullptr);
        SetGfxDevice(nullptr);
    }
    // Hips/Spine's local position moving over one second.
    AnimationClip* SpineClip()
    {
        AnimationClip* clip = animatorscene::NewPositionClip("Hips/Spine", {0.0f, 0.21f, 0.0f}, {0.3f, 0.5f, -0.2f});
        // Hands the clip over to TearDown, which destroys it after the characters that may be
        // playing it.
        objects.push_back(clip);
        return clip;
    }
    // An empty list passes a count of 0, so no bone is exposed.
    void Optimize(const std::vector<const char*>& exposed)
    {
        OptimizeTransformHierarchy(*character.root, exposed.data(), exposed.size());
    }

    std::unique_ptr<animatorscene::StageRunner> stages;
    RecordingGfxDevice device;
    Character character;
    Character twin;
    std::vector<Object*> objects;
};

TEST_F(TransformHierarchyOptimizationTest, OnlyExposedBonesAndObjectsWithComponentsStay)
{
    // Read in advance, because the hips are not exposed and their Transform is gone after the
    // call.
    const Vector3f hips = character.bones[0]->GetPosition();
    Optimize({"Hips/Spine/Chest"});
    // The renderer stands where its root bone stood.
    const Vector3f body = character.body->QueryTransform()->GetPosition();
    EXPECT_NEAR(body.x, hips.x, 1e-5f);
    EXPECT_NEAR(body.y, hips.y, 1e-5f);
    EXPECT_NEAR(body.z, hips.z, 1e-5f);
    EXPECT_FALSE(character.animator->GetHasTransformHierarchy());
    std::vector<std::string> names;
    for (Transform* t : character.Below())
        names.push_back(t->GetGameObject().GetName());
    // The order of the remaining objects is not part of the test, so the names are sorted before
    // the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Body", "Chest"}));
    // Found by its bare name, which means that Hips and Spine no longer stand between it and the
    // root.
    Transform* chest = character.Root().FindByPath("Chest");
    ASSERT_NE(chest, nullptr);
    EXPECT_EQ(chest->GetParent(), &character.Root());
    EXPECT_TRUE(character.renderer->GetBones().empty());
    EXPECT_EQ(character.renderer->GetRootBone(), nullptr);

    // The second call finds the hierarchy optimised already.
    const size_t before = character.Below().size();
    // Names one bone more than the first call did. Hips must not come back, and Chest must not be
    // handled a second time.
    Optimize({"Hips/Spine/Chest", "Hips"});
    EXPECT_EQ(character.Below().size(), before);
}

TEST_F(TransformHierarchyOptimizationTest, AnObjectOutsideTheSkeletonStaysWithItsBone)
{
    // Added after the avatar was built: not a skeleton node, and it holds a renderer.
    GameObject* prop = bindingtest::MakeNode("Prop", &character.Root().FindByPath(kBonePaths[7])->GetGameObject());
    // The renderer is what keeps the prop, since an object with components beyond its Transform
    // must survive.
    ASSERT_NE(AddComponentByName(*prop, "SkinnedMeshRenderer", nullptr), nullptr);
    // Nothing is exposed, so LeftHand can stay only because the prop hangs from it. It moves up
    // under the root and keeps the prop as its child.
    Optimize({});
    std::vector<std::string> names;
    for (Transform* t : character.Below())
        names.push_back(t->GetGameObject().GetName());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Body", "LeftHand", "Prop"}));
    Transform* hand = character.Root().FindByPath("LeftHand");
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(hand->GetParent(), &character.Root());
    EXPECT_EQ(prop->QueryTransform()->GetParent(), hand);
}

TEST_F(TransformHierarchyOptimizationTest, DeoptimizingRebuildsEveryBoneReusingSurvivors)
{
    // Here the exposed bone is given by its bare name; the first test gives the full path. Both
    // are accepted.
    Optimize({"Chest"});
    Transform* chest = character.Root().FindByPath("Chest");
    ASSERT_NE(chest, nullptr);
    DeoptimizeTransformHierarchy(*character.root);
    EXPECT_TRUE(character.animator->GetHasTransformHierarchy());
    for (const char* path : kBonePaths)
        EXPECT_NE(character.Root().FindByPath(path), nullptr) << path;
    // Compares pointers, not names: the same Transform has to be put back under Spine, so
    // references held to it remain valid.
    EXPECT_EQ(character.Root().FindByPath("Hips/Spine/Chest"), chest) << "the surviving Chest is reused";
    // The total is 13. A new Chest beside the surviving one would make it 14.
    EXPECT_EQ(character.Below().size(), kBoneCount + 1) << "12 bones and the body";

    const dynamic_array<PPtr<Transform>>& bones = character.renderer->GetBones();
    ASSERT_EQ(bones.size(), kBoneCount);
    // The restored list must follow the order of the mesh's bones. A correct set in another order
    // would bind vertices to the wrong bones.
    for (size_t i = 0; i < kBoneCount; ++i)
        EXPECT_EQ(bones[i].Get(), character.Root().FindByPath(kBonePaths[i])) << kBonePaths[i];
    EXPECT_EQ(character.renderer->GetRootBone(), character.Root().FindByPath("Hips"));
}

TEST_F(TransformHierarchyOptimizationTest, InsideAnAnimationCallbackBothCallsRefuseAndChangeNothing)
{
    const size_t before = character.Below().size();
    {
        // Acts as a running callback until the end of this block; the calls after the block are
        // allowed again.
        AnimationCallbackGuard guard;
        LogCapture log;
        Optimize({"Chest"});
        EXPECT_EQ(log.Count("OptimizeTransformHierarchy cannot be called during physics trigger/contact or animation event callbacks"), 1u);
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << "one message, not one per refused destruction";
    }
    // The refusal must come before any change: neither the flag nor the objects nor the bone list
    // may show a half done job.
    EXPECT_TRUE(character.animator->GetHasTransformHierarchy());
    EXPECT_EQ(character.Below().size(), before);
    EXPECT_EQ(character.renderer->GetBones().size(), kBoneCount);

    // Outside the guard, so it succeeds and gives the second half an optimised character on which
    // deoptimising can be refused.
    Optimize({});
    const size_t optimized = character.Below().size();
    {
        AnimationCallbackGuard guard;
        LogCapture log;
        DeoptimizeTransformHierarchy(*character.root);
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
    }
    EXPECT_FALSE(character.animator->GetHasTransformHierarchy());
    EXPECT_EQ(character.Below().size(), optimized);
}

TEST_F(TransformHierarchyOptimizationTest, TheEvaluatedSkeletonSkinsAsTheTransformsWould)
{
    // The same rig, left unoptimised. It plays the same clip over the same frames, so its
    // Transforms supply the expected matrices.
    twin.Build("Twin");
    AnimationClip* clip = SpineClip();
    Optimize({});
    animatorscene::PlayClip(*character.animator, clip);
    animatorscene::PlayClip(*twin.animator, clip);
    // Ten frames of 1/30 s are about a third of the one second clip, so the spine is between its
    // two end positions.
    for (int frame = 0; frame < 10; ++frame)
        stages->Frame();
    // Both are asserted because the code below reads the binding's skeleton and the evaluated
    // pose, which are of no use before they are ready.
    ASSERT_TRUE(character.animator->IsAvatarBound());
    ASSERT_TRUE(character.animator->GetAvatarBinding().rootState->m_SkeletonPoseOutputReady);

    const Skeleton& skeleton = *character.animator->GetAvatarBinding().avatarConstant->m_AvatarSkeleton;
    // Maps each mesh bone to its node in the avatar's skeleton, which need not number the bones in
    // the same order.
    std::vector<uint16_t> nodes;
    for (const char* path : kBonePaths)
        nodes.push_back(uint16_t(skeleton.FindNodeIndex(PathHash(path))));
    std::vector<Matrix4x4f> out(kBoneCount);
    // nodes[0] is Hips, the root bone, so the matrices come out relative to it, as the twin's are
    // below.
    AnimatorSkinJobData job{character.animator, nodes.data(), nodes[0], int32_t(kBoneCount), &character.mesh->GetSharedMeshData(),
        AnimatorSkinJobData::kSkinMatrices, out.data()};
    // Called directly instead of being scheduled, so out is filled when it returns.
    AnimatedPoseSkinningJob(&job);

    // What the twin's Transforms give: each bone in its root bone's space, times its bind pose.
    const Matrix4x4f toRoot = twin.bones[0]->GetWorldToLocalMatrix();
    const dynamic_array<Matrix4x4f>& bindPoses = twin.mesh->GetSharedMeshData().m_BindPose;
    for (size_t i = 0; i < kBoneCount; ++i)
    {
        Matrix4x4f relative, expected;
        // Multiplying by the inverse of the root bone's matrix removes the character's place in
        // the world and leaves the bone relative to Hips.
        MultiplyMatrices3x4(toRoot, twin.bones[i]->GetLocalToWorldMatrix(), relative);
        // The bind pose is applied first: it takes a vertex from the mesh into the bone's space,
        // and the left factor carries it on to the root bone.
        MultiplyMatrices3x4(relative, bindPoses[i], expected);
        // Compares every element, with a wider tolerance than elsewhere, since rounding adds up
        // over the matrix products along a chain of bones.
        for (int e = 0; e < 16; ++e)
            EXPECT_NEAR(out[i][e], expected[e], 1e-4f) << kBonePaths[i] << " element " << e;
    }
    // The clip moved the spine: the skinning is not the rest pose's.
    EXPECT_GT(std::fabs(twin.bones[1]->GetLocalPosition().x), 0.01f);
}
}
