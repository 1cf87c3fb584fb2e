// The hand-written calls of Rigidbody2D: material references, enumerations and constraint bits,
// the touching tests, overlaps, casts and distances over the attached colliders.
#include <algorithm>
#include <cfloat>
#include "External/Physics2DKit/Body.h"
#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsMaterial2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Modules/Physics2D/Scripting/Physics2DBindingSupport.h"
#include "Modules/Physics2D/Scripting/Physics2DTouching.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"

namespace physics2d_bindings
{
namespace
{
Rigidbody2D& Self(Obj self) { return BoundSelf<Rigidbody2D>(self); }

// The filter of a cast without one: the settings' trigger rule and the collider's layer
// collision mask, with no depth or normal-angle test.
QueryFilter2D DefaultCastFilter(const Collider2D& collider)
{
    QueryFilter2D filter;
    Physics2DSettings* settings = GetPhysics2DSettings();
    // Without settings, triggers are left out of the cast.
    filter.useTriggers = settings && settings->GetQueriesHitTriggers();
    filter.useLayerMask = true;
    const GameObject* go = collider.GetGameObjectPtr();
    // With no settings or no game object the mask is -1, which has all 32 bits set and so excludes
    // no layer.
    filter.layerMask = settings && go ? int32_t(settings->GetLayerCollisionMask(int32_t(go->GetLayer()))) : -1;
    filter.minDepth = -FLT_MAX;
    filter.maxDepth = FLT_MAX;
    filter.minNormalAngle = 0.0f;
    filter.maxNormalAngle = 360.0f;
    return filter;
}

// Every attached collider cast along the direction, hits merged and ordered by fraction.
int32_t CastAttached(Rigidbody2D& body, const Vector2f& direction, const QueryFilter2D* filter, Arr results, float distance)
{
    return IntoRaycastHitArray2D(results, [&](RaycastHit2D* out, int32_t capacity) {
        ColliderList2D colliders(kMemTempAlloc);
        body.GetAttachedColliders(colliders);
        RaycastHitList2D hits(kMemTempAlloc);
        // A default filter is built anew for each collider, since attached colliders may sit on
        // game objects with different layers and so different collision masks. A filter from the
        // caller is used for all of them alike.
        for (Collider2D* collider : colliders)
            Physics2DQueries::CastColliderAll(*collider, direction, filter ? *filter : DefaultCastFilter(*collider), true, hits, distance);
        // The sort is stable, so hits with equal fractions stay in the order in which the
        // colliders were cast.
        std::stable_sort(hits.begin(), hits.end(), [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.fraction < b.fraction; });
        // Cutting to capacity comes after the sort, so a short array gets the nearest hits:
        // fractions 0.7, 0.1 and 0.4 with room for two give 0.1 and 0.4.
        const int32_t n = std::min(capacity, int32_t(hits.size()));
        std::copy(hits.begin(), hits.begin() + n, out);
        return n;
    });
}

// Stops at the first attached collider for which the callable answers true; a body without
// attached colliders answers false.
template<class Touching>
bool AnyAttachedTouches(Rigidbody2D& body, Touching touching)
{
    ColliderList2D colliders(kMemTempAlloc);
    body.GetAttachedColliders(colliders);
    for (const Collider2D* collider : colliders)
        if (touching(collider))
            return true;
    return false;
}
} // namespace

Vector2f WorldCenterOfMass(Rigidbody2D& body)
{
    const Physics2DKit::b2Body* world = body.GetBody();
    // A body with no solver body and a static body both answer (0, 0), so callers cannot tell that
    // apart from a real centre at the origin.
    if (!world || body.GetBodyType() == kRigidbodyStatic)
        return Vector2f();
    return Vector2f(world->GetWorldCenter().x, world->GetWorldCenter().y);
}

bool FreezesRotation(Rigidbody2D& body) { return (body.GetConstraints() & kFreezeRotation2D) != 0; }

void SetFreezeRotation(Rigidbody2D& body, bool freeze)
{
    // Reads the current bits and changes only the rotation part, so the other constraints survive
    // both freezing and unfreezing.
    const int32_t constraints = body.GetConstraints();
    body.SetConstraints(freeze ? (constraints | kFreezeRotation2D) : (constraints & ~kFreezeRotation2D));
}

int32_t AttachedColliderCount(Rigidbody2D& body)
{
    ColliderList2D colliders(kMemTempAlloc);
    // The list is only scratch space; the count is the call's return value.
    return body.GetAttachedColliders(colliders);
}

// Checks against the inclusive range 0 to `last`, so it suits enumerations that start at 0 without
// gaps. With `last` 1, the values 0 and 1 pass while -1 and 2 are logged and refused. It changes
// nothing itself: the caller must skip its work on false.
bool EnumInRange(int32_t value, int32_t last, const char* property)
{
    if (value >= 0 && value <= last)
        return true;
    ErrorStringFormat("%s was given %d, which is not one of its values; nothing was changed.", property, int(value));
    return false;
}

Obj Rigidbody2D_get_sharedMaterial(Obj self)
{
    return WrapInstanceIDOfClass2D(Self(self).GetSharedMaterial().GetInstanceID(), PhysicsMaterial2D::GetTypeStatic());
}

void Rigidbody2D_set_sharedMaterial(Obj self, Obj material)
{
    // The material passes through as an instance ID in both directions, so neither accessor needs
    // the material's native object itself.
    const InstanceID id = GetInstanceIDFromScriptingObject(material);
    PPtr<PhysicsMaterial2D> reference;
    reference.SetInstanceID(id);
    Self(self).SetSharedMaterial(reference);
}

void Rigidbody2D_SetDragBehaviour(Obj self, int32_t dragged) { Self(self).SetDragBehaviour(ScriptBool2D(dragged)); }
bool Rigidbody2D_IsSleeping(Obj self) { return Self(self).IsSleeping(); }
bool Rigidbody2D_IsAwake(Obj self) { return !Self(self).IsSleeping(); }
void Rigidbody2D_Sleep(Obj self) { Self(self).Sleep(); }
void Rigidbody2D_WakeUp(Obj self) { Self(self).WakeUp(); }
void Rigidbody2D_INTERNAL_CALL_MovePosition(Obj self, const Vector2f* position) { Self(self).MovePosition(*position); }
void Rigidbody2D_INTERNAL_CALL_MoveRotation(Obj self, float angle) { Self(self).MoveRotation(angle); }

void Rigidbody2D_INTERNAL_CALL_AddForce(Obj self, const Vector2f* force, int32_t mode)
{
    // The body is resolved before the mode is checked, here and in the other force calls, so
    // BoundSelf runs even when the mode is then refused.
    Rigidbody2D& body = Self(self);
    if (EnumInRange(mode, 1, "ForceMode2D"))
        body.AddForce(*force, Rigidbody2D::ForceMode2D(mode));
}

void Rigidbody2D_INTERNAL_CALL_AddRelativeForce(Obj self, const Vector2f* force, int32_t mode)
{
    Rigidbody2D& body = Self(self);
    if (EnumInRange(mode, 1, "ForceMode2D"))
        body.AddRelativeForce(*force, Rigidbody2D::ForceMode2D(mode));
}

void Rigidbody2D_INTERNAL_CALL_AddForceAtPosition(Obj self, const Vector2f* force, const Vector2f* position, int32_t mode)
{
    Rigidbody2D& body = Self(self);
    if (EnumInRange(mode, 1, "ForceMode2D"))
        body.AddForceAtPosition(*force, *position, Rigidbody2D::ForceMode2D(mode));
}

void Rigidbody2D_AddTorque(Obj self, float torque, int32_t mode)
{
    Rigidbody2D& body = Self(self);
    if (EnumInRange(mode, 1, "ForceMode2D"))
        body.AddTorque(torque, Rigidbody2D::ForceMode2D(mode));
}

// The caller owns both vectors and must pass valid addresses: the point is read and the answer
// written through them without a check. The same holds for the calls below that take `out`.
void Rigidbody2D_INTERNAL_CALL_Internal_GetPoint(Obj self, const Vector2f* point, Vector2f* out) { *out = Self(self).GetPoint(*point); }
void Rigidbody2D_INTERNAL_CALL_Internal_GetRelativePoint(Obj self, const Vector2f* point, Vector2f* out) { *out = Self(self).GetRelativePoint(*point); }
void Rigidbody2D_INTERNAL_CALL_Internal_GetVector(Obj self, const Vector2f* vector, Vector2f* out) { *out = Self(self).GetVector(*vector); }
void Rigidbody2D_INTERNAL_CALL_Internal_GetRelativeVector(Obj self, const Vector2f* vector, Vector2f* out) { *out = Self(self).GetRelativeVector(*vector); }
void Rigidbody2D_INTERNAL_CALL_Internal_GetPointVelocity(Obj self, const Vector2f* point, Vector2f* out) { *out = Self(self).GetPointVelocity(*point); }
void Rigidbody2D_INTERNAL_CALL_Internal_GetRelativePointVelocity(Obj self, const Vector2f* point, Vector2f* out)
{
    *out = Self(self).GetRelativePointVelocity(*point);
}

bool Rigidbody2D_IsTouching(Obj self, Obj collider)
{
    Rigidbody2D& body = Self(self);
    return body.IsTouching(ColliderArg(collider));
}

bool Rigidbody2D_INTERNAL_CALL_Internal_IsTouching(Obj self, Obj collider, const QueryFilter2D* filter)
{
    Rigidbody2D& body = Self(self);
    const Collider2D* other = ColliderArg(collider);
    const QueryFilter2D f = *filter;
    // The filter judges the other collider, not the body's own. The lambda may capture by
    // reference because AnyAttachedTouches runs it before this call returns.
    return AnyAttachedTouches(body, [&](const Collider2D* own) { return IsTouchingThrough(own, other, f); });
}

bool Rigidbody2D_INTERNAL_CALL_IsTouching(Obj self, const QueryFilter2D* filter)
{
    Rigidbody2D& body = Self(self);
    const QueryFilter2D f = *filter;
    return AnyAttachedTouches(body, [&](const Collider2D* own) { return IsTouchingAnything(own, f); });
}

// The cast keeps the bit pattern, so a script's -1 becomes a mask with all 32 bits set.
bool Rigidbody2D_IsTouchingLayers(Obj self, int32_t layerMask) { return Self(self).IsTouchingLayers(uint32_t(layerMask)); }
bool Rigidbody2D_INTERNAL_CALL_OverlapPoint(Obj self, const Vector2f* point) { return Self(self).OverlapPoint(*point); }

int32_t Rigidbody2D_INTERNAL_CALL_OverlapCollider(Obj self, const QueryFilter2D* filter, Arr results)
{
    if (!results)
        RaiseArgumentNullException("results");
    // An empty array can hold no result, so 0 is returned before the body is even resolved or any
    // search is made.
    if (GetScriptingArrayLength(results) == 0)
        return 0;
    Rigidbody2D& body = Self(self);
    const QueryFilter2D f = *filter;
    int32_t filled;
    {
        ColliderList2D colliders(kMemTempAlloc), found(kMemTempAlloc);
        body.GetAttachedColliders(colliders);
        // All attached colliders report into the same list, and the managed array is filled once
        // after the loop. Filling it per collider would start over at the front each time.
        for (const Collider2D* collider : colliders)
            Physics2DQueries::OverlapCollider(*collider, &body, f, found);
        filled = FillColliderArray2D(results, found.data(), int32_t(found.size()));
    }
    // Runs after the inner block has ended, so both temporary lists are already destroyed at this
    // point.
    return FinishColliderFill2D(filled);
}

int32_t Rigidbody2D_GetAttachedColliders(Obj self, Arr results)
{
    if (!results)
        RaiseArgumentNullException("results");
    if (GetScriptingArrayLength(results) == 0)
        return 0;
    Rigidbody2D& body = Self(self);
    int32_t filled;
    {
        ColliderList2D colliders(kMemTempAlloc);
        body.GetAttachedColliders(colliders);
        filled = FillColliderArray2D(results, colliders.data(), int32_t(colliders.size()));
    }
    return FinishColliderFill2D(filled);
}

int32_t Rigidbody2D_INTERNAL_CALL_Cast(Obj self, const Vector2f* direction, Arr results, float distance)
{
    // The null filter makes CastAttached build a default filter for each collider.
    return CastAttached(Self(self), *direction, nullptr, results, distance);
}

int32_t Rigidbody2D_INTERNAL_CALL_Internal_Cast(Obj self, const Vector2f* direction, const QueryFilter2D* filter, Arr results, float distance)
{
    Rigidbody2D& body = Self(self);
    // Copied to a local whose address is handed on; CastAttached uses it only during the call, so
    // the pointer stays valid.
    const QueryFilter2D f = *filter;
    return CastAttached(body, *direction, &f, results, distance);
}

DistanceResult2D Rigidbody2D_Distance(Obj self, Obj collider)
{
    Collider2D* other = ColliderArg(collider);
    if (!other)
        RaiseArgumentNullException("The collider cannot be null.");
    // The second operand keeps two nulls from counting as a match: a collider without a body and a
    // wrapper without a native object would otherwise compare equal and raise this exception. That
    // wrapper goes on to Self below instead.
    if (other->GetAttachedRigidbody(false) == GetWrapperNativePtr(self) && GetWrapperNativePtr(self))
        RaiseArgumentException("The collider cannot be attached to the Rigidbody2D being searched.");
    Rigidbody2D& body = Self(self);
    DistanceResult2D best;
    ColliderList2D colliders(kMemTempAlloc);
    body.GetAttachedColliders(colliders);
    // A body without attached colliders returns the default-constructed result, which is why the
    // distance is raised to FLT_MAX only afterwards.
    if (colliders.empty())
        return best;
    best.distance = FLT_MAX;
    for (const Collider2D* own : colliders)
    {
        const DistanceResult2D result = Physics2DQueries::Distance(*own, *other);
        // Invalid results are passed over whatever their distance. The strict comparison keeps the
        // earlier collider on a tie: 0.5, 0.2, 0.2 ends with the second result.
        if (result.valid && result.distance < best.distance)
            best = result;
    }
    return best;
}
} // namespace physics2d_bindings
