// Per humanoid on the synthetic 56-node rig (25 body and 30 finger bones under a root): reading a
// human pose from a skeleton pose, writing it back, and the IK pass with four goals and look-at
// at weight 1; 100 humanoids shared by 2 workers. The reference is a plain scalar loop over the
// same arrays doing the per-bone arithmetic the conversions rest on, pass for pass: the
// local-to-global compositions, every muscle triple taken out and set in as often as the
// conversions need it, and one two-bone solve per limb.
#include "Runtime/Testing/Animation/HumanPoseTestHelpers.h"
#include "Runtime/Testing/Animation/SyntheticHumanoid.h"
#include "bench/BenchRatioReporter.h"
#include <algorithm>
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
    Humanoid(const Skeleton& skeleton, AnimationAllocator& heap) : heap(heap), triples(skeleton.m_Count)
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
    // The scalar reference's muscle triples, one per node.
    std::vector<float3> triples;
};

struct Crowd
{
    LabelAllocator heap{kMemAnimation};
    std::unique_ptr<SyntheticHumanoid> rig;
    std::vector<std::unique_ptr<Humanoid>> members;
    // Per node, for the scalar reference: a human body bone; one of the limb bones whose
    // rotation the read first reduces to what its muscles express.
    std::vector<char> body, clamped;

    Crowd()
    {
        rig = std::make_unique<SyntheticHumanoid>(heap);
        rig->SetUp();
        const Human& human = *rig->human;
        body.assign(rig->skeleton->m_Count, 0);
        clamped.assign(rig->skeleton->m_Count, 0);
        for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
            if (human.m_HumanBoneIndex[bone] >= 0)
                body[human.m_HumanBoneIndex[bone]] = 1;
        for (int32_t bone : {kLeftShoulder, kRightShoulder, kLeftUpperArm, kRightUpperArm, kLeftUpperLeg, kRightUpperLeg, kLeftLowerArm, kRightLowerArm, kLeftLowerLeg, kRightLowerLeg})
            clamped[human.m_HumanBoneIndex[bone]] = 1;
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
// The passes the conversions and the IK pass cannot do without, each as plain scalar code:
// reading a pose composes the input's globals, takes every muscle triple out and back in (the
// limb bones first, then all), composes again, takes the final triples out and replays the body
// triples on the reference pose for the body frame; writing it back sets every triple and
// composes, the caller composes once more for the IK pass, which bends each limb's middle joint
// and turns its top bone. Finger globals and finger triples on the reference pose feed nothing
// the read returns, so those two passes cover the body nodes only.

// The helpers are declared inline so that the compiler folds them into the loops, as it does the
// engine's kernels; called out of line they cost the reference a third of its time.
struct Q
{
    float x, y, z, w;
};
inline Q Mul(Q a, Q b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
inline Q Conj(Q q) { return {-q.x, -q.y, -q.z, q.w}; }
inline Q FromF4(const float4& f) { return {f.x, f.y, f.z, f.w}; }
inline Q Unit(Q q)
{
    float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    float k = n > 0 ? 1 / n : 0;
    return {q.x * k, q.y * k, q.z * k, q.w * k};
}
inline void Rotate(Q q, const float* v, float* out)
{
    float tx = 2 * (q.y * v[2] - q.z * v[1]), ty = 2 * (q.z * v[0] - q.x * v[2]), tz = 2 * (q.x * v[1] - q.y * v[0]);
    out[0] = v[0] + q.w * tx + (q.y * tz - q.z * ty);
    out[1] = v[1] + q.w * ty + (q.z * tx - q.x * tz);
    out[2] = v[2] + q.w * tz + (q.x * ty - q.y * tx);
}

// Globals of the nodes `use` marks (all when null), parents before children.
void Compose(const Skeleton& skeleton, const xform* in, xform* out, const char* use)
{
    out[0] = in[0];
    for (uint32_t i = 1; i < skeleton.m_Count; ++i)
    {
        if (use != nullptr && !use[i])
            continue;
        const xform& p = out[skeleton.m_Node[i].m_ParentId];
        const xform& l = in[i];
        float scaled[3] = {p.s.x * l.t.x, p.s.y * l.t.y, p.s.z * l.t.z}, moved[3];
        Rotate(FromF4(p.q), scaled, moved);
        out[i].t = float3(p.t.x + moved[0], p.t.y + moved[1], p.t.z + moved[2]);
        Q q = Mul(FromF4(p.q), FromF4(l.q));
        out[i].q = float4(q.x, q.y, q.z, q.w);
        out[i].s = float3(p.s.x * l.s.x, p.s.y * l.s.y, p.s.z * l.s.z);
    }
}

float Limit(const Axes& axes, int k, float value) { return value < 0 ? -axes.m_Limit.m_Min[k] : axes.m_Limit.m_Max[k]; }

// The three limit-scaled angles of a local rotation in its muscle frame.
void GetTriple(const Axes& axes, const float4& rotation, float* muscles)
{
    Q f = Mul(Mul(Conj(FromF4(axes.m_PreQ)), FromF4(rotation)), FromF4(axes.m_PostQ));
    float w = std::fabs(f.w) < 1e-6f ? 1e-6f : f.w;
    float t[3] = {f.x / w, f.y / w, f.z / w};
    if (axes.m_Type == 1 || axes.m_Type == 2)
    {
        float sign = axes.m_Type == 1 ? 1.0f : -1.0f, twist = 1 + t[0] * t[0];
        float y = (t[1] - sign * t[0] * t[2]) / twist, z = (t[2] + sign * t[0] * t[1]) / twist;
        t[1] = y;
        t[2] = z;
    }
    for (int k = 0; k < 3; ++k)
    {
        float angle = 2 * std::atan(axes.m_Sgn[k] < 0 ? -t[k] : t[k]);
        float limit = Limit(axes, k, angle);
        muscles[k] = limit != 0 ? angle / limit : 0.0f;
    }
}

// The local rotation of three muscle values: limit-scaled half-angle tangents composed by the
// frame's type, carried from the muscle frame to the bone.
float4 SetTriple(const Axes& axes, const float* muscles)
{
    float t[3];
    for (int k = 0; k < 3; ++k)
    {
        float tangent = std::tan(0.5f * muscles[k] * Limit(axes, k, muscles[k]));
        t[k] = axes.m_Sgn[k] < 0 ? -tangent : tangent;
    }
    Q f = {t[0], t[1], t[2], 1};
    if (axes.m_Type == 1 || axes.m_Type == 2)
    {
        float sign = axes.m_Type == 1 ? 1.0f : -1.0f;
        f.y += sign * t[0] * t[2];
        f.z -= sign * t[0] * t[1];
    }
    Q q = Unit(Mul(Mul(FromF4(axes.m_PreQ), f), Conj(FromF4(axes.m_PostQ))));
    return float4(q.x, q.y, q.z, q.w);
}

// Every node with a muscle frame (of those `use` marks): its triple taken out of `from` (when
// given) and set into `to` (when given).
void Triples(const Skeleton& skeleton, Humanoid& h, const xform* from, xform* to, const char* use)
{
    for (uint32_t i = 1; i < skeleton.m_Count; ++i)
    {
        int32_t id = skeleton.m_Node[i].m_AxesId;
        if (id < 0 || (use != nullptr && !use[i]))
            continue;
        const Axes& axes = skeleton.m_AxesArray[id];
        float* muscles = &h.triples[i].x;
        if (from != nullptr)
            GetTriple(axes, from[i].q, muscles);
        if (to != nullptr)
            to[i].q = SetTriple(axes, muscles);
    }
}

const int32_t kLimbs[4][3] = {{kLeftUpperLeg, kLeftLowerLeg, kLeftFoot}, {kRightUpperLeg, kRightLowerLeg, kRightFoot},
                              {kLeftUpperArm, kLeftLowerArm, kLeftHand}, {kRightUpperArm, kRightLowerArm, kRightHand}};

// Bends the middle joint to 90 per cent of the limb's reach and turns the top bone so that the
// bent end points where the end was.
void SolveLimb(const Human& human, xform* global, const int32_t* limb)
{
    xform& top = global[human.m_HumanBoneIndex[limb[0]]];
    xform& middle = global[human.m_HumanBoneIndex[limb[1]]];
    const float3& a = top.t;
    const float3& b = middle.t;
    const float3& c = global[human.m_HumanBoneIndex[limb[2]]].t;
    float l1 = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
    float l2 = std::sqrt((c.x - b.x) * (c.x - b.x) + (c.y - b.y) * (c.y - b.y) + (c.z - b.z) * (c.z - b.z));
    float reach = 0.9f * (l1 + l2);
    float cosine = (l1 * l1 + l2 * l2 - reach * reach) / (2 * l1 * l2);
    float half = 0.5f * std::acos(cosine < -1 ? -1 : cosine > 1 ? 1 : cosine);
    Q turn = {0, 0, std::sin(half), std::cos(half)};
    Q q = Mul(turn, FromF4(middle.q));
    middle.q = float4(q.x, q.y, q.z, q.w);
    float lower[3] = {c.x - b.x, c.y - b.y, c.z - b.z}, bent[3];
    Rotate(turn, lower, bent);
    float u[3] = {b.x - a.x + bent[0], b.y - a.y + bent[1], b.z - a.z + bent[2]}, v[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
    float uu = u[0] * u[0] + u[1] * u[1] + u[2] * u[2], vv = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    Q arc = Unit({u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0], u[0] * v[0] + u[1] * v[1] + u[2] * v[2] + std::sqrt(uu * vv)});
    q = Mul(arc, FromF4(top.q));
    top.q = float4(q.x, q.y, q.z, q.w);
}

void RunScalar(const Human& human, Humanoid& h)
{
    const Skeleton& skeleton = *human.m_Skeleton;
    const uint32_t count = skeleton.m_Count;
    const char* body = TheCrowd().body.data();
    const char* clamped = TheCrowd().clamped.data();
    const xform* in = h.poses[0]->m_X.Get();
    xform* g1 = h.poses[1]->m_X.Get();
    xform* g2 = h.poses[2]->m_X.Get();
    xform* l2 = h.poses[3]->m_X.Get();
    xform* local = h.poses[5]->m_X.Get();
    xform* global = h.poses[6]->m_X.Get();

    // Reading the pose.
    Compose(skeleton, in, g1, nullptr);
    std::copy(in, in + count, l2);
    Triples(skeleton, h, l2, l2, clamped);
    Triples(skeleton, h, l2, l2, nullptr);
    Compose(skeleton, l2, g2, body);
    Triples(skeleton, h, l2, nullptr, nullptr);
    std::copy(human.m_SkeletonPose->m_X.Get(), human.m_SkeletonPose->m_X.Get() + count, l2);
    Triples(skeleton, h, nullptr, l2, body);
    Compose(skeleton, l2, g2, body);

    // Writing it back, and the globals the IK pass starts from.
    std::copy(human.m_SkeletonPose->m_X.Get(), human.m_SkeletonPose->m_X.Get() + count, local);
    Triples(skeleton, h, nullptr, local, nullptr);
    Compose(skeleton, local, global, nullptr);
    local[human.m_HumanBoneIndex[kHips]] = global[human.m_HumanBoneIndex[kHips]];
    Compose(skeleton, local, global, nullptr);
    for (const auto& limb : kLimbs)
        SolveLimb(human, global, limb);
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
    // Two workers share the crowd, so the wall time of one iteration covers all of it.
    if (const double perIteration = reporter.Fastest(ours); perIteration > 0.0)
        BenchRatioReporter::PrintAmountLine(ours, perIteration / kHumanoids, "us per humanoid (wall, 2 workers)",
                                            AmountGoal::None("the ratio above carries the goal"));
    benchmark::Shutdown();
    return 0;
}
