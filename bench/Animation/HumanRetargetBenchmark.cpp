// Per humanoid on the synthetic 56-node rig (25 body and 30 finger bones under a root): reading a
// human pose from a skeleton pose, writing it back, and the IK pass with four goals and look-at
// at weight 1; 100 humanoids shared by 2 workers. The reference is a plain scalar loop over the
// same arrays doing the per-bone arithmetic the conversion rests on: one local-to-global
// composition, the three limit angles of every muscle triple and one two-bone solve per limb.
#include "Runtime/Testing/Animation/HumanPoseTestHelpers.h"
#include "Runtime/Testing/Animation/SyntheticHumanoid.h"
#include "bench/BenchRatioReporter.h"
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr int kHumanoids = 100;
constexpr int kWorkers = 2;

struct Humanoid
{
    Humanoid(const Skeleton& skeleton, AnimationAllocator& heap) : heap(heap)
    {
        for (SkeletonPose*& pose : poses)
            pose = CreateSkeletonPose(skeleton, heap);
    }
    ~Humanoid()
    {
        for (SkeletonPose* pose : poses)
            DestroySkeletonPose(pose, heap);
    }
    AnimationAllocator& heap;
    SkeletonPose* poses[7];
    HumanPose pose, work;
};

struct Crowd
{
    LabelAllocator heap{kMemAnimation};
    std::unique_ptr<SyntheticHumanoid> rig;
    std::vector<std::unique_ptr<Humanoid>> members;

    Crowd()
    {
        rig = std::make_unique<SyntheticHumanoid>(heap);
        rig->SetUp();
        std::mt19937 random(9);
        std::uniform_real_distribution<float> muscle(-0.6f, 0.6f);
        for (int i = 0; i < kHumanoids; ++i)
        {
            members.push_back(std::make_unique<Humanoid>(*rig->skeleton, heap));
            Humanoid& h = *members.back();
            HumanPose start;
            start.Clear();
            for (float& value : start.m_DoFArray)
                value = muscle(random);
            (void)Human::HumanPoseToSkeletonPose(*rig->human, start, nullptr, xform(), h.work, *h.poses[0], *h.poses[1]);
        }
    }
};

Crowd& TheCrowd()
{
    static Crowd crowd;
    return crowd;
}

void RunOurs(const Human& human, Humanoid& h)
{
    SkeletonPose& input = *h.poses[0];
    h.pose.Clear();
    (void)Human::SkeletonPoseToHumanPose(human, input, h.pose, *h.poses[1], *h.poses[2], *h.poses[3], *h.poses[4], nullptr);
    h.pose.m_LookAtPosition = float3(0.3f, 1.7f, 1.0f);
    h.pose.m_LookAtWeight = float4(1, 1, 1, 1);
    for (HumanGoal& goal : h.pose.m_GoalArray)
        goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 1.0f;
    SkeletonPose& local = *h.poses[5];
    SkeletonPose& global = *h.poses[6];
    (void)Human::HumanPoseToSkeletonPose(human, h.pose, nullptr, xform(), h.work, local, global);
    SkeletonPoseComputeGlobal(*human.m_Skeleton, local, global);
    Human::ApplyIK(human, h.pose, local, global, *h.poses[4]);
}

// ---- The scalar reference ------------------------------------------------------------------

struct Q
{
    float x, y, z, w;
};
Q Mul(Q a, Q b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
Q Conj(Q q) { return {-q.x, -q.y, -q.z, q.w}; }
Q FromF4(const float4& f) { return {f.x, f.y, f.z, f.w}; }
void Rotate(Q q, const float* v, float* out)
{
    float tx = 2 * (q.y * v[2] - q.z * v[1]), ty = 2 * (q.z * v[0] - q.x * v[2]), tz = 2 * (q.x * v[1] - q.y * v[0]);
    out[0] = v[0] + q.w * tx + (q.y * tz - q.z * ty);
    out[1] = v[1] + q.w * ty + (q.z * tx - q.x * tz);
    out[2] = v[2] + q.w * tz + (q.x * ty - q.y * tx);
}

void RunScalar(const Human& human, Humanoid& h)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const xform* in = h.poses[0]->m_X.Get();
    xform* out = h.poses[6]->m_X.Get();
    out[0] = in[0];
    for (uint32_t i = 1; i < skeleton.m_Count; ++i)
    {
        const xform& p = out[skeleton.m_Node[i].m_ParentId];
        const xform& l = in[i];
        float scaled[3] = {p.s.x * l.t.x, p.s.y * l.t.y, p.s.z * l.t.z}, moved[3];
        Rotate(FromF4(p.q), scaled, moved);
        out[i].t = float3(p.t.x + moved[0], p.t.y + moved[1], p.t.z + moved[2]);
        Q q = Mul(FromF4(p.q), FromF4(l.q));
        out[i].q = float4(q.x, q.y, q.z, q.w);
        out[i].s = float3(p.s.x * l.s.x, p.s.y * l.s.y, p.s.z * l.s.z);
    }
    for (uint32_t i = 1; i < skeleton.m_Count; ++i)
    {
        int32_t id = skeleton.m_Node[i].m_AxesId;
        if (id < 0)
            continue;
        const Axes& axes = skeleton.m_AxesArray[id];
        Q f = Mul(Mul(Conj(FromF4(axes.m_PreQ)), FromF4(in[i].q)), FromF4(axes.m_PostQ));
        float w = std::fabs(f.w) < 1e-6f ? 1e-6f : f.w;
        float angles[3] = {2 * std::atan(f.x / w), 2 * std::atan(f.y / w), 2 * std::atan(f.z / w)};
        for (int k = 0; k < 3; ++k)
        {
            float limit = angles[k] < 0 ? -axes.m_Limit.m_Min[k] : axes.m_Limit.m_Max[k];
            h.pose.m_DoFArray[(i + k) % kHumanMuscleCount] = limit != 0 ? angles[k] / limit : 0.0f;
        }
    }
    static const int32_t kLimbs[4][3] = {{kLeftUpperLeg, kLeftLowerLeg, kLeftFoot}, {kRightUpperLeg, kRightLowerLeg, kRightFoot},
                                         {kLeftUpperArm, kLeftLowerArm, kLeftHand}, {kRightUpperArm, kRightLowerArm, kRightHand}};
    for (const auto& limb : kLimbs)
    {
        const float3& a = out[human.m_HumanBoneIndex[limb[0]]].t;
        const float3& b = out[human.m_HumanBoneIndex[limb[1]]].t;
        const float3& c = out[human.m_HumanBoneIndex[limb[2]]].t;
        float l1 = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
        float l2 = std::sqrt((c.x - b.x) * (c.x - b.x) + (c.y - b.y) * (c.y - b.y) + (c.z - b.z) * (c.z - b.z));
        float reach = 0.9f * (l1 + l2);
        float cosine = (l1 * l1 + l2 * l2 - reach * reach) / (2 * l1 * l2);
        float half = 0.5f * std::acos(cosine < -1 ? -1 : cosine > 1 ? 1 : cosine);
        xform& middle = out[human.m_HumanBoneIndex[limb[1]]];
        Q turn = {0, 0, std::sin(half), std::cos(half)};
        Q q = Mul(turn, FromF4(middle.q));
        middle.q = float4(q.x, q.y, q.z, q.w);
    }
}

template<void (*Run)(const Human&, Humanoid&)>
void BM_Crowd(benchmark::State& state)
{
    Crowd& crowd = TheCrowd();
    const Human& human = *crowd.rig->human;
    const int per = kHumanoids / kWorkers;
    const int first = state.thread_index() * per;
    for (auto _ : state)
    {
        for (int i = first; i < first + per; ++i)
            Run(human, *crowd.members[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * per);
}

void BM_Humanoids_Ours(benchmark::State& state) { BM_Crowd<RunOurs>(state); }
void BM_Humanoids_Scalar(benchmark::State& state) { BM_Crowd<RunScalar>(state); }
}

BENCHMARK(BM_Humanoids_Scalar)->Threads(kWorkers)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Humanoids_Ours)->Threads(kWorkers)->UseRealTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    TheCrowd();
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const char* ours = "BM_Humanoids_Ours/real_time/threads:2";
    const char* scalar = "BM_Humanoids_Scalar/real_time/threads:2";
    reporter.TimeRatio(ours, scalar, TimeGoal::AtMost(1.5));
    double perIteration = reporter.Fastest(ours);
    if (perIteration > 0.0)
    {
        // Two workers share the crowd, so the wall time of one iteration covers all 100.
        double perHumanoid = perIteration / kHumanoids;
        printf("%-40s %.2f us per humanoid (wall, 2 workers), %.2f%% of a 60 Hz frame for %d humanoids\n", "BM_Humanoids_Ours", perHumanoid,
            100.0 * perIteration / 16666.7, kHumanoids);
    }
    benchmark::Shutdown();
    return 0;
}
