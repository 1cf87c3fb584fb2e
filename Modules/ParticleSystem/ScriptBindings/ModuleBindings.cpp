// The script calls of the main, emission and shape modules, generated from their tables.
#include "Modules/ParticleSystem/ScriptBindings/ModuleBindings.h"

#include <cstring>
#include "Modules/ParticleSystem/ScriptBindings/ModuleBindingThunks.h"
#include "Runtime/Mono/ScriptingExceptions.h"

namespace
{
// A new mesh source drops the shape's cached mesh so that the next emission finds the new one;
// setting the same source again keeps it.
template<class Reference>
void SetShapeMeshSource(ShapeModule& shape, Reference& reference, InstanceID id)
{
    // The old id has to be compared before the write below, since afterwards the two would match
    // and the stale mesh would stay. Setting id 42 over 42 skips the clear; 42 to 43 drops the
    // mesh.
    if (reference.GetInstanceID() != id)
        shape.ClearCachedMesh();
    reference.SetInstanceID(id);
}

// A new sub-mesh selection drops the cached mesh too: the next emission builds the sampling tables
// of the selected sub-meshes again instead of sampling the old selection.
template<class Value>
void SetShapeMeshSelection(ShapeModule& shape, Value& field, Value value)
{
    if (field != value)
        shape.ClearCachedMesh();
    field = value;
}

// First of two passes over the call tables: each property line becomes its thunk functions here.
// The second pass, further down, turns the same lines into registration entries, so a line added
// to a table gets both.
#define MODULE_VALUE(Type, Name, read, write) PSB_MODULE_VALUE_THUNKS(MainModule, Type, Name, read, write)
#define MODULE_VECTOR(Name, field) PSB_MODULE_VECTOR_THUNKS(MainModule, Name, field)
#define MODULE_OBJECT(ScriptType, Name, pptr, write) PSB_MODULE_OBJECT_THUNKS(MainModule, Name, pptr, write)
#define MODULE_CURVE(Name, curve) PSB_MODULE_CURVE_THUNKS(MainModule, Name, curve)
#define MODULE_GRADIENT(Name, gradient) PSB_MODULE_GRADIENT_THUNKS(MainModule, Name, gradient)
// Calls written by hand need no thunk, so their table lines expand to nothing in this pass. The
// macro stays defined for the emission and shape tables too.
#define MODULE_CALL(Name, function)
#include "Modules/ParticleSystem/ScriptBindings/MainModuleCalls.inc"
#undef MODULE_VALUE
#undef MODULE_VECTOR
#undef MODULE_OBJECT
#undef MODULE_CURVE
#undef MODULE_GRADIENT

#define MODULE_VALUE(Type, Name, read, write) PSB_MODULE_VALUE_THUNKS(EmissionModule, Type, Name, read, write)
#define MODULE_CURVE(Name, curve) PSB_MODULE_CURVE_THUNKS(EmissionModule, Name, curve)
#include "Modules/ParticleSystem/ScriptBindings/EmissionModuleCalls.inc"
#undef MODULE_VALUE
#undef MODULE_CURVE

#define MODULE_VALUE(Type, Name, read, write) PSB_MODULE_VALUE_THUNKS(ShapeModule, Type, Name, read, write)
#define MODULE_VECTOR(Name, field) PSB_MODULE_VECTOR_THUNKS(ShapeModule, Name, field)
#define MODULE_OBJECT(ScriptType, Name, pptr, write) PSB_MODULE_OBJECT_THUNKS(ShapeModule, Name, pptr, write)
#define MODULE_CURVE(Name, curve) PSB_MODULE_CURVE_THUNKS(ShapeModule, Name, curve)
#include "Modules/ParticleSystem/ScriptBindings/ShapeModuleCalls.inc"
#undef MODULE_VALUE
#undef MODULE_VECTOR
#undef MODULE_OBJECT
#undef MODULE_CURVE
#undef MODULE_CALL
} // namespace

// Answers the zeroed record when the system is missing or no burst is in use. Otherwise the index
// is clamped, where the setter refuses it, and nothing waits for the jobs.
void EmissionModule_INTERNAL_CALL_GetBurst(ScriptingObjectPtr self, int32_t index, ScriptBurst* out)
{
    // The record of zeros: time 0, a constant count of 0, no repeats.
    std::memset(static_cast<void*>(out), 0, sizeof(ScriptBurst));
    ParticleSystem* owner = FindParticleSystem(self);
    if (owner == nullptr)
        return;
    const EmissionModule& emission = owner->GetModules()->m_EmissionModule;
    const int32_t count = emission.GetBurstsInUse();
    if (count == 0)
        return;
    const ParticleSystemEmissionBurst& burst = emission.m_Bursts[ClampedBurstIndex(index, count)];
    out->time = burst.time;
    // Fills only the fields of the stored curve mode; the rest of the record stays zero because of
    // the memset above.
    MinMaxCurveToScript(burst.countCurve, out->count);
    // One cycle reads as 0 repeats and zero cycles as -1. The 64-bit subtraction keeps an unsigned
    // 0 from wrapping.
    out->repeatCount = int32_t(int64_t(burst.cycleCount) - 1);
    out->repeatInterval = burst.repeatInterval;
}

// A missing system is ignored without an exception, while a bad index or curve mode raises. These
// checks precede the wait and the first write, so a refused call leaves the burst as it was. Only
// the slot is written; the number of bursts in use is not changed here.
void EmissionModule_INTERNAL_CALL_SetBurst(ScriptingObjectPtr self, int32_t index, const ScriptBurst* value)
{
    if (FindParticleSystem(self) == nullptr)
        return;
    if (index < 0 || index >= EmissionModule::kMaxBursts)
        RaiseIndexOutOfRangeException("index (%d) is out of bounds (0-%d)", index, EmissionModule::kMaxBursts - 1);
    CheckScriptCurveMode(value->count);
    ParticleSystem& s = ResolveAndSyncParticleSystem(self);
    ParticleSystemEmissionBurst& burst = s.GetModules()->m_EmissionModule.m_Bursts[index];
    burst.time = value->time;
    // INT32_MAX repeats become 2147483648 cycles, which fits the unsigned field but would overflow
    // a signed 32-bit addition.
    burst.cycleCount = uint32_t(int64_t(value->repeatCount) + 1);
    burst.repeatInterval = value->repeatInterval;
    MinMaxCurveFromScript(value->count, burst.countCurve);
    EndModuleWrite(s);
}

int32_t ClampedBurstIndex(int32_t index, int32_t count)
{
    // With 3 bursts in use, index 7 gives 2 and index -1 gives 0. A count of 0 would give -1 for
    // index 0, hence the caller's early return.
    return index < 0 ? 0 : (index >= count ? count - 1 : index);
}

namespace
{
// Second pass over the tables. ClassName and ModuleName are looked up when a table line expands,
// not here, so one set of macros serves all three blocks.
#define MODULE_VALUE(Type, Name, read, write) PSB_PAIR_ENTRIES(ClassName, ModuleName, Name)
#define MODULE_VECTOR(Name, field) PSB_VECTOR_ENTRIES(ClassName, ModuleName, Name)
#define MODULE_OBJECT(ScriptType, Name, pptr, write) PSB_PAIR_ENTRIES(ClassName, ModuleName, Name)
#define MODULE_CURVE(Name, curve) PSB_CURVE_ENTRIES(ClassName, ModuleName, Name)
#define MODULE_GRADIENT(Name, gradient) PSB_PAIR_ENTRIES(ClassName, ModuleName, Name)
#define MODULE_CALL(Name, function) PSB_ENTRY(ClassName, Name, function)

#define ClassName "MainModule"
#define ModuleName MainModule
// The closing null pair marks the end of the block, as no length is passed along with it.
const InternalCallEntry kMainModuleCalls[] = {
#include "Modules/ParticleSystem/ScriptBindings/MainModuleCalls.inc"
    {nullptr, nullptr}};
#undef ClassName
#undef ModuleName

#define ClassName "EmissionModule"
#define ModuleName EmissionModule
const InternalCallEntry kEmissionModuleCalls[] = {
#include "Modules/ParticleSystem/ScriptBindings/EmissionModuleCalls.inc"
    {nullptr, nullptr}};
#undef ClassName
#undef ModuleName

#define ClassName "ShapeModule"
#define ModuleName ShapeModule
const InternalCallEntry kShapeModuleCalls[] = {
#include "Modules/ParticleSystem/ScriptBindings/ShapeModuleCalls.inc"
    {nullptr, nullptr}};
#undef ClassName
#undef ModuleName
#undef MODULE_VALUE
#undef MODULE_VECTOR
#undef MODULE_OBJECT
#undef MODULE_CURVE
#undef MODULE_GRADIENT
#undef MODULE_CALL
} // namespace

const InternalCallEntry* GetMainModuleBindingBlock() { return kMainModuleCalls; }
const InternalCallEntry* GetEmissionModuleBindingBlock() { return kEmissionModuleCalls; }
const InternalCallEntry* GetShapeModuleBindingBlock() { return kShapeModuleCalls; }
