// Posing the hierarchy once with one clip (the legacy sampler asks an Animator first). The clip is
// evaluated through a controller that holds only it, over bindings made just for it, so the
// Animator's own bindings, graph, pose buffers and root state are not touched. The sampling data
// stays until the next sampling or the Animator's clean-up. Main thread only.
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/Avatar.h"
#include "Modules/Animation/Animator/RuntimeAnimatorController.h"
#include "Modules/Animation/Animator/SamplingControllerConstant.h"
#include "Modules/Animation/Bindings/AnimationSetBindings.h"
#include "Modules/Animation/Bindings/AnimatorClipSet.h"
#include "Modules/Animation/Bindings/AvatarTransformBindings.h"
#include "Modules/Animation/Bindings/PropertyBindingCache.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/AvatarIKPass.h"
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Animation/ClipHumanPose.h"
#include "Runtime/Animation/ClipMemory.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/ClipValues.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Animation/ValueArrayBlend.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"

namespace
{
// Index tables up to this size live on the stack; larger ones in temporary memory.
const size_t kStackIndexTableBytes = 1996;

// Frees the records made for one sampling and empties the struct. The allocator must be the one
// they were created with; the callers here use m_SamplingMemory throughout.
void DestroyAvatarBindingRecord(AvatarBindingData& data, AnimationAllocator& memory)
{
    // The constant may belong to the avatar asset. Deleting it without this flag would pull the
    // data from under every user of that asset.
    if (data.ownsAvatarConstant != 0)
        AnimationDelete(memory, const_cast<AvatarConstant*>(data.avatarConstant));
    DestroyAvatarInput(data.frameInput, memory);
    DestroyAvatarWorkspace(data.poseBuffers, memory);
    DestroyAvatarMemory(data.rootState, memory);
    DestroyAvatarOutput(data.passState, memory);
    DestroyAvatarTransformBindings(data.transformBindings, memory);
    // Resetting the record drops the freed pointers and the bound mark, so the next sampling
    // starts from an empty record.
    data = AvatarBindingData();
}

// Has the signature that the releaseClipSet slot of the controller binding expects, so
// FreeSamplingData can free the set through the slot.
void ReleaseClipSet(AnimatorClipSet* set, AnimationAllocator& allocator)
{
    DestroyAnimatorClipSet(set, allocator);
}

// Controller parameters driven by float curves on the Animator: where the clip leaves such a
// value unanimated, the sampling controller's default parameter value stands in.
void FillUnanimatedParameters(const AnimatorClipSet& set, const ControllerConstant& controller, ValueArray& values, const ValueArrayMask& animated)
{
    const ValueArrayConstant* parameters = controller.m_Values.Get();
    const ValueArray* defaults = controller.m_DefaultValues.Get();
    if (parameters == nullptr || defaults == nullptr || parameters->m_Count == 0)
        return;
    // The stack table holds 499 entries of four bytes: 499 parameters take 1996 bytes and fit, 500
    // take 2000 and go to temporary memory. If that allocation fails, the values are left
    // unfilled.
    const size_t bytes = size_t(parameters->m_Count) * sizeof(int32_t);
    int32_t stackTable[kStackIndexTableBytes / sizeof(int32_t)];
    LabelAllocator temp(kMemTempAlloc);
    int32_t* curveOf = bytes <= kStackIndexTableBytes ? stackTable : AnimationNewArray<int32_t>(temp, parameters->m_Count);
    if (curveOf == nullptr)
        return;
    // -1 marks a parameter that no curve drives; the second loop skips it.
    for (uint32_t v = 0; v < parameters->m_Count; ++v)
        curveOf[v] = -1;
    for (uint64_t i = 0; i < set.floatBindingCount; ++i)
    {
        const GenericBinding& binding = set.floatBindings[i];
        if (binding.typeID != kAnimatorPersistentTypeID)
            continue;
        const int32_t v = FindValueIndex(parameters, binding.attribute);
        // Only float parameters can take a float curve's value. If two bindings name the same
        // parameter, the later one replaces the earlier.
        if (v >= 0 && parameters->m_ValueArray[v].m_Type == kFloatType)
            curveOf[v] = int32_t(i);
    }
    for (uint32_t v = 0; v < parameters->m_Count; ++v)
    {
        const int32_t curve = curveOf[v];
        const uint32_t index = parameters->m_ValueArray[v].m_Index;
        // Two index spaces meet here: the curve number indexes the evaluated values and their
        // mask, while m_Index indexes the float defaults. Each is checked against its own array,
        // as the counts come from different objects.
        if (curve < 0 || uint32_t(curve) >= values.m_FloatCount || uint32_t(curve) >= animated.m_FloatCount || index >= defaults->m_FloatCount)
            continue;
        // Say parameter 2 is driven by float curve 5 and has m_Index 1: if the clip left value 5
        // unanimated, it takes float default 1. An animated value is kept.
        if (!animated.m_FloatValues[curve])
            values.m_FloatValues[curve] = defaults->m_FloatValues[index];
    }
    if (curveOf != stackTable)
        temp.Deallocate(curveOf);
}

// The human skeleton of the sampling record from its human pose, retargeted onto the rig.
void RetargetSampledHumanPose(AvatarBindingData& data)
{
    // A fresh input, so nothing from the Animator's own frame input reaches the sampled pose. Both
    // steps get the same one, and the preparation must run first because the retargeting works on
    // the records it has filled.
    AvatarInput input;
    const bool bodyFromEvaluatedPose = true;
    AvatarPrepareIKPass(*data.avatarConstant, input, *data.poseBuffers, *data.rootState, *data.passState, bodyFromEvaluatedPose);
    AvatarRetargetOutput(*data.avatarConstant, input, *data.poseBuffers, *data.rootState, *data.passState);
}

// The callers dereference these records without further tests, so a record newly used in the human
// path must be added here. m_BaseHumanPose is not included, and both callers test it themselves.
bool HasHumanRecords(const AvatarBindingData& data)
{
    return data.avatarConstant != nullptr && AvatarConstantIsHuman(*data.avatarConstant) && data.poseBuffers != nullptr &&
        data.poseBuffers->m_HumanPose != nullptr && data.poseBuffers->m_RigPose != nullptr && data.rootState != nullptr &&
        data.passState != nullptr && data.transformBindings != nullptr;
}
}

// Runs at the start of each sampling, so it must also cope with records that are empty or that a
// failed binding left half filled.
void Animator::FreeSamplingData()
{
    DestroyAvatarBindingRecord(m_SamplingAvatarBinding, m_SamplingMemory);
    ControllerBindingData& controller = m_SamplingControllerBinding;
    // The curve bindings were built over the clip set, so they go before it.
    DestroyAnimationSetBindings(controller.curveBindings, m_SamplingMemory);
    if (controller.clipSet != nullptr && controller.releaseClipSet != nullptr)
        controller.releaseClipSet(controller.clipSet, m_SamplingMemory);
    controller = ControllerBindingData();
    DestroyControllerMemory(m_SamplingControllerMemory, m_SamplingMemory);
    DestroySamplingControllerConstant(m_SamplingControllerConstant, m_SamplingMemory);
    m_SamplingControllerMemory = nullptr;
    m_SamplingControllerConstant = nullptr;
    // Last, because everything above is freed through this allocator.
    m_SamplingMemory.Release();
}

// Returns true only when the clip's curves were applied. A clip without compiled curves may still
// have put a human into its default pose, and the answer is then false, so false does not mean
// that the hierarchy is unchanged.
bool Animator::SampleClip(AnimationClip& clip, float time)
{
    // A sampling reached again from its own property writes would free the data being written.
    if (clip.IsLegacy() || (m_StateFlags & kSamplingClip) != 0)
        return false;
    RuntimeAnimatorController* controller = m_Controller.Get();
    if (controller == nullptr)
        return false;
    // Comes after the refusals above, so a refused call leaves the data of the last sampling in
    // place. From here on that data is gone, even if the binding below fails.
    FreeSamplingData();
    Avatar* avatar = m_Avatar.Get();
    BindAvatarData(avatar != nullptr ? avatar->GetAsset() : nullptr, m_SamplingAvatarBinding, m_SamplingMemory, true);
    if (m_SamplingAvatarBinding.bound == 0)
        return false;
    // Set only once no early return is left, so the flag cannot stay on and block later samplings.
    // It covers the property writes, through which user code could ask for another sampling.
    SetStateFlag(kSamplingClip, true);
    bool posed = false;
    if (BindSamplingClip(clip, *controller))
    {
        const ClipMuscleConstant* muscles = clip.GetMuscleClip();
        if (muscles != nullptr && !muscles->m_Clip.IsNull())
            posed = PoseSampledClip(clip, time);
        else
            PoseSampledDefaultHuman();
    }
    SetStateFlag(kSamplingClip, false);
    return posed;
}

// The one-motion controller, the clip's own clip set and the curve bindings over it, and the
// value array the clip is evaluated into.
bool Animator::BindSamplingClip(AnimationClip& clip, RuntimeAnimatorController& controller)
{
    // This part may fail without stopping the sampling. The controller constant is used only to
    // fill in default parameter values, and PoseSampledClip skips that step when it is null.
    if (const ControllerConstant* source = controller.GetControllerConstant(true))
    {
        m_SamplingControllerConstant = BuildSamplingControllerConstant(clip, *source, m_SamplingMemory);
        if (m_SamplingControllerConstant != nullptr)
            m_SamplingControllerMemory = CreateControllerMemory(*m_SamplingControllerConstant, m_SamplingMemory);
    }
    const InstanceID clipID = clip.GetInstanceID();
    ControllerBindingData& binding = m_SamplingControllerBinding;
    binding.clipSet = CreateAnimatorClipSetFromIds(&clipID, 1, m_SamplingMemory);
    // Set even if the creation failed; FreeSamplingData tests both the set and this function
    // before it calls it. A false return below leaves the pieces made so far for the next
    // FreeSamplingData.
    binding.releaseClipSet = &ReleaseClipSet;
    const AvatarConstant* avatar = m_SamplingAvatarBinding.avatarConstant;
    if (binding.clipSet == nullptr || avatar == nullptr)
        return false;
    // With Transforms the curves are bound by walking the hierarchy. Without them the sampling
    // record's own transform bindings are needed, and if these are missing curveBindings stays
    // null and the test below ends the binding.
    if (m_HasTransformHierarchy)
        binding.curveBindings = BindAnimationSet(*binding.clipSet, GetAvatarRoot(), *avatar, m_AllowConstantClipSamplingOptimization, m_SamplingMemory, this);
    else if (m_SamplingAvatarBinding.transformBindings != nullptr)
        binding.curveBindings = BindAnimationSetOptimized(*binding.clipSet, GetAvatarRoot(), *avatar, *m_SamplingAvatarBinding.transformBindings,
            m_AllowConstantClipSamplingOptimization, m_SamplingMemory);
    const AnimationSetBindings* bindings = binding.curveBindings;
    AvatarWorkspace* buffers = m_SamplingAvatarBinding.poseBuffers;
    if (bindings == nullptr || bindings->valueSet == nullptr || bindings->valueSet->valueConstant == nullptr || buffers == nullptr)
        return false;
    // A single pose has no motion to carry.
    if (!CreateAvatarWorkspaceValues(*buffers, false, *bindings->valueSet->valueConstant, m_SamplingMemory))
        return false;
    // Starts the array from the bound values, so an entry the clip does not write holds a sensible
    // value and not whatever the new memory contained. It must follow the creation above, which
    // makes the array to the layout of the value constant.
    if (bindings->valueSet->values != nullptr)
        ValueArrayCopy(*bindings->valueSet->values, *buffers->m_ValueArray);
    return true;
}

// Relies on a successful BindSamplingClip and a non-null compiled clip, both checked by
// SampleClip; the references below are taken without tests.
bool Animator::PoseSampledClip(AnimationClip& clip, float time)
{
    const ClipMuscleConstant& muscles = *clip.GetMuscleClip();
    const AnimationSetBindings& bindings = *m_SamplingControllerBinding.curveBindings;
    const AnimatorClipSet& set = *m_SamplingControllerBinding.clipSet;
    AvatarWorkspace& buffers = *m_SamplingAvatarBinding.poseBuffers;
    if (set.clipBindings == nullptr || set.clipBindings->m_Count == 0 || bindings.valueSet->values == nullptr)
        return false;
    const Clip& compiled = *muscles.m_Clip;
    LabelAllocator temp(kMemTempAlloc);
    ClipMemory* clipMemory = CreateClipMemory(compiled, temp);
    ClipOutput* clipOutput = CreateClipOutput(compiled, temp);
    if (clipMemory == nullptr || clipOutput == nullptr)
    {
        DestroyClipMemory(clipMemory, temp);
        DestroyClipOutput(clipOutput, temp);
        return false;
    }
    // The time is passed on as given, with no looping or clamping here.
    EvaluateClip(compiled, time, *clipMemory, *clipOutput);
    // The mask is cleared first so that afterwards it marks only what this clip animates.
    // FillUnanimatedParameters depends on that to tell a real value from a default.
    SetValueArrayMask(*buffers.m_ValueArrayMask, false);
    // The set was made from a single clip id, so the clip's bindings are entry 0.
    ValuesFromClip(*bindings.valueSet->values, clipOutput->m_Values, set.clipBindings->m_Bindings[0], int32_t(sizeof(int32_t)),
        *buffers.m_ValueArray, *buffers.m_ValueArrayMask, false, nullptr);
    const bool human = HasHumanRecords(m_SamplingAvatarBinding);
    if (human)
    {
        HumanPose& pose = *buffers.m_HumanPose;
        // Cleared before the clip is read into it, so that no part of an earlier pose is left
        // where the clip has no human curve.
        pose.Clear();
        ValuesToHumanPose(muscles, clipOutput->m_Values, pose);
        if (buffers.m_BaseHumanPose != nullptr)
            HumanPose::Copy(*buffers.m_BaseHumanPose, pose, false);
        RetargetSampledHumanPose(m_SamplingAvatarBinding);
    }
    // Freed only after the human pose has read the clip's output, and before the property writes
    // begin. From here on just the value array and the rig pose are used.
    DestroyClipMemory(clipMemory, temp);
    DestroyClipOutput(clipOutput, temp);
    if (m_SamplingControllerConstant != nullptr)
        FillUnanimatedParameters(set, *m_SamplingControllerConstant, *buffers.m_ValueArray, *buffers.m_ValueArrayMask);

    // Properties are written first, then the human skeleton, the transform curves and the root.
    // Where a transform curve targets a Transform that the skeleton also wrote, the curve has the
    // last word.
    ApplyFloatBindings(bindings, *buffers.m_ValueArray);
    ApplyIntBindings(bindings, *buffers.m_ValueArray);
    const bool animationWrite = m_UpdateMode == kUpdateModeAnimatePhysics;
    // Only the physics update mode asks who wants to hear of animation writes; in the other modes
    // the mask is 0.
    const uint64_t changeMask = animationWrite ? TransformChangeDispatch::Get().GetInterestMask(kTransformAnimationWriteChange) : 0;
    // Node 0 is the avatar root itself.
    if (human)
        WriteSkeletonPoseToTransforms(*m_SamplingAvatarBinding.transformBindings, *buffers.m_RigPose, 1, changeMask);
    Transform& root = GetAvatarRoot();
    ApplyTransformValues(bindings, *buffers.m_ValueArray, root, changeMask);
    // The root's own values too; writing them also tells the hierarchy of the change.
    if (HasRootTransformValues(bindings, false))
        ApplyRootTransformValues(bindings, *buffers.m_ValueArray, root, false, animationWrite);
    else
        SendTransformHierarchyChange(root, animationWrite);
    return true;
}

// A clip without compiled curves leaves a human avatar in its default pose.
void Animator::PoseSampledDefaultHuman()
{
    AvatarBindingData& data = m_SamplingAvatarBinding;
    if (!HasHumanRecords(data))
        return;
    data.poseBuffers->m_HumanPose->Clear();
    if (data.poseBuffers->m_BaseHumanPose != nullptr)
        data.poseBuffers->m_BaseHumanPose->Clear();
    // The root state is set to the identity before the retargeting reads it, so the default pose
    // does not depend on where the avatar stood.
    data.rootState->m_AvatarX = xform();
    RetargetSampledHumanPose(data);
    const bool animationWrite = m_UpdateMode == kUpdateModeAnimatePhysics;
    const uint64_t changeMask = animationWrite ? TransformChangeDispatch::Get().GetInterestMask(kTransformAnimationWriteChange) : 0;
    WriteSkeletonPoseToTransforms(*data.transformBindings, *data.poseBuffers->m_RigPose, 1, changeMask);
    // No root values are applied on this path, so the hierarchy has to be told of the change
    // explicitly.
    SendTransformHierarchyChange(GetAvatarRoot(), animationWrite);
}
