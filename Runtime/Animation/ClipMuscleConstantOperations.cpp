/*
 * Builds, fills, checks and frees clip constants, deriving their motion data by sampling the clip.
 * CreateClipMuscleConstant makes room for the start and stop values, and InitClipMuscleConstant
 * fills them from two samples, along with the root transforms and the humanoid delta. The index
 * array and the start and stop times must be set before that. ComputeClipAverageSpeed comes after
 * it, because root-derived motion can depend on m_StartX.
 */
#include "Runtime/Animation/ClipMuscleConstantOperations.h"
#include <cmath>
#include <cstring>
#include "Runtime/Animation/ClipHumanPose.h"
#include "Runtime/Animation/ClipMemory.h"
#include "Runtime/Animation/ClipMotion.h"
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Animation/Internal/XformKernels.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
bool AnyIndexEntryMapped(const ClipMuscleConstant& constant, int32_t first, int32_t last)
{
    // Both ends are included, and one mapped slot is enough.
    for (int32_t i = first; i <= last; ++i)
        if (constant.m_IndexArray[i] != -1)
            return true;
    return false;
}

// A memory and output for sampling a whole clip, from the temporary label unless an allocator
// is given; both null when either fails.
struct ClipSampler
{
    // Declared before the allocator reference that may bind to it, and destroyed only after the
    // destructor body has released memory and output through that reference.
    LabelAllocator temporary{kMemTempAlloc};
    AnimationAllocator& allocator;
    ClipMemory* memory = nullptr;
    ClipOutput* output = nullptr;

    explicit ClipSampler(const Clip& clip) : ClipSampler(clip, nullptr) {}
    ClipSampler(const Clip& clip, AnimationAllocator* given) : allocator(given != nullptr ? *given : temporary)
    {
        memory = CreateClipMemory(clip, allocator);
        output = CreateClipOutput(clip, allocator);
    }
    ~ClipSampler()
    {
        DestroyClipOutput(output, allocator);
        DestroyClipMemory(memory, allocator);
    }
    bool Ready() const { return memory != nullptr && output != nullptr; }
};

// The humanoid poses of two samples; the delta is the first relative to the second.
void HumanDelta(const ClipMuscleConstant& constant, const float* first, const float* second, HumanPose& delta, xform& firstRoot,
    xform& secondRoot, xform& firstLeftFoot, xform& firstRightFoot)
{
    HumanPose a;
    HumanPose b;
    a.Clear();
    b.Clear();
    ValuesToHumanPose(constant, first, a);
    ValuesToHumanPose(constant, second, b);
    HumanPose::Sub(delta, a, b);
    // Both foot transforms come from the first sample; goal 0 is the left foot, goal 1 the right.
    firstRoot = a.m_RootX;
    secondRoot = b.m_RootX;
    firstLeftFoot = a.m_GoalArray[0].m_X;
    firstRightFoot = a.m_GoalArray[1].m_X;
}

// The motion transform of one sample: the motion slots, or the root reduced to its yaw and
// offset as root-derived motion is.
xform SampleMotion(const ClipMuscleConstant& c, const float* values, bool hasMotion)
{
    if (hasMotion)
        return GetMotionX(c, values);
    xform root = GetRootX(c, values);
    // Blended orientation uses the start rotation for every sample, so root-derived steps contain
    // no turn and the average angular speed comes out as 0.
    const float4 r = c.m_LoopBlendOrientation ? c.m_StartX.q : root.q;
    float4 offset = OrientationOffsetY(c.m_OrientationOffsetY);
    // The whole start rotation is taken out, not just its yaw. With no offset, a start turned 30
    // degrees about y and a sample turned 50 give 20.
    if (c.m_KeepOriginalOrientation)
        offset = float4(math::QuatMul4(offset.Load(), math::QuatConjugate4(c.m_StartX.q.Load())));
    root.q = float4(math::QuatMul4(offset.Load(), YawOnly(r).Load()));
    return root;
}
}

// A null clip is allowed and gives a constant without curves; an invalid one is refused. The clip
// is linked, not copied, so it must outlive the constant.
ClipMuscleConstant* CreateClipMuscleConstant(Clip* clip, AnimationAllocator& allocator)
{
    core::string problem;
    FAIL_RETURN_VALUE_IF(clip != nullptr && !ClipIsValid(*clip, &problem), nullptr,
        "A clip muscle constant was not made: %s.", problem.c_str());
    ClipMuscleConstant* constant = AnimationNew<ClipMuscleConstant>(allocator);
    if (constant == nullptr)
        return nullptr;
    constant->m_Clip.Set(clip);
    const uint32_t curves = GetClipCurveCount(*constant);
    if (curves == 0)
        return constant;
    void* deltas = allocator.Allocate(sizeof(ValueDelta) * size_t(curves), alignof(ValueDelta));
    // If this allocation fails, the constant is still returned with a count of 0, and
    // ClipMuscleConstantIsValid then rejects it.
    if (deltas != nullptr)
    {
        std::memset(deltas, 0, sizeof(ValueDelta) * size_t(curves));
        constant->m_ValueArrayDelta.Set(static_cast<ValueDelta*>(deltas));
        constant->m_ValueArrayDeltaCount = curves;
    }
    return constant;
}

// Takes the allocator that made the constant. The arrays go first, since their pointers live
// inside it; the clip stays with its owner.
void DestroyClipMuscleConstant(ClipMuscleConstant* constant, AnimationAllocator& allocator)
{
    if (constant == nullptr)
        return;
    allocator.Deallocate(constant->m_ValueArrayReferencePose.Get());
    allocator.Deallocate(constant->m_ValueArrayDelta.Get());
    AnimationDelete(allocator, constant);
}

uint32_t GetClipCurveCount(const ClipMuscleConstant& constant)
{
    const Clip* clip = constant.m_Clip.Get();
    return clip != nullptr ? GetClipCurveCount(*clip) : 0;
}

// A clip mapping just T.z already counts as having motion: its other slots read as no translation
// and no rotation.
bool HasMotionCurves(const ClipMuscleConstant& constant) { return AnyIndexEntryMapped(constant, 0, 6); }
bool HasRootCurves(const ClipMuscleConstant& constant) { return AnyIndexEntryMapped(constant, 7, 13); }
bool HasHumanCurves(const ClipMuscleConstant& constant) { return AnyIndexEntryMapped(constant, kFirstHumanIndexEntry, kClipIndexArrayCount - 1); }

void InitClipMuscleConstant(ClipMuscleConstant& constant, bool humanoid)
{
    const Clip* clip = constant.m_Clip.Get();
    if (clip == nullptr)
        return;
    // Two samplers keep the start and stop values alive together for the comparison. If either is
    // not ready, the constant stays unchanged.
    ClipSampler first(*clip);
    ClipSampler second(*clip);
    if (!first.Ready() || !second.Ready())
        return;
    EvaluateClip(*clip, constant.m_StartTime, *first.memory, *first.output);
    EvaluateClip(*clip, constant.m_StopTime, *second.memory, *second.output);
    ValueDelta* deltas = constant.m_ValueArrayDelta.Get();
    // The count must not exceed the clip's curves, because the same index reads the sampled
    // values; CreateClipMuscleConstant makes them equal.
    for (uint32_t i = 0; i < constant.m_ValueArrayDeltaCount; ++i)
    {
        deltas[i].m_Start = first.output->m_Values[i];
        deltas[i].m_Stop = second.output->m_Values[i];
    }
    constant.m_StartX = GetRootX(constant, first.output->m_Values);
    constant.m_StopX = GetRootX(constant, second.output->m_Values);
    if (!humanoid)
        return;
    // Needed only as arguments: m_StartX and m_StopX keep the root slots' values. The stored delta
    // is the start pose relative to the stop pose.
    xform startRoot, stopRoot;
    HumanDelta(constant, first.output->m_Values, second.output->m_Values, constant.m_DeltaPose, startRoot, stopRoot,
        constant.m_LeftFootStartX, constant.m_RightFootStartX);
}

// Does the humanoid part of InitClipMuscleConstant for two times of the caller's choice, leaving
// the constant alone. Without a clip or a ready sampler the outputs keep their former values.
void ComputeClipDeltaPose(const ClipMuscleConstant& constant, HumanPose& deltaPose, xform& firstRoot, xform& secondRoot,
    xform& firstLeftFoot, xform& firstRightFoot, float firstTime, float secondTime, AnimationAllocator& allocator)
{
    const Clip* clip = constant.m_Clip.Get();
    if (clip == nullptr)
        return;
    ClipSampler first(*clip, &allocator);
    ClipSampler second(*clip, &allocator);
    if (!first.Ready() || !second.Ready())
        return;
    EvaluateClip(*clip, firstTime, *first.memory, *first.output);
    EvaluateClip(*clip, secondTime, *second.memory, *second.output);
    HumanDelta(constant, first.output->m_Values, second.output->m_Values, deltaPose, firstRoot, secondRoot, firstLeftFoot, firstRightFoot);
}

void ComputeClipAverageSpeed(ClipMuscleConstant& c, int32_t sampleCount)
{
    // Cleared first, so that each early return leaves zero speeds.
    c.m_AverageSpeed = float3();
    c.m_AverageAngularSpeed = 0.0f;
    const Clip* clip = c.m_Clip.Get();
    // With no step between samples there is nothing to average (a count of 0 would divide 0 by 0).
    if (clip == nullptr || sampleCount < 1)
        return;
    ClipSampler sampler(*clip);
    if (!sampler.Ready())
        return;
    const bool hasMotion = HasMotionCurves(c);
    // A clip from 0 to 2 s with a count of 4 has steps of 0.5 s and samples at 0, 0.5, 1, 1.5 and
    // 2.
    const float dt = (c.m_StopTime - c.m_StartTime) / float(sampleCount);
    float3 v;
    float a = 0.0f;
    xform previous;
    for (int32_t i = 0; i <= sampleCount; ++i)
    {
        EvaluateClip(*clip, c.m_StartTime + float(i) * dt, *sampler.memory, *sampler.output);
        const xform m = SampleMotion(c, sampler.output->m_Values, hasMotion);
        if (i > 0)
        {
            xform step;
            // Each step is relative to the sample before it, not to the clip's start.
            math::RelativeXform(previous, m, step);
            // Mirroring across x flips sideways movement and the turns about y and z: 0.1 to one
            // side with a yaw of 5 degrees becomes 0.1 to the other with -5.
            if (c.m_Mirror)
            {
                step.t.x = -step.t.x;
                step.q.y = -step.q.y;
                step.q.z = -step.q.z;
            }
            v = float3(_mm_add_ps(v.Load(), _mm_div_ps(step.t.Load(), math::Splat(dt))));
            // Keeps the division finite at a half turn, where w is 0. Otherwise, y = 0.0872 and w
            // = 0.9962 give about 0.1745 rad, or 0.349 rad/s over 0.5 s. Dividing by w also makes
            // q and -q agree.
            const float w = std::fabs(step.q.w) < 1e-6f ? 1e-6f : step.q.w;
            a += 2.0f * std::atan(step.q.y / w) / dt;
        }
        // The unmirrored sample is kept, since mirroring applies to the step alone.
        previous = m;
    }
    const float n = float(sampleCount);
    c.m_AverageAngularSpeed = a / n;
    // Loop-blended axes report no speed, even when the motion comes from motion curves.
    c.m_AverageSpeed = float3(c.m_LoopBlendPositionXZ ? 0.0f : v.x / n, c.m_LoopBlendPositionY ? 0.0f : v.y / n,
        c.m_LoopBlendPositionXZ ? 0.0f : v.z / n);
}

bool ClipMuscleConstantIsValid(const ClipMuscleConstant& constant, core::string* problem)
{
    // The clip is checked before its curve count is used as the limit for everything below.
    const Clip* clip = constant.m_Clip.Get();
    if (clip != nullptr && !ClipIsValid(*clip, problem))
        return false;
    const uint32_t curves = GetClipCurveCount(constant);
    auto fail = [problem](const char* text) {
        if (problem != nullptr)
            *problem = text;
        return false;
    };
    // With 10 curves, -1 and 0 to 9 pass. Without a clip the count is 0, so any mapped slot fails.
    for (int32_t entry : constant.m_IndexArray)
        if (entry != -1 && (entry < 0 || uint32_t(entry) >= curves))
            return fail("an animation-set slot names a curve the clip does not have");
    // Longer arrays pass, and a constant without curves needs none.
    if (constant.m_ValueArrayDeltaCount < curves || (curves != 0 && constant.m_ValueArrayDelta.IsNull()))
        return fail("it has fewer start and stop values than curves");
    // The reference pose is optional: a count of 0 passes, but a partial one does not.
    if (constant.m_ValueArrayReferencePoseCount != 0 &&
        (constant.m_ValueArrayReferencePoseCount < curves || constant.m_ValueArrayReferencePose.IsNull()))
        return fail("it has fewer reference pose values than curves");
    return true;
}
