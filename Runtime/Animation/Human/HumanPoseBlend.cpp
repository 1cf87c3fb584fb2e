// Weighted mixing and masked layering of human poses.
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Animation/Human/HumanPoseParts.h"
#include "Runtime/Animation/Internal/ValueBlendKernels.h"

namespace
{
using namespace humanpose;


// Mixes poses in two ways. A weighted mix runs ClearForBlend once, AccumulateWeighted for each
// input, then FinishBlend with the sum of the weights; until that last call the accumulator's
// rotations are unnormalised sums. Layering changes a pose directly: BlendOverride moves it
// towards a source and BlendAdditive puts a source on top, both touching only parts whose mask
// bits are set. TransformBit links the transform numbering of TransformAt to those bits, 0 being
// the root and 1 upwards the goals.
uint32_t TransformBit(uint32_t i) { return i == 0 ? HumanPoseMask::kRootBit : HumanPoseMask::kFirstGoalBit + i - 1; }

// Adds w * source to the accumulator, four lanes at a time over the arrays' whole groups.
void AccumulateArray(float* accumulator, const float* source, uint32_t count, float w)
{
    __m128 weight = _mm_set1_ps(w);
    uint32_t i = 0;
    // Whole groups of four only, so nothing past count is read or written. For a count of 10 the
    // groups start at 0 and 4, and the loop below finishes 8 and 9.
    for (; i + 4 <= count; i += 4)
        _mm_storeu_ps(accumulator + i, _mm_add_ps(_mm_loadu_ps(accumulator + i), _mm_mul_ps(_mm_loadu_ps(source + i), weight)));
    for (; i < count; ++i)
        accumulator[i] += source[i] * w;
}

// Calls apply(destination value, source value) on every masked muscle and finger value.
template<class Apply>
void ForMaskedValues(HumanPose& d, const HumanPose& s, const HumanPoseMask& mask, Apply apply)
{
    // Muscles have a bit each, while a single bit switches all the finger values of one hand.
    for (uint32_t i = 0; i < kHumanMuscleCount; ++i)
        if (mask.Test(HumanPoseMask::kFirstMuscleBit + i))
            apply(d.m_DoFArray[i], s.m_DoFArray[i]);
    if (mask.Test(HumanPoseMask::kLeftFingersBit))
        for (uint32_t i = 0; i < kHandDoFCount; ++i)
            apply(d.m_LeftHandPose.m_DoFArray[i], s.m_LeftHandPose.m_DoFArray[i]);
    if (mask.Test(HumanPoseMask::kRightFingersBit))
        for (uint32_t i = 0; i < kHandDoFCount; ++i)
            apply(d.m_RightHandPose.m_DoFArray[i], s.m_RightHandPose.m_DoFArray[i]);
}
}

// Must run before the first AccumulateWeighted, which only adds to what is already there.
void HumanPose::ClearForBlend(HumanPose& accumulator)
{
    for (uint32_t i = 0; i < kRootAndGoals; ++i)
    {
        xform& x = TransformAt(accumulator, i);
        x.t.Store(_mm_setzero_ps());
        // A sum, not the identity: the first input sets the hemisphere.
        x.q.Store(_mm_setzero_ps());
        // Accumulating and finishing leave scale untouched, so the mixed pose ends with the unit
        // scale set here.
        x.s.Store(UnitScale4());
    }
    for (float& value : accumulator.m_DoFArray)
        value = 0.0f;
    for (HandPose* hand : {&accumulator.m_LeftHandPose, &accumulator.m_RightHandPose})
        for (float& value : hand->m_DoFArray)
            value = 0.0f;
    for (float3& value : accumulator.m_TDoFArray)
        value.Store(_mm_setzero_ps());
}

void HumanPose::AccumulateWeighted(HumanPose& accumulator, const HumanPose& pose, float weight)
{
    __m128 w = _mm_set1_ps(weight);
    for (uint32_t i = 0; i < kRootAndGoals; ++i)
    {
        xform& a = TransformAt(accumulator, i);
        const xform& p = TransformAt(pose, i);
        blend_kernels::AddVectorInto(a.t, p.t, w, false);
        blend_kernels::AddRotationInto(a.q, p.q, w, false);
    }
    // These are plain weighted sums that FinishBlend does not divide by the total weight: a single
    // input of 0.8 at weight 0.5 ends as 0.4, as if the rest of the weight belonged to a zero
    // pose.
    AccumulateArray(accumulator.m_DoFArray, pose.m_DoFArray, kHumanMuscleCount, weight);
    AccumulateArray(accumulator.m_LeftHandPose.m_DoFArray, pose.m_LeftHandPose.m_DoFArray, kHandDoFCount, weight);
    AccumulateArray(accumulator.m_RightHandPose.m_DoFArray, pose.m_RightHandPose.m_DoFArray, kHandDoFCount, weight);
    for (uint32_t j = 0; j < kHumanTranslationDoFCount; ++j)
        blend_kernels::AddVectorInto(accumulator.m_TDoFArray[j], pose.m_TDoFArray[j], w, false);
}

void HumanPose::FinishBlend(HumanPose& accumulator, float weightSum)
{
    // The share of weight the inputs did not supply, held between 0 and 1. A sum of 0.6 leaves
    // 0.4; a sum of 1 or more leaves 0, so the rotations are then only normalised.
    float missing = std::fmin(std::fmax(1.0f - weightSum, 0.0f), 1.0f);
    // The identity rotation times the missing share. With no inputs the share is 1 and the zero
    // sums become identity rotations.
    __m128 identityPart = _mm_set_ps(missing, 0.0f, 0.0f, 0.0f);
    for (uint32_t i = 0; i < kRootAndGoals; ++i)
    {
        xform& x = TransformAt(accumulator, i);
        x.q.Store(NormalizeRotation4(_mm_add_ps(x.q.Load(), identityPart)));
    }
}

// The mask names what to keep: parts whose bit is set stay as they are, the others go back to zero
// or to a default xform.
void HumanPose::ResetMasked(HumanPose& pose, const HumanPoseMask& mask)
{
    for (uint32_t i = 0; i < kRootAndGoals; ++i)
        if (!mask.Test(TransformBit(i)))
            TransformAt(pose, i) = xform();
    for (uint32_t i = 0; i < kHumanMuscleCount; ++i)
        if (!mask.Test(HumanPoseMask::kFirstMuscleBit + i))
            pose.m_DoFArray[i] = 0.0f;
    if (!mask.Test(HumanPoseMask::kLeftFingersBit))
        for (float& value : pose.m_LeftHandPose.m_DoFArray)
            value = 0.0f;
    if (!mask.Test(HumanPoseMask::kRightFingersBit))
        for (float& value : pose.m_RightHandPose.m_DoFArray)
            value = 0.0f;
    for (uint32_t j = 0; j < kHumanTranslationDoFCount; ++j)
        if (!mask.Test(HumanPoseMask::kFirstTranslationDoFBit + j))
            pose.m_TDoFArray[j].Store(_mm_setzero_ps());
}

void HumanPose::BlendOverride(HumanPose& d, const HumanPose& s, const HumanPoseMask& mask, float weight)
{
    // Written as a negated test so that a NaN weight also returns here and leaves d unchanged.
    if (!(weight > 0.0f))
        return;
    // Full weight copies the values outright, which avoids rounding and, unlike the partial blend,
    // does not renormalise rotations.
    if (weight >= 1.0f)
    {
        for (uint32_t i = 0; i < kRootAndGoals; ++i)
            if (mask.Test(TransformBit(i)))
                TransformAt(d, i) = TransformAt(s, i);
        ForMaskedValues(d, s, mask, [](float& to, float from) { to = from; });
        for (uint32_t j = 0; j < kHumanTranslationDoFCount; ++j)
            if (mask.Test(HumanPoseMask::kFirstTranslationDoFBit + j))
                d.m_TDoFArray[j] = s.m_TDoFArray[j];
        return;
    }
    __m128 w = _mm_set1_ps(weight);
    __m128 keep = _mm_set1_ps(1.0f - weight);
    for (uint32_t i = 0; i < kRootAndGoals; ++i)
    {
        if (!mask.Test(TransformBit(i)))
            continue;
        xform& to = TransformAt(d, i);
        const xform& from = TransformAt(s, i);
        blend_kernels::BlendVector(to.t, to.t, from.t, weight, false);
        blend_kernels::BlendVector(to.s, to.s, from.s, weight, false);
        __m128 dq = to.q.Load();
        // q and -q are the same rotation, so the source is brought to the sign nearer dq before
        // mixing. Otherwise equal rotations of opposite sign would cancel to zero at weight 0.5
        // and normalise to the identity.
        __m128 sq = math::Hemisphere4(dq, from.q.Load());
        // A straight-line mix of the two quaternions leaves unit length, hence the normalisation.
        to.q.Store(NormalizeRotation4(_mm_add_ps(dq, _mm_mul_ps(_mm_sub_ps(sq, dq), w))));
    }
    // For example 0.2 blended towards 0.6 at weight 0.25 gives 0.15 + 0.15 = 0.3.
    ForMaskedValues(d, s, mask, [weight](float& to, float from) { to = to * (1.0f - weight) + from * weight; });
    for (uint32_t j = 0; j < kHumanTranslationDoFCount; ++j)
        if (mask.Test(HumanPoseMask::kFirstTranslationDoFBit + j))
            d.m_TDoFArray[j].Store(_mm_add_ps(_mm_mul_ps(d.m_TDoFArray[j].Load(), keep), _mm_mul_ps(s.m_TDoFArray[j].Load(), w)));
}

// The source is a difference, such as Sub produces, not a full pose. Weights above 1 are not
// clamped and exaggerate it.
void HumanPose::BlendAdditive(HumanPose& d, const HumanPose& s, const HumanPoseMask& mask, float weight)
{
    if (!(weight > 0.0f))
        return;
    __m128 w = _mm_set1_ps(weight);
    // Same weighting as HumanPose::Weight: w stays whole, so a small weight brings the rotation
    // close to the identity.
    __m128 rotationWeight = _mm_set_ps(1.0f, weight, weight, weight);
    for (uint32_t i = 0; i < kRootAndGoals; ++i)
    {
        if (!mask.Test(TransformBit(i)))
            continue;
        xform& to = TransformAt(d, i);
        const xform& from = TransformAt(s, i);
        __m128 r = NormalizeRotation4(_mm_mul_ps(from.q.Load(), rotationWeight));
        __m128 dq = to.q.Load();
        // The source translation is scaled and turned by the destination's own transform before it
        // is added, as when composing a child onto its parent. It needs the rotation from before
        // this layer, which is why dq is read before to.q is stored.
        __m128 offset = math::QuatRotate4(dq, _mm_mul_ps(to.s.Load(), _mm_mul_ps(from.t.Load(), w)));
        to.t.Store(_mm_add_ps(to.t.Load(), offset));
        // With the delta on the right it turns about the destination's own axes; swapping the
        // factors would apply it in the outer frame.
        to.q.Store(math::QuatMul4(dq, r));
    }
    ForMaskedValues(d, s, mask, [weight](float& to, float from) { to += from * weight; });
    // SelectXYZ takes the sum for x, y and z and passes the destination's old w lane through.
    for (uint32_t j = 0; j < kHumanTranslationDoFCount; ++j)
        if (mask.Test(HumanPoseMask::kFirstTranslationDoFBit + j))
            d.m_TDoFArray[j].Store(math::SelectXYZ(_mm_add_ps(d.m_TDoFArray[j].Load(), _mm_mul_ps(s.m_TDoFArray[j].Load(), w)), d.m_TDoFArray[j].Load()));
}
