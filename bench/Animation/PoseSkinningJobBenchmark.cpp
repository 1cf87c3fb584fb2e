// The skinning job of renderers bound to an Animator's skeleton: 1,000 jobs over a 100-bone
// evaluated pose on two workers, each writing 100 skin matrices (bones relative to the root, times
// their bind poses). The reference does the same root-relative product and bind-pose multiply
// with glm over the same matrices in a plain loop on one thread.
#include <benchmark/benchmark.h>
#include <cstring>
#include <string>
#include <vector>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include "Modules/Animation/AnimationModule.h"
#include "Modules/Animation/Animator/AnimatedPoseSkinning.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/Avatar.h"
#include "Modules/Animation/AvatarBuilder/AvatarBuilder.h"
#include "Runtime/Animation/AnimationInterface.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Animation/SkeletonOperations.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Objects/TestManagers.h"
#include "Runtime/Threads/ThreadId.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Times AnimatedPoseSkinningJob against a glm loop that computes the same matrices. PoseScene
// builds ten chains of bones with an avatar and an Animator, then fills the Animator's pose
// buffers directly instead of running an evaluation. The job benchmark hands the prepared jobs to
// the workers through RunJob, each job writing its own slice of the output. The glm loop reads the
// same pose, bone indices and bind poses and writes to a separate array.
const int kBones = 100;
const int kJobs = 1000;

// The jobs hold raw pointers into indices, mesh and output, so those must not be resized, nor the
// scene moved, once the constructor has finished.
struct PoseScene
{
    GameObject* character = nullptr;
    Avatar* avatar = nullptr;
    Animator* animator = nullptr;
    std::vector<uint16_t> indices;
    SharedMeshData mesh{kMemGeometry};
    std::vector<AnimatorSkinJobData> jobs;
    std::vector<Matrix4x4f> output;
    uint32_t root = 0;
    // A copy of the character-space matrices, kept for the glm loop.
    std::vector<AffineMatrix> globals;

    PoseScene()
    {
        rendertest::EnsureRendererEnvironment();
        testmanagers::EnsureManagerContext();
        SetMainThreadIdIfUnset();
        CreateDirectorManager();
        // Ten chains of ten bones under the character, each bone turned and offset a little.
        character = CreateGameObject("Character", "Transform", nullptr);
        std::vector<std::string> paths;
        for (int chain = 0; chain < 10; ++chain)
        {
            // Each chain starts again at the character with an empty path, so the third bone of
            // chain 3 has the path "B3_0/B3_1/B3_2".
            Transform* parent = character->QueryTransform();
            std::string path;
            for (int link = 0; link < 10; ++link)
            {
                const std::string name = "B" + std::to_string(chain) + "_" + std::to_string(link);
                GameObject* bone = CreateGameObject(name.c_str(), "Transform", nullptr);
                Transform& t = *bone->QueryTransform();
                t.SetParent(parent);
                t.SetLocalPosition(Vector3f(0.1f * float(chain), 0.2f, 0.05f * float(link)));
                // The sine and cosine of 5 degrees, so each link turns 10 degrees about Y relative
                // to its parent, and the tenth link of a chain ends up at 100 degrees.
                t.SetLocalRotation(Quaternionf(0.0f, 0.0871557f, 0.0f, 0.9961947f));
                parent = &t;
                path = path.empty() ? name : path + "/" + name;
                paths.push_back(path);
            }
        }
        // The hierarchy has to be complete by now, as the avatar is built from it.
        avatar = NewObject<Avatar>();
        (void)AvatarBuilder::BuildAvatar(*avatar, *character, HumanDescription(), AvatarBuilderOptions{kGenericAvatar, false});
        animator = static_cast<Animator*>(AddComponentByName(*character, "Animator", nullptr));
        // The avatar is set before initialisation, and the binding data is read only after it.
        animator->SetAvatar(avatar);
        animator->SetHasTransformHierarchy(false);
        (void)animator->EnsureInitialized();
        const AvatarBindingData& binding = animator->GetAvatarBinding();
        const AvatarConstant& constant = *binding.avatarConstant;
        const Skeleton& skeleton = *constant.m_AvatarSkeleton;
        // The state after an evaluation: the default pose as the evaluated one, in both forms.
        SkeletonPoseCopy(*constant.m_DefaultPose, *binding.poseBuffers->m_RigPose);
        LabelAllocator heap(kMemAnimation);
        SkeletonPose* global = CreateSkeletonPose(skeleton, heap);
        SkeletonPoseComputeGlobal(skeleton, *binding.poseBuffers->m_RigPose, *global);
        // The rig pose holds transforms relative to the parent, while the matrix pose holds them
        // relative to the character. The matrices therefore come from the global pose computed
        // above, not from the rig pose.
        for (uint32_t i = 0; i < skeleton.m_Count; ++i)
            binding.poseBuffers->m_RigMatrixPose->m_X[i] = XformToMatrix(global->m_X[i]);
        for (uint32_t i = 0; i < skeleton.m_Count; ++i)
            globals.push_back(binding.poseBuffers->m_RigMatrixPose->m_X[i]);
        DestroySkeletonPose(global, heap);
        // Raised only after both buffers are filled, since it marks the skeleton pose as ready.
        binding.rootState->m_SkeletonPoseOutputReady = true;
        // Nodes are looked up by the CRC32 of the bone's full path below the character. The order
        // follows paths, so bone b is link b % 10 of chain b / 10.
        for (const std::string& p : paths)
            indices.push_back(uint16_t(skeleton.FindNodeIndex(ComputeCRC32(p.c_str(), p.size()))));
        // The first bone of the first chain; the skin matrices are relative to it.
        root = indices[0];
        for (int b = 0; b < kBones; ++b)
        {
            // The character's inverse world matrix, shifted along X by 0 to 0.99, so that the
            // bones have different bind poses.
            Matrix4x4f bind = character->QueryTransform()->GetWorldToLocalMatrix();
            bind.Get(0, 3) += 0.01f * float(b);
            mesh.m_BindPose.push_back(bind);
        }
        // Sized before the job pointers are taken, as a later resize could move the storage. Job 3
        // writes elements 300 to 399, and no two jobs share an element.
        output.resize(size_t(kJobs) * kBones);
        for (int j = 0; j < kJobs; ++j)
            jobs.push_back(AnimatorSkinJobData{animator, indices.data(), root, kBones, &mesh, AnimatorSkinJobData::kSkinMatrices,
                                               output.data() + size_t(j) * kBones});
    }
};
}

namespace
{
PoseScene& Scene()
{
    static PoseScene scene;
    return scene;
}

void RunJob(void* userData, uint32_t index)
{
    // The workers get the same userData for each index, so the index alone selects the job.
    AnimatedPoseSkinningJob(&static_cast<AnimatorSkinJobData*>(userData)[index]);
}

void BM_PoseSkinningJob_Ours(benchmark::State& state)
{
    PoseScene& scene = Scene();
    // The job system is created and destroyed within the function, because the benchmark library
    // may call it several times.
    CreateJobSystem(2);
    for (auto _ : state)
    {
        JobFence fence;
        ScheduleJobForEach(fence, &RunJob, scene.jobs.data(), uint32_t(scene.jobs.size()));
        // Waiting inside the loop puts the whole batch into the measured time and keeps the next
        // iteration from writing to the same output while jobs are still running.
        SyncJobFence(fence);
        benchmark::DoNotOptimize(scene.output.data());
    }
    StopJobSystem();
    DestroyJobSystem();
    state.SetItemsProcessed(state.iterations() * kJobs * kBones);
}

// An affine column stores three values, so the bottom row is filled in as 0, 0, 0, 1.
glm::mat4 ToGlm(const AffineMatrix& m)
{
    glm::mat4 g(1.0f);
    for (int c = 0; c < 4; ++c)
        g[c] = glm::vec4(m.m_Columns[c].x, m.m_Columns[c].y, m.m_Columns[c].z, c == 3 ? 1.0f : 0.0f);
    return g;
}

// The same product per bone: the root's inverse rotation and translation, then the bind pose.
void BM_PoseSkinningJob_GlmLoop(benchmark::State& state)
{
    PoseScene& scene = Scene();
    const AvatarBindingData& binding = scene.animator->GetAvatarBinding();
    std::vector<glm::mat4> global;
    for (const AffineMatrix& m : scene.globals)
        global.push_back(ToGlm(m));
    std::vector<glm::mat4> bind;
    for (const Matrix4x4f& m : scene.mesh.m_BindPose)
        bind.push_back(glm::make_mat4(m.m_Data));
    std::vector<glm::mat4> out(size_t(kJobs) * kBones);
    for (auto _ : state)
    {
        for (int j = 0; j < kJobs; ++j)
        {
            // Root rotation recomputed per job, as each job asks for its pose.
            glm::quat rootRotation(1.0f, 0.0f, 0.0f, 0.0f);
            // Climbs from the root bone to the top of the skeleton, where the parent index is
            // negative. Each parent's rotation is multiplied on the left, which turns the local
            // rotations into a character-space one.
            for (int32_t n = int32_t(scene.root); n >= 0; n = binding.avatarConstant->m_AvatarSkeleton->m_Node[n].m_ParentId)
            {
                const float4& r = binding.poseBuffers->m_RigPose->m_X[n].q;
                rootRotation = glm::quat(r.w, r.x, r.y, r.z) * rootRotation;
            }
            // For a unit quaternion the conjugate is the inverse; normalising first removes the
            // rounding error the product has gathered.
            const glm::mat4 inverseRotation = glm::mat4_cast(glm::conjugate(glm::normalize(rootRotation)));
            // The root's position, rotated and negated. Added to a rotated bone position it leaves
            // the bone's offset from the root, which is zero for the root itself.
            const glm::vec3 t = -glm::vec3(inverseRotation * global[scene.root][3]);
            glm::mat4* o = out.data() + size_t(j) * kBones;
            for (int b = 0; b < kBones; ++b)
            {
                glm::mat4 a = inverseRotation * global[scene.indices[size_t(b)]];
                // The zero in w leaves the column's w at 1, so the matrix stays affine.
                a[3] += glm::vec4(t, 0.0f);
                // The bind pose is on the right, so it acts on a vertex before the bone's matrix
                // does.
                o[b] = a * bind[size_t(b)];
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kJobs * kBones);
}
}

BENCHMARK(BM_PoseSkinningJob_GlmLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PoseSkinningJob_Ours)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Same bone count on both sides, so the time ratio is the ratio per bone.
    reporter.TimeRatio("BM_PoseSkinningJob_Ours", "BM_PoseSkinningJob_GlmLoop", TimeGoal::AtMost(1.3));
    benchmark::Shutdown();
    return 0;
}
