// Skin matrices from an Animator's skeleton pose: against the Transforms of the hierarchy the
// default pose was read from, with and without bind poses, as global matrices, and with indices
// mapped against another skeleton.
#include "Modules/Animation/Animator/AnimatedPoseSkinning.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Modules/Animation/AnimationModule.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/Avatar.h"
#include "Modules/Animation/AvatarBuilder/AvatarBuilder.h"
#include "Modules/Animation/Bindings/PropertyBindingCache.h"
#include "Runtime/Testing/Animation/BindingTestSupport.h"
#include "Runtime/Animation/AnimationInterface.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/Skeleton.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/TestManagers.h"
#include "Runtime/Threads/ThreadId.h"

namespace poseskinningtest
{
// Compares the matrices of the animated pose skinning job with matrices worked out from real
// Transforms. The fixture poses a four-bone character, builds a generic avatar from that pose and
// binds an Animator to it, so the Transforms and the Animator's default pose describe the same
// skeleton. Paths, Transforms and node indices are kept in one bone order, so element i means the
// same bone in each array. The tests then vary the mode, the root, the bind poses and the indices,
// and finally run several jobs at once through the job system.
const char* const kBonePaths[] = {"Hips", "Hips/Spine", "Hips/Spine/Chest", "Hips/LeftLeg"};
const int32_t kBoneCount = 4;

class AnimatedPoseSkinningTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rendertest::EnsureRendererEnvironment();
        testmanagers::EnsureManagerContext();
        CreateDirectorManager();
        CreatePropertyBindingCache();
        character = CreateGameObject("Character", "Transform", nullptr);
        GameObject* hips = bindingtest::MakeNode("Hips", character);
        GameObject* spine = bindingtest::MakeNode("Spine", hips);
        GameObject* chest = bindingtest::MakeNode("Chest", spine);
        GameObject* leg = bindingtest::MakeNode("LeftLeg", hips);
        bones = {hips->QueryTransform(), spine->QueryTransform(), chest->QueryTransform(), leg->QueryTransform()};
        // The character stands away from the origin and is turned 45 degrees about Y (0.3826834 is
        // the sine of 22.5), so a world matrix cannot be mistaken for a root-relative one. Spine
        // turns 30 degrees about X and LeftLeg 15 about Z. All of this has to be set before the
        // avatar is built, because the build reads the pose from the Transforms.
        character->QueryTransform()->SetPosition(Vector3f(2.0f, 0.5f, -1.0f));
        character->QueryTransform()->SetRotation(Quaternionf(0.0f, 0.3826834f, 0.0f, 0.9238795f));
        bones[0]->SetLocalPosition(Vector3f(0.0f, 1.0f, 0.0f));
        bones[1]->SetLocalPosition(Vector3f(0.0f, 0.3f, 0.1f));
        bones[1]->SetLocalRotation(Quaternionf(0.258819f, 0.0f, 0.0f, 0.9659258f));
        bones[2]->SetLocalPosition(Vector3f(0.0f, 0.4f, 0.0f));
        bones[3]->SetLocalPosition(Vector3f(-0.1f, -0.1f, 0.0f));
        bones[3]->SetLocalRotation(Quaternionf(0.0f, 0.0f, 0.1305262f, 0.9914449f));
        // A generic avatar of the hierarchy: its default pose is the pose above.
        avatar = NewObject<Avatar>();
        ASSERT_EQ(AvatarBuilder::BuildAvatar(*avatar, *character, HumanDescription(), AvatarBuilderOptions{kGenericAvatar, false}), core::string());
        animator = static_cast<Animator*>(AddComponentByName(*character, "Animator", nullptr));
        animator->SetAvatar(avatar);
        // Skeleton poses in matrix form exist for Animators without a Transform hierarchy; the
        // Transforms stay here to compare with.
        animator->SetHasTransformHierarchy(false);
        (void)animator->EnsureInitialized();
        // The lines below dereference the bound avatar's constant, so an unbound avatar has to end
        // the setup here.
        ASSERT_TRUE(animator->IsAvatarBound());
        const Skeleton& skeleton = *animator->GetAvatarBinding().avatarConstant->m_AvatarSkeleton;
        for (const char* path : kBonePaths)
        {
            // Nodes are looked up by the hash of the whole path below the character, not by the
            // bone's own name. The result is checked before the cast, since a negative index would
            // turn into a large uint16_t.
            int32_t node = skeleton.FindNodeIndex(ComputeCRC32(path, std::strlen(path)));
            ASSERT_GE(node, 0) << path;
            indices.push_back(uint16_t(node));
        }
        // The first index past the skeleton, which the out-of-range test uses as a bone and, with
        // 5 added, as a root.
        nodeCount = skeleton.m_Count;
    }
    // The Animator goes with its GameObject, before the avatar it uses and before the two managers
    // that were created first.
    void TearDown() override
    {
        DestroyGameObjectHierarchy(*character);
        DestroySingleObject(avatar);
        DestroyDirectorManager();
        DestroyPropertyBindingCache();
    }

    // Calls the job directly on this thread. The output holds kBoneCount matrices whatever count
    // says, so count must not be larger than that.
    std::vector<Matrix4x4f> Run(uint8_t mode, uint32_t root, const SharedMeshData* mesh = nullptr, int32_t count = kBoneCount)
    {
        std::vector<Matrix4x4f> out(kBoneCount);
        // The fill value 7 shows which matrices the job never wrote.
        for (Matrix4x4f& m : out)
            std::fill(std::begin(m.m_Data), std::end(m.m_Data), 7.0f);
        AnimatorSkinJobData data{animator, indices.data(), root, count, mesh, mode, out.data()};
        AnimatedPoseSkinningJob(&data);
        return out;
    }

    GameObject* character = nullptr;
    Avatar* avatar = nullptr;
    Animator* animator = nullptr;
    std::vector<Transform*> bones;
    std::vector<uint16_t> indices;
    uint32_t nodeCount = 0;
};

// A tolerance of 0 demands equal elements.
void ExpectMatrixNear(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << "element " << i;
}

TEST_F(AnimatedPoseSkinningTest, GlobalMatricesAreTheBonesWorldMatricesWhateverTheRoot)
{
    // Hips and then Chest as the root: the expected matrices are the same both times, so in this
    // mode the root must have no influence.
    for (uint32_t root : {uint32_t(indices[0]), uint32_t(indices[2])})
    {
        SCOPED_TRACE(root);
        std::vector<Matrix4x4f> out = Run(AnimatorSkinJobData::kBoneWorldMatrices, root);
        for (int32_t i = 0; i < kBoneCount; ++i)
            ExpectMatrixNear(out[i], bones[i]->GetLocalToWorldMatrix(), 1e-4f);
    }
}

TEST_F(AnimatedPoseSkinningTest, SkinMatricesAreRelativeToTheRootAndApplyTheBindPoses)
{
    // Spine is the root here. A bone above it (Hips) and one on another branch (LeftLeg) are
    // covered too, not just its descendants.
    const Matrix4x4f toRoot = bones[1]->GetWorldToLocalMatrix();
    std::vector<Matrix4x4f> relative = Run(AnimatorSkinJobData::kSkinMatrices, indices[1]);
    SharedMeshData mesh(kMemGeometry);
    // The bind poses follow the order of the indices, so matrix i belongs to bone i. Taking them
    // from the current pose makes bone times bind pose the identity.
    for (int32_t i = 0; i < kBoneCount; ++i)
        mesh.m_BindPose.push_back(bones[i]->GetWorldToLocalMatrix());
    std::vector<Matrix4x4f> skinned = Run(AnimatorSkinJobData::kSkinMatrices, indices[1], &mesh);
    for (int32_t i = 0; i < kBoneCount; ++i)
    {
        SCOPED_TRACE(i);
        Matrix4x4f expected;
        MultiplyMatrices3x4(toRoot, bones[i]->GetLocalToWorldMatrix(), expected);
        ExpectMatrixNear(relative[i], expected, 1e-4f);
        // Each bone times its own inverse bind pose leaves the root's inverse.
        ExpectMatrixNear(skinned[i], toRoot, 1e-4f);
    }
}

TEST_F(AnimatedPoseSkinningTest, IndicesOutsideTheSkeletonGiveIdentities)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    {
        // A bone mapped against an earlier, larger skeleton.
        indices[2] = uint16_t(nodeCount);
        std::vector<Matrix4x4f> out = Run(AnimatorSkinJobData::kSkinMatrices, indices[0]);
        ExpectMatrixNear(out[2], identity, 0.0f);
        // Spine relative to Hips keeps its local offset (0, 0.3, 0.1), a sum of about 0.4, so one
        // bad index must not turn its neighbours into identities.
        EXPECT_NE(out[1][12] + out[1][13] + out[1][14], 0.0f);
    }
    {
        LogCapture log;
        // A root outside the skeleton leaves nothing to be relative to: the whole job fails with
        // one message and each matrix becomes an identity, even those of valid bones.
        std::vector<Matrix4x4f> out = Run(AnimatorSkinJobData::kSkinMatrices, nodeCount + 5);
        EXPECT_EQ(log.Count("no animated pose. thread failure."), 1u);
        for (const Matrix4x4f& m : out)
            ExpectMatrixNear(m, identity, 0.0f);
    }
    {
        // With a count of 0 and a valid root nothing is written, not even identities, so the fill
        // value remains.
        std::vector<Matrix4x4f> out = Run(AnimatorSkinJobData::kSkinMatrices, indices[0], nullptr, 0);
        for (const Matrix4x4f& m : out)
            EXPECT_EQ(m[0], 7.0f);
    }
}

// Adapts the skinning job to the for-each form: userData is the array of job records and index
// picks the one this call works on.
void RunSkinJob(void* userData, uint32_t index)
{
    AnimatedPoseSkinningJob(&static_cast<AnimatorSkinJobData*>(userData)[index]);
}

// Renderers run the job on workers, several at once over one Animator's pose.
TEST_F(AnimatedPoseSkinningTest, JobsOnWorkersWriteWhatADirectCallWrites)
{
    const std::vector<Matrix4x4f> direct = Run(AnimatorSkinJobData::kSkinMatrices, indices[1]);
    const uint32_t kJobs = 8;
    // Sized once, before pointers into it are handed out. Job j owns the four matrices from 4 * j,
    // so job 3 writes 12 to 15 and no two jobs share an element.
    std::vector<Matrix4x4f> out(size_t(kJobs) * kBoneCount);
    std::vector<AnimatorSkinJobData> jobs;
    for (uint32_t j = 0; j < kJobs; ++j)
        jobs.push_back(AnimatorSkinJobData{animator, indices.data(), indices[1], kBoneCount, nullptr, AnimatorSkinJobData::kSkinMatrices,
                                           out.data() + size_t(j) * kBoneCount});
    SetMainThreadIdIfUnset();
    // A job system that already exists is used and left running; only one created here is stopped
    // and destroyed.
    const bool ownJobSystem = !JobSystemExists();
    if (ownJobSystem)
        CreateJobSystem(2);
    JobFence fence;
    ScheduleJobForEach(fence, &RunSkinJob, jobs.data(), kJobs);
    // The jobs read the records and write the output through raw pointers, so they must have
    // finished before the results are read or the job system is stopped.
    SyncJobFence(fence);
    if (ownJobSystem)
    {
        StopJobSystem();
        DestroyJobSystem();
    }
    // Same input and same code, so the results have to be equal to the direct call's, not just
    // close.
    for (uint32_t j = 0; j < kJobs; ++j)
        for (int32_t i = 0; i < kBoneCount; ++i)
            ExpectMatrixNear(out[size_t(j) * kBoneCount + size_t(i)], direct[size_t(i)], 0.0f);
}
}
