// Script entries of wheel colliders. Each resolves the managed wheel first: a null or destroyed
// one raises NullReferenceException and does nothing else.
#include "Modules/Vehicles/WheelColliderBindings.h"

#include <cstddef>
#include "Modules/Vehicles/WheelCollider.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
// The managed WheelHit: seven floats' worth of vectors and values, then the collider reference
// at the next 8-byte boundary.
struct ScriptWheelHit
{
    // Four vectors of three floats fill bytes 0 to 47, then force, forwardSlip and sidewaysSlip
    // sit at 48, 52 and 56. The managed struct must declare the same fields in the same order,
    // because GetGroundHit writes straight into the script's memory.
    Vector3f point;
    Vector3f normal;
    Vector3f forwardDir;
    Vector3f sidewaysDir;
    float force;
    float forwardSlip;
    float sidewaysSlip;
    // The floats end at byte 60, so a pointer with 8-byte alignment leaves four bytes of padding
    // and starts at 64.
    ScriptingObjectPtr collider;
};
// Only the collider's offset is checked: a field added or resized above it can stop the build, but
// swapping two vectors would still pass and hand scripts mixed-up values.
static_assert(offsetof(ScriptWheelHit, collider) == 64, "the managed record puts its collider after 15 floats, 8-byte aligned");

// Turns the managed wheel into its native one for every call below. The dereference at the end
// relies on RaiseNullException not returning.
WheelCollider& Self(ScriptingObjectPtr self)
{
    Object* object = self ? GetEngineObjectFromScriptingObject(self) : nullptr;
    // A live object of another type raises the same exception as a null one, which is what makes
    // the downcast below valid.
    if (object == nullptr || !object->Is<WheelCollider>())
        RaiseNullException();
    return static_cast<WheelCollider&>(*object);
}

// Structs cross the script boundary by pointer, single floats by value. If Self raises, the
// caller's value has not been written.
void WheelCollider_INTERNAL_get_center(ScriptingObjectPtr self, Vector3f* value) { *value = Self(self).GetCenter(); }
void WheelCollider_INTERNAL_set_center(ScriptingObjectPtr self, const Vector3f* value) { Self(self).SetCenter(*value); }
// The spring and friction structs are copied whole to and from script memory, so their native
// layout must equal the managed one; a field added on one side only would shift or overrun the
// other.
void WheelCollider_INTERNAL_get_suspensionSpring(ScriptingObjectPtr self, JointSpring* value) { *value = Self(self).GetSuspensionSpring(); }
void WheelCollider_INTERNAL_set_suspensionSpring(ScriptingObjectPtr self, const JointSpring* value) { Self(self).SetSuspensionSpring(*value); }
void WheelCollider_INTERNAL_get_forwardFriction(ScriptingObjectPtr self, WheelFrictionCurve* value) { *value = Self(self).GetForwardFriction(); }
void WheelCollider_INTERNAL_set_forwardFriction(ScriptingObjectPtr self, const WheelFrictionCurve* value) { Self(self).SetForwardFriction(*value); }
void WheelCollider_INTERNAL_get_sidewaysFriction(ScriptingObjectPtr self, WheelFrictionCurve* value) { *value = Self(self).GetSidewaysFriction(); }
void WheelCollider_INTERNAL_set_sidewaysFriction(ScriptingObjectPtr self, const WheelFrictionCurve* value) { Self(self).SetSidewaysFriction(*value); }

// Makes a get and set pair per property. The names come from token pasting, so radius gives
// WheelCollider_get_radius and WheelCollider_set_radius, which the table below spells out by hand.
#define WHEEL_FLOAT_CALLS(Name, Getter, Setter)                                                   \
    float WheelCollider_get_##Name(ScriptingObjectPtr self) { return Self(self).Getter(); }       \
    void WheelCollider_set_##Name(ScriptingObjectPtr self, float value) { Self(self).Setter(value); }
WHEEL_FLOAT_CALLS(radius, GetRadius, SetRadius)
WHEEL_FLOAT_CALLS(suspensionDistance, GetSuspensionDistance, SetSuspensionDistance)
WHEEL_FLOAT_CALLS(forceAppPointDistance, GetForceAppPointDistance, SetForceAppPointDistance)
WHEEL_FLOAT_CALLS(mass, GetMass, SetMass)
WHEEL_FLOAT_CALLS(wheelDampingRate, GetWheelDampingRate, SetWheelDampingRate)
WHEEL_FLOAT_CALLS(motorTorque, GetMotorTorque, SetMotorTorque)
WHEEL_FLOAT_CALLS(brakeTorque, GetBrakeTorque, SetBrakeTorque)
WHEEL_FLOAT_CALLS(steerAngle, GetSteerAngle, SetSteerAngle)
#undef WHEEL_FLOAT_CALLS

bool WheelCollider_get_isGrounded(ScriptingObjectPtr self) { return Self(self).IsGrounded(); }
// The threshold and both step counts go on unchecked; limits on them are left to the wheel.
void WheelCollider_ConfigureVehicleSubsteps(ScriptingObjectPtr self, float speedThreshold, int32_t stepsBelow, int32_t stepsAbove)
{
    Self(self).ConfigureVehicleSubsteps(speedThreshold, stepsBelow, stepsAbove);
}
float WheelCollider_get_sprungMass(ScriptingObjectPtr self) { return Self(self).GetSprungMass(); }

// Returns false and leaves the script's record untouched when the wheel reports no ground hit, so
// scripts must test the result before reading the record.
bool WheelCollider_GetGroundHit(ScriptingObjectPtr self, ScriptWheelHit* managed)
{
    // The hit is gathered in a native record first, because that one holds a Collider pointer
    // where the managed record holds an object reference.
    WheelGroundHit hit;
    if (!Self(self).GetGroundHit(hit))
        return false;
    managed->point = hit.point;
    managed->normal = hit.normal;
    managed->forwardDir = hit.forwardDir;
    managed->sidewaysDir = hit.sidewaysDir;
    managed->force = hit.force;
    managed->forwardSlip = hit.forwardSlip;
    managed->sidewaysSlip = hit.sidewaysSlip;
    // The native collider needs its managed wrapper before it can be stored, and a reference goes
    // into script memory through the store call instead of a plain assignment.
    StoreScriptingReference(&managed->collider, GetScriptingWrapper(hit.collider));
    return true;
}

// Both outputs are bound directly to the script's variables, so neither pointer may be null.
// Unlike GetGroundHit there is no result that tells whether a pose was found.
void WheelCollider_GetWorldPose(ScriptingObjectPtr self, Vector3f* position, Quaternionf* rotation) { Self(self).GetWorldPose(*position, *rotation); }
float WheelCollider_get_rpm(ScriptingObjectPtr self) { return Self(self).GetRpm(); }

// Joins two string literals, so "get_rpm" becomes "TovanEngine.WheelCollider::get_rpm". The cast
// drops the function's type: nothing at build time compares its parameters with the managed
// declaration, so change both together.
#define WHEEL_CALL(name, function) {"TovanEngine.WheelCollider::" name, reinterpret_cast<const void*>(function)}
// The table is handed on as a bare pointer without a count, so the null pair must stay last; an
// entry placed after it would not be seen by a reader that stops there.
const InternalCallEntry kWheelColliderCalls[] = {
    WHEEL_CALL("INTERNAL_get_center", WheelCollider_INTERNAL_get_center),
    WHEEL_CALL("INTERNAL_set_center", WheelCollider_INTERNAL_set_center),
    WHEEL_CALL("get_radius", WheelCollider_get_radius),
    WHEEL_CALL("set_radius", WheelCollider_set_radius),
    WHEEL_CALL("get_suspensionDistance", WheelCollider_get_suspensionDistance),
    WHEEL_CALL("set_suspensionDistance", WheelCollider_set_suspensionDistance),
    WHEEL_CALL("INTERNAL_get_suspensionSpring", WheelCollider_INTERNAL_get_suspensionSpring),
    WHEEL_CALL("INTERNAL_set_suspensionSpring", WheelCollider_INTERNAL_set_suspensionSpring),
    WHEEL_CALL("get_forceAppPointDistance", WheelCollider_get_forceAppPointDistance),
    WHEEL_CALL("set_forceAppPointDistance", WheelCollider_set_forceAppPointDistance),
    WHEEL_CALL("get_mass", WheelCollider_get_mass),
    WHEEL_CALL("set_mass", WheelCollider_set_mass),
    WHEEL_CALL("get_wheelDampingRate", WheelCollider_get_wheelDampingRate),
    WHEEL_CALL("set_wheelDampingRate", WheelCollider_set_wheelDampingRate),
    WHEEL_CALL("INTERNAL_get_forwardFriction", WheelCollider_INTERNAL_get_forwardFriction),
    WHEEL_CALL("INTERNAL_set_forwardFriction", WheelCollider_INTERNAL_set_forwardFriction),
    WHEEL_CALL("INTERNAL_get_sidewaysFriction", WheelCollider_INTERNAL_get_sidewaysFriction),
    WHEEL_CALL("INTERNAL_set_sidewaysFriction", WheelCollider_INTERNAL_set_sidewaysFriction),
    WHEEL_CALL("get_motorTorque", WheelCollider_get_motorTorque),
    WHEEL_CALL("set_motorTorque", WheelCollider_set_motorTorque),
    WHEEL_CALL("get_brakeTorque", WheelCollider_get_brakeTorque),
    WHEEL_CALL("set_brakeTorque", WheelCollider_set_brakeTorque),
    WHEEL_CALL("get_steerAngle", WheelCollider_get_steerAngle),
    WHEEL_CALL("set_steerAngle", WheelCollider_set_steerAngle),
    WHEEL_CALL("get_isGrounded", WheelCollider_get_isGrounded),
    WHEEL_CALL("ConfigureVehicleSubsteps", WheelCollider_ConfigureVehicleSubsteps),
    WHEEL_CALL("get_sprungMass", WheelCollider_get_sprungMass),
    WHEEL_CALL("GetGroundHit", WheelCollider_GetGroundHit),
    WHEEL_CALL("GetWorldPose", WheelCollider_GetWorldPose),
    WHEEL_CALL("get_rpm", WheelCollider_get_rpm),
    {nullptr, nullptr},
};
#undef WHEEL_CALL
} // namespace

// The array has static lifetime, so the pointer stays valid and callers neither copy nor free it.
const InternalCallEntry* GetWheelColliderInternalCalls() { return kWheelColliderCalls; }

void RegisterWheelColliderInternalCalls() { RegisterInternalCallBlock(kWheelColliderCalls); }
