/*
 * Translates between a clip's flat slot numbering and the structured HumanPose, in both
 * directions. Loading runs through one template that a SlotReader feeds from sampled values,
 * reference values or start values, so each source shares one layout and one set of defaults.
 * HumanPoseFromClip first lets ComputeClipHumanPose load, correct, mirror and place the pose, then
 * for an additive evaluation subtracts a reference loaded the same way. The read-back functions at
 * the end walk the same slot ranges. The clip's motion has to be computed beforehand, because its
 * RootX becomes the root of the pose.
 */
#include "Runtime/Animation/ClipHumanPose.h"
#include "Runtime/Animation/ClipMotion.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Animation/Internal/XformKernels.h"

namespace
{
// 42 is six transforms of seven floats: motion, root and four goals. Each later range starts where
// the one before it ends, so a changed count moves everything behind it.
const int32_t kFirstMuscleSlot = 42;
const int32_t kFirstLeftFingerSlot = kFirstMuscleSlot + int32_t(kHumanMuscleCount);
const int32_t kFirstRightFingerSlot = kFirstLeftFingerSlot + int32_t(kHandDoFCount);
const int32_t kFirstTDoFSlot = kFirstRightFingerSlot + int32_t(kHandDoFCount);
const int32_t kLastSlot = kClipIndexArrayCount - 1;

// Reads slot values through the constant's curve indices: 0 for an unmapped slot.
template<class Read>
struct SlotReader
{
    // Held by reference, so a reader must not outlive the constant; here it lives for one call
    // only.
    const ClipMuscleConstant& constant;
    Read read;

    // The default replaces only a missing curve. A mapped curve that reads 0 stays 0.
    float operator()(int32_t slot, float unmapped = 0.0f) const
    {
        const int32_t curve = constant.m_IndexArray[slot];
        return curve == -1 ? unmapped : read(curve);
    }
    float3 Translation(int32_t first) const { return float3((*this)(first), (*this)(first + 1), (*this)(first + 2)); }
    float4 Rotation(int32_t first) const
    {
        // The default w of 1 turns a wholly unmapped rotation into the identity; with 0 there
        // would be no length to normalise.
        return math::Normalize(float4((*this)(first + 3), (*this)(first + 4), (*this)(first + 5), (*this)(first + 6, 1.0f)));
    }
};

template<class Read>
void SlotsToHumanPose(const SlotReader<Read>& slot, HumanPose& pose)
{
    pose.m_RootX = xform(slot.Translation(kRootSlot), slot.Rotation(kRootSlot), float3(1.0f, 1.0f, 1.0f));
    for (uint32_t g = 0; g < kHumanGoalCount; ++g)
    {
        // Seven slots per goal: goal 2 starts at 14 + 14 = 28.
        const int32_t first = kFirstGoalSlot + 7 * int32_t(g);
        pose.m_GoalArray[g].m_X.t = slot.Translation(first);
        pose.m_GoalArray[g].m_X.q = slot.Rotation(first);
    }
    for (uint32_t i = 0; i < kHumanMuscleCount; ++i)
        pose.m_DoFArray[i] = slot(kFirstMuscleSlot + int32_t(i));
    for (uint32_t j = 0; j < kHandDoFCount; ++j)
    {
        pose.m_LeftHandPose.m_DoFArray[j] = slot(kFirstLeftFingerSlot + int32_t(j));
        pose.m_RightHandPose.m_DoFArray[j] = slot(kFirstRightFingerSlot + int32_t(j));
    }
    // Three slots per freedom: freedom 2 starts at 137 + 6 = 143.
    for (uint32_t k = 0; k < kHumanTranslationDoFCount; ++k)
        pose.m_TDoFArray[k] = slot.Translation(kFirstTDoFSlot + 3 * int32_t(k));
}

// Deduces the reader's type from the lambda, whose type cannot be written out by name.
template<class Read>
SlotReader<Read> MakeReader(const ClipMuscleConstant& constant, Read read)
{
    return SlotReader<Read>{constant, read};
}
}

// The array is indexed by curve and not by slot, so it must reach the highest curve the index
// array names.
void ValuesToHumanPose(const ClipMuscleConstant& constant, const float* values, HumanPose& pose)
{
    SlotsToHumanPose(MakeReader(constant, [values](int32_t curve) { return values[curve]; }), pose);
}

void StartValuesToHumanPose(const ClipMuscleConstant& constant, HumanPose& pose)
{
    const ValueDelta* deltas = constant.m_ValueArrayDelta.Get();
    // The pose keeps what the caller put in it, which for an additive reference is the cleared
    // pose.
    if (deltas == nullptr)
        return;
    SlotsToHumanPose(MakeReader(constant, [deltas](int32_t curve) { return deltas[curve].m_Start; }), pose);
}

void ComputeClipHumanPose(const ClipMuscleConstant& constant, const ClipMuscleInput& input, const float* values,
    const MotionOutput& motion, HumanPose& pose)
{
    // Only the normalised time is used below. The arguments match those in ComputeClipMotion, so
    // pose and motion are corrected by the same fraction of the cycle.
    float normalizedTime = 0.0f;
    float cycles = 0.0f;
    (void)ComputeClipTime(constant.m_LoopTime, normalizedTime, cycles, input.Time < 0.0f, input.Time, constant.m_StartTime,
        constant.m_StopTime, constant.m_CycleOffset + input.CycleOffset, input.Speed);
    ValuesToHumanPose(constant, values, pose);
    if (constant.m_LoopTime && constant.m_LoopBlend)
    {
        // The mismatch between the loop's end and start, spread over the cycle.
        HumanPose correction;
        correction.Clear();
        HumanPose::Weight(correction, constant.m_DeltaPose, normalizedTime);
        HumanPose::Add(pose, pose, correction);
    }
    // Two requests to mirror cancel out. This has to come before the root is set: for a humanoid
    // ComputeClipMotion has already mirrored RootX, and a later flip would undo that.
    if (input.Mirror != constant.m_Mirror)
        HumanPose::Mirror(pose);

    // The goals are stored relative to the root; the root is the motion's.
    const xform& root = motion.RootX;
    // Replaces the root loaded from the slots. Goals are composed after this and after mirroring,
    // while they are still relative to the root.
    pose.m_RootX = root;
    for (HumanGoal& goal : pose.m_GoalArray)
    {
        xform placed;
        math::ComposeXform(root, goal.m_X, placed);
        goal.m_X = placed;
    }
}

void HumanPoseFromClip(const ClipMuscleConstant& constant, const ClipMuscleInput& input, const float* values, const MotionOutput& motion,
    bool additive, HumanPose& pose)
{
    ComputeClipHumanPose(constant, input, values, motion, pose);
    if (!additive)
        return;
    // Cleared because loading skips fields that have no slot, and may write nothing at all when
    // the clip has neither reference values nor value deltas.
    HumanPose reference;
    reference.Clear();
    if (const float* referenceValues = constant.m_ValueArrayReferencePose.Get())
        ValuesToHumanPose(constant, referenceValues, reference);
    else
        StartValuesToHumanPose(constant, reference);
    // Only the clip's own flag counts here, not input.Mirror.
    if (constant.m_Mirror)
        HumanPose::Mirror(reference);
    // The subtraction also expresses the root relative to the reference's root.
    HumanPose::Sub(pose, pose, reference);
    for (HumanGoal& goal : pose.m_GoalArray)
        goal.m_X = xform();
}

float GetXformComponent(const xform& x, int32_t component)
{
    if (component >= 0 && component < 3)
        return x.t[component];
    if (component >= 3 && component < 7)
        return x.q[component - 3];
    return 0.0f;
}

float GetFloat3Component(const float3& v, int32_t component)
{
    return component >= 0 && component < 3 ? v[component] : 0.0f;
}

// Slot 16 gives 2, a translation z, and slot 20 gives 6, a rotation w.
int32_t GetTQComponent(int32_t slot)
{
    return slot >= 0 && slot < kFirstMuscleSlot ? slot % 7 : -1;
}

// The tests run in ascending order, so each needs only an upper bound and subtracts the start of
// its own range. Slot 30 lies 16 past the first goal: 16 / 7 is goal 2 and the remainder 2 is its
// translation z.
float GetHumanPoseSlotValue(const HumanPose& pose, const xform& motion, int32_t slot)
{
    if (slot < 0 || slot > kLastSlot)
        return 0.0f;
    if (slot < kRootSlot)
        return GetXformComponent(motion, slot);
    if (slot < kFirstGoalSlot)
        return GetXformComponent(pose.m_RootX, slot - kRootSlot);
    if (slot < kFirstMuscleSlot)
        return GetXformComponent(pose.m_GoalArray[(slot - kFirstGoalSlot) / 7].m_X, (slot - kFirstGoalSlot) % 7);
    if (slot < kFirstLeftFingerSlot)
        return pose.m_DoFArray[slot - kFirstMuscleSlot];
    if (slot < kFirstRightFingerSlot)
        return pose.m_LeftHandPose.m_DoFArray[slot - kFirstLeftFingerSlot];
    if (slot < kFirstTDoFSlot)
        return pose.m_RightHandPose.m_DoFArray[slot - kFirstRightFingerSlot];
    // Slot 142 lies 5 past the start: freedom 1, component 2.
    return GetFloat3Component(pose.m_TDoFArray[(slot - kFirstTDoFSlot) / 3], (slot - kFirstTDoFSlot) % 3);
}

// The branches mirror GetHumanPoseSlotValue, and a change of layout must reach both. The bits are
// coarser than the slots: one for a whole transform, for all the fingers of a hand or for a
// translation freedom, while each muscle has its own.
bool GetHumanPoseMaskBit(const HumanPoseMask& mask, int32_t slot)
{
    if (slot < 0 || slot > kLastSlot)
        return false;
    if (slot < kRootSlot)
        return true;
    if (slot < kFirstGoalSlot)
        return mask.Test(HumanPoseMask::kRootBit);
    if (slot < kFirstMuscleSlot)
        return mask.Test(HumanPoseMask::kFirstGoalBit + uint32_t(slot - kFirstGoalSlot) / 7);
    if (slot < kFirstLeftFingerSlot)
        return mask.Test(HumanPoseMask::kFirstMuscleBit + uint32_t(slot - kFirstMuscleSlot));
    if (slot < kFirstRightFingerSlot)
        return mask.Test(HumanPoseMask::kLeftFingersBit);
    if (slot < kFirstTDoFSlot)
        return mask.Test(HumanPoseMask::kRightFingersBit);
    return mask.Test(HumanPoseMask::kFirstTranslationDoFBit + uint32_t(slot - kFirstTDoFSlot) / 3);
}
