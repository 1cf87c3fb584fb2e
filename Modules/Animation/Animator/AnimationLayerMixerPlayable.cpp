/*
 * Mixes the inputs of a layer playable into one output pose. The root-motion pass and the
 * animation pass share a single driver, LayerMixInputs, and differ only in the table of step
 * functions they hand it. In the general path each weighted input is evaluated into its scratch
 * pose, then laid over the output, lowest input first, while a snapshot of the result so far is
 * passed to the next input. A lone overriding input is instead evaluated straight into the output
 * and copied back to its scratch pose. Value masks and scratch poses are built in AllocateBindings
 * from the layer records, so a changed mask reaches the passes only after a rebind.
 */
#include "Modules/Animation/Animator/AnimationLayerMixerPlayable.h"
#include "Modules/Animation/Animator/AvatarMask.h"
#include "Modules/Animation/Animator/Internal/EvaluationHelpers.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Animation/MotionOutput.h"
#include "Runtime/Animation/SkeletonOperations.h"
#include "Runtime/Animation/ValueArrayBlend.h"
#include <cstring>
#include <initializer_list>
#include <utility>

HumanPartMask ToHumanPartMask(const HumanPoseMask& mask)
{
    HumanPartMask parts;
    // Word 0 fills bits 0 to 31 and word 1 bits 32 to 63, so a word 1 of 2 sets bit 33. The cast
    // comes before the shift because shifting a 32-bit value by 32 is undefined.
    parts.low = uint64_t(mask.m_Words[0]) | uint64_t(mask.m_Words[1]) << 32;
    parts.high = mask.m_Words[2];
    return parts;
}

namespace
{
SkeletonMask* CopySkeletonMask(const SkeletonMask& mask, AnimationAllocator& allocator)
{
    return CreateSkeletonMask(uint32_t(mask.m_Count), mask.m_Data.Get(), allocator);
}

// A path missing from the mask counts as dropped, just like one listed with weight 0. If a path is
// listed twice, one entry with a positive weight is enough to keep it.
bool MaskKeepsPath(const SkeletonMask& mask, uint32_t pathHash)
{
    for (int32_t e = 0; e < mask.m_Count; ++e)
        if (mask.m_Data[e].m_PathHash == pathHash && mask.m_Data[e].m_Weight > 0.0f)
            return true;
    return false;
}

// The value mask of a layer: floats always; transforms and integers of paths the mask keeps.
void FillLayerValueMask(const ValueArrayConstant& layout, const SkeletonMask* transformMask, ValueArrayMask& mask)
{
    // Everything starts kept and the loop below only clears flags, so an absent or empty transform
    // mask leaves the whole layer in.
    SetValueArrayMask(mask, true);
    if (transformMask == nullptr || transformMask->m_Count == 0)
        return;
    for (uint32_t j = 0; j < layout.m_Count; ++j)
    {
        const ValueConstant& value = layout.m_ValueArray[j];
        // A value with ID 0 is kept like the floats, without looking it up in the mask.
        if (value.m_Type == kFloatType || value.m_ID == 0 || MaskKeepsPath(*transformMask, value.m_ID))
            continue;
        // m_Index counts within the array of the value's own type, not across the layout, so the
        // type has to pick the flag array first.
        switch (value.m_Type)
        {
            case kPositionType: mask.m_PositionValues[value.m_Index] = false; break;
            case kQuaternionType: mask.m_QuaternionValues[value.m_Index] = false; break;
            case kScaleType: mask.m_ScaleValues[value.m_Index] = false; break;
            case kIntType: mask.m_IntValues[value.m_Index] = false; break;
            default: break;
        }
    }
}

// A layer whose value mask keeps every value leaves a scratch mask unchanged when ANDed with it.
bool KeepsEveryValue(const ValueArrayMask& mask)
{
    // The flags are scanned as bytes, one per value, and a single zero byte means something is
    // dropped. The count test comes first so that memchr is not handed the array of a type with no
    // values.
    for (auto [flags, count] : {std::pair{mask.m_PositionValues.Get(), mask.m_PositionCount}, std::pair{mask.m_QuaternionValues.Get(), mask.m_QuaternionCount},
             std::pair{mask.m_ScaleValues.Get(), mask.m_ScaleCount}, std::pair{mask.m_FloatValues.Get(), mask.m_FloatCount},
             std::pair{mask.m_IntValues.Get(), mask.m_IntCount}})
        if (count != 0 && memchr(flags, 0, count) != nullptr)
            return false;
    return true;
}

// Decides whether a layer may move the root. The bottom layer and layers without a transform mask
// may; a masked upper layer may only if its mask keeps the path of the avatar's root motion bone.
// With no such bone to look up, the masked layer may not.
bool ComputeAffectsRootMotion(const AnimationEvaluationConstant& constant, const SkeletonMask* mask, int32_t layer)
{
    if (layer == 0 || mask == nullptr || mask->m_Count == 0)
        return true;
    const AvatarConstant* avatar = constant.avatarConstant;
    if (avatar == nullptr || avatar->m_RootMotionBoneIndex < 0 || avatar->m_AvatarSkeleton.IsNull())
        return false;
    const Skeleton& skeleton = *avatar->m_AvatarSkeleton;
    // The index was found non-negative above, so the cast cannot turn a negative index into a
    // large one. This test guards the m_ID lookup below.
    if (uint32_t(avatar->m_RootMotionBoneIndex) >= skeleton.m_Count)
        return false;
    return MaskKeepsPath(*mask, skeleton.m_ID[avatar->m_RootMotionBoneIndex]);
}

// An override supplied with the evaluation input wins over the defaults in the constant, so both
// passes blend against the same choice.
const ValueArray& LayerDefaults(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input)
{
    return input.defaultValuesOverride != nullptr ? *input.defaultValuesOverride : *constant.defaultValues;
}

// The layer's part mask, the finger bits kept only for the hands the avatar's human has.
HumanPoseMask LayerPoseMask(const AnimationEvaluationConstant& constant, const HumanPartMask& parts)
{
    HumanPoseMask mask = ToPoseMask(parts);
    const AvatarConstant* avatar = constant.avatarConstant;
    // A missing avatar and an avatar without a human both end as null here, which clears the
    // finger bits of both hands.
    const Human* human = avatar != nullptr && !avatar->m_Human.IsNull() ? avatar->m_Human.Get() : nullptr;
    if (human == nullptr || !human->m_HasLeftHand)
        mask.Set(HumanPoseMask::kLeftFingersBit, false);
    if (human == nullptr || !human->m_HasRightHand)
        mask.Set(HumanPoseMask::kRightFingersBit, false);
    return mask;
}

// What a step function needs for one layer, built on the stack for a single call; the references
// must outlive that call. The role of scratch depends on the step: a layer step reads the
// evaluated input from it, while a single-layer step writes a copy of the output into it.
struct LayerContext
{
    const AnimationEvaluationConstant& constant;
    const AnimationEvaluationInput& input;
    AnimationEvaluationOutput& output;
    const AnimationLayer& layer;
    AnimationNodeOutput& scratch;
    const ValueArrayMask* layerMask;
    bool affectsRootMotion;
    bool scratchFootIK;
};

// ---- The animation pass -------------------------------------------------------------------------

void AnimationBegin(const AnimationEvaluationConstant&, AnimationEvaluationOutput& output)
{
    // With no flag set, no value counts as written yet. LayerMixInputs relies on this when it
    // skips the first masked copy into its snapshot.
    SetValueArrayMask(*output.pose->m_ValueArrayMask, false);
    output.pose->ResetHumanPoses();
}

void AnimationLayerStep(LayerContext& c, float w)
{
    AnimationNodeOutput& out = *c.output.pose;
    AnimationNodeOutput& src = c.scratch;
    // Narrows the scratch mask in place, so that values the layer's mask drops are not blended. It
    // must run before the blend, which reads that mask.
    if (c.layerMask != nullptr)
        ValueArrayMaskAnd(*c.layerMask, *src.m_ValueArrayMask);
    ValueArrayBlend(LayerDefaults(c.constant, c.input), *src.m_ValueArray, *src.m_ValueArrayMask, c.layer.additive, *out.m_ValueArray,
        *out.m_ValueArrayMask, w);
    // Leaving here also skips the foot IK flag, so a layer's foot IK request counts only when the
    // layer produced a human pose.
    if (!c.constant.isHuman || src.m_HumanPose == nullptr || !src.m_HumanPoseFlag || out.m_HumanPose == nullptr)
        return;
    c.output.footIK = c.output.footIK || c.scratchFootIK;
    const HumanPoseMask mask = LayerPoseMask(c.constant, c.layer.humanPartMask);
    // Both functions take the same arguments, so one choice serves the pose and the base pose,
    // which then cannot be blended in different modes.
    auto blend = c.layer.additive ? &HumanPose::BlendAdditive : &HumanPose::BlendOverride;
    blend(*out.m_HumanPose, *src.m_HumanPose, mask, w);
    // The base pose is blended only by layers whose part mask includes the root; an upper-body
    // layer without that bit leaves it as the layers below made it.
    if (out.m_BaseHumanPose != nullptr && src.m_BaseHumanPose != nullptr && mask.Test(HumanPoseMask::kRootBit))
        blend(*out.m_BaseHumanPose, *src.m_BaseHumanPose, mask, w);
    out.m_HumanPoseFlag = out.m_HumanPoseFlag || src.m_HumanPoseFlag;
}

// Here the input has already been evaluated into the output, so nothing is blended. The step trims
// the output by the layer's mask and mirrors the result into the scratch pose, where
// GetScratchPose and the next evaluation's snapshot find it.
void AnimationSingleLayerStep(LayerContext& c)
{
    AnimationNodeOutput& out = *c.output.pose;
    AnimationNodeOutput& keep = c.scratch;
    // The output's own mask is narrowed, unlike in the blending step, which narrows the scratch
    // mask. Both copies below depend on the narrowed flags.
    if (c.layerMask != nullptr)
        ValueArrayMaskAnd(*c.layerMask, *out.m_ValueArrayMask);
    ValueArrayCopyMasked(*out.m_ValueArray, *keep.m_ValueArray, *out.m_ValueArrayMask);
    // Flags are added to the scratch mask and not replaced, so a value written in an earlier
    // evaluation stays marked along with its stored value.
    ValueArrayMaskOr(*out.m_ValueArrayMask, *keep.m_ValueArrayMask);
    if (!c.constant.isHuman || out.m_HumanPose == nullptr)
        return;
    const HumanPoseMask mask = ToPoseMask(c.layer.humanPartMask);
    HumanPose::ResetMasked(*out.m_HumanPose, mask);
    if (keep.m_HumanPose != nullptr)
        HumanPose::CopyMasked(*keep.m_HumanPose, *out.m_HumanPose, mask);
    if (out.m_BaseHumanPose != nullptr && keep.m_BaseHumanPose != nullptr)
        HumanPose::CopyMasked(*keep.m_BaseHumanPose, *out.m_BaseHumanPose, mask);
    // Assigned, not combined, so the scratch pose reports whether this evaluation produced a human
    // pose.
    keep.m_HumanPoseFlag = out.m_HumanPoseFlag;
}

// ---- The root-motion pass -----------------------------------------------------------------------

void RootMotionBegin(const AnimationEvaluationConstant&, AnimationEvaluationOutput& output)
{
    output.pose->ResetMotion();
    SetValueArrayMask(*output.pose->m_ValueArrayMask, false);
}

void RootMotionLayerStep(LayerContext& c, float w)
{
    const AnimationEvaluationConstant& k = c.constant;
    AnimationNodeOutput& out = *c.output.pose;
    AnimationNodeOutput& src = c.scratch;
    // Values matter to this pass only for the root transform curves or when the caller asked for
    // all values. Otherwise just the motion output below is mixed.
    if (k.hasRootCurves || c.input.allValues)
    {
        if (c.layerMask != nullptr)
            ValueArrayMaskAnd(*c.layerMask, *src.m_ValueArrayMask);
        const ValueArray& defaults = LayerDefaults(k, c.input);
        if (k.hasRootCurves)
            ValueArrayBlendTransform(k.rootPositionIndex, k.rootRotationIndex, k.rootScaleIndex, defaults, *src.m_ValueArray, *src.m_ValueArrayMask,
                w, c.layer.additive, *out.m_ValueArray, *out.m_ValueArrayMask);
        // Of the remaining values only floats are blended here; other transforms and integers are
        // left to the animation pass.
        if (c.input.allValues)
            ValueArrayBlendFloats(defaults, *src.m_ValueArray, *src.m_ValueArrayMask, c.layer.additive, *out.m_ValueArray, *out.m_ValueArrayMask, w);
    }
    // An additive layer adds nothing to the motion output. For the others, affectsRootMotion,
    // worked out at binding time, tells the blend whether this layer may change the root motion.
    if (src.m_MotionFlag && !c.layer.additive && WantsMotion(k) && out.m_MotionOutput != nullptr && src.m_MotionOutput != nullptr)
        BlendMotionOutput(*out.m_MotionOutput, *src.m_MotionOutput, c.affectsRootMotion, k.isHuman != 0, ToPoseMask(c.layer.humanPartMask), w);
    out.m_MotionFlag = out.m_MotionFlag || src.m_MotionFlag;
}

void RootMotionSingleLayerStep(LayerContext& c)
{
    const AnimationEvaluationConstant& k = c.constant;
    AnimationNodeOutput& out = *c.output.pose;
    AnimationNodeOutput& keep = c.scratch;
    // The motion is copied before the early return below, because it is wanted even when there are
    // no root curves and no request for all values.
    if (WantsMotion(k) && out.m_MotionOutput != nullptr && keep.m_MotionOutput != nullptr)
        CopyMotionOutput(*keep.m_MotionOutput, *out.m_MotionOutput, k.genericRootMotion != 0, k.isHuman != 0, ToPoseMask(c.layer.humanPartMask));
    if (!k.hasRootCurves && !c.input.allValues)
        return;
    // The mask is narrowed first, since the flags copied to the scratch pose below must already
    // reflect what the layer keeps.
    if (c.layerMask != nullptr)
        ValueArrayMaskAnd(*c.layerMask, *out.m_ValueArrayMask);
    if (k.hasRootCurves)
    {
        // The root transform is copied whether or not its flags are set; the flags copied next
        // tell which parts were really written.
        CopyValueArrayTransform(k.rootPositionIndex, k.rootRotationIndex, k.rootScaleIndex, *out.m_ValueArray, *keep.m_ValueArray);
        CopyValueArrayMaskTransform(k.rootPositionIndex, k.rootRotationIndex, k.rootScaleIndex, *out.m_ValueArrayMask, *keep.m_ValueArrayMask);
    }
    if (c.input.allValues)
    {
        ValueArrayCopyFloats(*out.m_ValueArray, *keep.m_ValueArray);
        ValueArrayMaskCopyFloats(*out.m_ValueArrayMask, *keep.m_ValueArrayMask);
    }
}

// What a layer's scratch pose starts from before its input is evaluated into it.
void ClearForRootMotion(AnimationNodeOutput& pose)
{
    pose.ResetMotion();
    // Flags left from the previous evaluation would otherwise make values the input no longer
    // writes look freshly written, and they would be blended in.
    SetValueArrayMask(*pose.m_ValueArrayMask, false);
}

void ClearForAnimation(AnimationNodeOutput& pose)
{
    SetValueArrayMask(*pose.m_ValueArrayMask, false);
    pose.ResetHumanPoses();
}
}

// One pass described as functions: clear prepares a scratch pose, begin prepares the output, layer
// lays one evaluated input over it, and single replaces begin, clear and layer when one overriding
// input is alone.
struct AnimationLayerMixerPlayable::LayerSteps
{
    // Called through ->* on the input, and since it points to a virtual method, the input's own
    // override runs. A nested layer mixer therefore mixes its own layers in turn.
    void (AnimationPlayable::*pass)(const AnimationEvaluationConstant&, const AnimationEvaluationInput&, AnimationEvaluationOutput&);
    void (*clear)(AnimationNodeOutput& pose);
    void (*begin)(const AnimationEvaluationConstant& constant, AnimationEvaluationOutput& output);
    void (*layer)(LayerContext& context, float weight);
    void (*single)(LayerContext& context);
};

// The entries are positional and must follow the member order of LayerSteps. clear has a different
// signature from begin, but layer and pass functions of the other pass would fit here unnoticed.
const AnimationLayerMixerPlayable::LayerSteps AnimationLayerMixerPlayable::kAnimationSteps = {
    &AnimationPlayable::ProcessAnimation, ClearForAnimation, AnimationBegin, AnimationLayerStep, AnimationSingleLayerStep};
const AnimationLayerMixerPlayable::LayerSteps AnimationLayerMixerPlayable::kRootMotionSteps = {
    &AnimationPlayable::ProcessRootMotion, ClearForRootMotion, RootMotionBegin, RootMotionLayerStep, RootMotionSingleLayerStep};

// Layer masks belong to the layer records and not to the bindings, so they need their own loop
// after the bindings are released.
AnimationLayerMixerPlayable::~AnimationLayerMixerPlayable()
{
    DeallocateBindings();
    for (AnimationLayer& layer : m_Layers)
        FreeLayerMask(layer);
}

void AnimationLayerMixerPlayable::FreeLayerMask(AnimationLayer& layer)
{
    DestroySkeletonMask(layer.transformMask, GetAllocator());
    // Clearing the pointer lets both BeforeDestroy and the destructor walk the layers without
    // freeing a mask twice.
    layer.transformMask = nullptr;
}

// ---- Layers ---------------------------------------------------------------------------------

void AnimationLayerMixerPlayable::SyncLayerCount()
{
    const size_t count = size_t(GetInputCount());
    // An unchanged count returns before the bindings are marked dirty, so reconnecting an existing
    // port does not force a rebind by itself.
    if (m_Layers.size() == count)
        return;
    // AnimationLayer does not free its mask itself, so the masks of dropped layers must go before
    // the resize. Going from 4 inputs to 2 frees the masks of layers 2 and 3; when growing, the
    // loop does not run.
    for (size_t i = count; i < m_Layers.size(); ++i)
        FreeLayerMask(m_Layers[i]);
    m_Layers.resize_initialized(count, AnimationLayer());
    // Resizing and shrinking can move the records, so a reference obtained from GetLayer must not
    // be held across a change of the input count.
    m_Layers.shrink_to_fit();
    MarkBindingsDirty(*this);
}

// Catches an input count that no longer matches the records, so the layer accessors test their
// index against the current number of inputs.
void AnimationLayerMixerPlayable::SyncIfNeeded()
{
    if (int32_t(m_Layers.size()) != GetInputCount())
        SyncLayerCount();
}

void AnimationLayerMixerPlayable::SetInputCount(int32_t count)
{
    // The base call comes first because SyncLayerCount reads the new count back through
    // GetInputCount.
    AnimationPlayable::SetInputCount(count);
    SyncLayerCount();
}

void AnimationLayerMixerPlayable::SetInputWeight(int32_t port, float weight)
{
    SyncIfNeeded();
    // The base keeps the weight the passes blend with; the record below gets a copy, which
    // CollectAnimationEvents tests.
    AnimationPlayable::SetInputWeight(port, weight);
    if (port >= 0 && port < GetLayerCount())
        m_Layers[size_t(port)].weight = weight;
}

bool AnimationLayerMixerPlayable::SetInputConnection(Playable* source, int32_t port)
{
    const bool connected = AnimationPlayable::SetInputConnection(source, port);
    // Connecting may have added a port, which then needs a layer record. After a failed connection
    // the records are left as they are.
    if (connected)
        SyncLayerCount();
    return connected;
}

void AnimationLayerMixerPlayable::BeforeDestroy()
{
    for (AnimationLayer& layer : m_Layers)
        FreeLayerMask(layer);
    AnimationPlayable::BeforeDestroy();
}

void AnimationLayerMixerPlayable::SetLayerAdditive(int32_t index, bool additive)
{
    SyncIfNeeded();
    if (index >= 0 && index < GetLayerCount())
        m_Layers[size_t(index)].additive = additive;
}

bool AnimationLayerMixerPlayable::IsLayerAdditive(int32_t index)
{
    SyncIfNeeded();
    return index >= 0 && index < GetLayerCount() && m_Layers[size_t(index)].additive;
}

// Sets only the record's copy. The input weight, which the passes blend with, does not change, so
// this alone switches the layer's events on or off without changing its pose.
void AnimationLayerMixerPlayable::SetLayerWeight(int32_t index, float weight)
{
    SyncIfNeeded();
    if (index >= 0 && index < GetLayerCount())
        m_Layers[size_t(index)].weight = weight;
}

float AnimationLayerMixerPlayable::GetLayerWeight(int32_t index)
{
    SyncIfNeeded();
    return index >= 0 && index < GetLayerCount() ? m_Layers[size_t(index)].weight : 0.0f;
}

void AnimationLayerMixerPlayable::SetLayerMask(int32_t index, const HumanPartMask& humanParts, const SkeletonMask* transformMask)
{
    SyncIfNeeded();
    if (index < 0 || index >= GetLayerCount())
        return;
    AnimationLayer& layer = m_Layers[size_t(index)];
    // The old mask is freed before the new one is copied, so transformMask must not point at this
    // layer's own mask.
    FreeLayerMask(layer);
    layer.humanPartMask = humanParts;
    layer.transformMask = transformMask != nullptr ? CopySkeletonMask(*transformMask, GetAllocator()) : nullptr;
    // The value masks and root-motion flags are derived from the transform mask at binding time,
    // so they must be rebuilt. The human part mask is read from the record in each pass and
    // applies at once.
    MarkBindingsDirty(*this);
}

void AnimationLayerMixerPlayable::SetLayerMaskFromAvatarMask(int32_t index, const AvatarMask& mask)
{
    // The extracted mask lives only for this call: SetLayerMask takes its own copy, and the
    // temporary must be released through the same allocator that made it.
    LabelAllocator temp(kMemTempAlloc);
    SkeletonMask* transforms = mask.GetSkeletonMask(temp);
    SetLayerMask(index, ToHumanPartMask(mask.GetHumanPoseMask()), transforms);
    DestroySkeletonMask(transforms, temp);
}

AnimationNodeOutput* AnimationLayerMixerPlayable::GetScratchPose(int32_t index) const
{
    return index >= 0 && size_t(index) < m_ScratchPoses.size() ? m_ScratchPoses[size_t(index)] : nullptr;
}

bool AnimationLayerMixerPlayable::LayerAffectsRootMotion(int32_t index) const
{
    // Without bindings the answer is false for every layer, even the bottom one.
    return m_LayerAffectsRootMotion != nullptr && index >= 0 && index < m_LayerValueMaskCount && m_LayerAffectsRootMotion[index];
}

// ---- Bindings ---------------------------------------------------------------------------------

void AnimationLayerMixerPlayable::AllocateBindings(const AnimationEvaluationConstant& constant, void* reserved)
{
    // Already bound, or without a value layout and defaults, this mixer builds nothing of its own
    // and only the base runs. In the latter case the passes yield just the begin state.
    if (GetBindingsAllocated() || constant.valueConstant == nullptr || constant.defaultValues == nullptr)
    {
        AnimationPlayable::AllocateBindings(constant, reserved);
        return;
    }
    SyncIfNeeded();
    AnimationAllocator& allocator = GetAllocator();
    const int32_t n = GetInputCount();
    // Scratch poses still held are released before the list is refilled, or they would leak.
    for (AnimationNodeOutput* pose : m_ScratchPoses)
        DestroyAnimationNodeOutput(pose, allocator);
    m_ScratchPoses.clear();
    m_ScratchPoses.reserve(size_t(n));
    // A pose that could not be created is still pushed, as null, so that index i stays the pose of
    // layer i. The passes skip a layer whose pose is null.
    for (int32_t i = 0; i < n; ++i)
        m_ScratchPoses.push_back(CreateAnimationNodeOutput(*constant.valueConstant, WantsMotion(constant), constant.isHuman != 0,
            constant.layersAffectMassCenter != 0, allocator));
    if (n > 0)
    {
        m_LayerValueMasks = AnimationNewArray<ValueArrayMask*>(allocator, size_t(n));
        m_LayerAffectsRootMotion = AnimationNewArray<bool>(allocator, size_t(n));
        m_LayerMaskKeepsEveryValue = AnimationNewArray<bool>(allocator, size_t(n));
        // The count doubles as the sign that all three arrays exist. If one allocation fails it
        // stays 0, so the loop below, the mask lookup and LayerAffectsRootMotion leave the arrays
        // alone.
        m_LayerValueMaskCount = m_LayerValueMasks != nullptr && m_LayerAffectsRootMotion != nullptr && m_LayerMaskKeepsEveryValue != nullptr ? n : 0;
        for (int32_t i = 0; i < m_LayerValueMaskCount; ++i)
        {
            const SkeletonMask* transformMask = m_Layers[size_t(i)].transformMask;
            // Gives the scratch pose defined values before its first evaluation; the passes clear
            // its mask but not its values.
            if (m_ScratchPoses[size_t(i)] != nullptr)
                ValueArrayCopy(*constant.defaultValues, *m_ScratchPoses[size_t(i)]->m_ValueArray);
            m_LayerValueMasks[i] = CreateValueArrayMask(*constant.valueConstant, allocator);
            if (m_LayerValueMasks[i] != nullptr)
                FillLayerValueMask(*constant.valueConstant, transformMask, *m_LayerValueMasks[i]);
            // A mask that could not be created is recorded as not keeping everything. The lookup
            // then returns the null pointer itself, which the steps take as no mask.
            m_LayerMaskKeepsEveryValue[i] = m_LayerValueMasks[i] != nullptr && KeepsEveryValue(*m_LayerValueMasks[i]);
            m_LayerAffectsRootMotion[i] = ComputeAffectsRootMotion(constant, transformMask, i);
        }
    }
    AnimationPlayable::AllocateBindings(constant, reserved);
}

void AnimationLayerMixerPlayable::DeallocateBindings()
{
    AnimationAllocator& allocator = GetAllocator();
    // The masks go before the array that holds them. Resetting the pointers and the count below
    // leaves a later call, such as the destructor's, no masks to destroy again.
    for (int32_t i = 0; i < m_LayerValueMaskCount; ++i)
        DestroyValueArrayMask(m_LayerValueMasks[i], allocator);
    allocator.Deallocate(m_LayerValueMasks);
    allocator.Deallocate(m_LayerAffectsRootMotion);
    allocator.Deallocate(m_LayerMaskKeepsEveryValue);
    m_LayerValueMasks = nullptr;
    m_LayerAffectsRootMotion = nullptr;
    m_LayerMaskKeepsEveryValue = nullptr;
    m_LayerValueMaskCount = 0;
    for (AnimationNodeOutput* pose : m_ScratchPoses)
        DestroyAnimationNodeOutput(pose, allocator);
    m_ScratchPoses.clear();
    AnimationPlayable::DeallocateBindings();
}

// ---- Passes -----------------------------------------------------------------------------------

void AnimationLayerMixerPlayable::LayerMixInputs(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
    AnimationEvaluationOutput& output, const LayerSteps& steps)
{
    const int32_t n = GetInputCount();
    // Layers without scratch poses (bindings missing or out of memory) have nothing to lay over.
    if (n == 0 || int32_t(m_ScratchPoses.size()) < n || int32_t(m_Layers.size()) < n || constant.valueConstant == nullptr ||
        constant.defaultValues == nullptr)
    {
        steps.begin(constant, output);
        return;
    }
    // Each input sees a copy of the caller's input with its layer's settings in place. The layer's
    // additive flag and part mask replace the caller's and are not combined with them.
    auto layerInput = [&](int32_t i, const ValueArray* snapshot) {
        AnimationEvaluationInput in = input;
        in.additive = m_Layers[size_t(i)].additive;
        in.humanParts = m_Layers[size_t(i)].humanPartMask;
        in.valuesSnapshot = snapshot;
        return in;
    };
    // A mask that keeps every value is not applied: ANDing with it changes nothing.
    auto layerMask = [&](int32_t i) { return i < m_LayerValueMaskCount && !m_LayerMaskKeepsEveryValue[i] ? m_LayerValueMasks[i] : nullptr; };

    // A single overriding layer has nothing beneath it to blend with. The input weight is not
    // consulted here, so the pose is the same at weight 0.3 as at 1. An additive single layer
    // takes the general path.
    if (n == 1 && !m_Layers[0].additive)
    {
        AnimationPlayable* source = GetAnimationInput(this, 0);
        AnimationNodeOutput* keep = m_ScratchPoses[0];
        // Returns before any step has run, so the output is left as the caller passed it.
        if (source == nullptr || keep == nullptr)
            return;
        // The snapshot is the scratch pose's values, which the single step filled in the previous
        // evaluation, or the defaults right after binding.
        const AnimationEvaluationInput in = layerInput(0, keep->m_ValueArray);
        (source->*steps.pass)(constant, in, output);
        // Foot IK is passed as false because the input was evaluated with the real output and set
        // its flag there directly.
        LayerContext context{constant, input, output, m_Layers[0], *keep, layerMask(0), LayerAffectsRootMotion(0), false};
        steps.single(context);
        return;
    }

    steps.begin(constant, output);
    LabelAllocator temp(kMemTempJobAlloc);
    ValueArray* snapshot = CreateValueArray(CountsOf(*output.pose->m_ValueArray), temp);
    // Without a snapshot no layer is evaluated, and the output stays in its begin state.
    if (snapshot == nullptr)
        return;
    // A full copy is needed this once, so that values no layer writes are defined in the snapshot
    // too.
    ValueArrayCopy(*output.pose->m_ValueArray, *snapshot);
    // Until a layer is laid over, the output's mask is the begin step's, all clear, and the
    // masked copy into the snapshot would copy nothing.
    bool outputMaskClear = true;
    for (int32_t i = 0; i < n; ++i)
    {
        const float w = GetInputWeight(i);
        // The comparison also skips negative and NaN weights. It uses the input weight, not the
        // copy in the layer record.
        AnimationPlayable* source = w > 0.0f ? GetAnimationInput(this, i) : nullptr;
        AnimationNodeOutput* scratch = m_ScratchPoses[size_t(i)];
        if (source == nullptr || scratch == nullptr)
            continue;
        // Brings the snapshot up to the result of the layers below, copying only values written so
        // far. With weights 1, 0 and 0.5, layer 0 sees the initial copy, layer 1 is skipped, and
        // layer 2 sees layer 0's result.
        if (!outputMaskClear)
            ValueArrayCopyMasked(*output.pose->m_ValueArray, *snapshot, *output.pose->m_ValueArrayMask);
        const AnimationEvaluationInput in = layerInput(i, snapshot);
        // Foot IK starts false for each layer, so one layer's request is not taken for another's.
        // The layer step merges it into the output.
        AnimationEvaluationOutput layerOutput{scratch, false};
        steps.clear(*scratch);
        (source->*steps.pass)(constant, in, layerOutput);
        LayerContext context{constant, input, output, m_Layers[size_t(i)], *scratch, layerMask(i), LayerAffectsRootMotion(i), layerOutput.footIK};
        steps.layer(context, w);
        outputMaskClear = false;
    }
    DeallocateWithAllocator(snapshot, temp);
}

void AnimationLayerMixerPlayable::ProcessRootMotion(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
    AnimationEvaluationOutput& output)
{
    LayerMixInputs(constant, input, output, kRootMotionSteps);
}

void AnimationLayerMixerPlayable::ProcessAnimation(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
    AnimationEvaluationOutput& output)
{
    LayerMixInputs(constant, input, output, kAnimationSteps);
}

void AnimationLayerMixerPlayable::CollectAnimationEvents(AnimationEventList& events, float weight)
{
    // Bounded by both counts because nothing here syncs the records with the inputs.
    for (int32_t i = 0; i < GetInputCount() && i < GetLayerCount(); ++i)
    {
        if (GetInput(i) == nullptr || !(m_Layers[size_t(i)].weight > 0.0f))
            continue;
        // The record's weight only opens the gate; the input weight does the scaling. With a
        // passed weight of 0.5, a record weight of 1 and an input weight of 0.4, the source
        // receives 0.2.
        if (AnimationPlayable* source = GetAnimationInput(this, i))
            source->CollectAnimationEvents(events, weight * GetInputWeight(i));
    }
}
