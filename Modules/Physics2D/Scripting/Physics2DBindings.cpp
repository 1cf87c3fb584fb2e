// The 2D physics script calls: the plain accessors are generated from the call table, the others
// are written by hand in the sibling binding files; one registration table in table order.
#include "Modules/Physics2D/Scripting/Physics2DBindings.h"

#include "Modules/Physics2D/BoxCollider2D.h"
#include "Modules/Physics2D/CapsuleCollider2D.h"
#include "Modules/Physics2D/CircleCollider2D.h"
#include "Modules/Physics2D/CompositeCollider2D.h"
#include "Modules/Physics2D/ConstantForce2D.h"
#include "Modules/Physics2D/EdgeCollider2D.h"
#include "Modules/Physics2D/Effectors/ContactEffectors2D.h"
#include "Modules/Physics2D/Effectors/ForceEffectors2D.h"
#include "Modules/Physics2D/Joints/DistanceJoint2D.h"
#include "Modules/Physics2D/Joints/FixedJoint2D.h"
#include "Modules/Physics2D/Joints/FrictionJoint2D.h"
#include "Modules/Physics2D/Joints/HingeJoint2D.h"
#include "Modules/Physics2D/Joints/RelativeJoint2D.h"
#include "Modules/Physics2D/Joints/SliderJoint2D.h"
#include "Modules/Physics2D/Joints/SpringJoint2D.h"
#include "Modules/Physics2D/Joints/TargetJoint2D.h"
#include "Modules/Physics2D/Joints/WheelJoint2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsMaterial2D.h"
#include "Modules/Physics2D/PolygonCollider2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Modules/Physics2D/Scripting/Physics2DBindingSupport.h"
#include "Runtime/Mono/Bindings/CallTableConventions.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"

// Builds the script-facing accessors of the 2D physics classes, and the table that binds script
// names to them, from one list, Physics2DCalls.inc, read twice. On the first pass a row expands
// into getter and setter functions, or into nothing where the function is written by hand. On the
// second pass the same rows expand into table entries, so the table keeps the list's order.
// Instance accessors resolve their native object from self, while the settings ones fetch the
// global settings and allow for null.
static_assert(sizeof(JointMotor2D) == 8 && sizeof(JointAngleLimits2D) == 8 && sizeof(JointTranslationLimits2D) == 8, "scripts copy the records whole");
// Only sizes are checked: swapping two fields of equal size would still compile and give scripts
// the wrong values.
static_assert(sizeof(JointSuspension2D) == 12 && sizeof(DistanceResult2D) == 32, "scripts copy the records whole");
static_assert(sizeof(ColorRGBAf) == 16 && sizeof(AABB) == 24, "scripts copy the records whole");

namespace physics2d_bindings
{
using namespace calltable;

namespace
{

// The settings exist from the global managers' load on; before that reads give the defaults of a
// value-initialised field and writes are dropped.
template<class T>
T ReadSettings(T (*read)(Physics2DSettings&))
{
    Physics2DSettings* settings = GetPhysics2DSettings();
    return settings ? read(*settings) : T();
}
} // namespace

// The list's get and set texts are pasted in as code, with s and v as the names they can use, so
// these locals can't be renamed here alone. The return type is spelled out because it can't be
// deduced from a lambda, and the cast makes the lambda match ReadSettings' function pointer
// exactly.
#define S_VALUE(Class, kind, cstype, name, get, set) \
    RetType_##kind Class##_get_##name() { return ReadSettings<RetType_##kind>([](Physics2DSettings& s) { return RetType_##kind(get); }); } \
    void Class##_set_##name(ArgType_##kind raw) \
    { \
        const auto v = FromArg_##kind(raw); \
        if (Physics2DSettings* settings = GetPhysics2DSettings()) \
        { \
            Physics2DSettings& s = *settings; \
            set; \
        } \
    }
// The value is copied from in before the settings are looked up, so in must be readable even when
// the write is then dropped.
#define S_STRUCT(Class, cstype, ntype, name, get, set) \
    void Class##_INTERNAL_get_##name(ntype* out) { *out = ReadSettings<ntype>([](Physics2DSettings& s) { return ntype(get); }); } \
    void Class##_INTERNAL_set_##name(const ntype* in) \
    { \
        const ntype v = *in; \
        if (Physics2DSettings* settings = GetPhysics2DSettings()) \
        { \
            Physics2DSettings& s = *settings; \
            set; \
        } \
    }
// Instance rows see o instead of s. BoundSelf yields a reference, so no null test follows it.
#define VALUE(Class, Native, kind, cstype, name, get, set) \
    RetType_##kind Class##_get_##name(ScriptingObjectPtr self) { Native& o = BoundSelf<Native>(self); return RetType_##kind(get); } \
    void Class##_set_##name(ScriptingObjectPtr self, ArgType_##kind raw) { Native& o = BoundSelf<Native>(self); const auto v = FromArg_##kind(raw); set; }
#define GET(Class, Native, kind, cstype, name, get) \
    RetType_##kind Class##_get_##name(ScriptingObjectPtr self) { Native& o = BoundSelf<Native>(self); return RetType_##kind(get); }
#define STRUCT(Class, Native, cstype, ntype, name, get, set) \
    void Class##_INTERNAL_get_##name(ScriptingObjectPtr self, ntype* out) { Native& o = BoundSelf<Native>(self); *out = get; } \
    void Class##_INTERNAL_set_##name(ScriptingObjectPtr self, const ntype* in) { Native& o = BoundSelf<Native>(self); const ntype v = *in; set; }
#define STRUCT_GET(Class, Native, cstype, ntype, name, get) \
    void Class##_INTERNAL_get_##name(ScriptingObjectPtr self, ntype* out) { Native& o = BoundSelf<Native>(self); *out = get; }
// Rows of these three kinds produce no code in this pass; their functions are hand-written, but
// the second pass still lists them.
#define OBJECT(Class, cstype, name)
#define OBJECT_GET(Class, cstype, name)
#define CUSTOM(Class, name, declaration)
#include "Modules/Physics2D/Scripting/Physics2DCalls.inc"
#include "Runtime/Mono/Bindings/CallTableMacrosEnd.inc"

// The row names get new bodies from here on, which the language allows only once the old ones are
// undefined, so the end include between the two passes must stay.
#define ENTRY CALL_TABLE_ENTRY
// Getter first, then setter. With prefix INTERNAL_, a class C and a name n give C_INTERNAL_get_n
// and C_INTERNAL_set_n; with an empty prefix they give C_get_n and C_set_n.
#define PAIR(Class, prefix, name) ENTRY(Class, prefix##get_##name, Class##_##prefix##get_##name) ENTRY(Class, prefix##set_##name, Class##_##prefix##set_##name)
#define S_VALUE(Class, kind, cstype, name, get, set) PAIR(Class, , name)
#define S_STRUCT(Class, cstype, ntype, name, get, set) PAIR(Class, INTERNAL_, name)
#define VALUE(Class, Native, kind, cstype, name, get, set) PAIR(Class, , name)
#define GET(Class, Native, kind, cstype, name, get) ENTRY(Class, get_##name, Class##_get_##name)
#define STRUCT(Class, Native, cstype, ntype, name, get, set) PAIR(Class, INTERNAL_, name)
#define STRUCT_GET(Class, Native, cstype, ntype, name, get) ENTRY(Class, INTERNAL_get_##name, Class##_INTERNAL_get_##name)
#define OBJECT(Class, cstype, name) PAIR(Class, , name)
#define OBJECT_GET(Class, cstype, name) ENTRY(Class, get_##name, Class##_get_##name)
// The hand-written function must be spelled exactly as pasted here: Physics2D and Simulate give
// Physics2D_Simulate.
#define CUSTOM(Class, name, declaration) ENTRY(Class, name, Class##_##name)
// The null row has to stay last, because the table is handed on as a bare pointer without a count.
const InternalCallEntry kPhysics2DCalls[] = {
#include "Modules/Physics2D/Scripting/Physics2DCalls.inc"
    {nullptr, nullptr},
};
#include "Runtime/Mono/Bindings/CallTableMacrosEnd.inc"
} // namespace physics2d_bindings

const InternalCallEntry* GetPhysics2DInternalCalls()
{
    return physics2d_bindings::kPhysics2DCalls;
}

void RegisterPhysics2DBindings()
{
    RegisterInternalCallBlock(physics2d_bindings::kPhysics2DCalls);
}
