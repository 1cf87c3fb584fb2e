// Binding the states of the legacy Animation component: every distinct curve of the states'
// clips gets one number and one bound target, and every state one slot per number holding its
// own clip's curve for that target. The binding is rebuilt only when asked (clips, states,
// mixing transforms or a destroyed target); a clean sampling pass only checks the targets.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Modules/Animation/Bindings/CurveKeyTable.h"
#include "Modules/Animation/Bindings/LegacyCurveBinding.h"
#include "Modules/Animation/Bindings/TypeTreeCache.h"
#include "Modules/Animation/Legacy/Animation.h"
#include "Modules/Animation/Legacy/AnimationState.h"
#include "Modules/Animation/Legacy/Internal/LegacyHelpers.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Transform.h"

namespace
{
const char kLocalRotation[] = "m_LocalRotation";
const char kLocalEuler[] = "m_LocalEuler";
const char kLocalPosition[] = "m_LocalPosition";
const char kLocalScale[] = "m_LocalScale";

CurveKey TransformKey(const core::string& path, const char* attribute)
{
    CurveKey key;
    key.path = path.c_str();
    key.type = Transform::GetTypeStatic();
    key.attribute = attribute;
    key.ComputeHash();
    return key;
}

bool IsTransformChannel(int32_t kind)
{
    return kind == kCurveTargetLocalPosition || kind == kCurveTargetLocalRotation || kind == kCurveTargetLocalScale ||
        kind == kCurveTargetLocalEuler;
}

enum class CurveShape
{
    kQuaternion,
    kVector3,
    kFloat,
};

// The curve kind the blend reads behind a slot of this target.
CurveShape ShapeFor(int32_t kind)
{
    if (kind == kCurveTargetLocalRotation)
        return CurveShape::kQuaternion;
    if (IsTransformChannel(kind))
        return CurveShape::kVector3;
    return CurveShape::kFloat;
}

void AssignStateCurve(const CurveKey& key, void* curve, CurveShape shape, const CurveKeyTable& table,
    const dynamic_array<CurveTarget>& targets, AnimationState& state)
{
    const int32_t index = table.Find(key);
    if (index < 0 || index >= state.GetCurveSlotCount())
        return;
    const CurveTarget& target = targets[size_t(index)];
    // A float curve named like a Transform channel shares that channel's key: it must not be
    // read as a curve of another kind.
    if (shape != ShapeFor(target.kind))
        return;
    if (IsTransformChannel(target.kind) && !state.ShouldMixTransform(static_cast<Transform*>(target.targetObject)))
        return;
    state.GetCurveSlots()[index] = curve;
}

// Walks a clip's curves in binding order: rotation, Euler, position, scale, float.
template<class Visit>
void ForEachClipCurve(AnimationClip& clip, Visit&& visit)
{
    for (QuaternionCurve& c : clip.GetRotationCurves())
        visit(TransformKey(c.path, kLocalRotation), &c.curve, legacy::HasFiniteKeyRange(c.curve), CurveShape::kQuaternion);
    for (Vector3Curve& c : clip.GetEulerCurves())
        visit(TransformKey(c.path, kLocalEuler), &c.curve, legacy::HasFiniteKeyRange(c.curve), CurveShape::kVector3);
    for (Vector3Curve& c : clip.GetPositionCurves())
        visit(TransformKey(c.path, kLocalPosition), &c.curve, legacy::HasFiniteKeyRange(c.curve), CurveShape::kVector3);
    for (Vector3Curve& c : clip.GetScaleCurves())
        visit(TransformKey(c.path, kLocalScale), &c.curve, legacy::HasFiniteKeyRange(c.curve), CurveShape::kVector3);
    for (FloatCurve& c : clip.GetFloatCurves())
        visit(legacy::ClipCurveKey(c), &c.curve, legacy::HasFiniteKeyRange(c.curve), CurveShape::kFloat);
}

// Highest layer first; within a layer names in descending byte order, a longer name before its
// own prefix.
bool ComesBefore(const AnimationState* a, const AnimationState* b)
{
    if (a->GetLayer() != b->GetLayer())
        return a->GetLayer() > b->GetLayer();
    const core::string& x = a->GetName();
    const core::string& y = b->GetName();
    const size_t common = std::min(x.size(), y.size());
    const int order = std::memcmp(x.data(), y.data(), common);
    if (order != 0)
        return order > 0;
    return x.size() > y.size();
}
}

void AddClipCurveKeys(CurveKeyTable& table, AnimationClip& clip)
{
    ForEachClipCurve(clip, [&table](const CurveKey& key, void*, bool, CurveShape) { (void)table.Insert(key); });
}

void Animation::CollectStateDirtyBits()
{
    for (AnimationState* state : m_AnimationStates)
        m_DirtyMask |= uint32_t(state->TakeDirtyMask());
}

void Animation::ValidateBoundCurves()
{
    // The same verdict as checking every bound curve: curves of one target share its pair.
    for (const BoundObject& bound : m_BoundObjects)
    {
        Object* now = bound.id != kInstanceIDNone ? FindObjectInIdMap(bound.id) : nullptr;
        if (now != bound.object)
        {
            m_BoundCurves.clear_dealloc();
            m_BoundObjects.clear_dealloc();
            m_DirtyMask |= kAnimationDirtyBindings;
            return;
        }
    }
}

void Animation::CollectBoundObjects()
{
    m_BoundObjects.clear();
    for (const CurveTarget& target : m_BoundCurves)
        if (target.targetInstanceID != kInstanceIDNone || target.targetObject != nullptr)
            m_BoundObjects.push_back(BoundObject{target.targetInstanceID, target.targetObject});
    std::sort(m_BoundObjects.begin(), m_BoundObjects.end(), [](const BoundObject& a, const BoundObject& b) {
        return a.id != b.id ? a.id < b.id : a.object < b.object;
    });
    m_BoundObjects.erase(std::unique(m_BoundObjects.begin(), m_BoundObjects.end(),
                             [](const BoundObject& a, const BoundObject& b) { return a.id == b.id && a.object == b.object; }),
        m_BoundObjects.end());
}

void Animation::RebuildStateBindings()
{
    CurveKeyTable table;
    table.Init();
    GameObject* go = GetGameObjectPtr();
    Transform* root = go != nullptr ? go->QueryTransform() : nullptr;
    TypeTreeCache* cache = GetTypeTreeCache();
    if (root != nullptr && cache != nullptr)
    {
        for (AnimationState* state : m_AnimationStates)
            if (AnimationClip* clip = state->GetClip())
                AddClipCurveKeys(table, *clip);
        int32_t channels = 0;
        BindCurveKeyTable(*cache, table, *root, m_BoundCurves, m_AnimatedTransforms, channels);
        m_AnimatedChannelMask = uint32_t(channels);
        CollectBoundObjects();
        const int32_t count = int32_t(table.GetLiveCount());
        for (AnimationState* state : m_AnimationStates)
        {
            state->AllocateCurveTargets(count);
            AnimationClip* clip = state->GetClip();
            if (clip == nullptr)
                continue;
            ForEachClipCurve(*clip, [&](const CurveKey& key, void* curve, bool sampleable, CurveShape shape) {
                if (sampleable)
                    AssignStateCurve(key, curve, shape, table, m_BoundCurves, *state);
            });
        }
    }
    else
    {
        m_BoundCurves.clear_dealloc();
        m_BoundObjects.clear_dealloc();
        m_AnimatedTransforms.clear();
        m_AnimatedChannelMask = 0;
    }
    m_DirtyMask &= ~uint32_t(kAnimationDirtyBindings);
    m_ActiveStateCount = 0;
}

void Animation::SortStates()
{
    std::sort(m_AnimationStates.begin(), m_AnimationStates.end(), &ComesBefore);
    m_DirtyMask &= ~uint32_t(kAnimationDirtySort);
    m_ActiveStateCount = 0;
}

void Animation::SampleInternal()
{
    // A handler may have changed a clip of a state the update had already visited: its slots
    // then point at curves that are gone, so every state's request counts before the blend.
    CollectStateDirtyBits();
    ValidateBoundCurves();
    if ((m_DirtyMask & kAnimationDirtyBindings) != 0)
        RebuildStateBindings();
    if ((m_DirtyMask & kAnimationDirtySort) != 0)
        SortStates();
    ApplyReferenceCurves();
    if (m_BoundCurves.empty())
        return;
    if (!RebuildActiveStates())
        BlendAllStates();
    else if (m_ActiveStateCount != 0)
        BlendActiveStates();
    ApplyAdditiveStates();
    const uint32_t bits = m_AnimatedChannelMask | (m_AnimatePhysics ? 0x40u : 0u);
    for (Transform* transform : m_AnimatedTransforms)
        transform->NotifyTransformChanged(bits);
}
