/*
 * Poses a hierarchy with one clip at one time, in a single pass. The clip goes first to the
 * object's Animator, and if that takes it, no curve is evaluated here. Otherwise the curves are
 * bound one by one below the root and written in a fixed order: rotation, Euler, position, scale,
 * float. The Transform setters used are silent, so the last statement sends the changes they left
 * pending.
 */
#include "Modules/Animation/Legacy/SampleAnimation.h"
#include <cmath>
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Bindings/CurveKeyTable.h"
#include "Modules/Animation/Bindings/LegacyCurveBinding.h"
#include "Modules/Animation/Bindings/TypeTreeCache.h"
#include "Modules/Animation/Legacy/AnimationState.h"
#include "Modules/Animation/Legacy/Internal/LegacyHelpers.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// Euler curves hold degrees and are scaled by this before EulerToQuaternion: 90 becomes about
// 1.5708.
const float kSampleDegreesToRadians = 0.017453294f;

// Binds one key below the root; null target object when it names nothing there.
bool BindKey(TypeTreeCache& cache, const char* path, const RTTI* type, const char* attribute, const Object* script, Transform& root,
    CurveTarget& target)
{
    CurveKey key;
    key.path = path;
    key.type = type;
    key.attribute = attribute;
    key.script = script;
    key.ComputeHash();
    return BindCurveKey(cache, key, target, root) && target.targetObject != nullptr;
}

// Null unless the bound object really is a Transform, so the cast is not made on another type.
Transform* TransformTarget(const CurveTarget& target)
{
    return target.targetObject != nullptr && target.targetObject->Is<Transform>() ? static_cast<Transform*>(target.targetObject) : nullptr;
}
}

void SampleAnimation(GameObject& go, AnimationClip& clip, float time, int32_t wrapMode)
{
    float start = 0.0f;
    float end = 0.0f;
    clip.GetRange(start, end);
    // Only the curves below use the wrapped time; the Animator is given the time as it came in.
    const float t = WrapTime(start, end, wrapMode, time);
    Transform* root = go.QueryTransform();
    TypeTreeCache* cache = GetTypeTreeCache();
    if (Animator* animator = go.QueryComponent<Animator>())
        if (animator->SampleClip(clip, time))
            return;
    // This only reports: a non-legacy clip still goes on to the curve loops.
    if (!clip.IsLegacy())
        ErrorStringObjectFormat(go.GetInstanceID(),
            "Non-Legacy animations cannot be sampled outside the Editor without an Animator. If you want to sample this clip outside the Editor, add an Animator Component to this GameObject");
    if (root == nullptr || cache == nullptr)
        return;
    const RTTI* transformType = Transform::GetTypeStatic();
    for (QuaternionCurve& c : clip.GetRotationCurves())
    {
        CurveTarget target;
        if (!legacy::HasFiniteKeyRange(c.curve) || !BindKey(*cache, c.path.c_str(), transformType, "m_LocalRotation", nullptr, *root, target))
            continue;
        // The value is brought to unit length before the write, and one shorter than 0.00001
        // becomes the identity.
        if (Transform* transform = TransformTarget(target))
            transform->SetLocalRotationWithoutNotification(legacy::NormalizedOrIdentity(c.curve.EvaluateClamp(t)));
    }
    // Euler curves bind to the same property as the rotation curves and run after them, so where
    // both name one path the Euler result stays.
    for (Vector3Curve& c : clip.GetEulerCurves())
    {
        CurveTarget target;
        if (!legacy::HasFiniteKeyRange(c.curve) || !BindKey(*cache, c.path.c_str(), transformType, "m_LocalRotation", nullptr, *root, target))
            continue;
        // Orders 0 to 5 are kept; any other stored number, such as 7 or -1, becomes kOrderDefault
        // before the cast.
        const RotationOrder order = RotationOrder(c.curve.GetRotationOrder() >= 0 && c.curve.GetRotationOrder() <= 5 ? c.curve.GetRotationOrder() : kOrderDefault);
        if (Transform* transform = TransformTarget(target))
            transform->SetLocalRotationWithoutNotification(legacy::NormalizedOrIdentity(EulerToQuaternion(c.curve.EvaluateClamp(t) * kSampleDegreesToRadians, order)));
    }
    for (Vector3Curve& c : clip.GetPositionCurves())
    {
        CurveTarget target;
        if (!legacy::HasFiniteKeyRange(c.curve) || !BindKey(*cache, c.path.c_str(), transformType, "m_LocalPosition", nullptr, *root, target))
            continue;
        if (Transform* transform = TransformTarget(target))
            transform->SetLocalPositionWithoutNotification(c.curve.EvaluateClamp(t));
    }
    for (Vector3Curve& c : clip.GetScaleCurves())
    {
        CurveTarget target;
        if (!legacy::HasFiniteKeyRange(c.curve) || !BindKey(*cache, c.path.c_str(), transformType, "m_LocalScale", nullptr, *root, target))
            continue;
        if (Transform* transform = TransformTarget(target))
            transform->SetLocalScaleWithoutNotification(c.curve.EvaluateClamp(t));
    }
    for (FloatCurve& c : clip.GetFloatCurves())
    {
        CurveTarget target;
        const Object* script = c.script.GetInstanceID() != kInstanceIDNone ? DereferenceInstanceID(c.script.GetInstanceID()) : nullptr;
        if (!legacy::HasFiniteKeyRange(c.curve) || !BindKey(*cache, c.path.c_str(), c.classID, c.attribute.c_str(), script, *root, target))
            continue;
        // Transform channels named by a float curve would be written with a float: not sampled.
        if (target.kind >= kCurveTargetLocalPosition && target.kind <= kCurveTargetLocalEuler)
            continue;
        (void)SetCurveTargetValue(target, c.curve.EvaluateClamp(t));
        NotifyCurveTargetWritten(target);
    }
    // One call for the whole hierarchy, after all the writes. The returns above come before any
    // curve is written here, so they skip nothing that this function left pending.
    root->SendPendingTransformChanged();
}
