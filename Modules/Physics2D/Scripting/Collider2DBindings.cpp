// The hand-written calls of the colliders: material, composite and body references, touching and
// point tests, the collider's own casts, point arrays and polygon paths, and contact arrays of a
// collision.
#include <cmath>
#include <cstring>
#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/CompositeCollider2D.h"
#include "Modules/Physics2D/Contacts2D.h"
#include "Modules/Physics2D/EdgeCollider2D.h"
#include "Modules/Physics2D/Physics2DManager.h"
#include "Modules/Physics2D/PhysicsMaterial2D.h"
#include "Modules/Physics2D/PolygonCollider2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Modules/Physics2D/Scripting/Physics2DBindingSupport.h"
#include "Modules/Physics2D/Scripting/Physics2DScriptingClasses.h"
#include "Modules/Physics2D/Scripting/Physics2DTouching.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace physics2d_bindings
{
namespace
{
// A path or primitive of more points than this is refused: one script line must not be able to
// ask for gigabytes.
const int32_t kMaxPolygonPaths = 65536;
// The limit itself is allowed: CreatePrimitive accepts 65536 sides and refuses 65537.
const int32_t kMaxPrimitiveSides = 65536;


// Runs inside the query lambdas of the collider's own ray and shape casts, just ahead of the
// query, so that transform changes due for an automatic sync reach the physics side first. Without
// a manager it does nothing.
void SyncIfAutomatic()
{
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->AutoSyncTransforms();
}

// The managed array is a copy, so a script that edits it leaves the collider's points as they were
// until it assigns the array back. The elements have the size of Vector2f, which lets one block
// copy move them all: three points take 24 bytes.
Arr NewVector2Array(const Vector2f* points, int32_t count)
{
    ScriptingArrayPtr array = CreateScriptingArray(GetCoreScriptingClasses().Class(kCoreVector2), sizeof(Vector2f), count);
    // With no points there is no element 0 to address, and the source may be null, as when a
    // polygon has no path.
    if (count > 0)
        std::memcpy(GetScriptingArrayElementPtr(array, 0, sizeof(Vector2f)), points, sizeof(Vector2f) * size_t(count));
    return array;
}

// Points straight into the managed array's storage instead of copying it. An empty array gives
// null, so callers pass the array's length along with the pointer.
const Vector2f* Vector2Elements(Arr points)
{
    return GetScriptingArrayLength(points) > 0 ? static_cast<const Vector2f*>(GetScriptingArrayElementPtr(points, 0, sizeof(Vector2f))) : nullptr;
}

// Builds the reference from the id alone; the material is not looked up here, and the class check
// happens when the reference is read back.
PPtr<PhysicsMaterial2D> MaterialReference(InstanceID id)
{
    PPtr<PhysicsMaterial2D> reference;
    reference.SetInstanceID(id);
    return reference;
}
} // namespace

// Goes through the stored id and checks its class, so an id that is none, finds no object or
// belongs to another kind of object reads as null.
Obj Collider2D_get_sharedMaterial(Obj self)
{
    return WrapInstanceIDOfClass2D(BoundSelf<Collider2D>(self).GetSharedMaterial().GetInstanceID(), PhysicsMaterial2D::GetTypeStatic());
}

void Collider2D_set_sharedMaterial(Obj self, Obj material)
{
    const InstanceID id = GetInstanceIDFromScriptingObject(material);
    BoundSelf<Collider2D>(self).SetSharedMaterial(MaterialReference(id));
}

Obj Collider2D_get_composite(Obj self) { return WrapObject2D(BoundSelf<Collider2D>(self).GetComposite()); }
Obj Collider2D_get_attachedRigidbody(Obj self) { return WrapObject2D(BoundSelf<Collider2D>(self).GetAttachedRigidbody(true)); }

bool Collider2D_IsTouching(Obj self, Obj collider)
{
    Collider2D& own = BoundSelf<Collider2D>(self);
    Physics2DManager* manager = GetPhysics2DManager();
    return manager && manager->IsTouching(&own, ColliderArg(collider));
}

bool Collider2D_INTERNAL_CALL_Internal_IsTouching(Obj self, Obj collider, const QueryFilter2D* filter)
{
    Collider2D& own = BoundSelf<Collider2D>(self);
    return IsTouchingThrough(&own, ColliderArg(collider), *filter);
}

bool Collider2D_INTERNAL_CALL_IsTouching(Obj self, const QueryFilter2D* filter)
{
    Collider2D& own = BoundSelf<Collider2D>(self);
    return IsTouchingAnything(&own, *filter);
}

// The script's signed mask is taken as 32 layer bits: -1 becomes 0xFFFFFFFF, which selects every
// layer.
bool Collider2D_IsTouchingLayers(Obj self, int32_t layerMask)
{
    Collider2D& own = BoundSelf<Collider2D>(self);
    Physics2DManager* manager = GetPhysics2DManager();
    return manager && manager->IsTouchingLayers(&own, uint32_t(layerMask));
}

bool Collider2D_INTERNAL_CALL_OverlapPoint(Obj self, const Vector2f* point) { return BoundSelf<Collider2D>(self).OverlapPoint(*point); }

// Casts a ray from the collider's own offset point. The lambda receives a native buffer with room
// for as many hits as the results array; an array of length 0 returns before the lambda runs, so
// neither the sync nor the ray takes place.
int32_t Collider2D_INTERNAL_CALL_Internal_Raycast(Obj self, const Vector2f* direction, const QueryFilter2D* filter, Arr results, float distance)
{
    Collider2D& own = BoundSelf<Collider2D>(self);
    const Vector2f d = *direction;
    const QueryFilter2D f = *filter;
    return IntoRaycastHitArray2D(results, [&](RaycastHit2D* out, int32_t capacity) {
        // Comes before the start point is computed and the ray is cast, so that both follow the
        // sync.
        SyncIfAutomatic();
        Transform* transform = own.GetGameObjectPtr() ? own.GetGameObjectPtr()->QueryComponent<Transform>() : nullptr;
        const Vector2f offset = own.GetOffset();
        // The offset is local to the game object and the ray starts in world space: an offset of
        // (1, 0) on an unrotated, unscaled object at (5, 2) starts at (6, 2). Without a transform
        // the offset itself is the start; z is dropped for the query.
        const Vector3f start = transform ? transform->TransformPoint(Vector3f(offset.x, offset.y, 0.0f)) : Vector3f(offset.x, offset.y, 0.0f);
        return Physics2DQueries::Raycast(Vector2f(start.x, start.y), d, f, &own, false, out, distance, capacity);
    });
}

// Same buffer scheme as the ray version, but the collider itself is handed to the query, so no
// start point is worked out here.
int32_t Collider2D_INTERNAL_CALL_Internal_Cast(Obj self, const Vector2f* direction, const QueryFilter2D* filter, int32_t ignoreSiblings, Arr results, float distance)
{
    Collider2D& own = BoundSelf<Collider2D>(self);
    const Vector2f d = *direction;
    const QueryFilter2D f = *filter;
    // Reduced to its low byte before the lambda captures it, as the upper bytes of the word are
    // meaningless.
    const bool siblings = ScriptBool2D(ignoreSiblings);
    return IntoRaycastHitArray2D(results, [&](RaycastHit2D* out, int32_t capacity) {
        SyncIfAutomatic();
        return Physics2DQueries::CastCollider(own, d, f, siblings, out, capacity, distance);
    });
}

void EdgeCollider2D_Reset(Obj self) { BoundSelf<EdgeCollider2D>(self).Reset(); }

Arr EdgeCollider2D_get_points(Obj self)
{
    const dynamic_array<Vector2f>& points = BoundSelf<EdgeCollider2D>(self).GetPoints();
    return NewVector2Array(points.data(), int32_t(points.size()));
}

// A point list that the collider's check refuses is reported as a logged error tied to this
// collider, not as an exception, so the calling script carries on.
void EdgeCollider2D_set_points(Obj self, Arr points)
{
    EdgeCollider2D& edge = BoundSelf<EdgeCollider2D>(self);
    if (!edge.SetPointsChecked(Vector2Elements(points), GetScriptingArrayLength(points)))
        ErrorStringObject("Invalid points assigned to 2D edge collider.", edge.GetInstanceID());
}

void CompositeCollider2D_INTERNAL_CALL_GenerateGeometry(Obj self) { BoundSelf<CompositeCollider2D>(self).GenerateGeometry(); }

int32_t CompositeCollider2D_Internal_GetPathPointCount(Obj self, int32_t index)
{
    CompositeCollider2D& composite = BoundSelf<CompositeCollider2D>(self);
    // With two paths the indices 0 and 1 pass, while -1 and 2 raise an argument exception before
    // the composite is asked.
    if (index < 0 || index >= composite.GetPathCount())
        RaiseArgumentException("Path %d does not exist.", int(index));
    return composite.GetPathPointCount(index);
}

int32_t CompositeCollider2D_Internal_GetPath(Obj self, int32_t index, Arr points)
{
    CompositeCollider2D& composite = BoundSelf<CompositeCollider2D>(self);
    if (index < 0 || index >= composite.GetPathCount())
        RaiseArgumentException("Path %d does not exist.", int(index));
    // The array's length goes to GetPath as the room available, since the points are written
    // directly into managed storage. An array of length 0 has no first element to point at and
    // answers 0.
    const int32_t length = GetScriptingArrayLength(points);
    if (length == 0)
        return 0;
    return composite.GetPath(index, static_cast<Vector2f*>(GetScriptingArrayElementPtr(points, 0, sizeof(Vector2f))), length);
}

// Exposes path 0 alone; further paths are read through PolygonCollider2D_GetPath. A polygon
// without paths gives an empty array, not null.
Arr PolygonCollider2D_get_points(Obj self)
{
    const Polygon2D& paths = BoundSelf<PolygonCollider2D>(self).GetPoints();
    if (paths.GetPathCount() == 0)
        return NewVector2Array(nullptr, 0);
    const Polygon2DPath& path = paths.GetPath(0);
    return NewVector2Array(path.data(), int32_t(path.size()));
}

void PolygonCollider2D_set_points(Obj self, Arr points)
{
    PolygonCollider2D& polygon = BoundSelf<PolygonCollider2D>(self);
    // EditPoints hands out the path data for changing in place, so the OnPathsChanged call has to
    // follow the edit: it tells the collider that its paths are different. The path count and
    // single path setters keep the same order.
    polygon.EditPoints().SetPoints(Vector2Elements(points), GetScriptingArrayLength(points));
    polygon.OnPathsChanged();
}

int32_t PolygonCollider2D_get_pathCount(Obj self) { return BoundSelf<PolygonCollider2D>(self).GetPoints().GetPathCount(); }

void PolygonCollider2D_set_pathCount(Obj self, int32_t count)
{
    PolygonCollider2D& polygon = BoundSelf<PolygonCollider2D>(self);
    // Both ends are allowed, 0 and 65536. A refused count is logged and leaves the paths
    // unchanged.
    if (count < 0 || count > kMaxPolygonPaths)
    {
        ErrorStringObjectFormat(polygon.GetInstanceID(), "PolygonCollider2D.pathCount must be between 0 and %d; %d was refused.", int(kMaxPolygonPaths), int(count));
        return;
    }
    polygon.EditPoints().SetPathCount(count);
    polygon.OnPathsChanged();
}

int32_t PolygonCollider2D_GetTotalPointCount(Obj self) { return BoundSelf<PolygonCollider2D>(self).GetPoints().GetTotalPointCount(); }

// Unlike the count setter, a bad index raises an exception, with separate wording for a negative
// index and for one at or past the path count.
Arr PolygonCollider2D_GetPath(Obj self, int32_t index)
{
    const Polygon2D& paths = BoundSelf<PolygonCollider2D>(self).GetPoints();
    if (index < 0)
        RaiseArgumentException("Path %d does not exist; negative path index is invalid.", int(index));
    if (index >= paths.GetPathCount())
        RaiseArgumentException("Path %d does not exist.", int(index));
    const Polygon2DPath& path = paths.GetPath(index);
    return NewVector2Array(path.data(), int32_t(path.size()));
}

void PolygonCollider2D_SetPath(Obj self, int32_t index, Arr points)
{
    // Checked before the temporary path exists, so no native copy is alive when the exception is
    // raised.
    if (index < 0)
        RaiseArgumentException("Path %d does not exist; negative path index is invalid.", int(index));
    PolygonCollider2D& polygon = BoundSelf<PolygonCollider2D>(self);
    {
        // The managed points are copied into a native path because SetPath takes that type. The
        // inner block releases the copy before the collider handles the change.
        Polygon2DPath copy(kMemDynamicArray);
        const int32_t count = GetScriptingArrayLength(points);
        // An empty array leaves the copy empty, so the path is set with no points and no
        // arithmetic is done on a null pointer.
        if (count > 0)
            copy.assign(Vector2Elements(points), Vector2Elements(points) + count);
        polygon.EditPoints().SetPath(index, copy);
    }
    polygon.OnPathsChanged();
}

// Checks the side count and then the scale before the collider is touched; a refused argument is
// logged and the existing paths stay.
void PolygonCollider2D_INTERNAL_CALL_CreatePrimitive(Obj self, int32_t sides, const Vector2f* scale, const Vector2f* offset)
{
    if (sides < 3)
    {
        ErrorString("Cannot create a 2D polygon primitive collider with less than two sides.");
        return;
    }
    if (sides > kMaxPrimitiveSides)
    {
        ErrorStringFormat("Cannot create a 2D polygon primitive collider with more than %d sides.", int(kMaxPrimitiveSides));
        return;
    }
    const Vector2f s = *scale, o = *offset;
    // Written as a negated comparison so that NaN is refused together with zero and negative
    // scales; a plain test for <= 0 would let NaN through.
    if (!(s.x > 0.0f) || !(s.y > 0.0f))
    {
        ErrorString("Cannot create a 2D polygon primitive collider with an axis scale less than or equal to zero.");
        return;
    }
    BoundSelf<PolygonCollider2D>(self).CreatePrimitive(sides, s, o, true);
}

// Rebuilds the contact points of one collision from its colliders and bodies and returns them as a
// new managed array. The array is null when the contact class is missing, and empty when there is
// no manager or no contact.
Arr Collision2D_CreateCollisionContacts(Obj collider, Obj otherCollider, Obj rigidbody, Obj otherRigidbody, int32_t enabled)
{
    ScriptingClassPtr klass = GetPhysics2DScriptingClasses().contactPoint2D;
    if (!klass)
        return nullptr;
    Arr array;
    {
        // The contacts are collected natively first because the managed array needs its final
        // length when it is created. The block ends the temporary storage before the function
        // returns.
        dynamic_array<ContactPoint2D> contacts(kMemTempAlloc);
        if (Physics2DManager* manager = GetPhysics2DManager())
            manager->CreateCollisionContacts(ColliderArg(collider), ColliderArg(otherCollider), static_cast<Rigidbody2D*>(ResolveObjectArgument(rigidbody)),
                                             static_cast<Rigidbody2D*>(ResolveObjectArgument(otherRigidbody)), ScriptBool2D(enabled), contacts);
        array = CreateScriptingArray(klass, sizeof(ContactPoint2D), int32_t(contacts.size()));
        // Copies the records byte for byte, which relies on the managed contact struct having the
        // same layout as ContactPoint2D.
        if (!contacts.empty())
            std::memcpy(GetScriptingArrayElementPtr(array, 0, sizeof(ContactPoint2D)), contacts.data(), sizeof(ContactPoint2D) * contacts.size());
    }
    return array;
}
} // namespace physics2d_bindings
