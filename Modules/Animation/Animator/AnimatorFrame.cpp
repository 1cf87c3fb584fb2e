// The Animator's own steps of a frame, in the order the frame update runs them: the frame input,
// the root state, root motion, the Transform writes, the property writes, and the script's
// immediate update.
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Animator/Internal/AnimationCallbackGuard.h"
#include "Modules/Animation/Animator/StateMachineBehaviourDispatcher.h"
#include "Modules/Animation/Animator/AnimationPlayableOutput.h"
#include "Modules/Animation/Animator/AnimatorUpdate.h"
#include "Modules/Animation/Bindings/AnimationSetBindings.h"
#include "Modules/Animation/Bindings/AvatarTransformBindings.h"
#include "Runtime/Animation/AvatarRecords.h"
#include "Runtime/Animation/MotionOutput.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/RootMotionData.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"

namespace
{

// Update refuses to run while any one of these bits is set. A new pass that runs user code while
// it reads the Animator's buffers needs its bit in here too.
const uint32_t kPassFlags = Animator::kApplyingRootMotion | Animator::kInIKPass | Animator::kFiringEvents | Animator::kBindingsInUse |
    Animator::kSamplingClip;
}

bool Animator::IsFirstEvaluation() const
{
    // Without a root state the answer is false. SetVisible raises the flag again when the Animator
    // comes back into view.
    return m_AvatarBinding.rootState != nullptr && m_AvatarBinding.rootState->m_FirstEval;
}

void Animator::PrepareFrame(float deltaTime)
{
    // The recorder may replace the delta, so this has to come first: the frame input, the state
    // machines and m_FrameDeltaTime, which WriteProperties and SetVisible read later, must all use
    // the same value.
    deltaTime = PrepareRecorderFrame(deltaTime);
    m_FrameDeltaTime = deltaTime;
    if (AvatarInput* input = m_AvatarBinding.frameInput)
    {
        input->m_DeltaTime = deltaTime;
        input->m_LinearVelocityBlending = m_LinearVelocityBlending;
    }
    UpdatePlaybackStateMachines(deltaTime);
    // Skinning may still read last frame's pose.
    SyncJobFence(m_PoseJobFence);
    if (m_AvatarBinding.rootState != nullptr)
        m_AvatarBinding.rootState->m_SkeletonPoseOutputReady = false;
}

// Copies the Transform's position, rotation and lossy scale into m_AvatarX. RootMotionPass turns
// and scales the clips' motion by these values and then moves m_AvatarX on by the frame's step.
void Animator::UpdateRootStateFromTransform()
{
    AvatarMemory* root = m_AvatarBinding.rootState;
    Transform* own = GetGameObject().QueryTransform();
    if (root == nullptr || own == nullptr)
        return;
    const Vector3f p = own->GetPosition();
    const Quaternionf q = own->GetRotation();
    const Vector3f s = own->GetLossyScale();
    root->m_AvatarX = xform(float3(p.x, p.y, p.z), float4(q.x, q.y, q.z, q.w), float3(s.x, s.y, s.z));
}

void Animator::CollectEvents(const WeightedPlayableList& sources, AnimationEventList& events)
{
    // FireEvents keeps a reference into its list while handlers run; adding to that same list from
    // a handler could move its entries.
    if ((m_StateFlags & kFiringEvents) != 0)
        return;
    for (const WeightedPlayable& source : sources)
        if (AnimationPlayable* playable = ResolveWeightedSource(source))
            playable->CollectAnimationEvents(events, 1.0f);
}

void Animator::EndRootStateFrame(float deltaTime)
{
    if (m_AvatarBinding.rootState != nullptr)
        m_AvatarBinding.rootState->UpdateFirstEval(deltaTime);
}

// Offers the motion to the GameObject's components first and writes the Transform only if none of
// them took it. It does nothing outside ApplyRootMotion, which sets the flag tested here.
void Animator::ApplyBuiltinRootMotion()
{
    if ((m_StateFlags & kApplyingRootMotion) == 0 || !IsBoundWithCurves())
        return;
    const AvatarMemory* root = m_AvatarBinding.rootState;
    const MotionOutput* motion = m_AvatarBinding.poseBuffers != nullptr ? m_AvatarBinding.poseBuffers->m_MotionOutput : nullptr;
    RootMotionData data;
    data.deltaPosition = m_DeltaPosition;
    data.targetRotation = root != nullptr ? Normalize(Quaternionf(root->m_AvatarX.q.x, root->m_AvatarX.q.y, root->m_AvatarX.q.z, root->m_AvatarX.q.w))
                                          : Quaternionf::Identity();
    data.gravityWeight = motion != nullptr ? motion->GravityWeight : 0.0f;
    // Cleared before sending, so a nonzero value afterwards can only come from a receiver that
    // moved the body itself.
    data.handled = 0;
    MessageData message(GetRootMotionDataMessageParameterType(), &data);
    GetGameObject().SendMessageAny(kOnAnimatorMoveBuiltin, message);
    if (data.handled != 0 || root == nullptr)
        return;
    // With both velocities exactly zero the Transform is left untouched, so a body at rest is not
    // rewritten every frame.
    if (m_Velocity == Vector3f(0, 0, 0) && m_AngularVelocity == Vector3f(0, 0, 0))
        return;
    // This is the absolute pose, not a step: RootMotionPass has already added the frame's delta to
    // m_AvatarX, and adding it again would move the body twice.
    Transform& own = *GetGameObject().QueryTransform();
    own.SetPositionAndRotation(Vector3f(root->m_AvatarX.t.x, root->m_AvatarX.t.y, root->m_AvatarX.t.z),
        Quaternionf(root->m_AvatarX.q.x, root->m_AvatarX.q.y, root->m_AvatarX.q.z, root->m_AvatarX.q.w));
}

// The script's OnAnimatorMove comes first, then the state machine behaviours, then the built-in
// motion if neither took over, and last the root's own curves. The flag covers all of it, so a
// callback that calls Update is turned away.
void Animator::ApplyRootMotion(uint64_t interestMask)
{
    SetStateFlag(kApplyingRootMotion, true);
    bool handled = false;
    // A replayed recording takes its root from the restored root state alone.
    if (!IsReplayingRecording() && GetGameObject().WillHandleMessage(kOnAnimatorMove))
    {
        AnimationCallbackGuard guard;
        MessageData none;
        GetGameObject().SendMessageAny(kOnAnimatorMove, none);
        // Having a handler is enough: the built-in motion stays off even if the script moves
        // nothing.
        handled = true;
    }
    if (!IsReplayingRecording() && HasStateMachineBehaviours())
    {
        AnimationCallbackGuard guard;
        // The operator does not short-circuit, so the behaviours get their message even when the
        // script has already handled the move.
        handled |= SendStateMachineBehaviourMessages(kStateMoveMessage);
    }
    // The callbacks above can unbind the Animator, and curveBindings is dereferenced below. The
    // flag must be cleared on this way out too, or Update would refuse every later call.
    if (!IsBoundWithCurves())
    {
        SetStateFlag(kApplyingRootMotion, false);
        return;
    }
    if (!handled && m_ApplyRootMotion)
        ApplyBuiltinRootMotion();
    // The root's own curves: position and rotation while root motion does not own the Transform.
    const AnimationSetBindings& bindings = *m_ControllerBinding.curveBindings;
    const AvatarWorkspace* buffers = m_AvatarBinding.poseBuffers;
    if (buffers != nullptr && buffers->m_ValueArray != nullptr && HasRootTransformValues(bindings, m_ApplyRootMotion))
    {
        Transform& own = *GetGameObject().QueryTransform();
        ApplyRootTransformValues(bindings, *buffers->m_ValueArray, own, m_ApplyRootMotion, interestMask != 0);
    }
    SetStateFlag(kApplyingRootMotion, false);
}

// Writes the evaluated pose to the Transforms by one of two routes: the optimized skeleton when
// there is no Transform hierarchy, otherwise the human skeleton, if any, followed by the curve
// values.
void Animator::WriteTransforms(uint64_t interestMask)
{
    const AnimationSetBindings* bindings = m_ControllerBinding.curveBindings;
    const AvatarWorkspace* buffers = m_AvatarBinding.poseBuffers;
    if (!IsAvatarBound() || bindings == nullptr || buffers == nullptr || buffers->m_ValueArray == nullptr)
        return;
    // Written once per pose: a human written before its IK callbacks is written again only after
    // a layer's callbacks asked for a new solve.
    if (AvatarOutput* pass = m_AvatarBinding.passState)
    {
        if (!pass->m_WritePose)
            return;
        // Consumes the request, so a second call for the same pose returns above. Without a pass
        // state there is no such check and each call writes.
        pass->m_WritePose = false;
    }
    if (!m_HasTransformHierarchy)
    {
        WriteOptimizedSkeletonPose(interestMask);
        return;
    }
    if (m_EvaluationConstant.isHuman)
        WriteHumanSkeletonPose(interestMask);
    // Runs after the human pose, so on a Transform that both write, the curve values are the ones
    // that stay.
    ApplyTransformValues(*bindings, *buffers->m_ValueArray, *GetGameObject().QueryTransform(), interestMask);
}

void Animator::WriteProperties()
{
    GameObject* go = GetGameObjectPtr();
    // Leaving here also skips EndRootStateFrame and RecordFrame: an inactive GameObject neither
    // ends its first evaluation nor records the frame.
    if (go == nullptr || !go->IsActive())
        return;
    // A property setter can run user code; with this bit set, an Update call from there is refused
    // while the bindings are being walked.
    SetStateFlag(kBindingsInUse, true);
    const AnimationSetBindings* bindings = m_ControllerBinding.curveBindings;
    const AvatarWorkspace* buffers = m_AvatarBinding.poseBuffers;
    if (bindings != nullptr && buffers != nullptr && buffers->m_ValueArray != nullptr)
    {
        ApplyFloatBindings(*bindings, *buffers->m_ValueArray);
        // Float curves are written without a bound avatar as well; the integer ones need it.
        if (IsAvatarBound())
            ApplyIntBindings(*bindings, *buffers->m_ValueArray);
    }
    // With a hierarchy one notice on the Animator's own Transform covers the change. Without one,
    // each exposed Transform that exists gets its own.
    if (IsAvatarBound() && m_HasTransformHierarchy)
        SendTransformHierarchyChange(*go->QueryTransform(), m_UpdateMode == kUpdateModeAnimatePhysics);
    else if (IsAvatarBound() && m_AvatarBinding.transformBindings != nullptr)
        for (uint32_t i = 0; i < m_AvatarBinding.transformBindings->exposedCount; ++i)
            if (Transform* exposed = m_AvatarBinding.transformBindings->exposed[i].transform)
                SendTransformHierarchyChange(*exposed, m_UpdateMode == kUpdateModeAnimatePhysics);
    // Kept until the writes are done, so that IsFirstEvaluation gives the same answer through all
    // the earlier steps of the frame.
    EndRootStateFrame(m_FrameDeltaTime);
    RecordFrame();
    SetStateFlag(kBindingsInUse, false);
}

void Animator::Update(float deltaTime)
{
    // From "OnAnimatorMove", "OnAnimatorIK", an event or a property write the passes of this very
    // Animator are still running: a nested update would rewrite the buffers they read.
    if ((m_StateFlags & kPassFlags) != 0)
    {
        WarningStringObject("Animator.Update cannot be called while the Animator is evaluating (from OnAnimatorMove, OnAnimatorIK, an "
                            "animation event or a property it animates); the call is ignored.",
            GetInstanceID());
        return;
    }
    if (!IsActive())
        return;
    (void)EnsureInitialized();
    // Looked up only after EnsureInitialized. Its result is ignored because the null checks below
    // decide whether there is anything to evaluate.
    PlayableGraph* graph = GetGraph();
    AnimationPlayableOutput* own = GetOwnOutput();
    if (m_ControllerPlayable == nullptr || graph == nullptr || own == nullptr)
        return;
    // Only the graph's prepare phase: its process phase would run this Animator's passes once
    // more, before the forced update below.
    graph->BeginManualEvaluation(double(deltaTime));
    PlayableOutput* outputs[] = {own};
    // Only the Animator's own output is evaluated, unlike SetVisible, which takes every bound one,
    // and it is always prepared. The call has to stay between BeginManualEvaluation and
    // EndManualEvaluation.
    UpdateAnimators(outputs, 1, true, true, true);
    graph->EndManualEvaluation();
}
