/*
 * Turns a collider into a plain record of kind, world position, rotation and size, and gathers the
 * colliders of a hierarchy. DescribeColliderShape tests for the types it knows in turn and fills
 * the record from the collider's own settings and its transform. CollectCollidersInChildren
 * appends what the hierarchy search finds and then, unless disabled ones are wanted, sweeps those
 * out.
 */
#include "Modules/Physics/ColliderShapeDescription.h"

#include <algorithm>
#include <cmath>
#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/PrimitiveColliders.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"

namespace
{
void Store(const Vector3f& v, float out[3])
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

void Store(const Quaternionf& q, float out[4])
{
    out[0] = q.x;
    out[1] = q.y;
    out[2] = q.z;
    out[3] = q.w;
}

// The shortest turns from the capsule's standing axis (y) onto x and onto z.
const float kHalfSqrt2 = 0.70710678f;
// Minus 90 degrees about z takes (0, 1, 0) to (1, 0, 0); plus 90 about x takes it to (0, 0, 1).
const Quaternionf kYOntoX(0.0f, 0.0f, -kHalfSqrt2, kHalfSqrt2);
const Quaternionf kYOntoZ(kHalfSqrt2, 0.0f, 0.0f, kHalfSqrt2);
} // namespace

// The record counts only after true: a mesh collider without a mesh, or a type not handled here,
// returns false with collider already set and mesh cleared.
bool DescribeColliderShape(Object* object, ColliderShapeDescription& out)
{
    if (!object || !object->IsDerivedFrom(Collider::GetTypeStatic()))
        return false;
    Collider& collider = *static_cast<Collider*>(object);
    GameObject* go = collider.GetGameObjectPtr();
    Transform* transform = go ? go->QueryComponent<Transform>() : nullptr;
    if (!transform)
        return false;
    out.collider = object;
    out.mesh = nullptr;
    const Quaternionf rotation = transform->GetRotation();
    if (object->IsDerivedFrom(MeshCollider::GetTypeStatic()))
    {
        Mesh* mesh = PPtr<Mesh>::FromInstanceID(static_cast<MeshCollider&>(collider).GetSharedMeshId()).Get();
        if (!mesh)
            return false;
        Matrix3x3f scale;
        transform->GetWorldScale3x3(scale);
        out.kind = 0;
        Store(transform->GetPosition(), out.position);
        Store(rotation, out.rotation);
        // Only the diagonal of the world scale matrix is kept, so any shear from rotated, unevenly
        // scaled parents is not in the size.
        Store(Vector3f(scale.Get(0, 0), scale.Get(1, 1), scale.Get(2, 2)), out.size);
        out.mesh = mesh;
        return true;
    }
    if (object->IsDerivedFrom(BoxCollider::GetTypeStatic()))
    {
        BoxCollider& box = static_cast<BoxCollider&>(collider);
        out.kind = 1;
        Store(transform->TransformPoint(box.GetCenter()), out.position);
        Store(rotation, out.rotation);
        Store(box.GetScaledHalfExtents() * 2.0f, out.size);
        return true;
    }
    if (object->IsDerivedFrom(SphereCollider::GetTypeStatic()))
    {
        SphereCollider& sphere = static_cast<SphereCollider&>(collider);
        // The largest axis decides, since a sphere cannot stretch: scale (1, -3, 2) with radius
        // 0.5 gives 2 * 3 * 0.5 = 3.
        const Vector3f s = transform->GetLossyScale();
        // No minimum size here: the description is the stored size, not the simulated one.
        const float diameter = 2.0f * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)}) * std::fabs(sphere.GetRadius());
        out.kind = 2;
        Store(transform->TransformPoint(sphere.GetCenter()), out.position);
        Store(rotation, out.rotation);
        Store(Vector3f(diameter, diameter, diameter), out.size);
        return true;
    }
    if (object->IsDerivedFrom(CapsuleCollider::GetTypeStatic()))
    {
        CapsuleCollider& capsule = static_cast<CapsuleCollider&>(collider);
        float radius = 0.0f, halfHeight = 0.0f;
        capsule.GetScaledRadiusAndHeight(radius, halfHeight);
        out.kind = 3;
        // halfHeight covers only the straight part, so the caps add 2 * radius: 0.5 and 0.5 give
        // (1, 2, 1). The length stays on y; the turn below carries it onto the capsule's
        // direction.
        Store(Vector3f(2.0f * radius, 2.0f * halfHeight + 2.0f * radius, 2.0f * radius), out.size);
        Quaternionf turned = rotation;
        if (capsule.GetDirection() == 0)
            turned = rotation * kYOntoX;
        else if (capsule.GetDirection() == 2)
            turned = rotation * kYOntoZ;
        Store(turned, out.rotation);
        Store(transform->TransformPoint(capsule.GetCenter()), out.position);
        return true;
    }
    return false;
}

// Appends without clearing. The sweep also covers elements that were there before the call; nulls
// and objects that are not colliders stay, and order is not kept.
void CollectCollidersInChildren(GameObject& go, bool includeInactive, bool includeDisabled, dynamic_array<Object*, 16>& out)
{
    dynamic_array<Component*, 16> found;
    GetComponentsInChildren(go, includeInactive, Collider::GetTypeStatic(), found);
    for (Component* component : found)
        out.push_back(component);
    if (includeDisabled)
        return;
    // Every disabled collider of the array goes, its place taken by the last element, which is
    // then checked in turn.
    for (size_t i = 0; i < out.size();)
    {
        Object* object = out[i];
        const bool disabled = object && object->IsDerivedFrom(Collider::GetTypeStatic()) && !static_cast<Collider*>(object)->GetEnabled();
        if (!disabled)
        {
            ++i;
            continue;
        }
        // With b and d disabled, [a, b, c, d] becomes [a, d, c] and then [a, c].
        out[i] = out[out.size() - 1];
        out.pop_back();
    }
}
