// The static calls of Physics2D: simulation, collision ignoring and layers, touching and contacts,
// casts, overlaps, distance and objects by instance id.
#include <cmath>
#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Contacts2D.h"
#include "Modules/Physics2D/Physics2DManager.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Modules/Physics2D/Scripting/Physics2DBindingSupport.h"
#include "Modules/Physics2D/Scripting/Physics2DTouching.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace physics2d_bindings
{
namespace
{

// A single-result cast: the query writes one native record; the caller's managed record gets it.
template<class Query>
int32_t IntoHitRecord(void* managed, Query query)
{
    // Capacity is fixed at 1, so the query has room for exactly this record on the stack.
    RaycastHit2D hit;
    const int32_t count = query(&hit, 1);
    // On a miss the managed record is left untouched, so the caller must go by the returned count
    // and not by the record's contents.
    if (count > 0)
        StoreScriptRaycastHits2D(managed, &hit, 1);
    // The result is reduced to 1 or 0, whatever positive or negative count the query gave.
    return count > 0 ? 1 : 0;
}

// An "All" cast: the native list becomes a new managed array; the list is gone before returning.
template<class Query>
Arr IntoNewHitArray(Query query)
{
    // The list grows as the query needs, so unlike the capacity-bound casts no hit is cut off by a
    // caller's array size.
    RaycastHitList2D hits(kMemTempAlloc);
    query(hits);
    // The managed array is built while the list is still alive; the list is destroyed only after
    // the return value exists.
    return RaycastHitsToScriptingArray(hits.data(), int32_t(hits.size()));
}

// The collider counterpart of IntoNewHitArray: the query fills a temporary list, and a new managed
// array is made from its full length.
template<class Query>
Arr IntoNewColliderArray(Query query)
{
    ColliderList2D colliders(kMemTempAlloc);
    query(colliders);
    return CollidersToScriptingArray(colliders.data(), int32_t(colliders.size()));
}

// The NonAlloc overlaps run their query even for a null array, writing nothing.
template<class Query>
int32_t IntoColliderArray(Arr results, Query query)
{
    // Declared outside the block so that the count outlives the list it was taken from.
    int32_t filled;
    {
        // The inner braces end the list's life before FinishColliderFill2D runs, so its temporary
        // memory is already released whatever that call does with the count.
        ColliderList2D colliders(kMemTempAlloc);
        query(colliders);
        // The whole list is passed with its own length; the size of results plays no part in the
        // query itself, only in this copy.
        filled = FillColliderArray2D(results, colliders.data(), int32_t(colliders.size()));
    }
    return FinishColliderFill2D(filled);
}

// The area overlaps are box queries over the rectangle the two corners span.
void AreaAsBox(const Vector2f& a, const Vector2f& b, Vector2f& centre, Vector2f& size)
{
    // Corners (1, 5) and (4, 1) give centre (2.5, 3) and size (3, 4).
    centre = Vector2f((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
    // The absolute difference makes the order of the corners irrelevant; a plain subtraction would
    // give a negative size for half of the orderings. Two equal corners give a size of zero.
    size = Vector2f(std::fabs(a.x - b.x), std::fabs(a.y - b.y));
}

// The manager can be absent, so callers test the result before using it and fall back to doing
// nothing or to false or 0.
Physics2DManager* Manager() { return GetPhysics2DManager(); }
} // namespace

bool Physics2D_Simulate(float step)
{
    Physics2DSettings* settings = GetPhysics2DSettings();
    // A manual step is refused while the engine steps by itself. Missing settings don't block the
    // step; then only the manager decides.
    if (settings && settings->GetAutoSimulation())
    {
        WarningString("Physics2D.Simulate(...) was called but auto simulation is active.  You should disable auto simulation first before calling this function "
                      "therefore the simulation was not run.");
        return false;
    }
    Physics2DManager* manager = Manager();
    // False covers both a missing manager and a step the manager reports as not done.
    return manager && manager->Simulate(step);
}

void Physics2D_SyncTransforms()
{
    if (Physics2DManager* manager = Manager())
        manager->SyncTransforms();
}

void Physics2D_IgnoreCollision(Obj collider1, Obj collider2, int32_t ignore)
{
    // The colliders are resolved only once a manager is known to exist. The script's flag arrives
    // as a 32-bit integer and is turned into a bool by ScriptBool2D.
    if (Physics2DManager* manager = Manager())
        manager->IgnoreCollision(ColliderArg(collider1), ColliderArg(collider2), ScriptBool2D(ignore));
}

bool Physics2D_GetIgnoreCollision(Obj collider1, Obj collider2)
{
    Physics2DManager* manager = Manager();
    // Without a manager no pair counts as ignored.
    return manager && manager->GetIgnoreCollision(ColliderArg(collider1), ColliderArg(collider2));
}

void Physics2D_IgnoreLayerCollision(int32_t layer1, int32_t layer2, int32_t ignore)
{
    // The write goes through the manager, whereas the matching read below asks the settings
    // directly. The two calls therefore depend on different globals being present.
    if (Physics2DManager* manager = Manager())
        manager->IgnoreLayerCollision(layer1, layer2, ScriptBool2D(ignore));
}

bool Physics2D_GetIgnoreLayerCollision(int32_t layer1, int32_t layer2)
{
    Physics2DSettings* settings = GetPhysics2DSettings();
    // Missing settings answer false, meaning the layers are not ignored, which agrees with the
    // full mask that GetLayerCollisionMask returns in that case.
    return settings && settings->GetIgnoreLayerCollision(layer1, layer2);
}

void Physics2D_SetLayerCollisionMask(int32_t layer, int32_t layerMask)
{
    // Scripts hold the mask as a signed integer; the cast keeps its bits, so a mask with layer 31
    // set arrives negative and becomes 0x80000000 or above.
    if (Physics2DSettings* settings = GetPhysics2DSettings())
        settings->SetLayerCollisionMask(layer, uint32_t(layerMask));
}

int32_t Physics2D_GetLayerCollisionMask(int32_t layer)
{
    Physics2DSettings* settings = GetPhysics2DSettings();
    // -1 has all 32 bits set, so without settings the layer reads as colliding with every layer.
    return settings ? int32_t(settings->GetLayerCollisionMask(layer)) : -1;
}

bool Physics2D_IsTouching(Obj collider1, Obj collider2)
{
    Physics2DManager* manager = Manager();
    return manager && manager->IsTouching(ColliderArg(collider1), ColliderArg(collider2));
}

bool Physics2D_INTERNAL_CALL_Internal_IsTouching(Obj collider1, Obj collider2, const QueryFilter2D* filter)
{
    // No manager test is made here, unlike in the two-collider call without a filter; the resolved
    // colliders and the filter go straight to the shared touching helper.
    return IsTouchingThrough(ColliderArg(collider1), ColliderArg(collider2), *filter);
}

bool Physics2D_INTERNAL_CALL_IsTouching(Obj collider, const QueryFilter2D* filter)
{
    // The one-collider form shares the C++ prefix of the call above but uses its own helper, which
    // takes just the collider and the filter.
    return IsTouchingAnything(ColliderArg(collider), *filter);
}

bool Physics2D_IsTouchingLayers(Obj collider, int32_t layerMask)
{
    Physics2DManager* manager = Manager();
    // The mask is reinterpreted as unsigned, so -1 from a script means all layers.
    return manager && manager->IsTouchingLayers(ColliderArg(collider), uint32_t(layerMask));
}

int32_t Physics2D_INTERNAL_CALL_GetRigidbodyContacts(Obj rigidbody, const QueryFilter2D* filter, Arr results)
{
    // The managed references are tested first and raise with the parameter's name. A reference
    // that is present but has no native body behind it is treated further down as having no
    // contacts.
    if (!rigidbody)
        RaiseArgumentNullException("rigidbody");
    if (!results)
        RaiseArgumentNullException("results");
    const int32_t capacity = GetScriptingArrayLength(results);
    Rigidbody2D* body = BodyArg(rigidbody);
    // The empty array must be caught before the element pointer is taken, since element 0 doesn't
    // exist in it.
    if (capacity == 0 || !body)
        return 0;
    // The contacts are written straight into the managed array's memory, with no temporary list,
    // so the script's element must have the same layout and size as ContactPoint2D.
    ContactPoint2D* out = static_cast<ContactPoint2D*>(GetScriptingArrayElementPtr(results, 0, sizeof(ContactPoint2D)));
    // The capacity limits what the manager gathers, and the filter runs afterwards on the same
    // memory. With room for 4, at most 4 contacts reach the filter, and the number returned is the
    // filter's result. Without a manager the filter is given 0 contacts.
    return FilterContacts(*filter, out, Manager() ? Manager()->GetContacts(*body, out, capacity) : 0);
}

int32_t Physics2D_INTERNAL_CALL_GetColliderContacts(Obj collider, const QueryFilter2D* filter, Arr results)
{
    if (!collider)
        RaiseArgumentNullException("collider");
    if (!results)
        RaiseArgumentNullException("results");
    const int32_t capacity = GetScriptingArrayLength(results);
    Collider2D* native = ColliderArg(collider);
    // Same split as for the rigidbody: a null reference raises, a collider that resolves to
    // nothing gives 0.
    if (capacity == 0 || !native)
        return 0;
    ContactPoint2D* out = static_cast<ContactPoint2D*>(GetScriptingArrayElementPtr(results, 0, sizeof(ContactPoint2D)));
    // GetContacts is overloaded; dereferencing a Collider2D picks the collider form here, where
    // the rigidbody call picks the body form.
    return FilterContacts(*filter, out, Manager() ? Manager()->GetContacts(*native, out, capacity) : 0);
}

int32_t Physics2D_INTERNAL_CALL_GetColliderColliderContacts(Obj collider1, Obj collider2, const QueryFilter2D* filter, Arr results)
{
    // The checks run in parameter order, so with several nulls the first one is the one reported.
    if (!collider1)
        RaiseArgumentNullException("collider1");
    if (!collider2)
        RaiseArgumentNullException("collider2");
    if (!results)
        RaiseArgumentNullException("results");
    const int32_t capacity = GetScriptingArrayLength(results);
    // The manager is tested up front here, so the call below can use it without a second test.
    if (capacity == 0 || !Manager())
        return 0;
    ContactPoint2D* out = static_cast<ContactPoint2D*>(GetScriptingArrayElementPtr(results, 0, sizeof(ContactPoint2D)));
    // Both colliders go on as pointers exactly as they were resolved; this overload takes pointers
    // where the one-object forms take references.
    return FilterContacts(*filter, out, Manager()->GetContacts(ColliderArg(collider1), ColliderArg(collider2), out, capacity));
}

int32_t Physics2D_INTERNAL_CALL_GetRigidbodyContactsCollidersOnly(Obj rigidbody, const QueryFilter2D* filter, Arr results)
{
    if (!rigidbody)
        RaiseArgumentNullException("rigidbody");
    if (!results)
        RaiseArgumentNullException("results");
    Rigidbody2D* body = BodyArg(rigidbody);
    // Any of the three conditions ends the call with 0 before a list is allocated. The lambda
    // below relies on this, as it dereferences both the body and the manager.
    if (GetScriptingArrayLength(results) == 0 || !body || !Manager())
        return 0;
    const QueryFilter2D copy = *filter;
    return IntoColliderArray(results, [&](ColliderList2D& out) {
        // The trigger setting is applied while colliders are gathered, and the rest of the filter
        // is left to the next line.
        Manager()->GetContactColliders(*body, copy.useTriggers, out);
        // Filtering happens on the list, before anything is copied into results. Colliders that
        // fail the filter therefore take up no room in the script's array, in contrast to the
        // contact calls above.
        KeepFilteredColliders(copy, out);
    });
}

int32_t Physics2D_INTERNAL_CALL_GetColliderContactsCollidersOnly(Obj collider, const QueryFilter2D* filter, Arr results)
{
    if (!collider)
        RaiseArgumentNullException("collider");
    if (!results)
        RaiseArgumentNullException("results");
    Collider2D* native = ColliderArg(collider);
    // The lambda below dereferences native and the manager, so both must be known to exist here.
    if (GetScriptingArrayLength(results) == 0 || !native || !Manager())
        return 0;
    const QueryFilter2D copy = *filter;
    return IntoColliderArray(results, [&](ColliderList2D& out) {
        Manager()->GetContactColliders(*native, copy.useTriggers, out);
        // Must follow the gathering and precede the copy in IntoColliderArray, since the copy
        // takes the list as it stands.
        KeepFilteredColliders(copy, out);
    });
}

// ---- Casts ----
int32_t Physics2D_INTERNAL_CALL_Internal_Raycast(const Vector2f* origin, const Vector2f* direction, float distance, const QueryFilter2D* filter, void* hit)
{
    // The direction is passed on as the script gave it; no length is checked or normalised in this
    // layer.
    const Vector2f o = *origin, d = *direction;
    const QueryFilter2D f = *filter;
    // The lambda captures the locals by reference. That holds because IntoHitRecord runs it at
    // once and doesn't keep it; a deferred query would need copies.
    return IntoHitRecord(hit, [&](RaycastHit2D* out, int32_t capacity) { return Physics2DQueries::Raycast(o, d, f, nullptr, false, out, distance, capacity); });
}

Arr Physics2D_INTERNAL_CALL_Internal_RaycastAll(const Vector2f* origin, const Vector2f* direction, float distance, const QueryFilter2D* filter)
{
    const Vector2f o = *origin, d = *direction;
    const QueryFilter2D f = *filter;
    // Calls the list-filling query, which takes no capacity, so the array length is the number of
    // hits found.
    return IntoNewHitArray([&](RaycastHitList2D& out) { Physics2DQueries::RaycastAll(o, d, f, nullptr, false, out, distance); });
}

int32_t Physics2D_INTERNAL_CALL_Internal_RaycastNonAlloc(const Vector2f* origin, const Vector2f* direction, float distance, const QueryFilter2D* filter, Arr results)
{
    const Vector2f o = *origin, d = *direction;
    const QueryFilter2D f = *filter;
    // The same query as the single raycast; only the destination and capacity differ, both
    // supplied by IntoRaycastHitArray2D from the script's array.
    return IntoRaycastHitArray2D(results, [&](RaycastHit2D* out, int32_t capacity) { return Physics2DQueries::Raycast(o, d, f, nullptr, false, out, distance, capacity); });
}

int32_t Physics2D_INTERNAL_CALL_Internal_Linecast(const Vector2f* start, const Vector2f* end, const QueryFilter2D* filter, void* hit)
{
    const Vector2f a = *start, b = *end;
    const QueryFilter2D f = *filter;
    // A linecast is given by its two end points, so there is no distance argument and the capacity
    // follows the output directly.
    return IntoHitRecord(hit, [&](RaycastHit2D* out, int32_t capacity) { return Physics2DQueries::Linecast(a, b, f, nullptr, false, out, capacity); });
}

Arr Physics2D_INTERNAL_CALL_Internal_LinecastAll(const Vector2f* start, const Vector2f* end, const QueryFilter2D* filter)
{
    const Vector2f a = *start, b = *end;
    const QueryFilter2D f = *filter;
    // The start and end stay in the script's order, which fixes the direction of the cast.
    return IntoNewHitArray([&](RaycastHitList2D& out) { Physics2DQueries::LinecastAll(a, b, f, nullptr, false, out); });
}

int32_t Physics2D_INTERNAL_CALL_Internal_LinecastNonAlloc(const Vector2f* start, const Vector2f* end, const QueryFilter2D* filter, Arr results)
{
    const Vector2f a = *start, b = *end;
    const QueryFilter2D f = *filter;
    // Shares Linecast with the single form, so a change to its arguments has to be made in both
    // places.
    return IntoRaycastHitArray2D(results, [&](RaycastHit2D* out, int32_t capacity) { return Physics2DQueries::Linecast(a, b, f, nullptr, false, out, capacity); });
}

int32_t Physics2D_INTERNAL_CALL_Internal_CircleCast(const Vector2f* origin, float radius, const Vector2f* direction, float distance, const QueryFilter2D* filter, void* hit)
{
    const Vector2f o = *origin, d = *direction;
    const QueryFilter2D f = *filter;
    // Radius and distance are neighbouring floats in this call, so swapping them would compile
    // without a warning. The script signature has the radius before the direction, the query after
    // the output.
    return IntoHitRecord(hit, [&](RaycastHit2D* out, int32_t capacity) { return Physics2DQueries::CircleCast(o, d, f, nullptr, false, out, radius, distance, capacity); });
}

Arr Physics2D_INTERNAL_CALL_Internal_CircleCastAll(const Vector2f* origin, float radius, const Vector2f* direction, float distance, const QueryFilter2D* filter)
{
    const Vector2f o = *origin, d = *direction;
    const QueryFilter2D f = *filter;
    // Same argument order as CircleCast, less the capacity, since the list can grow.
    return IntoNewHitArray([&](RaycastHitList2D& out) { Physics2DQueries::CircleCastAll(o, d, f, nullptr, false, out, radius, distance); });
}

int32_t Physics2D_INTERNAL_CALL_Internal_CircleCastNonAlloc(const Vector2f* origin, float radius, const Vector2f* direction, float distance, const QueryFilter2D* filter,
                                                            Arr results)
{
    // The vectors and the filter are copied up front, so the query reads these locals and not the
    // script's pointers.
    const Vector2f o = *origin, d = *direction;
    const QueryFilter2D f = *filter;
    return IntoRaycastHitArray2D(results,
                                 [&](RaycastHit2D* out, int32_t capacity) { return Physics2DQueries::CircleCast(o, d, f, nullptr, false, out, radius, distance, capacity); });
}

int32_t Physics2D_INTERNAL_CALL_Internal_BoxCast(const Vector2f* origin, const Vector2f* size, float angle, const Vector2f* direction, float distance,
                                                 const QueryFilter2D* filter, void* hit)
{
    const Vector2f o = *origin, s = *size, d = *direction;
    const QueryFilter2D f = *filter;
    // Origin, size and direction are all Vector2f, so their order is not guarded by the compiler.
    // Here angle and distance come before the output, unlike in the circle cast.
    return IntoHitRecord(hit, [&](RaycastHit2D* out, int32_t capacity) { return Physics2DQueries::BoxCast(o, s, d, f, nullptr, false, angle, distance, out, capacity); });
}

Arr Physics2D_INTERNAL_CALL_Internal_BoxCastAll(const Vector2f* origin, const Vector2f* size, float angle, const Vector2f* direction, float distance,
                                                const QueryFilter2D* filter)
{
    const Vector2f o = *origin, s = *size, d = *direction;
    const QueryFilter2D f = *filter;
    // The angle goes through in the unit the script used; no conversion is done here.
    return IntoNewHitArray([&](RaycastHitList2D& out) { Physics2DQueries::BoxCastAll(o, s, d, f, nullptr, false, angle, distance, out); });
}

int32_t Physics2D_INTERNAL_CALL_Internal_BoxCastNonAlloc(const Vector2f* origin, const Vector2f* size, float angle, const Vector2f* direction, float distance,
                                                         const QueryFilter2D* filter, Arr results)
{
    const Vector2f o = *origin, s = *size, d = *direction;
    const QueryFilter2D f = *filter;
    // With IntoRaycastHitArray2D the query gets a capacity instead of a list, so it writes no more
    // records than it was told there is room for.
    return IntoRaycastHitArray2D(results,
                                 [&](RaycastHit2D* out, int32_t capacity) { return Physics2DQueries::BoxCast(o, s, d, f, nullptr, false, angle, distance, out, capacity); });
}

int32_t Physics2D_INTERNAL_CALL_Internal_CapsuleCast(const Vector2f* origin, const Vector2f* size, int32_t capsuleDirection, float angle, const Vector2f* direction,
                                                     float distance, const QueryFilter2D* filter, void* hit)
{
    const Vector2f o = *origin, s = *size, d = *direction;
    const QueryFilter2D f = *filter;
    return IntoHitRecord(hit, [&](RaycastHit2D* out, int32_t capacity) {
        // Two things called direction meet here: capsuleDirection is an integer describing the
        // shape, d is the vector of the cast. The false also sits after the distance, not before
        // the angle as in the box cast.
        return Physics2DQueries::CapsuleCast(o, s, capsuleDirection, d, f, nullptr, angle, distance, false, out, capacity);
    });
}

Arr Physics2D_INTERNAL_CALL_Internal_CapsuleCastAll(const Vector2f* origin, const Vector2f* size, int32_t capsuleDirection, float angle, const Vector2f* direction,
                                                    float distance, const QueryFilter2D* filter)
{
    const Vector2f o = *origin, s = *size, d = *direction;
    const QueryFilter2D f = *filter;
    // capsuleDirection is passed on as the raw script integer, without a range check in this
    // layer.
    return IntoNewHitArray([&](RaycastHitList2D& out) { Physics2DQueries::CapsuleCastAll(o, s, capsuleDirection, d, f, nullptr, angle, distance, false, out); });
}

int32_t Physics2D_INTERNAL_CALL_Internal_CapsuleCastNonAlloc(const Vector2f* origin, const Vector2f* size, int32_t capsuleDirection, float angle,
                                                             const Vector2f* direction, float distance, const QueryFilter2D* filter, Arr results)
{
    const Vector2f o = *origin, s = *size, d = *direction;
    const QueryFilter2D f = *filter;
    return IntoRaycastHitArray2D(results, [&](RaycastHit2D* out, int32_t capacity) {
        // Keep this argument list in step with the single CapsuleCast above; angle and distance
        // are both floats and can be swapped unnoticed.
        return Physics2DQueries::CapsuleCast(o, s, capsuleDirection, d, f, nullptr, angle, distance, false, out, capacity);
    });
}

int32_t Physics2D_INTERNAL_CALL_Internal_GetRayIntersection(const Ray* ray, float distance, int32_t layerMask, void* hit)
{
    const Ray r = *ray;
    // Ray queries take a bare layer mask instead of a QueryFilter2D, so depth or trigger settings
    // can't be given by the script here. Capacity precedes distance in this call, the reverse of
    // Raycast.
    return IntoHitRecord(hit, [&](RaycastHit2D* out, int32_t capacity) { return Physics2DQueries::GetRayIntersection(r, layerMask, nullptr, out, capacity, distance); });
}

Arr Physics2D_INTERNAL_CALL_GetRayIntersectionAll(const Ray* ray, float distance, int32_t layerMask)
{
    const Ray r = *ray;
    // The mask stays a signed integer in the ray calls, where the layer calls above cast it to
    // unsigned.
    return IntoNewHitArray([&](RaycastHitList2D& out) { Physics2DQueries::GetRayIntersectionAll(r, layerMask, nullptr, out, distance); });
}

int32_t Physics2D_INTERNAL_CALL_GetRayIntersectionNonAlloc(const Ray* ray, Arr results, float distance, int32_t layerMask)
{
    const Ray r = *ray;
    // The script signature places results before distance and layerMask, unlike the other NonAlloc
    // casts, where it comes last. The order has to match what the script passes.
    return IntoRaycastHitArray2D(results,
                                 [&](RaycastHit2D* out, int32_t capacity) { return Physics2DQueries::GetRayIntersection(r, layerMask, nullptr, out, capacity, distance); });
}

// ---- Overlaps ----
Obj Physics2D_INTERNAL_CALL_Internal_OverlapPoint(const Vector2f* point, const QueryFilter2D* filter)
{
    // The single overlaps return the collider itself and need no list, so the script's pointers
    // are read directly for the one call.
    return WrapObject2D(Physics2DQueries::OverlapPoint(*point, *filter, nullptr));
}

Arr Physics2D_INTERNAL_CALL_Internal_OverlapPointAll(const Vector2f* point, const QueryFilter2D* filter)
{
    const Vector2f p = *point;
    const QueryFilter2D f = *filter;
    // Point overlaps have no size or angle, so the list is the last argument.
    return IntoNewColliderArray([&](ColliderList2D& out) { Physics2DQueries::OverlapPointAll(p, f, nullptr, out); });
}

int32_t Physics2D_INTERNAL_CALL_Internal_OverlapPointNonAlloc(const Vector2f* point, const QueryFilter2D* filter, Arr results)
{
    const Vector2f p = *point;
    const QueryFilter2D f = *filter;
    // Uses the All query and not a capacity-bound one: every match is collected first, and the
    // script's array only matters when the list is copied. With 10 matches and an array of 4, the
    // list still holds 10.
    return IntoColliderArray(results, [&](ColliderList2D& out) { Physics2DQueries::OverlapPointAll(p, f, nullptr, out); });
}

Obj Physics2D_INTERNAL_CALL_Internal_OverlapCircle(const Vector2f* point, float radius, const QueryFilter2D* filter)
{
    // The radius comes last in the query, though the script passes it right after the point.
    return WrapObject2D(Physics2DQueries::OverlapCircle(*point, *filter, nullptr, radius));
}

Arr Physics2D_INTERNAL_CALL_Internal_OverlapCircleAll(const Vector2f* point, float radius, const QueryFilter2D* filter)
{
    const Vector2f p = *point;
    const QueryFilter2D f = *filter;
    // The output list sits between the null argument and the radius, so the All form is not simply
    // the single form with a list appended.
    return IntoNewColliderArray([&](ColliderList2D& out) { Physics2DQueries::OverlapCircleAll(p, f, nullptr, out, radius); });
}

int32_t Physics2D_INTERNAL_CALL_Internal_OverlapCircleNonAlloc(const Vector2f* point, float radius, const QueryFilter2D* filter, Arr results)
{
    const Vector2f p = *point;
    const QueryFilter2D f = *filter;
    // The same query as the allocating form, so both find the same colliders and differ only in
    // where these are stored.
    return IntoColliderArray(results, [&](ColliderList2D& out) { Physics2DQueries::OverlapCircleAll(p, f, nullptr, out, radius); });
}

Obj Physics2D_INTERNAL_CALL_Internal_OverlapBox(const Vector2f* point, const Vector2f* size, float angle, const QueryFilter2D* filter)
{
    // Point and size are both Vector2f and easily swapped; the point comes first.
    return WrapObject2D(Physics2DQueries::OverlapBox(*point, *size, *filter, nullptr, angle));
}

Arr Physics2D_INTERNAL_CALL_Internal_OverlapBoxAll(const Vector2f* point, const Vector2f* size, float angle, const QueryFilter2D* filter)
{
    const Vector2f p = *point, s = *size;
    const QueryFilter2D f = *filter;
    return IntoNewColliderArray([&](ColliderList2D& out) { Physics2DQueries::OverlapBoxAll(p, s, f, nullptr, out, angle); });
}

int32_t Physics2D_INTERNAL_CALL_Internal_OverlapBoxNonAlloc(const Vector2f* point, const Vector2f* size, float angle, const QueryFilter2D* filter, Arr results)
{
    const Vector2f p = *point, s = *size;
    const QueryFilter2D f = *filter;
    // The angle follows the list here, whereas the box cast has it before the output.
    return IntoColliderArray(results, [&](ColliderList2D& out) { Physics2DQueries::OverlapBoxAll(p, s, f, nullptr, out, angle); });
}

Obj Physics2D_INTERNAL_CALL_Internal_OverlapArea(const Vector2f* pointA, const Vector2f* pointB, const QueryFilter2D* filter)
{
    Vector2f centre, size;
    // The corners may be given in any order; AreaAsBox turns them into a centre and a non-negative
    // size.
    AreaAsBox(*pointA, *pointB, centre, size);
    // Angle 0 keeps the box aligned with the axes, which is what makes it equal to the rectangle
    // between the corners.
    return WrapObject2D(Physics2DQueries::OverlapBox(centre, size, *filter, nullptr, 0.0f));
}

Arr Physics2D_INTERNAL_CALL_Internal_OverlapAreaAll(const Vector2f* pointA, const Vector2f* pointB, const QueryFilter2D* filter)
{
    Vector2f centre, size;
    AreaAsBox(*pointA, *pointB, centre, size);
    const QueryFilter2D f = *filter;
    // The centre and size are already locals computed from the corners, so only the filter needs
    // its own copy before the query.
    return IntoNewColliderArray([&](ColliderList2D& out) { Physics2DQueries::OverlapBoxAll(centre, size, f, nullptr, out, 0.0f); });
}

int32_t Physics2D_INTERNAL_CALL_Internal_OverlapAreaNonAlloc(const Vector2f* pointA, const Vector2f* pointB, const QueryFilter2D* filter, Arr results)
{
    Vector2f centre, size;
    AreaAsBox(*pointA, *pointB, centre, size);
    const QueryFilter2D f = *filter;
    // Must use the same conversion and angle as the two forms above, or the three area calls would
    // disagree on the same corners.
    return IntoColliderArray(results, [&](ColliderList2D& out) { Physics2DQueries::OverlapBoxAll(centre, size, f, nullptr, out, 0.0f); });
}

Obj Physics2D_INTERNAL_CALL_Internal_OverlapCapsule(const Vector2f* point, const Vector2f* size, int32_t direction, float angle, const QueryFilter2D* filter)
{
    // Here direction is the capsule's integer orientation, not a vector; an overlap has no
    // movement.
    return WrapObject2D(Physics2DQueries::OverlapCapsule(*point, *size, direction, *filter, nullptr, angle));
}

Arr Physics2D_INTERNAL_CALL_Internal_OverlapCapsuleAll(const Vector2f* point, const Vector2f* size, int32_t direction, float angle, const QueryFilter2D* filter)
{
    const Vector2f p = *point, s = *size;
    const QueryFilter2D f = *filter;
    // Point, size, direction and angle describe the shape, with the angle after the list as in the
    // box overlap.
    return IntoNewColliderArray([&](ColliderList2D& out) { Physics2DQueries::OverlapCapsuleAll(p, s, direction, f, nullptr, out, angle); });
}

int32_t Physics2D_INTERNAL_CALL_Internal_OverlapCapsuleNonAlloc(const Vector2f* point, const Vector2f* size, int32_t direction, float angle, const QueryFilter2D* filter,
                                                                Arr results)
{
    const Vector2f p = *point, s = *size;
    const QueryFilter2D f = *filter;
    // Matches are collected in full and then copied, as in the other NonAlloc overlaps.
    return IntoColliderArray(results, [&](ColliderList2D& out) { Physics2DQueries::OverlapCapsuleAll(p, s, direction, f, nullptr, out, angle); });
}

int32_t Physics2D_INTERNAL_CALL_OverlapCollider(Obj collider, const QueryFilter2D* filter, Arr results)
{
    if (!collider)
        RaiseArgumentNullException("collider");
    if (!results)
        RaiseArgumentNullException("results");
    // An empty array returns before the collider is resolved, so a reference without a native
    // object gives 0 here and raises only when there is room for results.
    if (GetScriptingArrayLength(results) == 0)
        return 0;
    Collider2D* native = ColliderArg(collider);
    // Raises where the contact calls return 0, because the query below takes the collider by
    // reference and needs a live object.
    if (!native)
        RaiseNullException();
    const QueryFilter2D f = *filter;
    // The collider comes first and the filter after the null argument, the other way round from
    // the shape overlaps.
    return IntoColliderArray(results, [&](ColliderList2D& out) { Physics2DQueries::OverlapCollider(*native, nullptr, f, out); });
}

DistanceResult2D Physics2D_Distance(Obj colliderA, Obj colliderB)
{
    Collider2D* a = ColliderArg(colliderA);
    // The test is on the resolved native collider, not on the script reference. A is checked
    // before B is resolved, so when both are missing colliderA is the one reported.
    if (!a)
        RaiseArgumentNullException("The colliderA cannot be null.");
    Collider2D* b = ColliderArg(colliderB);
    if (!b)
        RaiseArgumentNullException("The colliderB cannot be null.");
    // The record is returned by value, so its layout is part of the contract with scripts; its
    // size is asserted to be 32 bytes in Physics2DBindings.cpp.
    return Physics2DQueries::Distance(*a, *b);
}

Obj Physics2D_GetColliderFromInstanceID(int32_t instanceID)
{
    // The expected class is passed with the id, since an instance id alone doesn't say what kind
    // of object it names.
    return WrapInstanceIDOfClass2D(instanceID, Collider2D::GetTypeStatic());
}

Obj Physics2D_GetRigidbodyFromInstanceID(int32_t instanceID)
{
    // Differs from the collider lookup only in the class passed.
    return WrapInstanceIDOfClass2D(instanceID, Rigidbody2D::GetTypeStatic());
}
} // namespace physics2d_bindings
