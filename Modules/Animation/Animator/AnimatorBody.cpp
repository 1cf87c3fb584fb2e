// The Animator's root motion, body, inverse-kinematics and avatar accessors: small reads and writes
// of the bound evaluation data, each answering its neutral value when the data is not there.
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/AnimatorControllerPlayable.h"
#include "Modules/Animation/Animator/Avatar.h"
#include "Modules/Animation/Animator/AvatarHumanQueries.h"
#include "Modules/Animation/Animator/RuntimeAnimatorController.h"
#include "Modules/Animation/Bindings/AnimationSetBindings.h"
#include "Modules/Animation/Bindings/AvatarTransformBindings.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Animation/HumanPose.h"
#include "Runtime/Animation/MotionOutput.h"
#include "Runtime/Animation/Skeleton.h"

namespace
{
// Held as a signed number so that IsGoal can reject a negative index from a script as well as one
// that is too large. The assertion below ties the target numbering to it: a target minus
// kAvatarFirstGoalTarget is used as a goal index, so both ranges must grow together.
const int32_t kGoalCount = int32_t(kHumanGoalCount);
static_assert(kAvatarTargetCount == kAvatarFirstGoalTarget + kGoalCount, "one target per human goal after the root and the body");

Vector3f ToVector(const float3& v) { return Vector3f(v.x, v.y, v.z); }
float3 ToFloat3(const Vector3f& v) { return float3(v.x, v.y, v.z); }
float4 ToFloat4(const Quaternionf& q) { return float4(q.x, q.y, q.z, q.w); }
Quaternionf ToQuaternion(const float4& q) { return Quaternionf(q.x, q.y, q.z, q.w); }

// Rotations read back through scripts are unit length; a zero rotation reads as the identity.
Quaternionf NormalizedOrIdentity(const float4& q)
{
    // The test is on the squared length, so a quaternion no longer than 1e-15 counts as zero and
    // is not handed to Normalize, which has no direction to keep. (0, 0, 0, 2) has squared length
    // 4, passes the test and comes back as (0, 0, 0, 1).
    if (math::Dot(q, q) <= 1e-30f)
        return Quaternionf::Identity();
    return ToQuaternion(math::Normalize(q));
}

// Hints use this test too, because a hint's data sits in the same m_GoalArray entry as the goal of
// that index.
bool IsGoal(int32_t goal) { return goal >= 0 && goal < kGoalCount; }

// Reads the constant of the assigned avatar asset, while the accessors of evaluation data go
// through m_AvatarBinding. The result is null without an avatar or without its data, and most
// callers hand that null straight to AvatarHumanQueries.
const AvatarConstant* AvatarConstantOf(const PPtr<Avatar>& avatar)
{
    const Avatar* object = avatar.Get();
    return object != nullptr ? object->GetAsset() : nullptr;
}
}

// The gate of the body, goal, hint and look-at accessors below: once it answers true they
// dereference poseBuffers->m_HumanPose with no further test, so a condition dropped here has to be
// added in each of them. A generic avatar or a human skeleton with no nodes answers false; getters
// then return their neutral value and setters drop the write.
bool Animator::IsHumanBound() const
{
    if (!IsAvatarBound() || m_AvatarBinding.avatarConstant == nullptr)
        return false;
    const AvatarConstant& constant = *m_AvatarBinding.avatarConstant;
    return !constant.m_Human.IsNull() && !constant.m_Human->m_Skeleton.IsNull() && constant.m_Human->m_Skeleton->m_Count > 0
        && m_AvatarBinding.poseBuffers != nullptr && m_AvatarBinding.poseBuffers->m_HumanPose != nullptr;
}

// A goal target's rotation is turned by the goal's orientation offset, multiplied on the right as
// in GetGoalRotation. The root and body targets, and an Animator without frame input, get
// m_TargetRotation as it is stored.
Quaternionf Animator::GetTargetRotationForScript() const
{
    const AvatarInput* input = m_AvatarBinding.frameInput;
    if (!IsAvatarBound() || input == nullptr || input->m_TargetIndex < kAvatarFirstGoalTarget || input->m_TargetIndex >= kAvatarTargetCount)
        return m_TargetRotation;
    // The test above bounds the subtraction: target kAvatarFirstGoalTarget + 1 asks for the offset
    // of goal 1, and the last target for goal kGoalCount - 1.
    const float4 axis = math::Normalize(Human::GetGoalOrientationOffset(input->m_TargetIndex - kAvatarFirstGoalTarget));
    return ToQuaternion(math::QuatMul(ToFloat4(m_TargetRotation), axis));
}

// Index and time are stored together or not at all, so a refused call leaves the earlier target
// whole. This needs the curve bindings as well as the avatar, a stricter condition than the other
// setters of the frame input have.
void Animator::SetTarget(int32_t target, float targetNormalizedTime)
{
    if (target < kAvatarRootTarget || target >= kAvatarTargetCount || !IsBoundWithCurves() || m_AvatarBinding.frameInput == nullptr)
        return;
    m_AvatarBinding.frameInput->m_TargetIndex = target;
    m_AvatarBinding.frameInput->m_TargetTime = targetNormalizedTime;
}

// The root accessors share m_AvatarX of the root state, so they read and write what the evaluation
// uses, not the Transform of the avatar root.
Vector3f Animator::GetRootPosition() const
{
    if (!IsAvatarBound() || m_AvatarBinding.rootState == nullptr)
        return Vector3f(0, 0, 0);
    return ToVector(m_AvatarBinding.rootState->m_AvatarX.t);
}

void Animator::SetRootPosition(const Vector3f& position)
{
    if (IsAvatarBound() && m_AvatarBinding.rootState != nullptr)
        m_AvatarBinding.rootState->m_AvatarX.t = ToFloat3(position);
}

Quaternionf Animator::GetRootRotation() const
{
    if (!IsAvatarBound() || m_AvatarBinding.rootState == nullptr)
        return Quaternionf::Identity();
    return NormalizedOrIdentity(m_AvatarBinding.rootState->m_AvatarX.q);
}

// The rotation is stored as given; GetRootRotation normalises on reading. A quaternion of length 2
// therefore stays that long in the root state although scripts read a unit one back.
void Animator::SetRootRotation(const Quaternionf& rotation)
{
    if (IsAvatarBound() && m_AvatarBinding.rootState != nullptr)
        m_AvatarBinding.rootState->m_AvatarX.q = ToFloat4(rotation);
}

float Animator::GetPivotWeight() const
{
    return IsAvatarBound() && m_AvatarBinding.rootState != nullptr ? m_AvatarBinding.rootState->m_PivotWeight : 0.0f;
}

float Animator::GetGravityWeight() const
{
    // Only the pointer is copied before the bound test; nothing is read through it until the tests
    // have passed.
    const AvatarWorkspace* buffers = m_AvatarBinding.poseBuffers;
    if (!IsAvatarBound() || buffers == nullptr || buffers->m_MotionOutput == nullptr)
        return 0.0f;
    return buffers->m_MotionOutput->GravityWeight;
}

bool Animator::IsRootPositionOrRotationControlledByCurves() const
{
    const AnimationSetBindings* bindings = m_ControllerBinding.curveBindings;
    if (!IsBoundWithCurves())
        return false;
    // A slot of -1 means that no curve is bound to that part of the root. One bound slot is
    // enough, so a clip set with only a root rotation curve answers true. The bindings have no
    // null test of their own here and rely on IsBoundWithCurves.
    return bindings->rootPositionSlot != -1 || bindings->rootRotationSlot != -1;
}

Vector3f Animator::GetBodyPosition() const
{
    return IsHumanBound() ? ToVector(m_AvatarBinding.poseBuffers->m_HumanPose->m_RootX.t) : Vector3f(0, 0, 0);
}

void Animator::SetBodyPosition(const Vector3f& position)
{
    if (IsHumanBound())
        m_AvatarBinding.poseBuffers->m_HumanPose->m_RootX.t = ToFloat3(position);
}

Quaternionf Animator::GetBodyRotation() const
{
    return IsHumanBound() ? NormalizedOrIdentity(m_AvatarBinding.poseBuffers->m_HumanPose->m_RootX.q) : Quaternionf::Identity();
}

// Like the root rotation, the body rotation is stored as given and normalised only when read.
void Animator::SetBodyRotation(const Quaternionf& rotation)
{
    if (IsHumanBound())
        m_AvatarBinding.poseBuffers->m_HumanPose->m_RootX.q = ToFloat4(rotation);
}

Vector3f Animator::GetGoalPosition(int32_t goal) const
{
    if (!IsHumanBound() || !IsGoal(goal))
        return Vector3f(0, 0, 0);
    return ToVector(m_AvatarBinding.poseBuffers->m_HumanPose->m_GoalArray[goal].m_X.t);
}

void Animator::SetGoalPosition(int32_t goal, const Vector3f& position)
{
    if (IsHumanBound() && IsGoal(goal))
        m_AvatarBinding.poseBuffers->m_HumanPose->m_GoalArray[goal].m_X.t = ToFloat3(position);
}

// The solver keeps a goal's rotation in its own axes; scripts see it turned by the goal's offset.
Quaternionf Animator::GetGoalRotation(int32_t goal) const
{
    if (!IsHumanBound() || !IsGoal(goal))
        return Quaternionf::Identity();
    const float4& stored = m_AvatarBinding.poseBuffers->m_HumanPose->m_GoalArray[goal].m_X.q;
    // The offset goes on the right of the stored rotation, and SetGoalRotation undoes it on the
    // same side. Quaternion products do not commute, so a change of order in one of them must be
    // made in the other.
    return NormalizedOrIdentity(math::QuatMul(stored, Human::GetGoalOrientationOffset(goal)));
}

void Animator::SetGoalRotation(int32_t goal, const Quaternionf& rotation)
{
    if (!IsHumanBound() || !IsGoal(goal))
        return;
    // The inverse of the step in GetGoalRotation: for a unit offset o and a script rotation r, r *
    // conj(o) is stored, and reading gives r * conj(o) * o = r.
    const float4 solver = math::QuatMul(ToFloat4(rotation), math::Conjugate(Human::GetGoalOrientationOffset(goal)));
    // Normalised before it is stored, unlike the root and body rotations, so the solver's copy is
    // of unit length. A zero rotation is stored as the identity.
    m_AvatarBinding.poseBuffers->m_HumanPose->m_GoalArray[goal].m_X.q = ToFloat4(NormalizedOrIdentity(solver));
}

float Animator::GetGoalWeightPosition(int32_t goal) const
{
    return IsHumanBound() && IsGoal(goal) ? m_AvatarBinding.poseBuffers->m_HumanPose->m_GoalArray[goal].m_WeightT : 0.0f;
}

// Goal, hint and look-at weights are stored without clamping: 1.5 written here reads back as 1.5.
// Position and rotation weights of a goal are separate fields, and setting one leaves the other
// alone.
void Animator::SetGoalWeightPosition(int32_t goal, float weight)
{
    if (IsHumanBound() && IsGoal(goal))
        m_AvatarBinding.poseBuffers->m_HumanPose->m_GoalArray[goal].m_WeightT = weight;
}

float Animator::GetGoalWeightRotation(int32_t goal) const
{
    return IsHumanBound() && IsGoal(goal) ? m_AvatarBinding.poseBuffers->m_HumanPose->m_GoalArray[goal].m_WeightR : 0.0f;
}

void Animator::SetGoalWeightRotation(int32_t goal, float weight)
{
    if (IsHumanBound() && IsGoal(goal))
        m_AvatarBinding.poseBuffers->m_HumanPose->m_GoalArray[goal].m_WeightR = weight;
}

Vector3f Animator::GetHintPosition(int32_t hint) const
{
    if (!IsHumanBound() || !IsGoal(hint))
        return Vector3f(0, 0, 0);
    return ToVector(m_AvatarBinding.poseBuffers->m_HumanPose->m_GoalArray[hint].m_HintT);
}

void Animator::SetHintPosition(int32_t hint, const Vector3f& position)
{
    if (IsHumanBound() && IsGoal(hint))
        m_AvatarBinding.poseBuffers->m_HumanPose->m_GoalArray[hint].m_HintT = ToFloat3(position);
}

float Animator::GetHintWeightPosition(int32_t hint) const
{
    return IsHumanBound() && IsGoal(hint) ? m_AvatarBinding.poseBuffers->m_HumanPose->m_GoalArray[hint].m_HintWeightT : 0.0f;
}

void Animator::SetHintWeightPosition(int32_t hint, float weight)
{
    if (IsHumanBound() && IsGoal(hint))
        m_AvatarBinding.poseBuffers->m_HumanPose->m_GoalArray[hint].m_HintWeightT = weight;
}

void Animator::SetLookAtPosition(const Vector3f& position)
{
    if (IsHumanBound())
        m_AvatarBinding.poseBuffers->m_HumanPose->m_LookAtPosition = ToFloat3(position);
}

// Components 0 to 3 select x, y, z and w in that order. The range test has to come first, because
// the selection below ends in w for whatever is left over; without it component 7 would overwrite
// w.
void Animator::SetLookAtWeightComponent(int32_t component, float weight)
{
    if (!IsHumanBound() || component < 0 || component > 3)
        return;
    // Taken by reference, so the conditional below yields the chosen member itself and the
    // assignment changes only that one in the pose.
    float4& weights = m_AvatarBinding.poseBuffers->m_HumanPose->m_LookAtWeight;
    (component == 0 ? weights.x : component == 1 ? weights.y : component == 2 ? weights.z : weights.w) = weight;
}

float Animator::GetLookAtWeightComponent(int32_t component) const
{
    if (!IsHumanBound() || component < 0 || component > 3)
        return 0.0f;
    const float4& weights = m_AvatarBinding.poseBuffers->m_HumanPose->m_LookAtWeight;
    return component == 0 ? weights.x : component == 1 ? weights.y : component == 2 ? weights.z : weights.w;
}

void Animator::SetBoneLocalRotation(int32_t humanBone, const Quaternionf& rotation)
{
    const AvatarOutput* pass = m_AvatarBinding.passState;
    if (!IsAvatarBound() || pass == nullptr || pass->m_LocalPose == nullptr)
        return;
    const int32_t node = AvatarHumanQueries::GetHumanBoneSkeletonIndex(AvatarConstantOf(m_Avatar), humanBone);
    if (node < 0 || uint32_t(node) >= pass->m_LocalPose->m_Count)
        return;
    pass->m_LocalPose->m_X[node].q = ToFloat4(rotation);
}

float Animator::GetFeetPivotActive() const
{
    return IsAvatarBound() && m_AvatarBinding.frameInput != nullptr ? m_AvatarBinding.frameInput->m_FeetPivotActive : 0.0f;
}

// The value lives only in the bound frame input, with no copy in the Animator, so a call made
// before the avatar is bound has no effect. The feet stabilising and mass centre switches below
// behave the same way.
void Animator::SetFeetPivotActive(float value)
{
    if (IsAvatarBound() && m_AvatarBinding.frameInput != nullptr)
        m_AvatarBinding.frameInput->m_FeetPivotActive = value;
}

bool Animator::GetStabilizeFeet() const
{
    return IsAvatarBound() && m_AvatarBinding.frameInput != nullptr && m_AvatarBinding.frameInput->m_StabilizeFeet;
}

void Animator::SetStabilizeFeet(bool value)
{
    if (IsAvatarBound() && m_AvatarBinding.frameInput != nullptr)
        m_AvatarBinding.frameInput->m_StabilizeFeet = value;
}

bool Animator::GetLayersAffectMassCenter() const
{
    return IsAvatarBound() && m_AvatarBinding.frameInput != nullptr && m_AvatarBinding.frameInput->m_LayersAffectMassCenter;
}

void Animator::SetLayersAffectMassCenter(bool value)
{
    if (IsAvatarBound() && m_AvatarBinding.frameInput != nullptr)
        m_AvatarBinding.frameInput->m_LayersAffectMassCenter = value;
}

// These answer from the avatar asset and do not ask for a binding. IsHuman can therefore be true
// while IsHumanBound is still false.
bool Animator::IsHuman() const { return AvatarHumanQueries::isHuman(AvatarConstantOf(m_Avatar)); }
bool Animator::IsOptimizable() const { return AvatarHumanQueries::isValid(AvatarConstantOf(m_Avatar)); }
bool Animator::HasRootMotion() const { return AvatarHumanQueries::hasRootMotion(AvatarConstantOf(m_Avatar)); }
float Animator::GetHumanScale() const { return AvatarHumanQueries::humanScale(AvatarConstantOf(m_Avatar)); }
float Animator::GetLeftFeetBottomHeight() const { return AvatarHumanQueries::leftFeetBottomHeight(AvatarConstantOf(m_Avatar)); }
float Animator::GetRightFeetBottomHeight() const { return AvatarHumanQueries::rightFeetBottomHeight(AvatarConstantOf(m_Avatar)); }

// Goes from the human bone to a node of the human skeleton, from there to a node of the avatar's
// skeleton, and then to a Transform. If bone 5 is human node 7 and m_HumanSkeletonIndexArray[7] is
// 12, the answer is the Transform bound to node 12. A gap at one of these steps gives null.
Transform* Animator::GetBoneTransform(int32_t humanBone) const
{
    const AvatarConstant* constant = AvatarConstantOf(m_Avatar);
    const AvatarTransformBindings* bindings = m_AvatarBinding.transformBindings;
    // The isHuman test also has to cover a null constant, since the constant is dereferenced below
    // without a test of its own.
    if (!IsAvatarBound() || bindings == nullptr || !AvatarHumanQueries::isHuman(constant))
        return nullptr;
    const int32_t humanNode = AvatarHumanQueries::GetHumanBoneSkeletonIndex(constant, humanBone);
    if (humanNode < 0 || uint32_t(humanNode) >= constant->m_HumanSkeletonIndexCount)
        return nullptr;
    const int32_t node = constant->m_HumanSkeletonIndexArray[humanNode];
    if (node < 0)
        return nullptr;
    // With a Transform hierarchy the node number indexes the table directly. In an optimised
    // hierarchy only exposed nodes have a Transform, so the pairs are searched for the node and an
    // unexposed bone gives null.
    if (m_HasTransformHierarchy)
        return uint32_t(node) < bindings->nodeCount ? bindings->nodeTransforms[node] : nullptr;
    for (uint32_t i = 0; i < bindings->exposedCount; ++i)
        if (bindings->exposed[i].skeletonNodeIndex == node)
            return bindings->exposed[i].transform;
    return nullptr;
}

// Tests against the bound skeleton and not against the human bones, so it also works for a generic
// avatar, and an extra node that is no human bone counts as well.
bool Animator::IsBoneTransform(const Transform* transform) const
{
    const AvatarTransformBindings* bindings = m_AvatarBinding.transformBindings;
    if (!IsAvatarBound() || bindings == nullptr || transform == nullptr)
        return false;
    if (m_HasTransformHierarchy)
    {
        for (uint32_t i = 0; i < bindings->nodeCount; ++i)
            if (bindings->nodeTransforms[i] == transform)
                return true;
        return false;
    }
    // An exposed Transform whose node index is -1 stands for no skeleton node and does not count
    // as a bone.
    for (uint32_t i = 0; i < bindings->exposedCount; ++i)
        if (bindings->exposed[i].transform == transform && bindings->exposed[i].skeletonNodeIndex != -1)
            return true;
    return false;
}

// A negative speed becomes 0 while m_RecorderMode is kRecorderOffline and is kept in the other
// modes: -1 is stored as 0 or as -1. The speed is stored even without a controller; only the
// passing on needs one.
void Animator::SetSpeedForScript(float speed)
{
    // Running backwards needs the recorded frames to run back through.
    m_Speed = speed < 0.0f && m_RecorderMode == kRecorderOffline ? 0.0f : speed;
    if (m_Controller.Get() == nullptr || m_ControllerPlayable == nullptr)
        return;
    AnimatorControllerPlayable& playable = AsController(m_ControllerPlayable);
    // The playback mark is refreshed from the recorder's state before the speed is passed on, so
    // the controller's memory does not hold an old mark when the new speed arrives.
    if (ControllerMemory* memory = playable.GetControllerMemory())
        memory->m_InPlayback = IsReplayingRecording();
    PassSpeedToController();
}
