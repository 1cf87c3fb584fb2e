// The physics script calls: the plain accessors are generated from the call table, the others are
// written by hand in the sibling binding files; one registration table in table order.
#include "Modules/Physics/Scripting/PhysicsBindings.h"

#include <cstring>
#include "Modules/Physics/CharacterController.h"
#include "Modules/Physics/CharacterJoint.h"
#include "Modules/Physics/ConfigurableJoint.h"
#include "Modules/Physics/ConstantForce.h"
#include "Modules/Physics/HingeJoint.h"
#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/PhysicMaterial.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PrimitiveColliders.h"
#include "Modules/Physics/Rigidbody.h"
#include "Modules/Physics/Scripting/PhysicsBindingSupport.h"
#include "Modules/Physics/SpringJoint.h"
#include "Runtime/Mono/Bindings/CallTableConventions.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"

using namespace Tovan;

static_assert(sizeof(JointSpring) == 12 && sizeof(JointMotor) == 12 && sizeof(JointLimits) == 20, "scripts copy the records whole");
static_assert(sizeof(SoftJointLimitSpring) == 8 && sizeof(SoftJointLimit) == 12 && sizeof(JointDrive) == 12, "scripts copy the records whole");

namespace physics_bindings
{
using namespace calltable;

namespace
{
Vector3f CurrentForce(Joint& joint)
{
    Vector3f force, torque;
    joint.GetCurrentForces(force, torque);
    return force;
}

Vector3f CurrentTorque(Joint& joint)
{
    Vector3f force, torque;
    joint.GetCurrentForces(force, torque);
    return torque;
}
} // namespace

#define S_VALUE(Class, type, name, get, set) \
    RetType_##type Class##_get_##name() { return RetType_##type(get); } \
    void Class##_set_##name(ArgType_##type raw) { const auto v = FromArg_##type(raw); set; }
#define S_STRUCT(Class, cstype, ntype, name, get, set) \
    void Class##_INTERNAL_get_##name(ntype* out) { *out = get; } \
    void Class##_INTERNAL_set_##name(const ntype* in) { const ntype v = *in; set; }
// Obsolete settings: kept so that old scripts run; they read 0 and change nothing.
#define S_OBSOLETE(Class, type, name) \
    RetType_##type Class##_get_##name() { return RetType_##type(0); } \
    void Class##_set_##name(ArgType_##type) {}
#define VALUE(Class, Native, type, name, get, set) \
    RetType_##type Class##_get_##name(ScriptingObjectPtr self) { Native& o = BoundSelf<Native>(self); return RetType_##type(get); } \
    void Class##_set_##name(ScriptingObjectPtr self, ArgType_##type raw) { Native& o = BoundSelf<Native>(self); const auto v = FromArg_##type(raw); set; }
#define GET(Class, Native, type, name, get) \
    RetType_##type Class##_get_##name(ScriptingObjectPtr self) { Native& o = BoundSelf<Native>(self); return RetType_##type(get); }
#define STRUCT(Class, Native, cstype, ntype, name, get, set) \
    void Class##_INTERNAL_get_##name(ScriptingObjectPtr self, ntype* out) { Native& o = BoundSelf<Native>(self); *out = get; } \
    void Class##_INTERNAL_set_##name(ScriptingObjectPtr self, const ntype* in) { Native& o = BoundSelf<Native>(self); const ntype v = *in; set; }
#define STRUCT_GET(Class, Native, cstype, ntype, name, get) \
    void Class##_INTERNAL_get_##name(ScriptingObjectPtr self, ntype* out) { Native& o = BoundSelf<Native>(self); *out = get; }
#define OBSOLETE(Class, Native, type, name) \
    RetType_##type Class##_get_##name(ScriptingObjectPtr self) { BoundSelf<Native>(self); return RetType_##type(0); } \
    void Class##_set_##name(ScriptingObjectPtr self, ArgType_##type) { BoundSelf<Native>(self); }
#define CUSTOM(Class, name)
#include "Modules/Physics/Scripting/PhysicsCalls.inc"
#include "Runtime/Mono/Bindings/CallTableMacrosEnd.inc"

#define ENTRY CALL_TABLE_ENTRY
#define S_VALUE(Class, type, name, get, set) ENTRY(Class, get_##name, Class##_get_##name) ENTRY(Class, set_##name, Class##_set_##name)
#define S_STRUCT(Class, cstype, ntype, name, get, set) \
    ENTRY(Class, INTERNAL_get_##name, Class##_INTERNAL_get_##name) ENTRY(Class, INTERNAL_set_##name, Class##_INTERNAL_set_##name)
#define S_OBSOLETE(Class, type, name) ENTRY(Class, get_##name, Class##_get_##name) ENTRY(Class, set_##name, Class##_set_##name)
#define VALUE(Class, Native, type, name, get, set) ENTRY(Class, get_##name, Class##_get_##name) ENTRY(Class, set_##name, Class##_set_##name)
#define GET(Class, Native, type, name, get) ENTRY(Class, get_##name, Class##_get_##name)
#define STRUCT(Class, Native, cstype, ntype, name, get, set) \
    ENTRY(Class, INTERNAL_get_##name, Class##_INTERNAL_get_##name) ENTRY(Class, INTERNAL_set_##name, Class##_INTERNAL_set_##name)
#define STRUCT_GET(Class, Native, cstype, ntype, name, get) ENTRY(Class, INTERNAL_get_##name, Class##_INTERNAL_get_##name)
#define OBSOLETE(Class, Native, type, name) ENTRY(Class, get_##name, Class##_get_##name) ENTRY(Class, set_##name, Class##_set_##name)
#define CUSTOM(Class, name) ENTRY(Class, name, Class##_##name)
const InternalCallEntry kPhysicsCalls[] = {
#include "Modules/Physics/Scripting/PhysicsCalls.inc"
    {nullptr, nullptr},
};
#include "Runtime/Mono/Bindings/CallTableMacrosEnd.inc"
} // namespace physics_bindings

const InternalCallEntry* GetPhysicsInternalCalls()
{
    return physics_bindings::kPhysicsCalls;
}

void RegisterPhysicsBindings()
{
    RegisterInternalCallBlock(physics_bindings::kPhysicsCalls);
}
