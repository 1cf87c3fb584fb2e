// The hand-written instance calls of the physics script classes: body forces, motion and sweeps,
// joint bodies, collider materials and raycasts, material creation and controller moves.
#include "Modules/Physics/Scripting/PhysicsBindingSupport.h"

#include <cmath>
#include "Modules/Physics/CharacterController.h"
#include "Modules/Physics/Collider.h"
#include "Modules/Physics/Joint.h"
#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/PhysicMaterial.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"

using namespace Tovan;

namespace
{
// Like the static queries, but a destroyed body with a usable direction still raises.
bool SweepDirection(const Vector3f& direction, Vector3f& unit)
{
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // Written as a negated comparison so that a NaN length is rejected along with near-zero ones.
    // A direction of (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8); on failure unit is left
    // untouched.
    if (!(length > 1e-5f))
        return false;
    unit = direction / length;
    return true;
}

// The collider stores an instance id, not a pointer, so the material is looked up on every call.
// The class filter is what makes the static cast valid, and callers must expect null.
PhysicMaterial* MaterialOf(const Collider& collider)
{
    return static_cast<PhysicMaterial*>(ResolveInstanceIDOfClass(collider.GetMaterial(), PhysicMaterial::GetTypeStatic()));
}
} // namespace

namespace physics_bindings
{
// The force calls share one pattern: BoundSelf turns the script object into the native body,
// vectors arrive by pointer and are dereferenced without a null test, and mode is passed on
// unchecked as a plain integer.
void Rigidbody_INTERNAL_CALL_AddForce(ScriptingObjectPtr self, const Vector3f* force, int32_t mode) { BoundSelf<Rigidbody>(self).AddForce(*force, mode); }
void Rigidbody_INTERNAL_CALL_AddRelativeForce(ScriptingObjectPtr self, const Vector3f* force, int32_t mode) { BoundSelf<Rigidbody>(self).AddRelativeForce(*force, mode); }
void Rigidbody_INTERNAL_CALL_AddTorque(ScriptingObjectPtr self, const Vector3f* torque, int32_t mode) { BoundSelf<Rigidbody>(self).AddTorque(*torque, mode); }
void Rigidbody_INTERNAL_CALL_AddRelativeTorque(ScriptingObjectPtr self, const Vector3f* torque, int32_t mode)
{
    BoundSelf<Rigidbody>(self).AddRelativeTorque(*torque, mode);
}
void Rigidbody_INTERNAL_CALL_AddForceAtPosition(ScriptingObjectPtr self, const Vector3f* force, const Vector3f* position, int32_t mode)
{
    BoundSelf<Rigidbody>(self).AddForceAtPosition(*force, *position, mode);
}
void Rigidbody_INTERNAL_CALL_AddExplosionForce(ScriptingObjectPtr self, float force, const Vector3f* position, float radius, float upwardsModifier, int32_t mode)
{
    BoundSelf<Rigidbody>(self).AddExplosionForce(force, *position, radius, upwardsModifier, mode);
}
void Rigidbody_INTERNAL_CALL_ClosestPointOnBounds(ScriptingObjectPtr self, const Vector3f* position, Vector3f* result)
{
    // The native call requires this output, but the script signature has no place for it, so the
    // value is dropped.
    float squaredDistance = 0.0f;
    *result = BoundSelf<Rigidbody>(self).ClosestPointOnBounds(*position, squaredDistance);
}
void Rigidbody_INTERNAL_CALL_GetRelativePointVelocity(ScriptingObjectPtr self, const Vector3f* point, Vector3f* result)
{
    *result = BoundSelf<Rigidbody>(self).GetRelativePointVelocity(*point);
}
void Rigidbody_INTERNAL_CALL_GetPointVelocity(ScriptingObjectPtr self, const Vector3f* point, Vector3f* result)
{
    *result = BoundSelf<Rigidbody>(self).GetPointVelocity(*point);
}
// This and the rotation call only forward the target; how the body gets there is decided by
// Rigidbody.
void Rigidbody_INTERNAL_CALL_MovePosition(ScriptingObjectPtr self, const Vector3f* position) { BoundSelf<Rigidbody>(self).MovePosition(*position); }
void Rigidbody_INTERNAL_CALL_MoveRotation(ScriptingObjectPtr self, const Quaternionf* rotation) { BoundSelf<Rigidbody>(self).MoveRotation(*rotation); }
void Rigidbody_INTERNAL_CALL_SetDensity(ScriptingObjectPtr self, float density) { BoundSelf<Rigidbody>(self).SetDensity(density); }
void Rigidbody_INTERNAL_CALL_Sleep(ScriptingObjectPtr self) { BoundSelf<Rigidbody>(self).Sleep(); }
bool Rigidbody_INTERNAL_CALL_IsSleeping(ScriptingObjectPtr self) { return BoundSelf<Rigidbody>(self).IsSleeping(); }
void Rigidbody_INTERNAL_CALL_WakeUp(ScriptingObjectPtr self) { BoundSelf<Rigidbody>(self).WakeUp(); }
void Rigidbody_INTERNAL_CALL_ResetCenterOfMass(ScriptingObjectPtr self) { BoundSelf<Rigidbody>(self).ResetCenterOfMass(); }
void Rigidbody_INTERNAL_CALL_ResetInertiaTensor(ScriptingObjectPtr self) { BoundSelf<Rigidbody>(self).ResetInertiaTensor(); }

bool Rigidbody_INTERNAL_CALL_SweepTest(ScriptingObjectPtr self, const Vector3f* direction, void* hit, float distance, int32_t triggerRule)
{
    // Filled by SweepDirection before the sweep uses it; the short-circuit below means a rejected
    // direction never reaches the body.
    Vector3f unit;
    RaycastHit result;
    // A destroyed body answers a zero direction without raising: the direction is checked first.
    const bool found = SweepDirection(*direction, unit) && BoundSelf<Rigidbody>(self).SweepTest(unit, result, distance, triggerRule);
    // The found flag travels with the result because a miss leaves no meaningful hit to hand over.
    return AnswerScriptRaycastHit(hit, found, result);
}

ScriptingArrayPtr Rigidbody_INTERNAL_CALL_SweepTestAll(ScriptingObjectPtr self, const Vector3f* direction, float distance, int32_t triggerRule)
{
    Vector3f unit;
    // An unusable direction gives an empty array instead of null, so scripts can loop over the
    // answer without a test. As in the single sweep, this comes before self is resolved.
    if (!SweepDirection(*direction, unit))
        return CreateScriptRaycastHitArray(nullptr, 0);
    Rigidbody& body = BoundSelf<Rigidbody>(self);
    // Temporary storage for this call only; the script array is built from it before it goes out
    // of scope.
    dynamic_array<RaycastHit> hits(kMemTempAlloc);
    body.SweepTestAll(unit, distance, triggerRule, hits);
    return CreateScriptRaycastHitArray(hits.data(), int32_t(hits.size()));
}

ScriptingObjectPtr Joint_get_connectedBody(ScriptingObjectPtr self)
{
    Joint& joint = BoundSelf<Joint>(self);
    // The joint keeps its connected body as an id, so the wrapper is found by lookup on each read,
    // and an id that does not name a Rigidbody reads as null.
    return WrapObject(ResolveInstanceIDOfClass(joint.GetConnectedBodyInstanceID(), Rigidbody::GetTypeStatic()));
}

void Joint_set_connectedBody(ScriptingObjectPtr self, ScriptingObjectPtr body)
{
    // Only the id is handed to the joint, matching the lookup in the getter.
    BoundSelf<Joint>(self).SetConnectedBody(GetInstanceIDFromScriptingObject(body));
}

ScriptingObjectPtr Collider_get_attachedRigidbody(ScriptingObjectPtr self)
{
    return WrapObject(BoundSelf<Collider>(self).GetRigidbody());
}

// The collider's own copy of its material, made on first read and kept as its material after.
ScriptingObjectPtr Collider_get_material(ScriptingObjectPtr self)
{
    Collider& collider = BoundSelf<Collider>(self);
    PhysicMaterial* stored = MaterialOf(collider);
    // The collider is passed as the owner of the copy. The result can be the stored material
    // itself, in which case there is nothing to assign.
    PhysicMaterial* own = PhysicMaterial::CreateInstance(stored, &collider);
    // Assigning only a new instance keeps repeated reads from setting the same material again. If
    // the collider holds M and the call returns N, N is set; if N comes back on the next read, the
    // collider is left alone.
    if (own && own != stored)
    {
        // Self is resolved again after the instance was created, instead of relying on the
        // reference taken before that call.
        Collider& again = BoundSelf<Collider>(self);
        again.SetMaterial(own->GetInstanceID());
    }
    return WrapObject(own);
}

void Collider_set_material(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    // Assigns the given material itself, exactly as the sharedMaterial setter does; a copy is made
    // only when the material property is read.
    BoundSelf<Collider>(self).SetMaterial(GetInstanceIDFromScriptingObject(material));
}

void Collider_INTERNAL_CALL_ClosestPointOnBounds(ScriptingObjectPtr self, const Vector3f* position, Vector3f* result)
{
    // Required by the native call and then discarded; the point goes straight into the script's
    // result.
    float squaredDistance = 0.0f;
    BoundSelf<Collider>(self).ClosestPointOnBounds(*position, *result, squaredDistance);
}

void Collider_INTERNAL_CALL_ClosestPoint(ScriptingObjectPtr self, const Vector3f* position, Vector3f* result)
{
    Collider& collider = BoundSelf<Collider>(self);
    Transform& transform = *collider.GetGameObject().QueryComponent<Transform>();
    // The static query takes an explicit pose, so the collider's current world position and
    // rotation are read here and passed with it. Scale is not passed.
    const Vector3f at = transform.GetPosition();
    const Quaternionf rotation = transform.GetRotation();
    Physics_INTERNAL_CALL_ClosestPoint(position, self, &at, &rotation, result);
}

ScriptingObjectPtr Collider_get_sharedMaterial(ScriptingObjectPtr self)
{
    // Unlike the material getter, this makes no copy and leaves the collider unchanged, so edits
    // through the returned object reach every collider that uses the same material.
    return WrapObject(MaterialOf(BoundSelf<Collider>(self)));
}

void Collider_set_sharedMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    BoundSelf<Collider>(self).SetMaterial(GetInstanceIDFromScriptingObject(material));
}

// The stored reference answers only a mesh: an id that now names another kind of object reads null.
ScriptingObjectPtr MeshCollider_get_sharedMesh(ScriptingObjectPtr self)
{
    return WrapObject(ResolveInstanceIDOfClass(BoundSelf<MeshCollider>(self).GetSharedMeshId(), Mesh::GetTypeStatic()));
}

void MeshCollider_set_sharedMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    // Stores the mesh by id; the getter above checks the class when it resolves that id.
    BoundSelf<MeshCollider>(self).SetSharedMesh(GetInstanceIDFromScriptingObject(mesh));
}

bool Collider_INTERNAL_CALL_Internal_Raycast(ScriptingObjectPtr self, const Vector3f* ray, void* hit, float distance)
{
    Collider& collider = BoundSelf<Collider>(self);
    RaycastHit result;
    // The ray argument points at two consecutive vectors, which are passed to Ray in that order,
    // so the caller must supply both.
    return AnswerScriptRaycastHit(hit, collider.Raycast(Ray(ray[0], ray[1]), result, distance), result);
}

// Runs for a script object that already exists: the native material is created, initialised and
// named, and only then tied to self.
void PhysicMaterial_Internal_CreateDynamicsMaterial(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    PhysicMaterial* material = NewObject<PhysicMaterial>(kMemBaseObject);
    // Objects created in code do not go through loading, so defaults and the awake step are
    // applied here, before the name is set.
    ResetAndAwakeFromLoad(*material);
    // The null test comes first so that the conversion only sees a real string.
    material->SetName(name ? ScriptingStringToUtf8(name).c_str() : "");
    // Linking comes last, so self is not connected to a material that is still being set up.
    CreateScriptingWrapperLocked(self, material);
}

bool CharacterController_INTERNAL_CALL_SimpleMove(ScriptingObjectPtr self, const Vector3f* speed)
{
    // The flag from the controller is returned to the script unchanged.
    return BoundSelf<CharacterController>(self).SimpleMove(*speed);
}

int32_t CharacterController_INTERNAL_CALL_Move(ScriptingObjectPtr self, const Vector3f* motion)
{
    // Returns the controller's integer result as it is, where SimpleMove returns a bool.
    return BoundSelf<CharacterController>(self).Move(*motion);
}
} // namespace physics_bindings
