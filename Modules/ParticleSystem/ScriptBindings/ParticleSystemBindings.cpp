// The script calls of ParticleSystem itself and of its Particle record. Component calls resolve the
// system and wait for its jobs first; get_playbackSpeed and the Particle calls do not wait.
#include "Modules/ParticleSystem/ScriptBindings/ParticleSystemBindings.h"

#include "Modules/ParticleSystem/Core/ParticleSystemHierarchy.h"
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Modules/ParticleCurrentColor.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ScriptBindings/ModuleBindingThunks.h"
#include "Modules/ParticleSystem/ScriptBindings/ParticleSystemScriptingClasses.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Mono/Bindings/ScriptingListFilling.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
// The highest stream index, used for both the range check and its message so that the two agree.
const int32_t kLastCustomDataStream = kParticleCustomDataStreams - 1;

Transform& TransformOf(ParticleSystem& system)
{
    // The hierarchy calls start from a Transform rather than a system. The result is dereferenced
    // unchecked, so the system's game object must have one.
    return *system.GetGameObject().QueryComponent<Transform>();
}

// ---- Play state over the hierarchy ---------------------------------------------------------------
// The list of sub-emitters met on the way starts with room for the usual hierarchies.
struct HierarchyCall
{
    // The member is constructed with its temporary memory label before this body runs, so the
    // reserve already draws on that memory.
    HierarchyCall() { handled.reserve(32); }
    HandledSubEmitterList handled{kMemTempAlloc};
};

// The order matters here and in the calls below: a raise skips destructors, so the system is
// resolved before the list allocates. Raising later would leave that memory unreleased.
void ParticleSystem_Play(ScriptingObjectPtr self, bool withChildren)
{
    ParticleSystem& s = ResolveAndSyncParticleSystem(self);
    HierarchyCall call;
    PlayHierarchy(TransformOf(s), withChildren, call.handled);
}

void ParticleSystem_Pause(ScriptingObjectPtr self, bool withChildren)
{
    ParticleSystem& s = ResolveAndSyncParticleSystem(self);
    HierarchyCall call;
    PauseHierarchy(TransformOf(s), withChildren, call.handled);
}

// The stop behaviour is handed on as the plain integer from the script; it is not range-checked
// here.
void ParticleSystem_Stop(ScriptingObjectPtr self, bool withChildren, int32_t stopBehavior)
{
    ParticleSystem& s = ResolveAndSyncParticleSystem(self);
    HierarchyCall call;
    StopHierarchy(TransformOf(s), withChildren, stopBehavior, call.handled);
}

void ParticleSystem_Clear(ScriptingObjectPtr self, bool withChildren)
{
    ParticleSystem& s = ResolveAndSyncParticleSystem(self);
    HierarchyCall call;
    ClearHierarchy(TransformOf(s), withChildren, call.handled);
}

// Needs no list of handled sub-emitters, so unlike its neighbours this call builds no
// HierarchyCall.
bool ParticleSystem_IsAlive(ScriptingObjectPtr self, bool withChildren)
{
    ParticleSystem& s = ResolveAndSyncParticleSystem(self);
    return IsAliveHierarchy(TransformOf(s), withChildren);
}

// The two switches are packed into one flag word by ParticleSimulateFlags, and the time follows
// the flags in the native call.
void ParticleSystem_Simulate(ScriptingObjectPtr self, float t, bool withChildren, bool restart, bool fixedTimeStep)
{
    ParticleSystem& s = ResolveAndSyncParticleSystem(self);
    HierarchyCall call;
    SimulateHierarchy(TransformOf(s), withChildren, ParticleSimulateFlags(restart, fixedTimeStep), t, call.handled);
}

// ---- Properties ----------------------------------------------------------------------------------
#define PS_PROPERTY(Type, name, read, write) \
    Type ParticleSystem_get_##name(ScriptingObjectPtr self) \
    { \
        ParticleSystem& s = ResolveAndSyncParticleSystem(self); \
        return read; \
    } \
    void ParticleSystem_set_##name(ScriptingObjectPtr self, Type v) \
    { \
        ParticleSystem& s = ResolveAndSyncParticleSystem(self); \
        write; \
    }
// For read-only properties: no setter is generated, and the second pass adds no entry for one.
#define PS_GETTER(Type, name, read) \
    Type ParticleSystem_get_##name(ScriptingObjectPtr self) \
    { \
        ParticleSystem& s = ResolveAndSyncParticleSystem(self); \
        return read; \
    }
// For values passed by pointer. Here read is a statement that fills out, not an expression to
// return as in the macros above, and write takes its value through the pointer v.
#define PS_BY_REFERENCE(Type, name, read, write) \
    void ParticleSystem_INTERNAL_get_##name(ScriptingObjectPtr self, Type* out) \
    { \
        ParticleSystem& s = ResolveAndSyncParticleSystem(self); \
        read; \
    } \
    void ParticleSystem_INTERNAL_set_##name(ScriptingObjectPtr self, const Type* v) \
    { \
        ParticleSystem& s = ResolveAndSyncParticleSystem(self); \
        write; \
    }
// Functions named by these lines are written by hand, so this pass generates nothing for them; the
// second pass adds their entries.
#define PS_CALL(name, function)
#include "Modules/ParticleSystem/ScriptBindings/ParticleSystemCalls.inc"
#undef PS_PROPERTY
#undef PS_GETTER
#undef PS_BY_REFERENCE
#undef PS_CALL

// Reads the setting without waiting: scripts poll it every frame.
float ParticleSystem_get_playbackSpeed(ScriptingObjectPtr self)
{
    // Skipping the wait does not skip the check: a missing system still raises the empty
    // NullReferenceException.
    return ResolveParticleSystem(self).GetMainSettings().simulationSpeed;
}

void ParticleSystem_set_playbackSpeed(ScriptingObjectPtr self, float v)
{
    // Unlike the getter, the setter waits for the jobs before it changes the speed.
    SetParticleSystemSimulationSpeed(ResolveAndSyncParticleSystem(self), v);
}

// ---- Particles and custom data -------------------------------------------------------------------
void ParticleSystem_SetParticles(ScriptingObjectPtr self, ScriptingArrayPtr particles, int32_t size)
{
    ParticleSystem& s = ResolveAndSyncParticleSystem(self);
    const size_t count = ParticlesToSet(size, GetScriptingArrayLength(particles));
    // Element 0 is looked up only when there is something to set, as an empty array has none. The
    // records are used in place, so the script's particle struct must have exactly the layout of
    // Particle.
    Particle* records = count != 0 ? static_cast<Particle*>(GetScriptingArrayElementPtr(particles, 0, sizeof(Particle))) : nullptr;
    s.SetParticles(records, count);
}

int32_t ParticleSystem_GetParticles(ScriptingObjectPtr self, ScriptingArrayPtr particles)
{
    ParticleSystem& s = ResolveAndSyncParticleSystem(self);
    const int32_t length = GetScriptingArrayLength(particles);
    // Returns before element 0 of an empty array is touched. Otherwise the array length is the
    // room offered, and the result is the number of particles copied.
    if (length <= 0)
        return 0;
    return int32_t(CopyParticlesOut(s, static_cast<Particle*>(GetScriptingArrayElementPtr(particles, 0, sizeof(Particle))), size_t(length)));
}

void CheckCustomDataArguments(ScriptingObjectPtr customData, int32_t streamIndex)
{
    if (customData == nullptr)
        RaiseNullReferenceException("customData is null");
    // The unsigned comparison covers both ends at once: -1 becomes 4294967295 and is refused just
    // like an index past the last stream.
    if (uint32_t(streamIndex) > uint32_t(kLastCustomDataStream))
        RaiseIndexOutOfRangeException("streamIndex (%d) is out of range (0-%d)", streamIndex, kLastCustomDataStream);
}

void ParticleSystem_SetCustomParticleDataInternal(ScriptingObjectPtr self, ScriptingObjectPtr customData, int32_t streamIndex)
{
    ParticleSystem& s = ResolveAndSyncParticleSystem(self);
    // Comes after the resolve, so a missing system is reported ahead of a null list or a bad
    // index. Nothing has been allocated yet, as a raise requires.
    CheckCustomDataArguments(customData, streamIndex);
    ScriptingArrayPtr items = nullptr;
    int32_t count = 0;
    // An unreadable or empty list is not an error: the call ends and the stream keeps its data.
    if (!ReadScriptingList(customData, items, count) || count <= 0)
        return;
    CopyCustomDataIn(s, streamIndex, static_cast<const Vector4f*>(GetScriptingArrayElementPtr(items, 0, sizeof(Vector4f))), size_t(count));
}

int32_t ParticleSystem_GetCustomParticleDataInternal(ScriptingObjectPtr self, ScriptingObjectPtr customData, int32_t streamIndex)
{
    ParticleSystem& s = ResolveAndSyncParticleSystem(self);
    CheckCustomDataArguments(customData, streamIndex);
    // The jobs have finished, so this count still holds when the values are copied below. A system
    // without particle storage counts as 0.
    const int32_t live = int32_t(s.GetParticles() != nullptr ? s.GetParticles()->GetCount() : 0);
    ScriptingArrayPtr items = BeginScriptingListFill(customData, GetCoreScriptingClasses().Class(kCoreVector4), sizeof(Vector4f), live);
    // Without an array there is nothing to fill, so the call leaves without ending the fill.
    if (items == nullptr)
        return 0;
    // With no live particles the copy is skipped, as there may be no element 0, but the fill is
    // still ended with a count of 0.
    if (live > 0)
        CopyCustomDataOut(s, streamIndex, static_cast<Vector4f*>(GetScriptingArrayElementPtr(items, 0, sizeof(Vector4f))), size_t(live));
    EndScriptingListFill(customData, live);
    return live;
}

void ParticleSystem_INTERNAL_CALL_Emit(ScriptingObjectPtr self, int32_t count)
{
    ResolveAndSyncParticleSystem(self).Emit(count);
}

void ParticleSystem_Internal_EmitOld(ScriptingObjectPtr self, Particle* particle)
{
    ResolveAndSyncParticleSystem(self).EmitParticle(*particle);
}

// The script's emit parameters: a particle record, which of its groups override the system's own
// emission, and whether the shape still places particles whose position is set. They are copied
// field by field: the native parameters also carry a pointer, which script bytes must never fill.
struct ScriptEmitParams
{
    // The record is read in place through a script pointer, so the order and size of the fields
    // are a contract with the script's struct. A flag added on one side only would shift the ones
    // after it.
    Particle particle;
    bool positionSet;
    bool velocitySet;
    bool axisOfRotationSet;
    bool rotationSet;
    bool angularVelocitySet;
    bool startSizeSet;
    bool startColorSet;
    bool randomSeedSet;
    bool startLifetimeSet;
    bool applyShapeToPosition;
};

void ParticleSystem_Internal_Emit(ScriptingObjectPtr self, const ScriptEmitParams* script, int32_t count)
{
    ParticleSystem& s = ResolveAndSyncParticleSystem(self);
    ParticleEmitParameters parameters;
    // Copied first because the flags below point at this copy. Both live in the local parameters,
    // which outlast the emission call.
    parameters.particle = script->particle;
    // The values are matched by position and nearly all are bool, so two swapped flags would still
    // compile. Keep the order in step with EmitParams.
    parameters.flags = EmitParams{&parameters.particle, script->positionSet, script->velocitySet, script->axisOfRotationSet,
        script->rotationSet, script->angularVelocitySet, script->startSizeSet, script->startColorSet, script->randomSeedSet,
        script->startLifetimeSet};
    parameters.applyShapeToPosition = script->applyShapeToPosition;
    s.EmitWithParameters(parameters, count);
}

// ---- The Particle record's evaluations (no job wait) --------------------------------------------
void ParticleSizes(ParticleSystem& s, const Particle& particle, bool threeAxes, float* sizes)
{
    // Both size modules work in turn on the same array, which the caller has filled with the start
    // size; with both disabled that size comes back unchanged. The array holds one float when
    // threeAxes is false and three when it is true.
    const ParticleSystemModules& modules = *s.GetModules();
    if (modules.m_SizeModule.GetEnabled())
        modules.m_SizeModule.GetParticleSizeMultiplier(particle, threeAxes, sizes);
    if (modules.m_SizeBySpeedModule.GetEnabled())
        modules.m_SizeBySpeedModule.GetParticleSizeMultiplier(particle, threeAxes, sizes);
}

float Particle_GetCurrentSize(ScriptingObjectPtr system, const Particle* particle)
{
    ParticleSystem& s = ResolveParticleSystem(system);
    // Only x is used, even if the system sizes its particles per axis; GetCurrentSize3D covers
    // that case.
    float size = particle->startSize.x;
    ParticleSizes(s, *particle, false, &size);
    return size;
}

void Particle_INTERNAL_CALL_GetCurrentSize3D(ScriptingObjectPtr system, const Particle* particle, Vector3f* out)
{
    ParticleSystem& s = ResolveParticleSystem(system);
    const bool perAxis = s.GetParticles() != nullptr && s.GetParticles()->UsesSize3D();
    const float x = particle->startSize.x;
    // A start size of (2, 5, 7) gives 2, 5, 7 with per-axis sizes and 2, 2, 2 without. A system
    // without particle storage counts as uniform.
    float sizes[3] = {x, perAxis ? particle->startSize.y : x, perAxis ? particle->startSize.z : x};
    ParticleSizes(s, *particle, true, sizes);
    *out = Vector3f(sizes[0], sizes[1], sizes[2]);
}

void Particle_INTERNAL_CALL_GetCurrentColor(ScriptingObjectPtr system, const Particle* particle, ColorRGBA32* out)
{
    ParticleSystem& s = ResolveParticleSystem(system);
    *out = GetCurrentParticleColor(*s.GetModules(), *particle);
}

// Adjacent string literals are joined by the compiler, so name must be a literal. The trailing
// comma is part of the macro, which lets table lines follow each other without separators.
#define PS_ENTRY(name, function) {"TovanEngine.ParticleSystem::" name, reinterpret_cast<const void*>(&function)},
// The macros now take their second meaning: a property line yields two entries, whose names and
// functions match those generated in the first pass.
#define PS_PROPERTY(Type, name, read, write) PS_ENTRY("get_" #name, ParticleSystem_get_##name) PS_ENTRY("set_" #name, ParticleSystem_set_##name)
#define PS_GETTER(Type, name, read) PS_ENTRY("get_" #name, ParticleSystem_get_##name)
#define PS_BY_REFERENCE(Type, name, read, write) \
    PS_ENTRY("INTERNAL_get_" #name, ParticleSystem_INTERNAL_get_##name) PS_ENTRY("INTERNAL_set_" #name, ParticleSystem_INTERNAL_set_##name)
#define PS_CALL(name, function) PS_ENTRY(name, function)
const InternalCallEntry kParticleSystemCalls[] = {
#include "Modules/ParticleSystem/ScriptBindings/ParticleSystemCalls.inc"
    {nullptr, nullptr}};

// Listed by hand, as there is no table for the nested record. These functions take the system as
// first argument and the particle by pointer.
const InternalCallEntry kParticleCalls[] = {
    {"TovanEngine.ParticleSystem/Particle::GetCurrentSize", reinterpret_cast<const void*>(&Particle_GetCurrentSize)},
    {"TovanEngine.ParticleSystem/Particle::INTERNAL_CALL_GetCurrentSize3D", reinterpret_cast<const void*>(&Particle_INTERNAL_CALL_GetCurrentSize3D)},
    {"TovanEngine.ParticleSystem/Particle::INTERNAL_CALL_GetCurrentColor", reinterpret_cast<const void*>(&Particle_INTERNAL_CALL_GetCurrentColor)},
    {nullptr, nullptr}};
} // namespace

uint32_t ParticleSimulateFlags(bool restart, bool fixedTimeStep)
{
    // The flags are added, so restart alone gives its own constant, both give the sum and neither
    // gives 0.
    return (restart ? uint32_t(kParticleSimulateRestart) : 0u) + (fixedTimeStep ? uint32_t(kParticleSimulateFixedStep) : 0u);
}

// The arrays are local to this source file; these getters hand them to the registration list,
// which needs no cleanup as they are static.
const InternalCallEntry* GetParticleSystemBindingBlock() { return kParticleSystemCalls; }
const InternalCallEntry* GetParticleBindingBlock() { return kParticleCalls; }
