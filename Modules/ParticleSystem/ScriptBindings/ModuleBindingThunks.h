#pragma once
// Generators of the module calls from one row per property. Each table (.inc, no include guard)
// lists rows of these kinds; a row names the property, the C# value type where it is not implied,
// and the expressions that reach the setting from `s`, the ParticleSystem:
//   MODULE_VALUE(Type, Name, read, write)   Get<Name>/Set<Name> of a bool, int32 or float; `write` stores `v`
//   MODULE_VECTOR(Name, field)              INTERNAL_CALL_Get<Name>/INTERNAL_CALL_Set<Name> of a Vector3 by reference
//   MODULE_OBJECT(ScriptType, Name, pptr, write)  Get<Name>/Set<Name> of an engine object of that script class,
//                                           kept as an instance id; `write` stores id `v`
//   MODULE_CURVE(Name, curve)               Get<Name>/Set<Name> of the whole curve and Get/Set<Name>Multiplier
//   MODULE_GRADIENT(Name, gradient)         Get<Name>/Set<Name> of the whole colour value
//   MODULE_CALL(Name, function)             a call written out by hand
// The same table, expanded again, gives the registration entries in row order (setter first).
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ScriptBindings/ParticleBindingFrame.h"
#include "Modules/ParticleSystem/ScriptBindings/ParticleSystemScriptAccess.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingWrappers.h"

#define PSB_MODULE_VALUE_THUNKS(Module, Type, Name, read, write) \
    Type Module##_Get##Name(ScriptingObjectPtr self) \
    { \
        ParticleSystem* owner = FindParticleSystem(self); \
        if (owner == nullptr) \
            return Type(); \
        ParticleSystem& s = *owner; \
        return read; \
    } \
    void Module##_Set##Name(ScriptingObjectPtr self, Type v) \
    { \
        ParticleSystem& s = BeginModuleWrite(self); \
        write; \
        EndModuleWrite(s); \
    }

#define PSB_MODULE_VECTOR_THUNKS(Module, Name, field) \
    void Module##_INTERNAL_CALL_Get##Name(ScriptingObjectPtr self, Vector3f* out) \
    { \
        ParticleSystem* owner = FindParticleSystem(self); \
        if (owner == nullptr) \
        { \
            *out = Vector3f(0.0f, 0.0f, 0.0f); \
            return; \
        } \
        ParticleSystem& s = *owner; \
        *out = field; \
    } \
    void Module##_INTERNAL_CALL_Set##Name(ScriptingObjectPtr self, const Vector3f* v) \
    { \
        ParticleSystem& s = BeginModuleWrite(self); \
        field = *v; \
        EndModuleWrite(s); \
    }

#define PSB_MODULE_OBJECT_THUNKS(Module, Name, pptr, write) \
    ScriptingObjectPtr Module##_Get##Name(ScriptingObjectPtr self) \
    { \
        ParticleSystem* owner = FindParticleSystem(self); \
        if (owner == nullptr) \
            return nullptr; \
        ParticleSystem& s = *owner; \
        return InstanceIDToScriptingObject(pptr.GetInstanceID()); \
    } \
    void Module##_Set##Name(ScriptingObjectPtr self, ScriptingObjectPtr object) \
    { \
        ParticleSystem& s = CheckedModuleOwner(self); \
        const InstanceID v = GetInstanceIDFromScriptingObject(object); \
        s.SyncJobs(true); \
        write; \
        EndModuleWrite(s); \
    }

#define PSB_MODULE_CURVE_THUNKS(Module, Name, curve) \
    void Module##_Get##Name(ScriptingObjectPtr self, ScriptMinMaxCurve* out) \
    { \
        ParticleSystem& s = CheckedModuleOwner(self); \
        MinMaxCurveToScript(curve, *out); \
    } \
    void Module##_Set##Name(ScriptingObjectPtr self, const ScriptMinMaxCurve* v) \
    { \
        CheckedModuleOwner(self); \
        CheckScriptCurveMode(*v); \
        ParticleSystem& s = BeginModuleWrite(self); \
        MinMaxCurveFromScript(*v, curve); \
        EndModuleWrite(s); \
    } \
    PSB_MODULE_VALUE_THUNKS(Module, float, Name##Multiplier, (curve).GetScalar(), SetCurveScalar(curve, v))

#define PSB_MODULE_GRADIENT_THUNKS(Module, Name, gradient) \
    void Module##_Get##Name(ScriptingObjectPtr self, ScriptMinMaxGradient* out) \
    { \
        ParticleSystem& s = CheckedModuleOwner(self); \
        MinMaxGradientToScript(gradient, *out); \
    } \
    void Module##_Set##Name(ScriptingObjectPtr self, const ScriptMinMaxGradient* v) \
    { \
        CheckedModuleOwner(self); \
        CheckScriptGradientMode(*v); \
        ParticleSystem& s = BeginModuleWrite(self); \
        MinMaxGradientFromScript(*v, gradient); \
        EndModuleWrite(s); \
    }

#define PSB_ENTRY(ClassName, Call, function) {"TovanEngine.ParticleSystem/" ClassName "::" Call, reinterpret_cast<const void*>(&function)},
// Forwarders, so that a module name given as a macro is expanded before it is pasted.
#define PSB_PAIR_ENTRIES(ClassName, Module, Name) PSB_PAIR_ENTRIES_I(ClassName, Module, Name)
#define PSB_VECTOR_ENTRIES(ClassName, Module, Name) PSB_VECTOR_ENTRIES_I(ClassName, Module, Name)
#define PSB_CURVE_ENTRIES(ClassName, Module, Name) PSB_CURVE_ENTRIES_I(ClassName, Module, Name)
#define PSB_PAIR_ENTRIES_I(ClassName, Module, Name) \
    PSB_ENTRY(ClassName, "Set" #Name, Module##_Set##Name) PSB_ENTRY(ClassName, "Get" #Name, Module##_Get##Name)
#define PSB_VECTOR_ENTRIES_I(ClassName, Module, Name) \
    PSB_ENTRY(ClassName, "INTERNAL_CALL_Set" #Name, Module##_INTERNAL_CALL_Set##Name) \
    PSB_ENTRY(ClassName, "INTERNAL_CALL_Get" #Name, Module##_INTERNAL_CALL_Get##Name)
#define PSB_CURVE_ENTRIES_I(ClassName, Module, Name) \
    PSB_PAIR_ENTRIES_I(ClassName, Module, Name) PSB_PAIR_ENTRIES_I(ClassName, Module, Name##Multiplier)

// Shorthands the tables use to reach a setting from `s`.
#define PSB_MAIN s.GetMainSettings()
#define PSB_INITIAL s.GetModules()->m_InitialModule
#define PSB_EMISSION s.GetModules()->m_EmissionModule
#define PSB_SHAPE s.GetModules()->m_ShapeModule
