/*
 * Registers a destruction callback on the objects a bindings record writes and carries those
 * registrations over to the next record when it writes the same objects. Attach compares the new
 * targets with the held list and only on a difference unregisters the old ones and registers the
 * new. Detach and EndHold drop the list once no hold is open and, for EndHold, no record is
 * attached. OnTargetEvent blanks destroyed targets, so the list never leads back to a dead object.
 */
#include "Modules/Animation/Bindings/BoundTargetCallbacks.h"
#include <utility>
#include "Modules/Animation/Bindings/AnimationSetBindings.h"
#include "Modules/Animation/Bindings/CurveTarget.h"
#include "Modules/Animation/Bindings/Internal/SetBindingSupport.h"
#include "Runtime/Memory/Prefetch.h"
#include "Runtime/Objects/Object.h"

namespace
{
template<class Visit>
void ForEachTargetObject(const AnimationSetBindings& bindings, Visit&& visit)
{
    for (uint64_t i = 0; i < bindings.transformCount; ++i)
        visit(bindings.transforms[i].targetObject);
    for (uint64_t i = 0; i < bindings.floatCount; ++i)
        visit(bindings.floats[i].targetObject);
    for (uint64_t i = 0; i < bindings.intCount; ++i)
        visit(bindings.ints[i].targetObject);
}

uint64_t TargetCount(const AnimationSetBindings& bindings)
{
    return bindings.transformCount + bindings.floatCount + bindings.intCount;
}
}

BoundTargetCallbacks::BoundTargetCallbacks()
    : m_Targets(kMemAnimation)
{
}

BoundTargetCallbacks::~BoundTargetCallbacks()
{
    RemoveAll();
}

void BoundTargetCallbacks::PrefetchTargets() const
{
    // With a key only the curves' targets are compared: they follow the transforms'.
    const size_t skipped = m_ServedKey.IsKey() ? size_t(m_ServedKey.transformCount) : 0;
    if (skipped < m_Targets.size())
        PrefetchBytes(m_Targets.data() + skipped, (m_Targets.size() - skipped) * sizeof(Object*));
}

void BoundTargetCallbacks::EndHold()
{
    if (m_HoldDepth > 0)
        --m_HoldDepth;
    // An attached record keeps its callbacks past the hold; they then go with its Detach.
    if (m_HoldDepth == 0 && m_Bindings == nullptr)
        RemoveAll();
}

bool BoundTargetCallbacks::SameTargets(const AnimationSetBindings& bindings, const BoundTransformTargetsKey& key) const
{
    if (TargetCount(bindings) != m_Targets.size())
        return false;
    // In the order of ForEachTargetObject; the first difference answers. Transform targets found
    // from the served key are the served ones: the list's transform part is not read for them.
    const bool transformsKnown = key.IsKey() && key == m_ServedKey && key.transformCount == bindings.transformCount;
    // With a known key, 5 transforms, 2 floats and 1 int, the transform count becomes 0 and the
    // cursor starts at 5, so only entries 5 to 7 are compared.
    Object* const* held = m_Targets.data();
    const std::pair<const CurveTarget*, uint64_t> kinds[] = {{bindings.transforms, transformsKnown ? 0 : bindings.transformCount},
        {bindings.floats, bindings.floatCount}, {bindings.ints, bindings.intCount}};
    if (transformsKnown)
        held += bindings.transformCount;
    for (const auto& [targets, count] : kinds)
    {
        for (uint64_t i = 0; i < count; ++i)
            if (held[i] != targets[i].targetObject)
                return false;
        held += count;
    }
    return true;
}

void BoundTargetCallbacks::Attach(AnimationSetBindings& bindings, const BoundTransformTargetsKey& key)
{
    if (!SameTargets(bindings, key))
    {
        // The old targets must be unregistered while the list still names them, before it is
        // resized and overwritten.
        RemoveAll();
        m_Targets.resize_uninitialized(size_t(TargetCount(bindings)));
        if (m_Targets.size() != TargetCount(bindings))
        {
            // Without room for the list the record registers by itself, as it does without an owner.
            m_Targets.clear();
            m_ServedKey = BoundTransformTargetsKey();
            setbinding::RegisterTargetCallbacks(bindings);
            return;
        }
        size_t k = 0;
        // One object may be the target of several curves. It fills a slot for each, which keeps
        // the order comparable, but HasEvent lets it register once.
        ForEachTargetObject(bindings, [&](Object* target) {
            m_Targets[k++] = target;
            if (target != nullptr && !target->HasEvent(OnTargetEvent, this))
                target->AddEvent(OnTargetEvent, this);
        });
    }
    // A key with another transform count can't vouch for this list, so none is kept and the next
    // Attach compares every target.
    m_ServedKey = key.transformCount == bindings.transformCount ? key : BoundTransformTargetsKey();
    m_Bindings = &bindings;
    bindings.callbacks = this;
}

void BoundTargetCallbacks::Detach(AnimationSetBindings& bindings)
{
    // Another record may be the served one by now, and its link has to stay.
    if (m_Bindings == &bindings)
        m_Bindings = nullptr;
    bindings.callbacks = nullptr;
    if (m_HoldDepth == 0)
        RemoveAll();
}

void BoundTargetCallbacks::RemoveAll()
{
    // Removing finds the entry itself and leaves a list without one alone (a target bound twice).
    for (Object* target : m_Targets)
        if (target != nullptr)
            target->RemoveEvent(OnTargetEvent, this);
    m_Targets.clear();
    m_ServedKey = BoundTransformTargetsKey();
}

void BoundTargetCallbacks::OnTargetEvent(void* user, Object* sender, int32_t kind)
{
    if (kind != kObjectEventWillDestroy)
        return;
    BoundTargetCallbacks& callbacks = *static_cast<BoundTargetCallbacks*>(user);
    // During a hold no record may be attached; then only the list below needs updating.
    if (callbacks.m_Bindings != nullptr)
        setbinding::OnBoundTargetEvent(callbacks.m_Bindings, sender, kind);
    // The scan goes on after a match because the same object can fill several slots. Nulling them
    // instead of erasing keeps the later entries at their positions.
    for (Object*& target : callbacks.m_Targets)
        if (target == sender)
        {
            target = nullptr;
            // The list no longer holds what the key found.
            callbacks.m_ServedKey = BoundTransformTargetsKey();
        }
}
