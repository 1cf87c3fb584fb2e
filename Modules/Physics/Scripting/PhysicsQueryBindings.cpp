// The static physics script calls: scene queries with their direction checks and managed results,
// the manager's operations, contact ids and raycast texture coordinates.
#include "Modules/Physics/Scripting/PhysicsBindingSupport.h"

#include <cmath>
#include <cstring>
#include "Modules/Physics/Collider.h"
#include "Modules/Physics/PhysicsClasses.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsQuery.h"
#include "Modules/Physics/RaycastTexCoord.h"
#include "Modules/Physics/Scripting/PhysicsScriptingClasses.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/MonoManager/MonoManager.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/IdMap.h"

namespace
{
const float kMinDirectionLength = 1e-5f;

// The unit direction, or false when the direction is too short to normalise (NaN included).
bool UnitDirection(const Vector3f& direction, Vector3f& unit)
{
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    if (!(length > kMinDirectionLength))
        return false;
    unit = direction / length;
    return true;
}

void ClearHitCollider(void* hit)
{
    // A slot that already holds null needs no store (nor the runtime crossing a store costs);
    // reading a managed slot needs no barrier.
    void* slot = static_cast<char*>(hit) + kScriptRaycastHitColliderOffset;
    if (*static_cast<void* const*>(slot) != nullptr)
        StoreScriptingReference(slot, nullptr);
}

ScriptingArrayPtr EmptyHitArray() { return CreateScriptRaycastHitArray(nullptr, 0); }

// Non-allocating directional forms: the query writes into native records, which are copied into
// the caller's managed array with their colliders stored as managed references.
template<class Query>
int32_t IntoScriptHits(ScriptingArrayPtr hits, Query query)
{
    const int32_t capacity = hits ? GetScriptingArrayLength(hits) : 0;
    if (capacity <= 0)
        return 0;
    dynamic_array<RaycastHit> buffer(kMemTempAlloc);
    buffer.resize_initialized(size_t(capacity));
    const int32_t count = query(buffer.data(), capacity);
    for (int32_t i = 0; i < count && i < capacity; ++i)
        StoreScriptRaycastHit(GetScriptingArrayElementPtr(hits, i, kScriptRaycastHitSize), buffer[size_t(i)]);
    return count;
}

// A new managed array of the colliders, of the class the type table names for Collider.
ScriptingArrayPtr CreateColliderArray(const dynamic_array<Collider*>& colliders)
{
    ScriptingClassPtr klass = GetMonoManager().GetScriptingClassForType(Collider::GetTypeStatic());
    ScriptingArrayPtr array = CreateScriptingArray(klass, sizeof(void*), int32_t(colliders.size()));
    for (size_t i = 0; i < colliders.size(); ++i)
        SetScriptingArrayObjectElement(array, int32_t(i), WrapObject(colliders[i]));
    return array;
}

// Non-allocating overlaps. An array typed for a collider kind may arrive as Collider[]: only
// instances of its element class are stored, so a BoxCollider[] never holds a sphere.
template<class Overlap>
int32_t IntoColliderArray(ScriptingArrayPtr results, Overlap overlap)
{
    const int32_t capacity = results ? GetScriptingArrayLength(results) : 0;
    if (capacity <= 0)
        return overlap(nullptr, 0);
    ScriptingClassPtr element = GetScriptingArrayClassElementClass(GetScriptingObjectClass(reinterpret_cast<ScriptingObjectPtr>(results)));
    Collider** buffer = static_cast<Collider**>(TOVAN_MALLOC(kMemTempAlloc, sizeof(Collider*) * size_t(capacity)));
    const int32_t count = overlap(buffer, capacity);
    for (int32_t i = 0; i < count && i < capacity; ++i)
    {
        ScriptingObjectPtr managed = WrapObject(buffer[i]);
        if (managed && element && !IsScriptingSubclassOf(GetScriptingObjectClass(managed), element))
            continue;
        SetScriptingArrayObjectElement(results, i, managed);
    }
    TOVAN_FREE(kMemTempAlloc, buffer);
    return count;
}

Collider* BoundCollider(ScriptingObjectPtr managed) { return static_cast<Collider*>(GetWrapperNativePtr(managed)); }
} // namespace

PhysicsManager& PM()
{
    // The manager is loaded with the game's settings before any script runs.
    return *GetPhysicsManagerPtr();
}

Object* ResolveInstanceIDOfClass(InstanceID id, const RTTI* wanted)
{
    Object* object = DereferenceInstanceID(id);
    return object && object->IsDerivedFrom(wanted) ? object : nullptr;
}

ScriptingObjectPtr WrapObject(Object* object)
{
    return object ? GetScriptingWrapper(object) : nullptr;
}

void StoreScriptRaycastHit(void* managed, const RaycastHit& hit)
{
    std::memcpy(managed, &hit, kScriptRaycastHitColliderOffset);
    StoreScriptingReference(static_cast<char*>(managed) + kScriptRaycastHitColliderOffset, WrapObject(hit.collider));
}

bool AnswerScriptRaycastHit(void* managed, bool found, const RaycastHit& hit)
{
    if (found)
        StoreScriptRaycastHit(managed, hit);
    else
        ClearHitCollider(managed);
    return found;
}

ScriptingArrayPtr CreateScriptRaycastHitArray(const RaycastHit* hits, int32_t count)
{
    ScriptingArrayPtr array = CreateScriptingArray(GetPhysicsScriptingClasses().raycastHit, kScriptRaycastHitSize, count);
    for (int32_t i = 0; i < count; ++i)
        StoreScriptRaycastHit(GetScriptingArrayElementPtr(array, i, kScriptRaycastHitSize), hits[i]);
    return array;
}

namespace physics_bindings
{
ScriptingArrayPtr Physics_INTERNAL_CALL_RaycastAll(const Vector3f* origin, const Vector3f* direction, float distance, int32_t layerMask, int32_t triggerRule)
{
    Vector3f unit;
    if (!UnitDirection(*direction, unit))
        return EmptyHitArray();
    dynamic_array<RaycastHit> hits(kMemTempAlloc);
    GetPhysicsQuery().RaycastAll(Ray(*origin, unit), distance, uint32_t(layerMask), triggerRule, hits);
    return CreateScriptRaycastHitArray(hits.data(), int32_t(hits.size()));
}

int32_t Physics_INTERNAL_CALL_RaycastNonAlloc(const Vector3f* origin, const Vector3f* direction, ScriptingArrayPtr hits, float distance, int32_t layerMask,
                                              int32_t triggerRule)
{
    Vector3f unit;
    if (!UnitDirection(*direction, unit))
        return 0;
    return IntoScriptHits(hits, [&](RaycastHit* buffer, int capacity) {
        return GetPhysicsQuery().RaycastNonAlloc(Ray(*origin, unit), buffer, capacity, distance, uint32_t(layerMask), triggerRule);
    });
}

ScriptingArrayPtr Physics_INTERNAL_CALL_OverlapSphere(const Vector3f* position, float radius, int32_t layerMask, int32_t triggerRule)
{
    dynamic_array<Collider*> colliders(kMemTempAlloc);
    GetPhysicsQuery().OverlapSphere(*position, radius, uint32_t(layerMask), triggerRule, colliders);
    return CreateColliderArray(colliders);
}

int32_t Physics_INTERNAL_CALL_OverlapSphereNonAlloc(const Vector3f* position, float radius, ScriptingArrayPtr results, int32_t layerMask, int32_t triggerRule)
{
    if (!results)
        return 0;
    return IntoColliderArray(results, [&](Collider** buffer, int capacity) {
        return GetPhysicsQuery().OverlapSphereNonAlloc(*position, radius, buffer, capacity, uint32_t(layerMask), triggerRule);
    });
}

ScriptingArrayPtr Physics_INTERNAL_CALL_OverlapCapsule(const Vector3f* point0, const Vector3f* point1, float radius, int32_t layerMask, int32_t triggerRule)
{
    dynamic_array<Collider*> colliders(kMemTempAlloc);
    GetPhysicsQuery().OverlapCapsule(*point0, *point1, radius, uint32_t(layerMask), triggerRule, colliders);
    return CreateColliderArray(colliders);
}

int32_t Physics_INTERNAL_CALL_OverlapCapsuleNonAlloc(const Vector3f* point0, const Vector3f* point1, float radius, ScriptingArrayPtr results,
                                                     int32_t layerMask, int32_t triggerRule)
{
    if (!results)
        return 0;
    return IntoColliderArray(results, [&](Collider** buffer, int capacity) {
        return GetPhysicsQuery().OverlapCapsuleNonAlloc(*point0, *point1, radius, buffer, capacity, uint32_t(layerMask), triggerRule);
    });
}

ScriptingArrayPtr Physics_INTERNAL_CALL_CapsuleCastAll(const Vector3f* point0, const Vector3f* point1, float radius, const Vector3f* direction,
                                                       float distance, int32_t layerMask, int32_t triggerRule)
{
    Vector3f unit;
    if (!UnitDirection(*direction, unit))
        return EmptyHitArray();
    dynamic_array<RaycastHit> hits(kMemTempAlloc);
    GetPhysicsQuery().CapsuleCastAll(*point0, *point1, radius, unit, distance, uint32_t(layerMask), triggerRule, hits);
    return CreateScriptRaycastHitArray(hits.data(), int32_t(hits.size()));
}

int32_t Physics_INTERNAL_CALL_CapsuleCastNonAlloc(const Vector3f* point0, const Vector3f* point1, float radius, const Vector3f* direction,
                                                  ScriptingArrayPtr hits, float distance, int32_t layerMask, int32_t triggerRule)
{
    Vector3f unit;
    if (!UnitDirection(*direction, unit))
        return 0;
    return IntoScriptHits(hits, [&](RaycastHit* buffer, int capacity) {
        return GetPhysicsQuery().CapsuleCastNonAlloc(*point0, *point1, radius, unit, buffer, capacity, distance, uint32_t(layerMask), triggerRule);
    });
}

bool Physics_INTERNAL_CALL_CheckSphere(const Vector3f* position, float radius, int32_t layerMask, int32_t triggerRule)
{
    return GetPhysicsQuery().CheckSphere(*position, radius, uint32_t(layerMask), triggerRule);
}

bool Physics_INTERNAL_CALL_CheckCapsule(const Vector3f* point0, const Vector3f* point1, float radius, int32_t layerMask, int32_t triggerRule)
{
    return GetPhysicsQuery().CheckCapsule(*point0, *point1, radius, uint32_t(layerMask), triggerRule);
}

bool Physics_INTERNAL_CALL_CheckBox(const Vector3f* center, const Vector3f* halfExtents, const Quaternionf* orientation, int32_t layerMask, int32_t triggerRule)
{
    return GetPhysicsQuery().CheckBox(*center, *halfExtents, *orientation, uint32_t(layerMask), triggerRule);
}

ScriptingArrayPtr Physics_INTERNAL_CALL_OverlapBox(const Vector3f* center, const Vector3f* halfExtents, const Quaternionf* orientation, int32_t layerMask,
                                                   int32_t triggerRule)
{
    dynamic_array<Collider*> colliders(kMemTempAlloc);
    GetPhysicsQuery().OverlapBox(*center, *halfExtents, *orientation, uint32_t(layerMask), triggerRule, colliders);
    return CreateColliderArray(colliders);
}

int32_t Physics_INTERNAL_CALL_OverlapBoxNonAlloc(const Vector3f* center, const Vector3f* halfExtents, ScriptingArrayPtr results,
                                                 const Quaternionf* orientation, int32_t layerMask, int32_t triggerRule)
{
    if (!results)
        return 0;
    return IntoColliderArray(results, [&](Collider** buffer, int capacity) {
        return GetPhysicsQuery().OverlapBoxNonAlloc(*center, *halfExtents, *orientation, buffer, capacity, uint32_t(layerMask), triggerRule);
    });
}

ScriptingArrayPtr Physics_INTERNAL_CALL_BoxCastAll(const Vector3f* center, const Vector3f* halfExtents, const Vector3f* direction,
                                                   const Quaternionf* orientation, float distance, int32_t layerMask, int32_t triggerRule)
{
    Vector3f unit;
    if (!UnitDirection(*direction, unit))
        return EmptyHitArray();
    dynamic_array<RaycastHit> hits(kMemTempAlloc);
    GetPhysicsQuery().BoxCastAll(*center, *halfExtents, *orientation, unit, distance, uint32_t(layerMask), triggerRule, hits);
    return CreateScriptRaycastHitArray(hits.data(), int32_t(hits.size()));
}

int32_t Physics_INTERNAL_CALL_BoxCastNonAlloc(const Vector3f* center, const Vector3f* halfExtents, const Vector3f* direction, ScriptingArrayPtr hits,
                                              const Quaternionf* orientation, float distance, int32_t layerMask, int32_t triggerRule)
{
    Vector3f unit;
    if (!UnitDirection(*direction, unit))
        return 0;
    return IntoScriptHits(hits, [&](RaycastHit* buffer, int capacity) {
        return GetPhysicsQuery().BoxCastNonAlloc(*center, *halfExtents, *orientation, unit, buffer, capacity, distance, uint32_t(layerMask), triggerRule);
    });
}

// Single-hit forms: the managed hit's collider is cleared first; on a hit the whole record is
// written with its collider as a managed reference.
bool Physics_INTERNAL_CALL_Internal_BoxCast(const Vector3f* center, const Vector3f* halfExtents, const Quaternionf* orientation,
                                            const Vector3f* direction, void* hit, float distance, int32_t layerMask, int32_t triggerRule)
{
    Vector3f unit;
    RaycastHit result;
    const bool found = UnitDirection(*direction, unit) && GetPhysicsQuery().BoxCast(*center, *halfExtents, *orientation, unit, result, distance, uint32_t(layerMask), triggerRule);
    return AnswerScriptRaycastHit(hit, found, result);
}

void Physics_IgnoreCollision(ScriptingObjectPtr collider1, ScriptingObjectPtr collider2, int32_t ignore)
{
    Collider* a = BoundCollider(collider1);
    Collider* b = BoundCollider(collider2);
    if (!a || !b)
        RaiseNullException();
    a->SetIgnoreCollision(b, ScriptBool(ignore));
    b->SetIgnoreCollision(a, ScriptBool(ignore));
}

void Physics_IgnoreLayerCollision(int32_t layer1, int32_t layer2, int32_t ignore)
{
    PM().IgnoreLayerCollision(layer1, layer2, ScriptBool(ignore));
}

bool Physics_GetIgnoreLayerCollision(int32_t layer1, int32_t layer2)
{
    return PM().GetIgnoreLayerCollision(layer1, layer2);
}

bool Physics_INTERNAL_CALL_Internal_Raycast(const Vector3f* origin, const Vector3f* direction, void* hit, float distance, int32_t layerMask,
                                            int32_t triggerRule)
{
    Vector3f unit;
    RaycastHit result;
    const bool found = UnitDirection(*direction, unit) && GetPhysicsQuery().Raycast(Ray(*origin, unit), result, distance, uint32_t(layerMask), triggerRule);
    return AnswerScriptRaycastHit(hit, found, result);
}

bool Physics_INTERNAL_CALL_Internal_CapsuleCast(const Vector3f* point0, const Vector3f* point1, float radius, const Vector3f* direction, void* hit,
                                                float distance, int32_t layerMask, int32_t triggerRule)
{
    Vector3f unit;
    RaycastHit result;
    const bool found = UnitDirection(*direction, unit) && GetPhysicsQuery().CapsuleCast(*point0, *point1, radius, unit, result, distance, uint32_t(layerMask), triggerRule);
    return AnswerScriptRaycastHit(hit, found, result);
}

bool Physics_INTERNAL_CALL_Internal_RaycastTest(const Vector3f* origin, const Vector3f* direction, float distance, int32_t layerMask, int32_t triggerRule)
{
    Vector3f unit;
    if (!UnitDirection(*direction, unit))
        return false;
    return GetPhysicsQuery().RaycastTest(Ray(*origin, unit), distance, uint32_t(layerMask), triggerRule);
}

bool Physics_INTERNAL_CALL_ComputePenetration(ScriptingObjectPtr colliderA, const Vector3f* positionA, const Quaternionf* rotationA,
                                              ScriptingObjectPtr colliderB, const Vector3f* positionB, const Quaternionf* rotationB,
                                              Vector3f* direction, float* distance)
{
    Collider* a = BoundCollider(colliderA);
    if (!a)
        RaiseArgumentNullException("colliderA");
    Collider* b = BoundCollider(colliderB);
    if (!b)
        RaiseArgumentNullException("colliderB");
    return GetPhysicsQuery().ComputePenetration(*a, *positionA, *rotationA, *b, *positionB, *rotationB, *direction, *distance);
}

void Physics_INTERNAL_CALL_ClosestPoint(const Vector3f* point, ScriptingObjectPtr collider, const Vector3f* position, const Quaternionf* rotation,
                                        Vector3f* result)
{
    Collider* native = BoundCollider(collider);
    if (!native)
        RaiseArgumentNullException("collider");
    *result = GetPhysicsQuery().ClosestPoint(*native, *position, *rotation, *point);
}

void Physics_Simulate(float step)
{
    if (PM().GetAutoSimulation())
    {
        WarningString("Physics.Simulate(...) was called but auto simulation is active. You should disable auto simulation first before calling "
                      "this function therefore the simulation was not run.");
        return;
    }
    PM().Simulate(step);
}

void Physics_SyncTransforms()
{
    PM().SyncTransforms();
}

ScriptingObjectPtr ContactPoint_ColliderFromInstanceId(int32_t instanceId)
{
    // Any object's id may arrive here: only colliders reach scripts typed as one.
    return WrapObject(ResolveInstanceIDOfClass(InstanceID(instanceId), Collider::GetTypeStatic()));
}
void RaycastHit_INTERNAL_CALL_CalculateRaycastTexCoord(ScriptingObjectPtr collider, const float* barycentric, const Vector3f* point, int32_t triangle,
                                                       int32_t channel, float* uv)
{
    // A negative triangle index from the script names no triangle; terrains ignore the triangle.
    const Collider* bound = BoundCollider(collider);
    Vector2f scale;
    const bool byPosition = bound != nullptr && bound->GetHitTexCoordScale(scale);
    const Vector2f result = triangle < 0 && !byPosition
                                ? Vector2f()
                                : CalculateRaycastTexCoord(bound, Vector2f(barycentric[0], barycentric[1]), point ? *point : Vector3f(), uint32_t(triangle), channel);
    uv[0] = result.x;
    uv[1] = result.y;
}
} // namespace physics_bindings
