// The Animator's two evaluation passes: the shared traversal of its sources, the steps each pass
// plugs into it, and the root-motion results.
#include "Modules/Animation/Animator/AnimatorGraphPasses.h"
#include <cmath>
#include "Modules/Animation/Animator/AnimationPlayable.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/Internal/EvaluationHelpers.h"
#include "Modules/Animation/Bindings/AnimationSetBindings.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Animation/MotionOutput.h"
#include "Runtime/Animation/ValueArrayBlend.h"
#include "Runtime/Director/Playable.h"

namespace
{
// True for bindings that were never allocated as well as for those marked out of date.
bool NeedsReallocation(const AnimationPlayable& playable)
{
    return playable.GetBindingsDirty() || !playable.GetBindingsAllocated();
}

// Walks all inputs depth first and reallocates the stale ones. The playable passed in is not
// checked itself; RefreshSourceBindings does that for the top of each tree.
void RefreshTree(AnimationPlayable& playable, const AnimationEvaluationConstant& constant)
{
    for (int32_t i = 0; i < playable.GetInputCount(); ++i)
    {
        AnimationPlayable* input = AnimationPlayable::GetAnimationInput(&playable, i);
        if (input == nullptr)
            continue;
        if (NeedsReallocation(*input))
        {
            input->DeallocateBindings();
            input->AllocateBindings(constant, nullptr);
        }
        // Descends even when the input itself was current, since a stale playable may sit further
        // down. The dirty mark is cleared only after the whole subtree has been done.
        RefreshTree(*input, constant);
        input->ClearDescendantDirty();
    }
}



// Every evaluated value the playables left unset takes its default; values outside the pass count
// as set.
void CompleteTarget(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationNodeOutput& target)
{
    // With values A, B and C, where A was written and the pass covers A and B, inverting gives {B,
    // C} and the And leaves {B}. B takes its default, and inverting back gives {A, C}. B thus
    // holds its default but is still marked as unset.
    ValueArrayMask& mask = *target.m_ValueArrayMask;
    ValueArrayMaskInvert(mask);
    if (input.evaluationMask != nullptr)
        ValueArrayMaskAnd(*input.evaluationMask, mask);
    if (constant.defaultValues != nullptr)
        ValueArrayCopyMasked(*constant.defaultValues, *target.m_ValueArray, mask);
    ValueArrayMaskInvert(mask);
}

// What differs between the two passes, as a table that EvaluateSources runs through: begin, pass
// and finish for each source, and accumulate only when the source went through the scratch output.
struct PassSteps
{
    void (*begin)(const AnimationEvaluationConstant&, const AnimationEvaluationInput&, AnimationNodeOutput&);
    void (*finish)(const AnimationEvaluationConstant&, const AnimationEvaluationInput&, AnimationNodeOutput&);
    void (*accumulate)(AnimationNodeOutput& output, const AnimationEvaluationConstant&, const AnimationEvaluationInput&,
        const AnimationNodeOutput& source, float weight);
    void (AnimationPlayable::*pass)(const AnimationEvaluationConstant&, const AnimationEvaluationInput&, AnimationEvaluationOutput&);
    // True for the root-motion pass only: there a playable whose state changed has its bindings
    // committed before it is evaluated.
    bool commitChangedState;
};

void RootBegin(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationNodeOutput& target)
{
    target.ResetMotion();
    // RootFinish must test the same condition. If it ran without this reset, CompleteTarget would
    // invert a mask left over from earlier and take old values for new ones.
    if (constant.hasRootCurves || input.allValues)
        SetValueArrayMask(*target.m_ValueArrayMask, false);
}

void RootFinish(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationNodeOutput& target)
{
    if (constant.hasRootCurves || input.allValues)
        CompleteTarget(constant, input, target);
}

// Lays one evaluated source over the output, touching only what the root pass owns: the motion,
// the root's three transform values and, with allValues, the floats.
void RootAccumulate(AnimationNodeOutput& out, const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
    const AnimationNodeOutput& source, float weight)
{
    // EvaluateSources points the override at the output's own array before this call, so the
    // source is blended over what earlier sources left there.
    const ValueArray& base = input.defaultValuesOverride != nullptr ? *input.defaultValuesOverride : *out.m_ValueArray;
    if (!input.additive && WantsMotion(constant) && out.m_MotionOutput != nullptr && source.m_MotionOutput != nullptr)
    {
        // Generic root motion counts only if this source really produced motion; the output's flag
        // then stays up once one source has raised it.
        BlendMotionOutput(*out.m_MotionOutput, *source.m_MotionOutput, constant.genericRootMotion != 0 && source.m_MotionFlag,
            constant.isHuman != 0, ToPoseMask(input.humanParts), weight);
        out.m_MotionFlag = out.m_MotionFlag || source.m_MotionFlag;
    }
    if (constant.hasRootCurves)
    {
        // Only the root's three mask entries are cleared before the blend; the other entries keep
        // their state.
        ClearValueArrayMaskTransform(constant.rootPositionIndex, constant.rootRotationIndex, constant.rootScaleIndex, *out.m_ValueArrayMask);
        ValueArrayBlendTransform(constant.rootPositionIndex, constant.rootRotationIndex, constant.rootScaleIndex, base, *source.m_ValueArray,
            *source.m_ValueArrayMask, weight, input.additive, *out.m_ValueArray, *out.m_ValueArrayMask);
    }
    if (input.allValues)
    {
        SetValueArrayMaskFloats(*out.m_ValueArrayMask, false);
        ValueArrayBlendFloats(base, *source.m_ValueArray, *source.m_ValueArrayMask, input.additive, *out.m_ValueArray, *out.m_ValueArrayMask, weight);
    }
}

void PoseBegin(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput&, AnimationNodeOutput& target)
{
    // Unconditional, unlike RootBegin, and PoseFinish completes the target unconditionally to
    // match.
    SetValueArrayMask(*target.m_ValueArrayMask, false);
    if (constant.isHuman)
        target.ResetHumanPoses();
}

void PoseFinish(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input, AnimationNodeOutput& target)
{
    CompleteTarget(constant, input, target);
}

// Blends every value the source's mask marks, not just the root's; the base is chosen as in
// RootAccumulate.
void PoseAccumulate(AnimationNodeOutput& out, const AnimationEvaluationConstant&, const AnimationEvaluationInput& input,
    const AnimationNodeOutput& source, float weight)
{
    const ValueArray& base = input.defaultValuesOverride != nullptr ? *input.defaultValuesOverride : *out.m_ValueArray;
    ValueArrayBlend(base, *source.m_ValueArray, *source.m_ValueArrayMask, input.additive, *out.m_ValueArray, *out.m_ValueArrayMask, weight);
}

const PassSteps kRootMotionSteps = {RootBegin, RootFinish, RootAccumulate, &AnimationPlayable::ProcessRootMotion, true};
const PassSteps kPoseSteps = {PoseBegin, PoseFinish, PoseAccumulate, &AnimationPlayable::ProcessAnimation, false};

// Runs one pass over the weighted sources. A single source at full weight is evaluated straight
// into the output. Otherwise each source goes into a scratch output and is then laid over the
// result in list order, so the order of the sources matters.
void EvaluateSources(const WeightedPlayableList& sources, const AnimationEvaluationConstant& constant, AnimationEvaluationInput& input,
    AnimationEvaluationOutput& output, const PassSteps& steps)
{
    // The comparison is exact: a lone source at 0.5, or even 0.999, takes the scratch route so
    // that its weight is applied.
    const bool direct = sources.size() == 1 && sources[0].weight == 1.0f;
    LabelAllocator temp(kMemTempJobAlloc);
    AnimationNodeOutput* scratch = nullptr;
    if (!direct)
    {
        scratch = CreateAnimationNodeOutput(*constant.valueConstant, WantsMotion(constant), constant.isHuman != 0,
            constant.layersAffectMassCenter != 0, temp);
        // If the scratch output cannot be created, nothing is evaluated and the output stays as
        // the caller prepared it.
        if (scratch == nullptr)
            return;
    }
    AnimationEvaluationOutput scratchOutput{scratch, false};
    for (const WeightedPlayable& source : sources)
    {
        AnimationPlayable* playable = ResolveWeightedSource(source);
        if (playable == nullptr)
            continue;
        AnimationEvaluationOutput& target = direct ? output : scratchOutput;
        // Has to happen before the pass, which evaluates the playable through those bindings.
        if (steps.commitChangedState && playable->GetStateChanged())
            playable->CommitBindings(constant, nullptr);
        // The scratch output is shared by all sources, so it is reset for each; otherwise a value
        // of the previous source would be blended again under this one's weight.
        steps.begin(constant, input, *target.pose);
        (playable->*steps.pass)(constant, input, target);
        steps.finish(constant, input, *target.pose);
        if (direct)
            continue;
        // What the output holds so far is the base the source is laid over.
        input.defaultValuesOverride = output.pose->m_ValueArray;
        steps.accumulate(*output.pose, constant, input, *scratch, source.weight);
        // One source that asks for foot IK turns it on for the whole output, whatever its weight.
        output.footIK = output.footIK || scratchOutput.footIK;
    }
    DestroyAnimationNodeOutput(scratch, temp);
}

// The rotation by |d| about d / |d|; identity for d = 0 or a degenerate result.
Quaternionf RotationFromAngularDelta(float x, float y, float z)
{
    const float angle = std::sqrt(x * x + y * y + z * z);
    // The exact zero has to be caught here, because the next step divides by the angle.
    if (angle == 0.0f)
        return Quaternionf::Identity();
    // For d = (0, 3.14159, 0) the angle is 3.14159 and s is 1 / 3.14159, which gives the
    // quaternion (0, 1, 0, 0), a half turn about y.
    const float s = std::sin(angle * 0.5f) / angle;
    Quaternionf q(x * s, y * s, z * s, std::cos(angle * 0.5f));
    const float length2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // Written as a negated comparison so that a NaN length also ends up as identity.
    if (!(length2 > 1e-30f))
        return Quaternionf::Identity();
    const float inverse = 1.0f / std::sqrt(length2);
    return Quaternionf(q.x * inverse, q.y * inverse, q.z * inverse, q.w * inverse);
}
}

// Null when the target is gone, the playable is destroyed or it is not an animation playable;
// callers skip such a source. The kind test is what makes the downcast valid.
AnimationPlayable* ResolveWeightedSource(const WeightedPlayable& source)
{
    Playable* playable = static_cast<Playable*>(source.playable.Target());
    if (playable == nullptr || playable->IsDestroyed() || playable->GetOutputKind() != kAnimationPlayableKind)
        return nullptr;
    return static_cast<AnimationPlayable*>(playable);
}

// Brings the bindings of every source tree up to date with the constant. A tree whose top is
// current and has no dirty descendant is not walked.
void RefreshSourceBindings(const WeightedPlayableList& sources, const AnimationEvaluationConstant& constant)
{
    for (const WeightedPlayable& source : sources)
    {
        AnimationPlayable* playable = ResolveWeightedSource(source);
        if (playable == nullptr)
            continue;
        // Reallocating the top walks the whole tree below it as well, even if no descendant was
        // marked.
        if (NeedsReallocation(*playable))
        {
            playable->DeallocateBindings();
            playable->AllocateBindings(constant, nullptr);
            RefreshTree(*playable, constant);
        }
        else if (playable->GetDescendantDirty())
            RefreshTree(*playable, constant);
        playable->ClearDescendantDirty();
    }
}

// Shared body of PosePass and RootMotionPass: it picks the mask and the steps of the pass and
// leaves without touching anything if a required buffer is absent.
void Animator::EvaluatePass(const WeightedPlayableList& sources, bool rootMotionPass)
{
    const AnimationEvaluationConstant& constant = m_EvaluationConstant;
    AvatarWorkspace* buffers = m_AvatarBinding.poseBuffers;
    const ValueArrayMask* evaluated = rootMotionPass ? m_ControllerBinding.rootPassMask : m_ControllerBinding.posePassMask;
    if (constant.valueConstant == nullptr || buffers == nullptr || buffers->m_ValueArray == nullptr || buffers->m_ValueArrayMask == nullptr ||
        evaluated == nullptr)
        return;

    AnimationEvaluationInput input;
    input.evaluationMask = evaluated;
    input.frameInput = m_AvatarBinding.frameInput;
    // Only a view of the workspace: the pointers refer to the Animator's own buffers, so results
    // land there and nothing is copied back.
    AnimationNodeOutput pose;
    pose.m_ValueArray = buffers->m_ValueArray;
    pose.m_ValueArrayMask = buffers->m_ValueArrayMask;
    pose.m_MotionOutput = buffers->m_MotionOutput;
    pose.m_HumanPose = buffers->m_HumanPose;
    const bool layersAffectMassCenter = m_AvatarBinding.frameInput != nullptr && m_AvatarBinding.frameInput->m_LayersAffectMassCenter;
    // When layers affect the mass center, the base human pose is withheld from the playables.
    pose.m_BaseHumanPose = layersAffectMassCenter ? nullptr : buffers->m_BaseHumanPose;
    AnimationEvaluationOutput output{&pose, false};
    // RootMotionPass reads the motion even if no source resolves, so it is reset here and not only
    // in RootBegin.
    if (rootMotionPass)
    {
        pose.ResetMotion();
        SetValueArrayMask(*pose.m_ValueArrayMask, false);
    }
    EvaluateSources(sources, constant, input, output, rootMotionPass ? kRootMotionSteps : kPoseSteps);
    // Stored in the frame input before PosePass goes on to HumanPoseSteps.
    if (!rootMotionPass && constant.isHuman && m_AvatarBinding.frameInput != nullptr)
        m_AvatarBinding.frameInput->m_ApplyFootIK = output.footIK;
}

void Animator::PosePass(const WeightedPlayableList& sources)
{
    EvaluatePass(sources, false);
    if (m_EvaluationConstant.isHuman)
        HumanPoseSteps();
}

// Evaluates the sources' motion, turns it into this frame's step and velocities, and moves the
// root state by that step. The Transform is not touched here; ApplyBuiltinRootMotion copies the
// root state to it later.
void Animator::RootMotionPass(const WeightedPlayableList& sources)
{
    // Cleared before anything can return early, so a frame without motion does not repeat the last
    // frame's step.
    m_DeltaPosition = Vector3f(0, 0, 0);
    m_Velocity = Vector3f(0, 0, 0);
    m_AngularVelocity = Vector3f(0, 0, 0);
    m_DeltaRotation = Quaternionf::Identity();
    EvaluatePass(sources, true);

    const AnimationEvaluationConstant& constant = m_EvaluationConstant;
    AvatarWorkspace* buffers = m_AvatarBinding.poseBuffers;
    AvatarMemory* root = m_AvatarBinding.rootState;
    const AvatarInput* frame = m_AvatarBinding.frameInput;
    if (!WantsMotion(constant) || buffers == nullptr || buffers->m_MotionOutput == nullptr || root == nullptr || frame == nullptr)
        return;
    MotionOutput& m = *buffers->m_MotionOutput;
    m.DeltaTime = frame->m_DeltaTime;
    // Without linear velocity blending the clips' values are steps per frame. A step of 0.1 over
    // 0.02 seconds becomes a velocity of 5, and multiplying by the delta below gives 0.1 again. A
    // zero delta gives zero velocity instead of a division by zero.
    if (!frame->m_LinearVelocityBlending)
    {
        const float dt = m.DeltaTime;
        for (float4* v : {&m.Velocity, &m.AngularVelocity})
            *v = dt != 0.0f ? float4(v->x / dt, v->y / dt, v->z / dt, v->w) : float4(0.0f, 0.0f, 0.0f, v->w);
    }
    // Comes after the division, so it finds velocities in the motion output in either blending
    // mode.
    if (constant.isHuman)
        HumanRootMotion();
    // The human scale turns normalised units into the avatar's size; anything without a human
    // avatar uses 1.
    const float k = constant.isHuman && constant.avatarConstant != nullptr && !constant.avatarConstant->m_Human.IsNull()
        ? constant.avatarConstant->m_Human->m_Scale : 1.0f;
    // A human clip's target is in the avatar's normalised units.
    m.TargetX.t = float3(m.TargetX.t.x * k, m.TargetX.t.y * k, m.TargetX.t.z * k);
    // Rotation and scale as they were before this frame's motion. They are copied because the root
    // state's rotation is overwritten further down.
    const Quaternionf q(root->m_AvatarX.q.x, root->m_AvatarX.q.y, root->m_AvatarX.q.z, root->m_AvatarX.q.w);
    const Vector3f s(root->m_AvatarX.s.x, root->m_AvatarX.s.y, root->m_AvatarX.s.z);
    const Vector3f velocity(m.Velocity.x, m.Velocity.y, m.Velocity.z);
    const Vector3f step = velocity * m.DeltaTime;
    // The step is scaled by the root, turned into its orientation, then sized by k. With no
    // rotation, velocity (0, 0, 2), delta 0.5, scale 2 and k 0.5, the step is (0, 0, 1) and
    // m_Velocity becomes (0, 0, 2).
    m_DeltaPosition = RotateVectorByQuaternion(q, Scale(step, s)) * k;
    // This delta stays in the root's own axes, while m_AngularVelocity below is turned by the
    // root's rotation. Neither is scaled.
    m_DeltaRotation = RotationFromAngularDelta(m.DeltaTime * m.AngularVelocity.x, m.DeltaTime * m.AngularVelocity.y, m.DeltaTime * m.AngularVelocity.z);
    m_Velocity = RotateVectorByQuaternion(q, Scale(velocity, s)) * k;
    m_AngularVelocity = RotateVectorByQuaternion(q, Vector3f(m.AngularVelocity.x, m.AngularVelocity.y, m.AngularVelocity.z));
    // Belongs between computing the deltas and using them: a change it makes to m_DeltaPosition or
    // m_DeltaRotation is carried into the root state below.
    ApplyTargetMatching();
    // Cleared after the matching step, so a request counts for one pass only.
    m_CompleteMatch = 0;
    // The body moves by this frame's step: the root state follows it.
    const Vector3f p = Vector3f(root->m_AvatarX.t.x, root->m_AvatarX.t.y, root->m_AvatarX.t.z) + m_DeltaPosition;
    // The delta is multiplied on the right because it is given in the root's own axes. Normalizing
    // keeps rounding errors from building up over the frames.
    const Quaternionf turned = Normalize(q * m_DeltaRotation);
    root->m_AvatarX.t = float3(p.x, p.y, p.z);
    root->m_AvatarX.q = float4(turned.x, turned.y, turned.z, turned.w);
    // The clips give the target relative to where this frame's motion leaves the root.
    const Vector3f targetOffset(m.TargetX.t.x, m.TargetX.t.y, m.TargetX.t.z);
    // Uses the moved position and rotation: with p = (0, 0, 1), no rotation, scale 1 and an offset
    // of (0, 0, 3), the target is (0, 0, 4).
    m_TargetPosition = p + RotateVectorByQuaternion(turned, Scale(targetOffset, s));
    const Quaternionf targetRotation = turned * Quaternionf(m.TargetX.q.x, m.TargetX.q.y, m.TargetX.q.z, m.TargetX.q.w);
    // The dot product is the squared length; a target rotation of almost no length cannot be
    // normalized and becomes identity.
    m_TargetRotation = Dot(targetRotation, targetRotation) > 1e-30f ? Normalize(targetRotation) : Quaternionf::Identity();
    m_PivotPosition = p;
}
