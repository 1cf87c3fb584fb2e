/*
 * Writes a clip's animated floats straight into the fields of a script object. CreateBoundCurveSet
 * resolves each curve's path and passes the hits to Add, and Evaluate then walks the finished list
 * without looking up a path again. The set owns the heap entries in that list and frees them when
 * DestroyBoundCurveSet deletes it.
 */
#include "Modules/Animation/Animator/BoundCurveSet.h"

#include "Modules/Director/ScriptPlayables.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipCurves.h"
#include "Runtime/Memory/MemoryMacros.h"

BoundCurveSet::BoundCurveSet() : m_Curves(kMemAnimation)
{
}

BoundCurveSet::~BoundCurveSet()
{
    for (BoundCurve* curve : m_Curves)
        TOVAN_DELETE(curve, kMemAnimation);
    m_Curves.clear_dealloc();
}

void BoundCurveSet::Add(const ScriptingFieldBinding& binding, const AnimationCurve& curve)
{
    BoundCurve* bound = TOVAN_NEW(BoundCurve, kMemAnimation)();
    bound->binding = binding;
    bound->curve = curve;
    m_Curves.push_back(bound);
}

void BoundCurveSet::Evaluate(void* objectData, float time)
{
    if (objectData == nullptr)
        return;
    for (BoundCurve* bound : m_Curves)
    {
        const ScriptingFieldBinding& binding = bound->binding;
        // The kind is tested here and not in Add, so a binding of another kind still counts in
        // GetCurveCount.
        if (binding.elementType != kScriptingElementTypeFloat && !IsBoolKind(binding))
            continue;
        AnimationCurve& curve = bound->curve;
        // A single key makes the curve constant, so its value is read directly and the time plays
        // no part.
        const float value = curve.GetKeyCount() == 1 ? curve.GetKey(0).value : curve.Evaluate(time);
        binding.SetFloatValue(objectData, value);
    }
}

BoundCurveSet* CreateBoundCurveSet(AnimationClip* clip, ScriptingObjectPtr object)
{
    if (clip == nullptr)
        return nullptr;
    BoundCurveSet* set = TOVAN_NEW(BoundCurveSet, kMemAnimation)();
    if (object == nullptr)
        return set;
    for (const FloatCurve& record : clip->GetFloatCurves())
    {
        ScriptingFieldBinding binding;
        if (ResolveScriptFieldPath(record.attribute.c_str(), object, binding))
            set->Add(binding, record.curve);
    }
    return set;
}

void DestroyBoundCurveSet(BoundCurveSet*& set)
{
    if (set != nullptr)
        TOVAN_DELETE(set, kMemAnimation);
    set = nullptr;
}
