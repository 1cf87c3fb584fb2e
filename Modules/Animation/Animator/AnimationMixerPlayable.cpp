/*
 * Blends the poses of several weighted animation inputs into one output, once for root motion and
 * once for the animation values. MixInputs gathers the active inputs and then takes the empty, the
 * direct or the blended route. On the blended route MixActiveInputs evaluates one input at a time
 * into a scratch pose, and the step functions of the pass add it to the output and settle the
 * totals at the end. Both passes of a mixer use the same m_Scratch, which is remade when the value
 * layout or pose options change and released with the bindings.
 */
#include "Modules/Animation/Animator/AnimationMixerPlayable.h"
#include "Modules/Animation/Animator/AnimationEvaluation.h"
#include "Modules/Animation/Animator/Internal/EvaluationHelpers.h"
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Animation/MotionOutput.h"
#include "Runtime/Animation/ValueArrayBlend.h"



// An additive input mixes without defaults.
static const ValueArray* MixDefaults(const MixContext& c)
{
    // The null goes on to the fill functions in the finish steps as their defaults argument.
    if (c.input.additive)
        return nullptr;
    // An override given with the evaluation input wins over the defaults of the constant.
    return c.input.defaultValuesOverride != nullptr ? c.input.defaultValuesOverride : c.constant.defaultValues;
}

// ---- The animation pass -------------------------------------------------------------------------

static void AnimationEmpty(MixContext& c)
{
    // Only the mask is cleared here; the numbers in m_ValueArray stay as they were and no longer
    // count as written.
    SetValueArrayMask(*c.output.pose->m_ValueArrayMask, false);
    c.output.pose->ResetHumanPoses();
}

// Clears what the accumulate step adds to. The human poses are touched for a human rig only, and
// either of them may be absent.
static void AnimationBegin(MixContext& c)
{
    AnimationNodeOutput& out = *c.output.pose;
    SetValueArrayMask(*out.m_ValueArrayMask, false);
    if (!c.constant.isHuman)
        return;
    if (out.m_HumanPose != nullptr)
        HumanPose::ClearForBlend(*out.m_HumanPose);
    if (out.m_BaseHumanPose != nullptr)
        HumanPose::ClearForBlend(*out.m_BaseHumanPose);
}

static void AnimationAccumulate(MixContext& c, float weight)
{
    AnimationNodeOutput& out = *c.output.pose;
    const AnimationNodeOutput& src = *c.source->pose;
    // Values are weighted one by one: the source mask goes in with the weight, and c.weights
    // gathers a total per value, which the finish step needs because inputs need not write the
    // same values.
    ValueArrayAccumulate(*src.m_ValueArray, *src.m_ValueArrayMask, *out.m_ValueArray, *out.m_ValueArrayMask, *c.weights, weight);
    if (!c.constant.isHuman)
        return;
    // Foot IK and the human pose flag are on if any one input turns them on, whatever its weight.
    // They sit below the human check, so a generic rig takes neither from a blend.
    c.output.footIK = c.output.footIK || c.source->footIK;
    out.m_HumanPoseFlag = out.m_HumanPoseFlag || src.m_HumanPoseFlag;
    if (out.m_HumanPose != nullptr && src.m_HumanPose != nullptr)
        HumanPose::AccumulateWeighted(*out.m_HumanPose, *src.m_HumanPose, weight);
    if (out.m_BaseHumanPose != nullptr && src.m_BaseHumanPose != nullptr)
        HumanPose::AccumulateWeighted(*out.m_BaseHumanPose, *src.m_BaseHumanPose, weight);
}

static void AnimationFinish(MixContext& c, float weightSum)
{
    AnimationNodeOutput& out = *c.output.pose;
    // The value array is settled with the per-value weights, whereas the human poses below get the
    // plain sum of the input weights.
    ValueArrayFillDefaults(MixDefaults(c), *out.m_ValueArrayMask, *c.weights, *out.m_ValueArray);
    if (!c.constant.isHuman)
        return;
    if (out.m_HumanPose != nullptr)
        HumanPose::FinishBlend(*out.m_HumanPose, weightSum);
    if (out.m_BaseHumanPose != nullptr)
        HumanPose::FinishBlend(*out.m_BaseHumanPose, weightSum);
}

// ---- The root-motion pass -----------------------------------------------------------------------

static void ClearRootAndFloatMask(MixContext& c)
{
    // Only the root transform and the float entries are cleared, since these are the values this
    // pass blends. The other entries of the mask stay untouched, unlike in the animation pass,
    // which clears the whole mask.
    ValueArrayMask& mask = *c.output.pose->m_ValueArrayMask;
    if (c.constant.hasRootCurves)
        ClearValueArrayMaskTransform(c.constant.rootPositionIndex, c.constant.rootRotationIndex, c.constant.rootScaleIndex, mask);
    if (c.input.allValues)
        SetValueArrayMaskFloats(mask, false);
}

static void RootMotionEmpty(MixContext& c)
{
    ClearRootAndFloatMask(c);
    c.output.pose->ResetMotion();
}

static void RootMotionBegin(MixContext& c)
{
    // The motion record has to start from zero because each input is added on top of it.
    if (WantsMotion(c.constant) && c.output.pose->m_MotionOutput != nullptr)
        ZeroMotionOutput(*c.output.pose->m_MotionOutput);
    ClearRootAndFloatMask(c);
}

static void RootMotionAccumulate(MixContext& c, float weight)
{
    AnimationNodeOutput& out = *c.output.pose;
    const AnimationNodeOutput& src = *c.source->pose;
    // The flag is combined even when no motion record is wanted or present; the record itself
    // needs both sides to exist.
    out.m_MotionFlag = out.m_MotionFlag || src.m_MotionFlag;
    if (WantsMotion(c.constant) && out.m_MotionOutput != nullptr && src.m_MotionOutput != nullptr)
        AccumulateMotionOutput(*out.m_MotionOutput, *src.m_MotionOutput, c.constant.genericRootMotion != 0, c.constant.isHuman != 0,
            ToPoseMask(c.input.humanParts), weight);
    // Root curves and floats are blended independently of the motion record, each under the same
    // condition that cleared its mask entries in the begin step.
    if (c.constant.hasRootCurves)
        ValueArrayAccumulateTransform(c.constant.rootPositionIndex, c.constant.rootRotationIndex, c.constant.rootScaleIndex,
            *src.m_ValueArray, *src.m_ValueArrayMask, *out.m_ValueArray, weight, *out.m_ValueArrayMask, *c.weights);
    if (c.input.allValues)
        ValueArrayAccumulateFloats(*src.m_ValueArray, *src.m_ValueArrayMask, *out.m_ValueArray, *out.m_ValueArrayMask, *c.weights, weight);
}

static void RootMotionFinish(MixContext& c, float weightSum)
{
    AnimationNodeOutput& out = *c.output.pose;
    const ValueArray* defaults = MixDefaults(c);
    if (c.constant.hasRootCurves)
        ValueArrayFillDefaultsTransform(c.constant.rootPositionIndex, c.constant.rootRotationIndex, c.constant.rootScaleIndex,
            defaults, *out.m_ValueArrayMask, *c.weights, *out.m_ValueArray);
    if (c.input.allValues)
        ValueArrayFillDefaultsFloats(defaults, *out.m_ValueArrayMask, *c.weights, *out.m_ValueArray);
    // The record was summed with raw weights, so it is normalised by their total, with the same
    // rig flags and body mask that were used to accumulate it.
    if (WantsMotion(c.constant) && out.m_MotionOutput != nullptr)
        NormalizeMotionOutput(*out.m_MotionOutput, c.constant.genericRootMotion != 0, c.constant.isHuman != 0,
            ToPoseMask(c.input.humanParts), weightSum);
}

// The entries follow the field order of MixSteps: pass, empty, begin, accumulate, finish. The pass
// is a pointer to a virtual member, so calling it through an input runs that input's own override.
const MixSteps kMixAnimationSteps = {&AnimationPlayable::ProcessAnimation, AnimationEmpty, AnimationBegin, AnimationAccumulate, AnimationFinish};
const MixSteps kMixRootMotionSteps = {&AnimationPlayable::ProcessRootMotion, RootMotionEmpty, RootMotionBegin, RootMotionAccumulate, RootMotionFinish};

// ---- The mix ------------------------------------------------------------------------------------

void DestroyMixScratch(MixScratch& scratch, AnimationAllocator& allocator)
{
    // Also reached with null members, on first use and after a half-failed creation. The allocator
    // must be the one the scratch was made with.
    DestroyValueArrayWeight(scratch.weights, allocator);
    DestroyAnimationNodeOutput(scratch.pose, allocator);
    // Resetting the fields makes a second call harmless and forces the next PrepareMixScratch to
    // create everything again.
    scratch = MixScratch();
}

// The scratch's pose and weights for the constant's layout, made again when it differs.
static bool PrepareMixScratch(MixScratch& scratch, const AnimationEvaluationConstant& constant, AnimationAllocator& allocator)
{
    const bool motion = WantsMotion(constant);
    const bool human = constant.isHuman != 0;
    const bool massCenter = constant.layersAffectMassCenter != 0;
    // The layout is compared by address, not by content. The three flags count as well because
    // they decide what the pose is created with.
    if (scratch.pose != nullptr && scratch.layout == constant.valueConstant && scratch.motion == motion && scratch.human == human &&
        scratch.layersAffectMassCenter == massCenter)
        return true;
    DestroyMixScratch(scratch, allocator);
    scratch.weights = CreateValueArrayWeight(*constant.valueConstant, allocator);
    scratch.pose = CreateAnimationNodeOutput(*constant.valueConstant, motion, human, massCenter, allocator);
    if (scratch.weights == nullptr || scratch.pose == nullptr)
    {
        // One of the two may have been created, so both are released and the scratch returns to
        // its empty state.
        DestroyMixScratch(scratch, allocator);
        return false;
    }
    // The key is recorded only after both creations succeeded; after a failure the pose stays null
    // and the next pass tries again.
    scratch.layout = constant.valueConstant;
    scratch.motion = motion;
    scratch.human = human;
    scratch.layersAffectMassCenter = massCenter;
    return true;
}

// Blends the compacted inputs, where weights[i] belongs to inputs[i]. The begin step runs before
// the scratch is prepared, so that the output is in a defined state even when the scratch cannot
// be made.
static void MixActiveInputs(AnimationPlayable* const* inputs, const float* weights, int32_t count, MixContext& context,
    const MixSteps& steps, MixScratch& scratchPose, AnimationAllocator& allocator)
{
    steps.begin(context);
    const AnimationEvaluationConstant& constant = context.constant;
    // A miss leaves the begin step's output.
    if (!PrepareMixScratch(scratchPose, constant, allocator))
        return;
    ValueArrayWeight* accumulated = scratchPose.weights;
    AnimationNodeOutput* pose = scratchPose.pose;
    // The scratch still holds the totals of the previous mix, so they are zeroed before the first
    // input.
    SetValueArrayWeight(*accumulated, 0.0f);
    AnimationEvaluationOutput scratch;
    scratch.pose = pose;
    // The context is completed only now: accumulate and finish read weights, and accumulate reads
    // source, which stays the same object while its contents change with each input.
    context.weights = accumulated;
    context.source = &scratch;
    float sum = 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        // The flags are only ever ORed by the passes: an input must not inherit the one before's.
        scratch.footIK = false;
        pose->m_MotionFlag = false;
        pose->m_HumanPoseFlag = false;
        (inputs[i]->*steps.pass)(constant, context.input, scratch);
        steps.accumulate(context, weights[i]);
        sum += weights[i];
    }
    // The sum need not be 1. Weights 0.25 and 0.5 give the finish step 0.75.
    steps.finish(context, sum);
}

void MixInputs(const AnimationPlayable& mixer, const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
    AnimationEvaluationOutput& output, const MixSteps& steps, MixScratch* scratch, AnimationAllocator* allocator)
{
    LabelAllocator temp(kMemTempJobAlloc);
    const int32_t inputCount = mixer.GetInputCount();
    // A few inputs fit on the stack.
    const int32_t kInlineInputs = 8;
    AnimationPlayable* inlineInputs[kInlineInputs];
    float inlineWeights[kInlineInputs];
    // The port count decides, not the number of active inputs: a mixer with 9 ports allocates its
    // arrays even if two are connected.
    const bool onStack = inputCount <= kInlineInputs;
    AnimationPlayable** inputs = onStack ? inlineInputs : AnimationNewArray<AnimationPlayable*>(temp, size_t(inputCount));
    float* weights = onStack ? inlineWeights : AnimationNewArray<float>(temp, size_t(inputCount));
    int32_t active = 0;
    // If an array could not be allocated, the loop does not run, active stays 0 and the empty step
    // is taken.
    for (int32_t i = 0; i < inputCount && inputs != nullptr && weights != nullptr; ++i)
    {
        const float weight = mixer.GetInputWeight(i);
        // Negative and NaN weights fail this comparison too, so such inputs are skipped like those
        // of weight 0.
        AnimationPlayable* playable = mixer.GetInput(i) != nullptr && weight > 0.0f ? AnimationPlayable::GetAnimationInput(&mixer, i) : nullptr;
        if (playable == nullptr)
            continue;
        inputs[active] = playable;
        weights[active] = weight;
        ++active;
    }

    MixContext context{constant, input, output, nullptr, nullptr};
    // Weights {0, 1} leave one input of weight 1, which writes straight to the output. A lone
    // input of weight 0.5 still goes through the blend, and so do {0.25, 0.75}.
    if (active == 0)
        steps.empty(context);
    else if (active == 1 && weights[0] == 1.0f)
        (inputs[0]->*steps.pass)(constant, input, output);
    else if (scratch != nullptr && allocator != nullptr)
        MixActiveInputs(inputs, weights, active, context, steps, *scratch, *allocator);
    else
    {
        // Without a kept scratch, one is made from the temporary allocator and must be destroyed
        // through it before this function returns.
        MixScratch once;
        MixActiveInputs(inputs, weights, active, context, steps, once, temp);
        DestroyMixScratch(once, temp);
    }
    if (!onStack)
    {
        temp.Deallocate(inputs);
        temp.Deallocate(weights);
    }
}

AnimationMixerPlayable::~AnimationMixerPlayable()
{
    // The allocator is a member of the base class, so it is still alive while this body runs.
    DestroyMixScratch(m_Scratch, GetAllocator());
}

void AnimationMixerPlayable::DeallocateBindings()
{
    // The scratch is tied to the value layout of the bindings, so it goes when they do and is made
    // again by the next blend.
    DestroyMixScratch(m_Scratch, GetAllocator());
    AnimationPlayable::DeallocateBindings();
}

void AnimationMixerPlayable::ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationOutput& output)
{
    MixInputs(*this, constant, input, output, kMixRootMotionSteps, &m_Scratch, &GetAllocator());
}

void AnimationMixerPlayable::ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationEvaluationOutput& output)
{
    MixInputs(*this, constant, input, output, kMixAnimationSteps, &m_Scratch, &GetAllocator());
}
