/*
 * Carries transform changes over to the colliders on the same game object. Scale and pose changes
 * pile up in the change dispatch until SyncColliderTransforms drains them, while a new parent
 * reaches the colliders through a callback. A transform is watched as long as its game object has
 * a registered component, which UpdateGameObjectRegistration counts. The systems must be
 * registered first, as CreatePhysicsScene does; without them the sync does nothing.
 */
#include "Modules/Physics/PhysicsTransformSync.h"

#include <unordered_map>
#include "Modules/Physics/Collider.h"
#include "Modules/Physics/RigidbodyWriteBack.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Transform/TransformHierarchyChangeDispatch.h"

namespace
{
// A negative id means not registered. The scale and pose ids also serve as bit positions in the
// 64-bit change masks.
int32_t s_ColliderScaleSystem = -1;
int32_t s_ColliderPoseSystem = -1;
int32_t s_ColliderHierarchySystem = -1;

std::unordered_map<InstanceID, int>& RegistrationCounts()
{
    static std::unordered_map<InstanceID, int> counts;
    return counts;
}

Transform* TransformAt(const TransformAccess& access)
{
    return access.hierarchy ? access.hierarchy->mainThreadTransforms[access.index] : nullptr;
}

// Colliders are collected before any is called: a re-created shape may change the components.
void CollidersOf(Transform& transform, dynamic_array<Collider*>& out)
{
    out.clear();
    GameObject* go = transform.GetGameObjectPtr();
    if (!go)
        return;
    for (size_t i = 0; i < go->GetComponentCount(); ++i)
    {
        Component* component = go->GetComponentPtrAtIndex(i);
        if (component && component->Is<Collider>())
            out.push_back(static_cast<Collider*>(component));
    }
}

// A reparented transform may have a different body above it now.
void OnPhysicsHierarchyChanged(const TransformAccess* transforms, uint32_t count)
{
    dynamic_array<Collider*> colliders(kMemTempAlloc);
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = TransformAt(transforms[i]);
        if (!transform)
            continue;
        CollidersOf(*transform, colliders);
        for (Collider* collider : colliders)
            collider->ReattachToRigidbody();
    }
}

void SetInterest(Transform& transform, bool interested)
{
    TransformChangeDispatch& dispatch = TransformChangeDispatch::Get();
    const TransformAccess access = transform.GetTransformAccess();
    for (int32_t system : {s_ColliderScaleSystem, s_ColliderPoseSystem})
        if (system >= 0 && dispatch.IsSystemInterested(access, system) != interested)
            transform.SetChangeSystemInterested(system, interested);
    if (s_ColliderHierarchySystem >= 0)
        transform.SetHierarchySystemInterested(s_ColliderHierarchySystem, interested);
}
} // namespace

void RegisterPhysicsTransformSystems()
{
    if (s_ColliderScaleSystem >= 0)
        return;
    // Scale and pose are separate systems so that the sync can tell them apart and call
    // ScaleChanged just for a changed scale.
    s_ColliderScaleSystem = TransformChangeDispatch::Get().RegisterSystem(kTransformScaleChange);
    s_ColliderPoseSystem = TransformChangeDispatch::Get().RegisterSystem(kTransformPositionChange | kTransformRotationChange);
    s_ColliderHierarchySystem = TransformHierarchyChangeDispatch::Get().RegisterSystem(kHierarchyParentChanged, &OnPhysicsHierarchyChanged);
    RegisterRigidbodyTransformSystems();
}

void UnregisterPhysicsTransformSystems()
{
    TransformChangeDispatch::Get().UnregisterSystem(s_ColliderScaleSystem);
    TransformChangeDispatch::Get().UnregisterSystem(s_ColliderPoseSystem);
    TransformHierarchyChangeDispatch::Get().UnregisterSystem(s_ColliderHierarchySystem);
    UnregisterRigidbodyTransformSystems();
    // The counts start from zero with the next scene; a removal that arrives after this finds no
    // entry and is ignored.
    RegistrationCounts().clear();
}

int PhysicsColliderScaleSystem() { return s_ColliderScaleSystem; }
int PhysicsColliderPoseSystem() { return s_ColliderPoseSystem; }
int PhysicsColliderHierarchySystem() { return s_ColliderHierarchySystem; }

void UpdateGameObjectRegistration(Component& component, bool add)
{
    GameObject* go = component.GetGameObjectPtr();
    if (!go)
        return;
    std::unordered_map<InstanceID, int>& counts = RegistrationCounts();
    const InstanceID id = go->GetInstanceID();
    Transform* transform = go->QueryComponent<Transform>();
    if (add)
    {
        // Interest changes at the ends of the count alone. With two components on one object, the
        // first add gives 1 and switches it on and the second gives 2; the first removal leaves 1,
        // and the second reaches 0 and switches it off.
        if (++counts[id] == 1 && transform)
            SetInterest(*transform, true);
        return;
    }
    auto found = counts.find(id);
    if (found == counts.end())
        return;
    if (--found->second <= 0)
    {
        counts.erase(found);
        if (transform)
            SetInterest(*transform, false);
    }
}

int GetGameObjectRegistrationCount(const Component& component)
{
    GameObject* go = component.GetGameObjectPtr();
    if (!go)
        return 0;
    auto found = RegistrationCounts().find(go->GetInstanceID());
    return found == RegistrationCounts().end() ? 0 : found->second;
}

void ForEachChangedTransform(uint64_t systemMask, void (*function)(Transform& transform, uint64_t changedSystems))
{
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    dynamic_array<uint64_t> masks(kMemTempAlloc);
    // The pending changes are taken and cleared before the first call, so a second drain does not
    // report them again.
    TransformChangeDispatch::Get().GetAndClearChangedTransformsAndMasks(systemMask, changed, masks);
    for (size_t i = 0; i < changed.size(); ++i)
        if (Transform* transform = TransformAt(changed[i]))
            function(*transform, masks[i]);
}

void SyncColliderTransforms()
{
    if (s_ColliderScaleSystem < 0 || s_ColliderPoseSystem < 0)
        return;
    // With ids 3 and 5 the mask is 8 | 32 = 40, and a transform that merely moved arrives with bit
    // 32 set, so just TransformChanged runs. When both bits are set, the scale is handled first.
    // The lambda captures nothing, which lets it convert to the plain function pointer.
    ForEachChangedTransform((uint64_t(1) << s_ColliderScaleSystem) | (uint64_t(1) << s_ColliderPoseSystem), [](Transform& transform, uint64_t mask) {
        dynamic_array<Collider*> colliders(kMemTempAlloc);
        CollidersOf(transform, colliders);
        for (Collider* collider : colliders)
        {
            if (mask & (uint64_t(1) << s_ColliderScaleSystem))
                collider->ScaleChanged();
            if (mask & (uint64_t(1) << s_ColliderPoseSystem))
                collider->TransformChanged(false);
        }
    });
}

uint64_t PhysicsChangeSystemsMask()
{
    uint64_t mask = 0;
    // The hierarchy system is left out because its id comes from a different dispatch, where the
    // same number means something else. Negative ids are skipped, as they cannot be shifted by.
    for (int32_t system : {s_ColliderScaleSystem, s_ColliderPoseSystem, int32_t(PhysicsRigidbodyPoseSystem())})
        if (system >= 0)
            mask |= uint64_t(1) << system;
    return mask;
}

void ClearPhysicsTransformChanges()
{
    // Throws the pending changes away without telling the colliders or bodies. A zero mask means
    // no system is registered and there is nothing to clear.
    if (const uint64_t mask = PhysicsChangeSystemsMask())
        TransformChangeDispatch::Get().AnyChangedAndClear(mask);
}
