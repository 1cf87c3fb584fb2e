#pragma once
// The float curves of one clip bound to the fields of one managed object (a script playable's
// behaviour): each curve names a field by a "."-separated path, resolved once when the set is
// made; evaluating the set at a time writes every bound curve's value into its field. The curves
// are copies: later edits of the clip are not seen. Main thread.
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Animation/AnimationInterface.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Director/ScriptingFieldBinding.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

class AnimationClip;

class BoundCurveSet final : public AnimationPropertyBindings
{
public:
    struct BoundCurve
    {
        ScriptingFieldBinding binding;
        AnimationCurve curve;
    };

    BoundCurveSet();
    ~BoundCurveSet() override;
    BoundCurveSet(const BoundCurveSet&) = delete;
    BoundCurveSet& operator=(const BoundCurveSet&) = delete;

    // Writes every bound curve's value at `time` into `objectData` (nothing for null): a float
    // field takes the value, a bool field true outside [-0.001, 0.001]; other kinds are left alone.
    void Evaluate(void* objectData, float time);

    void Add(const ScriptingFieldBinding& binding, const AnimationCurve& curve);
    size_t GetCurveCount() const { return m_Curves.size(); }

private:
    dynamic_array<BoundCurve*> m_Curves;
};

// Null for a null clip; otherwise a set of the clip's float curves whose attribute path resolves
// on `object` (none for a null object), in the clip's curve order.
BoundCurveSet* CreateBoundCurveSet(AnimationClip* clip, ScriptingObjectPtr object);
// Frees the set (null is fine) and clears the reference.
void DestroyBoundCurveSet(BoundCurveSet*& set);
