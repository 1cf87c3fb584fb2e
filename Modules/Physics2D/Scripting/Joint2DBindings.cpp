// The hand-written calls of the joints and of PhysicsMaterial2D: body references checked by
// class, reaction and motor values for a time step, and materials made by scripts.
#include "Modules/Physics2D/Joints/HingeJoint2D.h"
#include "Modules/Physics2D/Joints/Joint2D.h"
#include "Modules/Physics2D/Joints/SliderJoint2D.h"
#include "Modules/Physics2D/Joints/WheelJoint2D.h"
#include "Modules/Physics2D/PhysicsMaterial2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Modules/Physics2D/Scripting/Physics2DBindingSupport.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObjectUtility.h"

namespace physics2d_bindings
{
Obj Joint2D_get_attachedRigidbody(Obj self) { return WrapObject2D(BoundSelf<Joint2D>(self).GetAttachedRigidbody()); }

// The joint holds its connected body as an id, so the class is checked on reading: an id of
// anything but a Rigidbody2D answers null.
Obj Joint2D_get_connectedBody(Obj self)
{
    return WrapInstanceIDOfClass2D(BoundSelf<Joint2D>(self).GetConnectedBody(), Rigidbody2D::GetTypeStatic());
}

// Passes on the id without resolving the body here; the getter does the class check.
void Joint2D_set_connectedBody(Obj self, Obj body)
{
    const InstanceID id = GetInstanceIDFromScriptingObject(body);
    BoundSelf<Joint2D>(self).SetConnectedBody(id);
}

// The vector result is written through the out pointer, while the scalar reaction and motor calls
// below return theirs directly. The caller supplies the time step for which the value is wanted.
void Joint2D_Internal_GetReactionForce(Obj joint, float timeStep, Vector2f* out) { *out = BoundSelf<Joint2D>(joint).GetReactionForce(timeStep); }
float Joint2D_INTERNAL_CALL_GetReactionTorque(Obj self, float timeStep) { return BoundSelf<Joint2D>(self).GetReactionTorque(timeStep); }
float HingeJoint2D_INTERNAL_CALL_GetMotorTorque(Obj self, float timeStep) { return BoundSelf<HingeJoint2D>(self).GetMotorTorque(timeStep); }
float SliderJoint2D_INTERNAL_CALL_GetMotorForce(Obj self, float timeStep) { return BoundSelf<SliderJoint2D>(self).GetMotorForce(timeStep); }
float WheelJoint2D_INTERNAL_CALL_GetMotorTorque(Obj self, float timeStep) { return BoundSelf<WheelJoint2D>(self).GetMotorTorque(timeStep); }

// Makes the native material behind a managed object that the script side has already created.
void PhysicsMaterial2D_Internal_Create(Obj self, ScriptingStringPtr name)
{
    PhysicsMaterial2D* material = NewObject<PhysicsMaterial2D>(kMemBaseObject);
    // The new object is reset and awakened before it gets its name, and is tied to the managed
    // object last, once it is fully set up.
    ResetAndAwakeFromLoad(*material);
    // A null name becomes an empty one. The converted string is a temporary that lives until the
    // SetName call ends, so its pointer is valid there.
    material->SetName(name ? ScriptingStringToUtf8(name).c_str() : "");
    CreateScriptingWrapperLocked(self, material);
}
} // namespace physics2d_bindings
