#pragma once
// Generators of the module calls from one row per property. Each table (.inc, no include guard)
// lists rows of these kinds; a row names the property, the C# value type where it is not implied,
// and the expressions that reach the setting from `s`, the ParticleSystem:
//   MODULE_VALUE(Type, Name, read, write)   Get<Name>/Set<Name> of a bool, int32 or float; `write` stores `v`
//   MODULE_VECTOR(Name, field)              INTERNAL_CALL_Get<Name>/INTERNAL_CALL_Set<Name> of a Vector3 by reference
//   MODULE_OBJECT(ScriptType, Name, pptr, write)  Get<Name>/Set<Name> of an engine object of that script class,
//                                           kept as an instance id; `write` stores id `v`
//   MODULE_CURVE(Name, curve)               Get<Name>/Set<Name> of the whole curve and Get/Set<Name>Multiplier
//   MODULE_CURVE_ONLY(Name, curve)          Get<Name>/Set<Name> of the whole curve, no multiplier calls
//   MODULE_GRADIENT(Name, gradient)         Get<Name>/Set<Name> of the whole colour value
//   MODULE_RANGE(field)                     INTERNAL_CALL_GetRange/INTERNAL_CALL_SetRange of a Vector2 by reference
//   MODULE_CALL(Name, function)             a call written out by hand
// The same table, expanded again, gives the registration entries in row order (setter first).
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ScriptBindings/ParticleBindingFrame.h"
#include "Modules/ParticleSystem/ScriptBindings/ParticleSystemScriptAccess.h"
#include "Runtime/Math/Vector2f.h"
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

#define PSB_MODULE_CURVE_ONLY_THUNKS(Module, Name, curve) \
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
    }

#define PSB_MODULE_CURVE_THUNKS(Module, Name, curve) \
    PSB_MODULE_CURVE_ONLY_THUNKS(Module, Name, curve) \
    PSB_MODULE_VALUE_THUNKS(Module, float, Name##Multiplier, (curve).GetScalar(), SetCurveScalar(curve, v))

// A speed range: read as (0, 0) without a system, stored as given (nothing orders the ends).
#define PSB_MODULE_RANGE_THUNKS(Module, field) \
    void Module##_INTERNAL_CALL_GetRange(ScriptingObjectPtr self, Vector2f* out) \
    { \
        ParticleSystem* owner = FindParticleSystem(self); \
        if (owner == nullptr) \
        { \
            *out = Vector2f(0.0f, 0.0f); \
            return; \
        } \
        ParticleSystem& s = *owner; \
        *out = field; \
    } \
    void Module##_INTERNAL_CALL_SetRange(ScriptingObjectPtr self, const Vector2f* v) \
    { \
        ParticleSystem& s = BeginModuleWrite(self); \
        field = *v; \
        EndModuleWrite(s); \
    }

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
#define PSB_RANGE_ENTRIES(ClassName, Module) PSB_RANGE_ENTRIES_I(ClassName, Module)
#define PSB_RANGE_ENTRIES_I(ClassName, Module) \
    PSB_ENTRY(ClassName, "INTERNAL_CALL_SetRange", Module##_INTERNAL_CALL_SetRange) \
    PSB_ENTRY(ClassName, "INTERNAL_CALL_GetRange", Module##_INTERNAL_CALL_GetRange)

// Forwarders of the thunk generators, so that PSB_MODULE (below) is expanded before it is pasted.
#define PSB_VALUE_THUNKS(Module, Type, Name, read, write) PSB_MODULE_VALUE_THUNKS(Module, Type, Name, read, write)
#define PSB_VECTOR_THUNKS(Module, Name, field) PSB_MODULE_VECTOR_THUNKS(Module, Name, field)
#define PSB_OBJECT_THUNKS(Module, Name, pptr, write) PSB_MODULE_OBJECT_THUNKS(Module, Name, pptr, write)
#define PSB_CURVE_THUNKS(Module, Name, curve) PSB_MODULE_CURVE_THUNKS(Module, Name, curve)
#define PSB_CURVE_ONLY_THUNKS(Module, Name, curve) PSB_MODULE_CURVE_ONLY_THUNKS(Module, Name, curve)
#define PSB_GRADIENT_THUNKS(Module, Name, gradient) PSB_MODULE_GRADIENT_THUNKS(Module, Name, gradient)
#define PSB_RANGE_THUNKS(Module, field) PSB_MODULE_RANGE_THUNKS(Module, field)

// A table is expanded twice: ModuleTableThunks.inc writes its thunks, ModuleTableEntries.inc its
// registration entries. Before each, define PSB_MODULE (the prefix of the thunk names),
// PSB_CLASS (the script class after "ParticleSystem/") and PSB_TABLE (the table's path).

// Shorthands the tables use to reach a setting from `s`.
#define PSB_MAIN s.GetMainSettings()
#define PSB_INITIAL s.GetModules()->m_InitialModule
#define PSB_EMISSION s.GetModules()->m_EmissionModule
#define PSB_SHAPE s.GetModules()->m_ShapeModule
#define PSB_CUSTOM_DATA s.GetModules()->m_CustomDataModule
#define PSB_TRIGGER s.GetModules()->m_TriggerModule
#define PSB_SUB s.GetModules()->m_SubModule
#define PSB_LIGHTS s.GetModules()->m_LightsModule
#define PSB_TRAIL s.GetModules()->m_TrailModule
#define PSB_NOISE s.GetModules()->m_NoiseModule
#define PSB_COLLISION s.GetModules()->m_CollisionModule
#define PSB_UV s.GetModules()->m_UVModule
#define PSB_VELOCITY s.GetModules()->m_VelocityModule
#define PSB_CLAMP_VELOCITY s.GetModules()->m_ClampVelocityModule
#define PSB_INHERIT_VELOCITY s.GetModules()->m_InheritVelocityModule
#define PSB_FORCE s.GetModules()->m_ForceModule
#define PSB_EXTERNAL_FORCES s.GetModules()->m_ExternalForcesModule
#define PSB_COLOR s.GetModules()->m_ColorModule
#define PSB_COLOR_BY_SPEED s.GetModules()->m_ColorBySpeedModule
#define PSB_SIZE s.GetModules()->m_SizeModule
#define PSB_SIZE_BY_SPEED s.GetModules()->m_SizeBySpeedModule
#define PSB_ROTATION s.GetModules()->m_RotationModule
#define PSB_ROTATION_BY_SPEED s.GetModules()->m_RotationBySpeedModule
