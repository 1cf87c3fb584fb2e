// Target matching: bending an Animator's root motion so that one body part (the root, the body or
// a limb goal) reaches a position and rotation at a normalized time of layer 0's current state.
// MatchTarget runs on the main thread; the correction runs inside the root-motion pass, in the
// Animator's own job, and touches only this Animator's fields and bound records.
#include "Modules/Animation/Animator/Animator.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Animation/MotionOutput.h"

namespace
{
Quaternionf NormalizedOrIdentity(const Quaternionf& q)
{
    const float length2 = Dot(q, q);
    return length2 > 1e-30f ? q / std::sqrt(length2) : Quaternionf::Identity();
}

// a / b per component; 0 where b is too small to divide by.
Vector3f DivideOrZero(const Vector3f& a, const Vector3f& b)
{
    auto divide = [](float x, float y) { return std::fabs(y) < 1e-9f ? 0.0f : x / y; };
    return Vector3f(divide(a.x, b.x), divide(a.y, b.y), divide(a.z, b.z));
}

// Layer 0's current state: its normalized time, length, loop flag and hashes; false without one.
bool CurrentStateOfLayer0(const Animator& animator, AnimatorStateInfo& info)
{
    return animator.GetLayerCount() > 0 && animator.GetAnimatorStateInfo(0, true, info);
}
}

void Animator::MatchTarget(const Vector3f& position, const Quaternionf& rotation, int32_t target, const MatchTargetWeightMask& weightMask,
    float startNormalizedTime, float targetNormalizedTime)
{
    const AvatarWorkspace* buffers = m_AvatarBinding.poseBuffers;
    if (target < kAvatarRootTarget || target >= kAvatarTargetCount || IsMatchingTarget() || !IsBoundWithCurves() || m_AvatarBinding.frameInput == nullptr ||
        buffers == nullptr || buffers->m_MotionOutput == nullptr || IsInTransition(0))
        return;
    AnimatorStateInfo state;
    const bool hasState = CurrentStateOfLayer0(*this, state);
    const float t = hasState ? state.normalizedTime : 0.0f;
    const float loops = std::floor(t);
    const float fraction = t - loops;
    float start = startNormalizedTime + loops;
    float end = targetNormalizedTime + loops;
    if (fraction > startNormalizedTime)
    {
        if (fraction < targetNormalizedTime)
            start = loops + fraction;
        else
        {
            start += 1.0f;
            end += 1.0f;
        }
    }
    if ((!hasState || state.loop == 0) && targetNormalizedTime < start)
        return;
    m_MatchPositionWeight = weightMask.positionXYZWeight;
    m_MatchRotationWeight = weightMask.rotationWeight;
    m_MatchStartTime = start;
    m_MatchStateHash = state.nameHash;
    m_MatchPosition = position;
    m_MatchRotation = Dot(rotation, rotation) > 0.0f ? rotation : Quaternionf::Identity();
    m_AvatarBinding.frameInput->m_TargetIndex = target;
    m_AvatarBinding.frameInput->m_TargetTime = start > end ? end + 1.0f : end;
}

void Animator::InterruptMatchTarget(bool complete)
{
    if (complete)
    {
        m_CompleteMatch = 1;
        return;
    }
    m_MatchStartTime = -1.0f;
    m_MatchStateHash = -1;
}

// The pass moves the root by a step derived from the motion's velocity, so the match bends that
// step by the fraction c of the miss that this frame's share of the remaining time gives. The
// clips sampled the target part at the target time into the motion (TargetX, relative to where
// this frame's step leaves the root); on the last frame c is 1 and the part arrives exactly.
void Animator::ApplyTargetMatching()
{
    AnimatorStateInfo state;
    const bool hasState = CurrentStateOfLayer0(*this, state);
    if (IsMatchingTarget() && (IsInTransition(0) || !hasState ||
        (state.nameHash != m_MatchStateHash && state.pathHash != m_MatchStateHash && state.fullPathHash != m_MatchStateHash)))
        m_CompleteMatch = 1;
    const AvatarWorkspace* buffers = m_AvatarBinding.poseBuffers;
    const AvatarInput* frame = m_AvatarBinding.frameInput;
    const AvatarMemory* root = m_AvatarBinding.rootState;
    if (!IsMatchingTarget() || !IsBoundWithCurves() || buffers == nullptr || buffers->m_MotionOutput == nullptr || frame == nullptr ||
        root == nullptr)
        return;

    // A state without length covers any normalized time in one frame: as the length shrinks the
    // fraction below tends to 1, so the part arrives now and the match ends (a length taken as 1
    // instead would pull the part on for as long as the state plays, never ending the match).
    float c = 1.0f;
    // Completing, or in a state whose every time is now, the part is taken where it stands.
    const bool partAsItIs = m_CompleteMatch != 0 || (hasState && !(state.length > 0.0f));
    if (m_CompleteMatch == 0)
    {
        const float s = hasState ? state.normalizedTime : 0.0f;
        if (s < m_MatchStartTime)
            return;
        if (!hasState || state.length > 0.0f)
        {
            const float step = frame->m_DeltaTime / (hasState ? state.length : 1.0f);
            const float remaining = frame->m_TargetTime - (s - step);
            c = remaining > 0.0f ? std::clamp(step / remaining, 0.0f, 1.0f) : 1.0f;
            if (!(c > 0.0f))
                return;
        }
    }

    const Quaternionf rootRotation = NormalizedOrIdentity(Quaternionf(root->m_AvatarX.q.x, root->m_AvatarX.q.y, root->m_AvatarX.q.z, root->m_AvatarX.q.w));
    const Vector3f rootPosition(root->m_AvatarX.t.x, root->m_AvatarX.t.y, root->m_AvatarX.t.z);
    const Vector3f rootScale(root->m_AvatarX.s.x, root->m_AvatarX.s.y, root->m_AvatarX.s.z);
    const AvatarConstant* avatar = m_EvaluationConstant.avatarConstant;
    const float humanScale = m_EvaluationConstant.isHuman && avatar != nullptr && !avatar->m_Human.IsNull() ? avatar->m_Human->m_Scale : 1.0f;

    // Where this frame's step leaves the root.
    const Vector3f predictedPosition = rootPosition + m_DeltaPosition;
    const Quaternionf predictedRotation = NormalizedOrIdentity(rootRotation * m_DeltaRotation);

    // The part's offset from there, in the root's frame and the avatar's units: at the target time
    // as the clips sampled it, or where the part is now.
    const int32_t target = frame->m_TargetIndex;
    Vector3f offsetPosition(0, 0, 0);
    Quaternionf offsetRotation = Quaternionf::Identity();
    if (!partAsItIs)
    {
        const xform& sampled = buffers->m_MotionOutput->TargetX;
        offsetPosition = Vector3f(sampled.t.x, sampled.t.y, sampled.t.z);
        offsetRotation = NormalizedOrIdentity(Quaternionf(sampled.q.x, sampled.q.y, sampled.q.z, sampled.q.w));
        if (target >= kAvatarFirstGoalTarget && target < kAvatarTargetCount)
        {
            const float4 axis = math::Normalize(Human::GetGoalOrientationOffset(target - kAvatarFirstGoalTarget));
            offsetRotation = NormalizedOrIdentity(offsetRotation * Quaternionf(axis.x, axis.y, axis.z, axis.w));
        }
    }
    else if (target == kAvatarBodyTarget)
    {
        offsetPosition = GetBodyPosition() * humanScale;
        offsetRotation = GetBodyRotation();
    }
    else if (target >= kAvatarFirstGoalTarget && target < kAvatarTargetCount)
    {
        offsetPosition = GetGoalPosition(target - kAvatarFirstGoalTarget) * humanScale;
        offsetRotation = GetGoalRotation(target - kAvatarFirstGoalTarget);
    }

    // Rotation first, so that the position correction sees the part where the turned root puts it.
    Quaternionf q = Conjugate(predictedRotation) * m_MatchRotation * Conjugate(offsetRotation);
    if (q.w < 0.0f)
        q = -q;
    const Quaternionf r = NormalizedOrIdentity(Quaternionf::Identity() + (q - Quaternionf::Identity()) * (m_MatchRotationWeight * c));
    const Quaternionf correctedRotation = predictedRotation * r;
    // The same turn applied to this frame's result: worldTurn · rootRotation · delta.
    const Quaternionf worldTurn = correctedRotation * Conjugate(predictedRotation);
    m_DeltaRotation = NormalizedOrIdentity(Conjugate(rootRotation) * worldTurn * rootRotation * m_DeltaRotation);

    const Vector3f partPosition = predictedPosition + RotateVectorByQuaternion(correctedRotation, Scale(rootScale, offsetPosition));
    const Vector3f miss = DivideOrZero(RotateVectorByQuaternion(Conjugate(correctedRotation), m_MatchPosition - partPosition), rootScale);
    m_DeltaPosition = m_DeltaPosition + RotateVectorByQuaternion(correctedRotation, Scale(rootScale, Scale(m_MatchPositionWeight, miss) * c));
    if (frame->m_DeltaTime != 0.0f)
        m_Velocity = m_DeltaPosition * (1.0f / frame->m_DeltaTime);

    if (c >= 1.0f)
    {
        m_MatchStartTime = -1.0f;
        m_MatchStateHash = -1;
    }
}
