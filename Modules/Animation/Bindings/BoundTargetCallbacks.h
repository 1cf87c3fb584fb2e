#pragma once
// The destruction callbacks on the objects an owner's animation set bindings write, kept by the
// owner instead of by each bindings record. An Animator that rebinds mostly binds the very same
// objects again: the callbacks then stay where they are, instead of being removed from every
// target and added back, which reaches each target's cold event list twice.
//
// A hold spans a rebuild: bindings destroyed while it lasts leave their callbacks in place for the
// next bindings to take over; a target destroyed meanwhile is forgotten at once, so that no later
// object at its address counts as registered. Without a hold, destroying the bindings removes every
// callback, as a record registered by itself would. Main thread only.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

class Object;
struct AnimationSetBindings;

class BoundTargetCallbacks
{
public:
    BoundTargetCallbacks();
    ~BoundTargetCallbacks();
    BoundTargetCallbacks(const BoundTargetCallbacks&) = delete;
    BoundTargetCallbacks& operator=(const BoundTargetCallbacks&) = delete;

    // Holds nest; the outermost end removes the callbacks that no bindings took over.
    void BeginHold() { ++m_HoldDepth; }
    void EndHold();

    // Serves `bindings` from now on: their targets get the callback, kept from before where the
    // targets are the same objects in the same order.
    void Attach(AnimationSetBindings& bindings);
    // The bindings are going: outside a hold their callbacks are removed.
    void Detach(AnimationSetBindings& bindings);

    const AnimationSetBindings* GetBindings() const { return m_Bindings; }
    // Starts fetching the list of served targets (compared with the next bindings' targets).
    void PrefetchTargets() const;
    // The callback and the user it is registered with, for checks.
    static void OnTargetEvent(void* user, Object* sender, int32_t kind);

private:
    bool SameTargets(const AnimationSetBindings& bindings) const;
    void RemoveAll();

    // Every target of the bindings served last, in their order (transforms, floats, object
    // references), null where unbound or destroyed since.
    dynamic_array<Object*> m_Targets;
    AnimationSetBindings* m_Bindings = nullptr;
    int32_t m_HoldDepth = 0;
};
