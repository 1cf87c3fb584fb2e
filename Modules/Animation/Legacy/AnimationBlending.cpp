// Blending the legacy Animation component's states into one pose: higher layers take their
// weight first, weights always sum to 1 per curve, rotations are blended with their signs
// aligned, additive states are added on top. Up to 32 blending states go through the active
// list and per-curve masks (weights recomputed only where the mask changes); more go through a
// per-curve pass over every state.
#include <cmath>
#include "Modules/Animation/Legacy/Internal/LegacyHelpers.h"
#include "Modules/Animation/Legacy/Animation.h"
#include "Modules/Animation/Legacy/AnimationState.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"

namespace
{
// Blended Euler curves convert with this factor, sampled ones with the next float up.
const float kBlendDegreesToRadians = 0.017453292f;
const float kMinimumWeight = 0.0001f;

bool IsBlending(const AnimationState& state)
{
    return state.TakesPartInPose() && state.GetBlendMode() == kBlendModeBlend;
}

bool IsAdditive(const AnimationState& state)
{
    return state.TakesPartInPose() && state.GetBlendMode() == kBlendModeAdditive;
}

void* SlotOf(const AnimationState& state, size_t curve)
{
    return int32_t(curve) < state.GetCurveSlotCount() ? state.GetCurveSlots()[curve] : nullptr;
}

// The layer weight distribution over `count` states in state order (highest layer first):
// taking-part states of one run of equal layers form a group; each group takes what the groups
// before it left, scaled down when its own weights sum above 1; the result is normalised.
// A group ends at a state whose layer differs from the state just before it, whether or not
// that one took part.
template<class TakesPart>
void ComputeLayerWeightsFor(AnimationState* const* states, size_t count, float* weights, TakesPart&& takesPart)
{
    if (count == 0)
        return;
    legacy::StateScratch<int32_t> groupOf(count);
    legacy::StateScratch<float> sums(count + 1);
    for (size_t i = 0; i <= count; ++i)
        sums[i] = 0.0f;
    int32_t group = 0;
    int32_t previousLayer = states[0]->GetLayer();
    for (size_t i = 0; i < count; ++i)
    {
        const AnimationState& state = *states[i];
        groupOf[i] = 0;
        weights[i] = 0.0f;
        if (takesPart(i))
        {
            if (state.GetLayer() != previousLayer)
                ++group;
            sums[size_t(group)] += state.GetWeight();
            groupOf[i] = group;
            weights[i] = state.GetWeight();
        }
        previousLayer = state.GetLayer();
    }
    legacy::StateScratch<float> scale(size_t(group) + 1);
    float remaining = 1.0f;
    for (int32_t g = 0; g <= group; ++g)
    {
        const float divisor = sums[size_t(g)] > 1.0f ? sums[size_t(g)] : 1.0f;
        scale[size_t(g)] = remaining / divisor;
        remaining = std::fmax(remaining - sums[size_t(g)] * remaining, 0.0f);
    }
    float total = 0.0f;
    for (size_t i = 0; i < count; ++i)
    {
        weights[i] *= scale[size_t(groupOf[i])];
        total += weights[i];
    }
    for (size_t i = 0; i < count; ++i)
        weights[i] = total > kMinimumWeight ? weights[i] / total : 0.0f;
}

void ComputeLayerWeightsMasked(AnimationState* const* states, size_t count, float* weights, uint32_t mask)
{
    ComputeLayerWeightsFor(states, count, weights, [mask](size_t i) { return (mask & (1u << i)) != 0; });
}

void ComputeLayerWeights(AnimationState* const* states, size_t count, size_t curve, float* weights)
{
    ComputeLayerWeightsFor(states, count, weights,
        [states, curve](size_t i) { return IsBlending(*states[i]) && SlotOf(*states[i], curve) != nullptr; });
}

Quaternionf SampleRotation(int32_t kind, void* slot, float time)
{
    if (kind == kCurveTargetLocalEuler)
        return EulerToQuaternion(static_cast<AnimationCurveVec3*>(slot)->EvaluateClamp(time) * kBlendDegreesToRadians, kOrderZXY);
    return static_cast<AnimationCurveQuat*>(slot)->EvaluateClamp(time);
}

// One curve's blend of the selected states with their weights, written into its target. The
// states' clip times and curve slots are gathered once per pass: the per-curve loop then reads
// only these arrays, not the states.
class CurveBlender
{
public:
    explicit CurveBlender(uint64_t extraMask) : m_ExtraMask(extraMask) {}
    ~CurveBlender()
    {
        if (m_PendingAwake != nullptr)
            CurveTarget::AwakeTarget(*m_PendingAwake);
    }

    // `curves[j]` is state j's curve for this target, null for a state that takes no part.
    void Write(CurveTarget& target, void* const* curves, const float* times, const float* weights, size_t count)
    {
        switch (target.kind)
        {
        case kCurveTargetUnbound:
            return;
        case kCurveTargetLocalRotation:
        case kCurveTargetLocalEuler:
        {
            Quaternionf sum(0.0f, 0.0f, 0.0f, 0.0f);
            for (size_t j = 0; j < count; ++j)
            {
                if (curves[j] == nullptr)
                    continue;
                const Quaternionf q = SampleRotation(target.kind, curves[j], times[j]);
                float w = weights[j];
                if (q.x * sum.x + q.y * sum.y + q.z * sum.z + q.w * sum.w < 0.0f)
                    w = -w;
                sum = Quaternionf(sum.x + w * q.x, sum.y + w * q.y, sum.z + w * q.z, sum.w + w * q.w);
            }
            static_cast<Transform*>(target.targetObject)->SetLocalRotationWithoutNotification(legacy::NormalizedOrIdentity(sum), m_ExtraMask);
            return;
        }
        case kCurveTargetLocalPosition:
        case kCurveTargetLocalScale:
        {
            Vector3f sum(0.0f, 0.0f, 0.0f);
            for (size_t j = 0; j < count; ++j)
                if (curves[j] != nullptr)
                    sum += static_cast<AnimationCurveVec3*>(curves[j])->EvaluateClamp(times[j]) * weights[j];
            Transform& transform = *static_cast<Transform*>(target.targetObject);
            if (target.kind == kCurveTargetLocalPosition)
                transform.SetLocalPositionWithoutNotification(sum, m_ExtraMask);
            else
                transform.SetLocalScaleWithoutNotification(sum, m_ExtraMask);
            return;
        }
        default:
        {
            float sum = 0.0f;
            for (size_t j = 0; j < count; ++j)
                if (curves[j] != nullptr)
                    sum += static_cast<AnimationCurve*>(curves[j])->EvaluateClamp(times[j]) * weights[j];
            (void)SetCurveTargetValue(target, sum);
            // Fields are awakened once per run of curves on the same object.
            if ((target.kind == kCurveTargetFloat || target.kind == kCurveTargetBool) && target.targetObject != m_PendingAwake)
            {
                if (m_PendingAwake != nullptr)
                    CurveTarget::AwakeTarget(*m_PendingAwake);
                m_PendingAwake = target.targetObject;
            }
            return;
        }
        }
    }

private:
    uint64_t m_ExtraMask;
    Object* m_PendingAwake = nullptr;
};

uint64_t ExtraChangeMask(bool animatePhysics)
{
    return animatePhysics ? TransformChangeDispatch::Get().GetInterestMask(kTransformAnimationWriteChange) : 0;
}
}

bool Animation::RebuildActiveStates()
{
    int32_t count = 0;
    bool changed = false;
    for (size_t i = 0; i < m_AnimationStates.size(); ++i)
    {
        if (i > 0 && count == kMaxActiveStates)
            return false;
        AnimationState* state = m_AnimationStates[i];
        if (!IsBlending(*state))
            continue;
        if (m_ActiveStates[count] != state)
            changed = true;
        m_ActiveStates[count++] = state;
    }
    if (count == m_ActiveStateCount && !changed)
        return true;
    m_ActiveStateCount = count;
    for (size_t curve = 0; curve < m_BoundCurves.size(); ++curve)
    {
        uint32_t mask = 0;
        for (int32_t j = 0; j < count; ++j)
            if (SlotOf(*m_ActiveStates[j], curve) != nullptr)
                mask |= 1u << j;
        m_BoundCurves[curve].blendMask = mask;
    }
    return true;
}

void Animation::BlendActiveStates()
{
    const size_t count = size_t(m_ActiveStateCount);
    float weights[kMaxActiveStates];
    float times[kMaxActiveStates];
    void** slots[kMaxActiveStates];
    void* curves[kMaxActiveStates];
    for (size_t j = 0; j < count; ++j)
    {
        times[j] = m_ActiveStates[j]->GetClipTime();
        slots[j] = m_ActiveStates[j]->GetCurveSlots();
    }
    uint32_t weightsMask = m_BoundCurves[0].blendMask;
    ComputeLayerWeightsMasked(m_ActiveStates, count, weights, weightsMask);
    CurveBlender blender(ExtraChangeMask(m_AnimatePhysics));
    for (size_t curve = 0; curve < m_BoundCurves.size(); ++curve)
    {
        CurveTarget& target = m_BoundCurves[curve];
        const uint32_t mask = target.blendMask;
        if (mask != weightsMask)
        {
            weightsMask = mask;
            ComputeLayerWeightsMasked(m_ActiveStates, count, weights, mask);
        }
        if (mask == 0)
            continue;
        // A set bit means the state's slot array holds this curve (the masks are built from them).
        for (size_t j = 0; j < count; ++j)
            curves[j] = (mask & (1u << j)) != 0 ? slots[j][curve] : nullptr;
        blender.Write(target, curves, times, weights, count);
    }
}

void Animation::BlendAllStates()
{
    const size_t count = m_AnimationStates.size();
    legacy::StateScratch<float> weights(count);
    legacy::StateScratch<float> times(count);
    legacy::StateScratch<void*> curves(count);
    for (size_t j = 0; j < count; ++j)
        times[j] = m_AnimationStates[j]->GetClipTime();
    CurveBlender blender(ExtraChangeMask(m_AnimatePhysics));
    AnimationState* const* states = m_AnimationStates.data();
    for (size_t curve = 0; curve < m_BoundCurves.size(); ++curve)
    {
        ComputeLayerWeights(states, count, curve, weights.data());
        bool any = false;
        for (size_t j = 0; j < count; ++j)
        {
            void* slot = SlotOf(*states[j], curve);
            curves[j] = slot != nullptr && weights[j] > kMinimumWeight ? slot : nullptr;
            any = any || curves[j] != nullptr;
        }
        if (any)
            blender.Write(m_BoundCurves[curve], curves.data(), times.data(), weights.data(), count);
    }
}

void Animation::ApplyAdditiveStates()
{
    legacy::StateScratch<AnimationState*> additive(m_AnimationStates.size());
    size_t count = 0;
    for (AnimationState* state : m_AnimationStates)
        if (IsAdditive(*state))
            additive[count++] = state;
    if (count == 0)
        return;
    const uint64_t extraMask = ExtraChangeMask(m_AnimatePhysics);
    for (size_t curve = 0; curve < m_BoundCurves.size(); ++curve)
    {
        const CurveTarget& target = m_BoundCurves[curve];
        if (target.kind == kCurveTargetLocalRotation || target.kind == kCurveTargetLocalEuler)
        {
            Transform& transform = *static_cast<Transform*>(target.targetObject);
            Quaternionf q = transform.GetLocalRotation();
            bool contributed = false;
            for (size_t j = 0; j < count; ++j)
            {
                void* slot = SlotOf(*additive[j], curve);
                if (slot == nullptr)
                    continue;
                const float w = std::fmin(std::fmax(additive[j]->GetWeight(), 0.0f), 1.0f);
                const Quaternionf sample = SampleRotation(target.kind, slot, additive[j]->GetClipTime());
                const Quaternionf reference = target.kind == kCurveTargetLocalEuler
                    ? EulerToQuaternion(static_cast<AnimationCurveVec3*>(slot)->GetKey(0).value * kBlendDegreesToRadians, kOrderZXY)
                    : static_cast<AnimationCurveQuat*>(slot)->GetKey(0).value;
                Quaternionf d = Conjugate(reference) * sample;
                if (d.w < 0.0f)
                    d = Quaternionf(-d.x, -d.y, -d.z, -d.w);
                const Quaternionf partial = legacy::NormalizedOrIdentity(Quaternionf(w * d.x, w * d.y, w * d.z, 1.0f - w + w * d.w));
                q = q * partial;
                contributed = true;
            }
            if (contributed)
                transform.SetLocalRotationWithoutNotification(legacy::NormalizedOrIdentity(q), extraMask);
        }
        else if (target.kind == kCurveTargetLocalPosition || target.kind == kCurveTargetLocalScale)
        {
            Transform& transform = *static_cast<Transform*>(target.targetObject);
            const bool position = target.kind == kCurveTargetLocalPosition;
            Vector3f v = position ? transform.GetLocalPosition() : transform.GetLocalScale();
            bool contributed = false;
            for (size_t j = 0; j < count; ++j)
            {
                void* slot = SlotOf(*additive[j], curve);
                if (slot == nullptr)
                    continue;
                const float w = std::fmin(std::fmax(additive[j]->GetWeight(), 0.0f), 1.0f);
                AnimationCurveVec3& c = *static_cast<AnimationCurveVec3*>(slot);
                v += (c.EvaluateClamp(additive[j]->GetClipTime()) - c.GetKey(0).value) * w;
                contributed = true;
            }
            if (contributed)
            {
                if (position)
                    transform.SetLocalPositionWithoutNotification(v, extraMask);
                else
                    transform.SetLocalScaleWithoutNotification(v, extraMask);
            }
        }
    }
}
