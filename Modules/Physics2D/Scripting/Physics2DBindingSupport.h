#pragma once
// What the 2D physics script calls share: argument conventions, reference resolution that answers
// only objects of the expected class, managed hit records and object arrays, and the hand-written
// calls of the table.
#include <cstdint>
#include "Modules/Physics2D/Queries/Physics2DQueries.h"
#include "Runtime/Geometry/RaycastHit2D.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Mono/Bindings/ObjectModelBindingSupport.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"
#include "Runtime/Objects/ObjectDefines.h"

class Collider2D;
class Object;
class Rigidbody2D;
struct ContactPoint2D;
struct Ray;
struct RTTI;

// A script bool is one byte; the native sees a 32-bit word whose upper bytes mean nothing.
inline bool ScriptBool2D(int32_t value) { return (value & 0xFF) != 0; }

// The object behind an instance id (loaded when not in memory), or null when it is none of the
// wanted class: a stored or script-given id never reaches scripts typed as something it is not.
Object* ResolveInstanceIDOfClass2D(InstanceID id, const RTTI* wanted);
// The managed object of an engine object; null for null.
ScriptingObjectPtr WrapObject2D(Object* object);
// The managed object of the id's object when it is of the wanted class, else null.
ScriptingObjectPtr WrapInstanceIDOfClass2D(InstanceID id, const RTTI* wanted);

// The managed hit record: 32 bytes of values, then the collider reference.
const int32_t kScriptRaycastHit2DSize = 40;
const int32_t kScriptRaycastHit2DColliderOffset = 32;
// Copies native hits into managed records; each collider becomes its managed object, never an
// engine pointer.
void StoreScriptRaycastHits2D(void* managed, const RaycastHit2D* hits, int32_t count);
// A new managed RaycastHit2D array of the hits (empty, never null, for none); an empty array, with
// the class's absence logged once, when the assembly lacks the record class.
ScriptingArrayPtr RaycastHitsToScriptingArray(const RaycastHit2D* hits, int32_t count);
// Runs a limited query into a native buffer of the array's capacity and copies the records it
// wrote into the array; a null array counts as capacity 0.
template<class Query>
int32_t IntoRaycastHitArray2D(ScriptingArrayPtr results, Query query);
int32_t IntoRaycastHitArray2DImpl(ScriptingArrayPtr results, int32_t (*query)(void* context, RaycastHit2D* out, int32_t capacity), void* context);
template<class Query>
int32_t IntoRaycastHitArray2D(ScriptingArrayPtr results, Query query)
{
    return IntoRaycastHitArray2DImpl(
        results, [](void* context, RaycastHit2D* out, int32_t capacity) { return (*static_cast<Query*>(context))(out, capacity); }, &query);
}

// A new managed array of the colliders, of the class registered for Collider2D.
ScriptingArrayPtr CollidersToScriptingArray(const Collider2D* const* colliders, int32_t count);
// Fills the caller's array from element 0 with at most its length of the colliders and answers
// the number written. An array typed for a collider kind may arrive as Collider2D[]: when a
// collider is no instance of the array's element class nothing is stored and the answer is -1,
// which FinishColliderFill2D turns into System.ArrayTypeMismatchException once the caller has let
// its temporaries go.
int32_t FillColliderArray2D(ScriptingArrayPtr results, const Collider2D* const* colliders, int32_t count);
int32_t FinishColliderFill2D(int32_t filled);

namespace physics2d_bindings
{
typedef ScriptingObjectPtr Obj;
typedef ScriptingArrayPtr Arr;

// Object arguments other than the receiver: null when null or destroyed.
inline Collider2D* ColliderArg(Obj managed) { return static_cast<Collider2D*>(ResolveObjectArgument(managed)); }
inline Rigidbody2D* BodyArg(Obj managed) { return static_cast<Rigidbody2D*>(ResolveObjectArgument(managed)); }

// ---- Physics2D ----
bool Physics2D_Simulate(float step);
void Physics2D_SyncTransforms();
void Physics2D_IgnoreCollision(Obj collider1, Obj collider2, int32_t ignore);
bool Physics2D_GetIgnoreCollision(Obj collider1, Obj collider2);
void Physics2D_IgnoreLayerCollision(int32_t layer1, int32_t layer2, int32_t ignore);
bool Physics2D_GetIgnoreLayerCollision(int32_t layer1, int32_t layer2);
void Physics2D_SetLayerCollisionMask(int32_t layer, int32_t layerMask);
int32_t Physics2D_GetLayerCollisionMask(int32_t layer);
bool Physics2D_IsTouching(Obj collider1, Obj collider2);
bool Physics2D_INTERNAL_CALL_Internal_IsTouching(Obj collider1, Obj collider2, const QueryFilter2D* filter);
bool Physics2D_INTERNAL_CALL_IsTouching(Obj collider, const QueryFilter2D* filter);
bool Physics2D_IsTouchingLayers(Obj collider, int32_t layerMask);
int32_t Physics2D_INTERNAL_CALL_GetRigidbodyContacts(Obj rigidbody, const QueryFilter2D* filter, Arr results);
int32_t Physics2D_INTERNAL_CALL_GetColliderContacts(Obj collider, const QueryFilter2D* filter, Arr results);
int32_t Physics2D_INTERNAL_CALL_GetColliderColliderContacts(Obj collider1, Obj collider2, const QueryFilter2D* filter, Arr results);
int32_t Physics2D_INTERNAL_CALL_GetRigidbodyContactsCollidersOnly(Obj rigidbody, const QueryFilter2D* filter, Arr results);
int32_t Physics2D_INTERNAL_CALL_GetColliderContactsCollidersOnly(Obj collider, const QueryFilter2D* filter, Arr results);
int32_t Physics2D_INTERNAL_CALL_Internal_Raycast(const Vector2f* origin, const Vector2f* direction, float distance, const QueryFilter2D* filter, void* hit);
Arr Physics2D_INTERNAL_CALL_Internal_RaycastAll(const Vector2f* origin, const Vector2f* direction, float distance, const QueryFilter2D* filter);
int32_t Physics2D_INTERNAL_CALL_Internal_RaycastNonAlloc(const Vector2f* origin, const Vector2f* direction, float distance, const QueryFilter2D* filter, Arr results);
int32_t Physics2D_INTERNAL_CALL_Internal_Linecast(const Vector2f* start, const Vector2f* end, const QueryFilter2D* filter, void* hit);
Arr Physics2D_INTERNAL_CALL_Internal_LinecastAll(const Vector2f* start, const Vector2f* end, const QueryFilter2D* filter);
int32_t Physics2D_INTERNAL_CALL_Internal_LinecastNonAlloc(const Vector2f* start, const Vector2f* end, const QueryFilter2D* filter, Arr results);
int32_t Physics2D_INTERNAL_CALL_Internal_CircleCast(const Vector2f* origin, float radius, const Vector2f* direction, float distance, const QueryFilter2D* filter, void* hit);
Arr Physics2D_INTERNAL_CALL_Internal_CircleCastAll(const Vector2f* origin, float radius, const Vector2f* direction, float distance, const QueryFilter2D* filter);
int32_t Physics2D_INTERNAL_CALL_Internal_CircleCastNonAlloc(const Vector2f* origin, float radius, const Vector2f* direction, float distance, const QueryFilter2D* filter,
                                                            Arr results);
int32_t Physics2D_INTERNAL_CALL_Internal_BoxCast(const Vector2f* origin, const Vector2f* size, float angle, const Vector2f* direction, float distance,
                                                 const QueryFilter2D* filter, void* hit);
Arr Physics2D_INTERNAL_CALL_Internal_BoxCastAll(const Vector2f* origin, const Vector2f* size, float angle, const Vector2f* direction, float distance,
                                                const QueryFilter2D* filter);
int32_t Physics2D_INTERNAL_CALL_Internal_BoxCastNonAlloc(const Vector2f* origin, const Vector2f* size, float angle, const Vector2f* direction, float distance,
                                                         const QueryFilter2D* filter, Arr results);
int32_t Physics2D_INTERNAL_CALL_Internal_CapsuleCast(const Vector2f* origin, const Vector2f* size, int32_t capsuleDirection, float angle, const Vector2f* direction,
                                                     float distance, const QueryFilter2D* filter, void* hit);
Arr Physics2D_INTERNAL_CALL_Internal_CapsuleCastAll(const Vector2f* origin, const Vector2f* size, int32_t capsuleDirection, float angle, const Vector2f* direction,
                                                    float distance, const QueryFilter2D* filter);
int32_t Physics2D_INTERNAL_CALL_Internal_CapsuleCastNonAlloc(const Vector2f* origin, const Vector2f* size, int32_t capsuleDirection, float angle,
                                                             const Vector2f* direction, float distance, const QueryFilter2D* filter, Arr results);
int32_t Physics2D_INTERNAL_CALL_Internal_GetRayIntersection(const Ray* ray, float distance, int32_t layerMask, void* hit);
Arr Physics2D_INTERNAL_CALL_GetRayIntersectionAll(const Ray* ray, float distance, int32_t layerMask);
int32_t Physics2D_INTERNAL_CALL_GetRayIntersectionNonAlloc(const Ray* ray, Arr results, float distance, int32_t layerMask);
Obj Physics2D_INTERNAL_CALL_Internal_OverlapPoint(const Vector2f* point, const QueryFilter2D* filter);
Arr Physics2D_INTERNAL_CALL_Internal_OverlapPointAll(const Vector2f* point, const QueryFilter2D* filter);
int32_t Physics2D_INTERNAL_CALL_Internal_OverlapPointNonAlloc(const Vector2f* point, const QueryFilter2D* filter, Arr results);
Obj Physics2D_INTERNAL_CALL_Internal_OverlapCircle(const Vector2f* point, float radius, const QueryFilter2D* filter);
Arr Physics2D_INTERNAL_CALL_Internal_OverlapCircleAll(const Vector2f* point, float radius, const QueryFilter2D* filter);
int32_t Physics2D_INTERNAL_CALL_Internal_OverlapCircleNonAlloc(const Vector2f* point, float radius, const QueryFilter2D* filter, Arr results);
Obj Physics2D_INTERNAL_CALL_Internal_OverlapBox(const Vector2f* point, const Vector2f* size, float angle, const QueryFilter2D* filter);
Arr Physics2D_INTERNAL_CALL_Internal_OverlapBoxAll(const Vector2f* point, const Vector2f* size, float angle, const QueryFilter2D* filter);
int32_t Physics2D_INTERNAL_CALL_Internal_OverlapBoxNonAlloc(const Vector2f* point, const Vector2f* size, float angle, const QueryFilter2D* filter, Arr results);
Obj Physics2D_INTERNAL_CALL_Internal_OverlapArea(const Vector2f* pointA, const Vector2f* pointB, const QueryFilter2D* filter);
Arr Physics2D_INTERNAL_CALL_Internal_OverlapAreaAll(const Vector2f* pointA, const Vector2f* pointB, const QueryFilter2D* filter);
int32_t Physics2D_INTERNAL_CALL_Internal_OverlapAreaNonAlloc(const Vector2f* pointA, const Vector2f* pointB, const QueryFilter2D* filter, Arr results);
Obj Physics2D_INTERNAL_CALL_Internal_OverlapCapsule(const Vector2f* point, const Vector2f* size, int32_t direction, float angle, const QueryFilter2D* filter);
Arr Physics2D_INTERNAL_CALL_Internal_OverlapCapsuleAll(const Vector2f* point, const Vector2f* size, int32_t direction, float angle, const QueryFilter2D* filter);
int32_t Physics2D_INTERNAL_CALL_Internal_OverlapCapsuleNonAlloc(const Vector2f* point, const Vector2f* size, int32_t direction, float angle, const QueryFilter2D* filter,
                                                                Arr results);
int32_t Physics2D_INTERNAL_CALL_OverlapCollider(Obj collider, const QueryFilter2D* filter, Arr results);
DistanceResult2D Physics2D_Distance(Obj colliderA, Obj colliderB);
Obj Physics2D_GetColliderFromInstanceID(int32_t instanceID);
Obj Physics2D_GetRigidbodyFromInstanceID(int32_t instanceID);

// ---- Rigidbody2D ----
Vector2f WorldCenterOfMass(Rigidbody2D& body);
bool FreezesRotation(Rigidbody2D& body);
void SetFreezeRotation(Rigidbody2D& body, bool freeze);
int32_t AttachedColliderCount(Rigidbody2D& body);
// Out-of-range enumeration values are refused with a logged error.
bool EnumInRange(int32_t value, int32_t last, const char* property);
Obj Rigidbody2D_get_sharedMaterial(Obj self);
void Rigidbody2D_set_sharedMaterial(Obj self, Obj material);
void Rigidbody2D_SetDragBehaviour(Obj self, int32_t dragged);
bool Rigidbody2D_IsSleeping(Obj self);
bool Rigidbody2D_IsAwake(Obj self);
void Rigidbody2D_Sleep(Obj self);
void Rigidbody2D_WakeUp(Obj self);
void Rigidbody2D_INTERNAL_CALL_MovePosition(Obj self, const Vector2f* position);
void Rigidbody2D_INTERNAL_CALL_MoveRotation(Obj self, float angle);
void Rigidbody2D_INTERNAL_CALL_AddForce(Obj self, const Vector2f* force, int32_t mode);
void Rigidbody2D_INTERNAL_CALL_AddRelativeForce(Obj self, const Vector2f* force, int32_t mode);
void Rigidbody2D_INTERNAL_CALL_AddForceAtPosition(Obj self, const Vector2f* force, const Vector2f* position, int32_t mode);
void Rigidbody2D_AddTorque(Obj self, float torque, int32_t mode);
void Rigidbody2D_INTERNAL_CALL_Internal_GetPoint(Obj self, const Vector2f* point, Vector2f* out);
void Rigidbody2D_INTERNAL_CALL_Internal_GetRelativePoint(Obj self, const Vector2f* point, Vector2f* out);
void Rigidbody2D_INTERNAL_CALL_Internal_GetVector(Obj self, const Vector2f* vector, Vector2f* out);
void Rigidbody2D_INTERNAL_CALL_Internal_GetRelativeVector(Obj self, const Vector2f* vector, Vector2f* out);
void Rigidbody2D_INTERNAL_CALL_Internal_GetPointVelocity(Obj self, const Vector2f* point, Vector2f* out);
void Rigidbody2D_INTERNAL_CALL_Internal_GetRelativePointVelocity(Obj self, const Vector2f* point, Vector2f* out);
bool Rigidbody2D_IsTouching(Obj self, Obj collider);
bool Rigidbody2D_INTERNAL_CALL_Internal_IsTouching(Obj self, Obj collider, const QueryFilter2D* filter);
bool Rigidbody2D_INTERNAL_CALL_IsTouching(Obj self, const QueryFilter2D* filter);
bool Rigidbody2D_IsTouchingLayers(Obj self, int32_t layerMask);
bool Rigidbody2D_INTERNAL_CALL_OverlapPoint(Obj self, const Vector2f* point);
int32_t Rigidbody2D_INTERNAL_CALL_OverlapCollider(Obj self, const QueryFilter2D* filter, Arr results);
int32_t Rigidbody2D_GetAttachedColliders(Obj self, Arr results);
int32_t Rigidbody2D_INTERNAL_CALL_Cast(Obj self, const Vector2f* direction, Arr results, float distance);
int32_t Rigidbody2D_INTERNAL_CALL_Internal_Cast(Obj self, const Vector2f* direction, const QueryFilter2D* filter, Arr results, float distance);
DistanceResult2D Rigidbody2D_Distance(Obj self, Obj collider);

// ---- Colliders ----
Obj Collider2D_get_sharedMaterial(Obj self);
void Collider2D_set_sharedMaterial(Obj self, Obj material);
Obj Collider2D_get_composite(Obj self);
Obj Collider2D_get_attachedRigidbody(Obj self);
bool Collider2D_IsTouching(Obj self, Obj collider);
bool Collider2D_INTERNAL_CALL_Internal_IsTouching(Obj self, Obj collider, const QueryFilter2D* filter);
bool Collider2D_INTERNAL_CALL_IsTouching(Obj self, const QueryFilter2D* filter);
bool Collider2D_IsTouchingLayers(Obj self, int32_t layerMask);
bool Collider2D_INTERNAL_CALL_OverlapPoint(Obj self, const Vector2f* point);
int32_t Collider2D_INTERNAL_CALL_Internal_Raycast(Obj self, const Vector2f* direction, const QueryFilter2D* filter, Arr results, float distance);
int32_t Collider2D_INTERNAL_CALL_Internal_Cast(Obj self, const Vector2f* direction, const QueryFilter2D* filter, int32_t ignoreSiblings, Arr results, float distance);
void EdgeCollider2D_Reset(Obj self);
Arr EdgeCollider2D_get_points(Obj self);
void EdgeCollider2D_set_points(Obj self, Arr points);
void CompositeCollider2D_INTERNAL_CALL_GenerateGeometry(Obj self);
int32_t CompositeCollider2D_Internal_GetPathPointCount(Obj self, int32_t index);
int32_t CompositeCollider2D_Internal_GetPath(Obj self, int32_t index, Arr points);
Arr PolygonCollider2D_get_points(Obj self);
void PolygonCollider2D_set_points(Obj self, Arr points);
int32_t PolygonCollider2D_get_pathCount(Obj self);
void PolygonCollider2D_set_pathCount(Obj self, int32_t count);
int32_t PolygonCollider2D_GetTotalPointCount(Obj self);
Arr PolygonCollider2D_GetPath(Obj self, int32_t index);
void PolygonCollider2D_SetPath(Obj self, int32_t index, Arr points);
void PolygonCollider2D_INTERNAL_CALL_CreatePrimitive(Obj self, int32_t sides, const Vector2f* scale, const Vector2f* offset);
Arr Collision2D_CreateCollisionContacts(Obj collider, Obj otherCollider, Obj rigidbody, Obj otherRigidbody, int32_t enabled);

// ---- Joints, materials ----
Obj Joint2D_get_attachedRigidbody(Obj self);
Obj Joint2D_get_connectedBody(Obj self);
void Joint2D_set_connectedBody(Obj self, Obj body);
void Joint2D_Internal_GetReactionForce(Obj joint, float timeStep, Vector2f* out);
float Joint2D_INTERNAL_CALL_GetReactionTorque(Obj self, float timeStep);
float HingeJoint2D_INTERNAL_CALL_GetMotorTorque(Obj self, float timeStep);
float SliderJoint2D_INTERNAL_CALL_GetMotorForce(Obj self, float timeStep);
float WheelJoint2D_INTERNAL_CALL_GetMotorTorque(Obj self, float timeStep);
void PhysicsMaterial2D_Internal_Create(Obj self, ScriptingStringPtr name);
} // namespace physics2d_bindings
