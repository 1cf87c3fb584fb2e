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

// What a bind found its transform targets from: the kept walk (its root and the stamp its items
// were collected at), the clip set's path index and the number of transform entries kept. Binds
// with equal keys find the same transform targets, in the same order; a zero stamp or serial is
// no key.
struct BoundTransformTargetsKey
{
    const void* walk = nullptr;
    const void* root = nullptr;
    uint64_t walkStamp = 0;
    uint64_t pathIndexSerial = 0;
    uint64_t transformCount = 0;

    bool IsKey() const { return walk != nullptr && walkStamp != 0 && pathIndexSerial != 0; }
    bool operator==(const BoundTransformTargetsKey& other) const
    {
        return walk == other.walk && root == other.root && walkStamp == other.walkStamp && pathIndexSerial == other.pathIndexSerial &&
            transformCount == other.transformCount;
    }
};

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
    // targets are the same objects in the same order. With the key of the bind, the transform
    // targets are taken as the served ones, unread, when the served ones came from an equal key
    // and none of the served targets went since.
    void Attach(AnimationSetBindings& bindings, const BoundTransformTargetsKey& key = BoundTransformTargetsKey());
    // The bindings are going: outside a hold their callbacks are removed.
    void Detach(AnimationSetBindings& bindings);

    const AnimationSetBindings* GetBindings() const { return m_Bindings; }
    // Starts fetching the list of served targets (compared with the next bindings' targets),
    // unless the next bind with the same key will not read them.
    void PrefetchTargets() const;
    // The callback and the user it is registered with, for checks.
    static void OnTargetEvent(void* user, Object* sender, int32_t kind);

private:
    bool SameTargets(const AnimationSetBindings& bindings, const BoundTransformTargetsKey& key) const;
    void RemoveAll();

    // Every target of the bindings served last, in their order (transforms, floats, object
    // references), null where unbound or destroyed since.
    dynamic_array<Object*> m_Targets;
    AnimationSetBindings* m_Bindings = nullptr;
    // The key the served transform targets came from; no key once any served target went.
    BoundTransformTargetsKey m_ServedKey;
    int32_t m_HoldDepth = 0;
};
