#pragma once
// What the physics script calls share: argument conventions, reference resolution that answers
// only objects of the expected class, managed hit records and the hand-written calls of the table.
#include <cstdint>
#include "Runtime/Geometry/RaycastHit.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Mono/Bindings/ObjectModelBindingSupport.h"
#include "Runtime/Mono/ScriptingRuntimeTypes.h"
#include "Runtime/Objects/ObjectDefines.h"

class Collider;
class Object;
class PhysicsManager;
struct RTTI;

// A script bool is one byte; the native sees a 32-bit word whose upper bytes mean nothing.
inline bool ScriptBool(int32_t value) { return (value & 0xFF) != 0; }

PhysicsManager& PM();

// The object behind an instance id (loaded when not in memory), or null when it is none of the
// wanted class: a stored or script-given id never reaches scripts typed as something it is not.
Object* ResolveInstanceIDOfClass(InstanceID id, const RTTI* wanted);
// The managed object of an engine object; null for null.
ScriptingObjectPtr WrapObject(Object* object);

// The managed record layout of a hit: 40 bytes of values, then the collider reference.
const int32_t kScriptRaycastHitSize = 48;
const int32_t kScriptRaycastHitColliderOffset = 40;
// Copies a hit into managed memory; the collider becomes its managed object through the write
// barrier, never an engine pointer.
void StoreScriptRaycastHit(void* managed, const RaycastHit& hit);
// A single-hit query's answer into the caller's managed record: the hit when found, else only its
// collider cleared. One reference store either way, as each store crosses into the runtime.
bool AnswerScriptRaycastHit(void* managed, bool found, const RaycastHit& hit);
// A new managed RaycastHit array of the hits.
ScriptingArrayPtr CreateScriptRaycastHitArray(const RaycastHit* hits, int32_t count);

namespace physics_bindings
{
// ---- Physics ----
ScriptingArrayPtr Physics_INTERNAL_CALL_RaycastAll(const Vector3f* origin, const Vector3f* direction, float distance, int32_t layerMask, int32_t triggerRule);
int32_t Physics_INTERNAL_CALL_RaycastNonAlloc(const Vector3f* origin, const Vector3f* direction, ScriptingArrayPtr hits, float distance, int32_t layerMask,
                                              int32_t triggerRule);
ScriptingArrayPtr Physics_INTERNAL_CALL_OverlapSphere(const Vector3f* position, float radius, int32_t layerMask, int32_t triggerRule);
int32_t Physics_INTERNAL_CALL_OverlapSphereNonAlloc(const Vector3f* position, float radius, ScriptingArrayPtr results, int32_t layerMask, int32_t triggerRule);
ScriptingArrayPtr Physics_INTERNAL_CALL_OverlapCapsule(const Vector3f* point0, const Vector3f* point1, float radius, int32_t layerMask, int32_t triggerRule);
int32_t Physics_INTERNAL_CALL_OverlapCapsuleNonAlloc(const Vector3f* point0, const Vector3f* point1, float radius, ScriptingArrayPtr results,
                                                     int32_t layerMask, int32_t triggerRule);
ScriptingArrayPtr Physics_INTERNAL_CALL_CapsuleCastAll(const Vector3f* point0, const Vector3f* point1, float radius, const Vector3f* direction,
                                                       float distance, int32_t layerMask, int32_t triggerRule);
int32_t Physics_INTERNAL_CALL_CapsuleCastNonAlloc(const Vector3f* point0, const Vector3f* point1, float radius, const Vector3f* direction,
                                                  ScriptingArrayPtr hits, float distance, int32_t layerMask, int32_t triggerRule);
bool Physics_INTERNAL_CALL_CheckSphere(const Vector3f* position, float radius, int32_t layerMask, int32_t triggerRule);
bool Physics_INTERNAL_CALL_CheckCapsule(const Vector3f* point0, const Vector3f* point1, float radius, int32_t layerMask, int32_t triggerRule);
bool Physics_INTERNAL_CALL_CheckBox(const Vector3f* center, const Vector3f* halfExtents, const Quaternionf* orientation, int32_t layerMask,
                                    int32_t triggerRule);
ScriptingArrayPtr Physics_INTERNAL_CALL_OverlapBox(const Vector3f* center, const Vector3f* halfExtents, const Quaternionf* orientation, int32_t layerMask,
                                                   int32_t triggerRule);
int32_t Physics_INTERNAL_CALL_OverlapBoxNonAlloc(const Vector3f* center, const Vector3f* halfExtents, ScriptingArrayPtr results,
                                                 const Quaternionf* orientation, int32_t layerMask, int32_t triggerRule);
ScriptingArrayPtr Physics_INTERNAL_CALL_BoxCastAll(const Vector3f* center, const Vector3f* halfExtents, const Vector3f* direction,
                                                   const Quaternionf* orientation, float distance, int32_t layerMask, int32_t triggerRule);
int32_t Physics_INTERNAL_CALL_BoxCastNonAlloc(const Vector3f* center, const Vector3f* halfExtents, const Vector3f* direction, ScriptingArrayPtr hits,
                                              const Quaternionf* orientation, float distance, int32_t layerMask, int32_t triggerRule);
bool Physics_INTERNAL_CALL_Internal_BoxCast(const Vector3f* center, const Vector3f* halfExtents, const Quaternionf* orientation,
                                            const Vector3f* direction, void* hit, float distance, int32_t layerMask, int32_t triggerRule);
void Physics_IgnoreCollision(ScriptingObjectPtr collider1, ScriptingObjectPtr collider2, int32_t ignore);
void Physics_IgnoreLayerCollision(int32_t layer1, int32_t layer2, int32_t ignore);
bool Physics_GetIgnoreLayerCollision(int32_t layer1, int32_t layer2);
bool Physics_INTERNAL_CALL_Internal_Raycast(const Vector3f* origin, const Vector3f* direction, void* hit, float distance, int32_t layerMask,
                                            int32_t triggerRule);
bool Physics_INTERNAL_CALL_Internal_CapsuleCast(const Vector3f* point0, const Vector3f* point1, float radius, const Vector3f* direction, void* hit,
                                                float distance, int32_t layerMask, int32_t triggerRule);
bool Physics_INTERNAL_CALL_Internal_RaycastTest(const Vector3f* origin, const Vector3f* direction, float distance, int32_t layerMask, int32_t triggerRule);
bool Physics_INTERNAL_CALL_ComputePenetration(ScriptingObjectPtr colliderA, const Vector3f* positionA, const Quaternionf* rotationA,
                                              ScriptingObjectPtr colliderB, const Vector3f* positionB, const Quaternionf* rotationB,
                                              Vector3f* direction, float* distance);
void Physics_INTERNAL_CALL_ClosestPoint(const Vector3f* point, ScriptingObjectPtr collider, const Vector3f* position, const Quaternionf* rotation,
                                        Vector3f* result);
void Physics_Simulate(float step);
void Physics_SyncTransforms();
ScriptingObjectPtr ContactPoint_ColliderFromInstanceId(int32_t instanceId);
void RaycastHit_INTERNAL_CALL_CalculateRaycastTexCoord(ScriptingObjectPtr collider, const float* barycentric, const Vector3f* point, int32_t triangle,
                                                       int32_t channel, float* uv);

// ---- Rigidbody and joints ----
void Rigidbody_INTERNAL_CALL_AddForce(ScriptingObjectPtr self, const Vector3f* force, int32_t mode);
void Rigidbody_INTERNAL_CALL_AddRelativeForce(ScriptingObjectPtr self, const Vector3f* force, int32_t mode);
void Rigidbody_INTERNAL_CALL_AddTorque(ScriptingObjectPtr self, const Vector3f* torque, int32_t mode);
void Rigidbody_INTERNAL_CALL_AddRelativeTorque(ScriptingObjectPtr self, const Vector3f* torque, int32_t mode);
void Rigidbody_INTERNAL_CALL_AddForceAtPosition(ScriptingObjectPtr self, const Vector3f* force, const Vector3f* position, int32_t mode);
void Rigidbody_INTERNAL_CALL_AddExplosionForce(ScriptingObjectPtr self, float force, const Vector3f* position, float radius, float upwardsModifier,
                                               int32_t mode);
void Rigidbody_INTERNAL_CALL_ClosestPointOnBounds(ScriptingObjectPtr self, const Vector3f* position, Vector3f* result);
void Rigidbody_INTERNAL_CALL_GetRelativePointVelocity(ScriptingObjectPtr self, const Vector3f* point, Vector3f* result);
void Rigidbody_INTERNAL_CALL_GetPointVelocity(ScriptingObjectPtr self, const Vector3f* point, Vector3f* result);
void Rigidbody_INTERNAL_CALL_MovePosition(ScriptingObjectPtr self, const Vector3f* position);
void Rigidbody_INTERNAL_CALL_MoveRotation(ScriptingObjectPtr self, const Quaternionf* rotation);
void Rigidbody_INTERNAL_CALL_SetDensity(ScriptingObjectPtr self, float density);
void Rigidbody_INTERNAL_CALL_Sleep(ScriptingObjectPtr self);
bool Rigidbody_INTERNAL_CALL_IsSleeping(ScriptingObjectPtr self);
void Rigidbody_INTERNAL_CALL_WakeUp(ScriptingObjectPtr self);
void Rigidbody_INTERNAL_CALL_ResetCenterOfMass(ScriptingObjectPtr self);
void Rigidbody_INTERNAL_CALL_ResetInertiaTensor(ScriptingObjectPtr self);
bool Rigidbody_INTERNAL_CALL_SweepTest(ScriptingObjectPtr self, const Vector3f* direction, void* hit, float distance, int32_t triggerRule);
ScriptingArrayPtr Rigidbody_INTERNAL_CALL_SweepTestAll(ScriptingObjectPtr self, const Vector3f* direction, float distance, int32_t triggerRule);
ScriptingObjectPtr Joint_get_connectedBody(ScriptingObjectPtr self);
void Joint_set_connectedBody(ScriptingObjectPtr self, ScriptingObjectPtr body);

// ---- Colliders, materials, controllers ----
ScriptingObjectPtr Collider_get_attachedRigidbody(ScriptingObjectPtr self);
ScriptingObjectPtr Collider_get_material(ScriptingObjectPtr self);
void Collider_set_material(ScriptingObjectPtr self, ScriptingObjectPtr material);
void Collider_INTERNAL_CALL_ClosestPointOnBounds(ScriptingObjectPtr self, const Vector3f* position, Vector3f* result);
void Collider_INTERNAL_CALL_ClosestPoint(ScriptingObjectPtr self, const Vector3f* position, Vector3f* result);
ScriptingObjectPtr Collider_get_sharedMaterial(ScriptingObjectPtr self);
void Collider_set_sharedMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material);
bool Collider_INTERNAL_CALL_Internal_Raycast(ScriptingObjectPtr self, const Vector3f* ray, void* hit, float distance);
ScriptingObjectPtr MeshCollider_get_sharedMesh(ScriptingObjectPtr self);
void MeshCollider_set_sharedMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh);
void PhysicMaterial_Internal_CreateDynamicsMaterial(ScriptingObjectPtr self, ScriptingStringPtr name);
bool CharacterController_INTERNAL_CALL_SimpleMove(ScriptingObjectPtr self, const Vector3f* speed);
int32_t CharacterController_INTERNAL_CALL_Move(ScriptingObjectPtr self, const Vector3f* motion);
} // namespace physics_bindings
