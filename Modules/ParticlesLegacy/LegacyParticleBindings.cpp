// Script entries of the legacy emitter, animator and renderer. Every call first resolves its
// native component; a destroyed one raises a null-reference exception with an empty message.
#include "Modules/ParticlesLegacy/LegacyParticleBindings.h"

#include "Modules/ParticlesLegacy/ParticleAnimator.h"
#include "Modules/ParticlesLegacy/ParticleEmitter.h"
#include "Modules/ParticlesLegacy/ParticleRenderer.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
// Null means not built yet or freed by a domain unload. GetLegacyParticleScriptingClasses builds
// it again on demand, so other code should go through that function instead of reading this
// pointer.
LegacyParticleScriptingClasses* s_Classes = nullptr;
// Kept apart from s_Classes because FreeClasses resets that pointer: a later first use then builds
// the cache again without registering the two domain callbacks a second time.
bool s_DomainCallbacksRegistered = false;

// Element sizes used both to create the script arrays and to step through them. Each has to equal
// the size of the matching script struct, or element addresses drift: a particle is 60 bytes,
// which is 15 floats, while a colour and a rectangle are four floats, 16 bytes.
constexpr int32_t kScriptParticleBytes = 60;
constexpr int32_t kScriptColorBytes = 16;
constexpr int32_t kScriptRectBytes = 16;

// The memory comes raw from the allocator and no constructor runs, so each handle has to be
// assigned here. A field added to the struct holds garbage until this function sets it.
LegacyParticleScriptingClasses* BuildClasses()
{
    auto* classes = static_cast<LegacyParticleScriptingClasses*>(TOVAN_MALLOC_ALIGNED(kMemScriptManager, sizeof(LegacyParticleScriptingClasses), 16));
    classes->particle = FindScriptingClass("TovanEngine.ParticlesLegacyModule.dll", "TovanEngine", "Particle");
    classes->particleSystemParticle = FindScriptingClass("TovanEngine.ParticleSystemModule.dll", "TovanEngine", "ParticleSystem/Particle");
    return classes;
}

// Does nothing to an empty cache, so it can run before the first build or twice in a row. The
// memory label has to match the one BuildClasses allocates with.
void FreeClasses()
{
    if (s_Classes != nullptr)
        TOVAN_FREE(kMemScriptManager, s_Classes);
    s_Classes = nullptr;
}

// Runs when a script domain has loaded. The old block is freed first, because BuildClasses returns
// a new one and the assignment would otherwise lose the only pointer to it.
void RebuildClasses()
{
    FreeClasses();
    s_Classes = BuildClasses();
}

// Turns a script object into its native component for the entries below. A null script object, one
// without a native object and one of another type all end in the same exception. The type check
// has to come before the cast, since static_cast checks nothing at run time.
template<class T>
T& Self(ScriptingObjectPtr self)
{
    Object* object = self != nullptr ? GetEngineObjectFromScriptingObject(self) : nullptr;
    if (object == nullptr || !object->Is<T>())
        RaiseNullException();
    return static_cast<T&>(*object);
}

// Memory layout shared with the script side, read in place through a pointer. Field order and
// types have to match the script's struct: 12 + 12 + 4 + 4 + 16 + 4 + 4 = 56 bytes, without
// padding.
struct ScriptEmitArguments
{
    Vector3f position;
    Vector3f velocity;
    float size;
    float energy;
    ColorRGBAf color;
    float rotation;
    float angularVelocity;
};
// Catches a change of size only; two swapped floats, such as size and energy, would still pass.
static_assert(sizeof(ScriptEmitArguments) == 56, "the script's explicit-emission record");

// ---- ParticleEmitter ----------------------------------------------------------------------------
#define EMITTER_FLOAT(Name, Getter, Setter)                                                          \
    float ParticleEmitter_get_##Name(ScriptingObjectPtr self) { return Self<ParticleEmitter>(self).Getter(); } \
    void ParticleEmitter_set_##Name(ScriptingObjectPtr self, float value) { Self<ParticleEmitter>(self).Setter(value); }
#define EMITTER_BOOL(Name, Getter, Setter)                                                           \
    bool ParticleEmitter_get_##Name(ScriptingObjectPtr self) { return Self<ParticleEmitter>(self).Getter(); } \
    void ParticleEmitter_set_##Name(ScriptingObjectPtr self, bool value) { Self<ParticleEmitter>(self).Setter(value); }
// Vectors cross by pointer in both directions: the getter writes into the caller's storage instead
// of returning a struct. The INTERNAL_ prefix is part of the name that VECTOR_PAIR pastes in the
// call table.
#define EMITTER_VECTOR(Name, Getter, Setter)                                                         \
    void ParticleEmitter_INTERNAL_get_##Name(ScriptingObjectPtr self, Vector3f* out) { *out = Self<ParticleEmitter>(self).Getter(); } \
    void ParticleEmitter_INTERNAL_set_##Name(ScriptingObjectPtr self, const Vector3f* value) { Self<ParticleEmitter>(self).Setter(*value); }
// Each line expands to a getter and a setter, here ParticleEmitter_get_emit and
// ParticleEmitter_set_emit. PAIR pastes the same names in the call table, so a property renamed
// here has to be renamed there too, or the table no longer compiles.
EMITTER_BOOL(emit, GetEmit, SetEmit)
EMITTER_FLOAT(minSize, GetMinSize, SetMinSize)
EMITTER_FLOAT(maxSize, GetMaxSize, SetMaxSize)
EMITTER_FLOAT(minEnergy, GetMinEnergy, SetMinEnergy)
EMITTER_FLOAT(maxEnergy, GetMaxEnergy, SetMaxEnergy)
EMITTER_FLOAT(minEmission, GetMinEmission, SetMinEmission)
EMITTER_FLOAT(maxEmission, GetMaxEmission, SetMaxEmission)
EMITTER_FLOAT(emitterVelocityScale, GetEmitterVelocityScale, SetEmitterVelocityScale)
EMITTER_VECTOR(worldVelocity, GetWorldVelocity, SetWorldVelocity)
EMITTER_VECTOR(localVelocity, GetLocalVelocity, SetLocalVelocity)
EMITTER_VECTOR(rndVelocity, GetRndVelocity, SetRndVelocity)
EMITTER_BOOL(useWorldSpace, GetUseWorldSpace, SetUseWorldSpace)
EMITTER_BOOL(rndRotation, GetRndRotation, SetRndRotation)
EMITTER_FLOAT(angularVelocity, GetAngularVelocity, SetAngularVelocity)
EMITTER_FLOAT(rndAngularVelocity, GetRndAngularVelocity, SetRndAngularVelocity)
EMITTER_BOOL(enabled, GetEnabled, SetEnabled)
#undef EMITTER_FLOAT
#undef EMITTER_BOOL
#undef EMITTER_VECTOR

ScriptingArrayPtr ParticleEmitter_get_particles(ScriptingObjectPtr self)
{
    ParticleEmitter& emitter = Self<ParticleEmitter>(self);
    // The count is taken once and used for both the array length and the read, so the two can't
    // disagree.
    const int32_t count = int32_t(emitter.GetParticles().size());
    ScriptingClassPtr particleClass = GetLegacyParticleScriptingClasses().particle;
    // A class that wasn't found leaves a null handle in the cache. It is checked before the array
    // is created, so that the script gets a message naming the missing class.
    if (particleClass == nullptr)
        RaiseTovanException("The script class Particle is missing from TovanEngine.ParticlesLegacyModule.dll");
    ScriptingArrayPtr array = CreateScriptingArray(particleClass, kScriptParticleBytes, count);
    // An empty array has no element 0 whose address could be taken, so the read is skipped and the
    // script receives an array of length zero, not null.
    if (count > 0)
        emitter.ReadParticles(static_cast<float*>(GetScriptingArrayElementPtr(array, 0, kScriptParticleBytes)), 0, count);
    return array;
}

// Replaces the emitter's particles with the script array. A null array and an empty one both reach
// WriteParticles as a null pointer with count 0.
void ParticleEmitter_set_particles(ScriptingObjectPtr self, ScriptingArrayPtr particles)
{
    ParticleEmitter& emitter = Self<ParticleEmitter>(self);
    // Handled before the length is asked for, so a null array is accepted here, whereas the colour
    // and UV setters raise an exception for it.
    if (particles == nullptr)
    {
        emitter.WriteParticles(nullptr, 0);
        return;
    }
    const int32_t count = GetScriptingArrayLength(particles);
    // The elements are passed as one block of floats, 15 to a particle, in the same layout
    // ParticleEmitter_get_particles fills. Element 0 is addressed only when it exists.
    emitter.WriteParticles(count > 0 ? static_cast<const float*>(GetScriptingArrayElementPtr(particles, 0, kScriptParticleBytes)) : nullptr, count);
}

int32_t ParticleEmitter_get_particleCount(ScriptingObjectPtr self)
{
    // Reads the size directly, so a script that needs only the number avoids the array copy made
    // by ParticleEmitter_get_particles.
    return int32_t(Self<ParticleEmitter>(self).GetParticles().size());
}

void ParticleEmitter_INTERNAL_CALL_ClearParticles(ScriptingObjectPtr self)
{
    Self<ParticleEmitter>(self).ClearParticles();
}

void ParticleEmitter_Emit2(ScriptingObjectPtr self, int32_t count)
{
    ParticleEmitter& emitter = Self<ParticleEmitter>(self);
    // The reset has to precede the emission, which would otherwise run with the emitter position
    // kept from before this call. The zero passed on the next line means that the burst covers no
    // span of time.
    emitter.ResetEmitterPos();
    emitter.EmitParticles(count, 0.0f);
}

// Emits one particle with values chosen by the script. The component is resolved before the record
// is checked, so a destroyed emitter is reported first even when both are bad.
void ParticleEmitter_Emit3(ScriptingObjectPtr self, const ScriptEmitArguments* arguments)
{
    ParticleEmitter& emitter = Self<ParticleEmitter>(self);
    RaiseNullReferenceIfNull(arguments);
    const ScriptEmitArguments& a = *arguments;
    // The script's colour has float channels, while the particle takes a ColorRGBA32, so it is
    // converted here and fine differences between channel values are lost.
    emitter.EmitParticle(a.position, a.velocity, a.size, a.energy, ColorRGBA32(a.color), a.rotation, a.angularVelocity);
}

// Runs the emitter's own Update with a time step picked by the script, in addition to whatever
// updates the emitter gets elsewhere.
void ParticleEmitter_Simulate(ScriptingObjectPtr self, float deltaTime)
{
    Self<ParticleEmitter>(self).Update(deltaTime);
}

// ---- ParticleAnimator ---------------------------------------------------------------------------
#define ANIMATOR_VALUE(Type, Name, Getter, Setter)                                                    \
    Type ParticleAnimator_get_##Name(ScriptingObjectPtr self) { return Self<ParticleAnimator>(self).Getter(); } \
    void ParticleAnimator_set_##Name(ScriptingObjectPtr self, Type value) { Self<ParticleAnimator>(self).Setter(value); }
#define ANIMATOR_VECTOR(Name, Getter, Setter)                                                         \
    void ParticleAnimator_INTERNAL_get_##Name(ScriptingObjectPtr self, Vector3f* out) { *out = Self<ParticleAnimator>(self).Getter(); } \
    void ParticleAnimator_INTERNAL_set_##Name(ScriptingObjectPtr self, const Vector3f* value) { Self<ParticleAnimator>(self).Setter(*value); }
// These lines generate the accessors whose names the call table pastes again. Autodestruct and the
// colour animation are written out by hand below, because their types differ between script and
// native side.
ANIMATOR_VALUE(bool, doesAnimateColor, GetDoesAnimateColor, SetDoesAnimateColor)
ANIMATOR_VECTOR(worldRotationAxis, GetWorldRotationAxis, SetWorldRotationAxis)
ANIMATOR_VECTOR(localRotationAxis, GetLocalRotationAxis, SetLocalRotationAxis)
ANIMATOR_VALUE(float, sizeGrow, GetSizeGrow, SetSizeGrow)
ANIMATOR_VECTOR(rndForce, GetRndForce, SetRndForce)
ANIMATOR_VECTOR(force, GetForce, SetForce)
ANIMATOR_VALUE(float, damping, GetDamping, SetDamping)
#undef ANIMATOR_VALUE
#undef ANIMATOR_VECTOR

bool ParticleAnimator_get_autodestruct(ScriptingObjectPtr self)
{
    // The native side keeps a state number, not a flag, so every nonzero state reads as true in
    // the script.
    return Self<ParticleAnimator>(self).GetAutodestructState() != 0;
}

void ParticleAnimator_set_autodestruct(ScriptingObjectPtr self, bool value)
{
    Self<ParticleAnimator>(self).SetAutodestruct(value);
}

ScriptingArrayPtr ParticleAnimator_get_colorAnimation(ScriptingObjectPtr self)
{
    ParticleAnimator& animator = Self<ParticleAnimator>(self);
    // The length is fixed at 5 because GetColorAnimation receives only a pointer and no count. The
    // setter below demands the same length.
    ScriptingArrayPtr array = CreateScriptingArray(GetCoreScriptingClasses().Class(kCoreColor), kScriptColorBytes, 5);
    animator.GetColorAnimation(static_cast<ColorRGBAf*>(GetScriptingArrayElementPtr(array, 0, kScriptColorBytes)));
    return array;
}

// The array is checked before the component is resolved, so a null or wrongly sized array is
// reported even for a destroyed animator.
void ParticleAnimator_set_colorAnimation(ScriptingObjectPtr self, ScriptingArrayPtr colors)
{
    RaiseNullReferenceIfNull(colors);
    // SetColorAnimation gets no count, so a shorter array would be read past its end; an array of
    // 4 or 6 colours is refused here.
    if (GetScriptingArrayLength(colors) != 5)
        RaiseTovanException(" Array needs to contain exactly 5 Colors for colorAnimation.");
    Self<ParticleAnimator>(self).SetColorAnimation(static_cast<const ColorRGBAf*>(GetScriptingArrayElementPtr(colors, 0, kScriptColorBytes)));
}

// ---- ParticleRenderer ---------------------------------------------------------------------------
#define RENDERER_VALUE(Type, Name, Getter, Setter)                                                    \
    Type ParticleRenderer_get_##Name(ScriptingObjectPtr self) { return Self<ParticleRenderer>(self).Getter(); } \
    void ParticleRenderer_set_##Name(ScriptingObjectPtr self, Type value) { Self<ParticleRenderer>(self).Setter(value); }
RENDERER_VALUE(int32_t, particleRenderMode, GetRenderMode, SetRenderMode)
RENDERER_VALUE(float, lengthScale, GetLengthScale, SetLengthScale)
RENDERER_VALUE(float, velocityScale, GetVelocityScale, SetVelocityScale)
RENDERER_VALUE(float, cameraVelocityScale, GetCameraVelocityScale, SetCameraVelocityScale)
RENDERER_VALUE(float, maxParticleSize, GetMaxParticleSize, SetMaxParticleSize)
RENDERER_VALUE(int32_t, uvAnimationXTile, GetXTile, SetUVAnimationXTile)
RENDERER_VALUE(int32_t, uvAnimationYTile, GetYTile, SetUVAnimationYTile)
RENDERER_VALUE(float, uvAnimationCycles, GetCycles, SetUVAnimationCycles)
#undef RENDERER_VALUE

ScriptingArrayPtr ParticleRenderer_get_uvTiles(ScriptingObjectPtr self)
{
    // A reference to the renderer's own array, not a copy. The loop below copies the frames out
    // one by one, and with no frames it doesn't run and the script gets an empty array.
    const dynamic_array<Rectf>& frames = Self<ParticleRenderer>(self).GetUVFrames();
    ScriptingArrayPtr array = CreateScriptingArray(GetCoreScriptingClasses().Class(kCoreRect), kScriptRectBytes, int32_t(frames.size()));
    for (size_t i = 0; i < frames.size(); ++i)
        *static_cast<Rectf*>(GetScriptingArrayElementPtr(array, int32_t(i), kScriptRectBytes)) = frames[i];
    return array;
}

void ParticleRenderer_set_uvTiles(ScriptingObjectPtr self, ScriptingArrayPtr tiles)
{
    RaiseNullReferenceIfNull(tiles);
    ParticleRenderer& renderer = Self<ParticleRenderer>(self);
    const int32_t count = GetScriptingArrayLength(tiles);
    // An empty script array arrives as a null pointer with count 0, since it has no element 0 to
    // address.
    renderer.SetUVFrames(count > 0 ? static_cast<const Rectf*>(GetScriptingArrayElementPtr(tiles, 0, kScriptRectBytes)) : nullptr, count);
}

// Builds the lookup name and the function address from the same two words: CALL(ParticleEmitter,
// Emit2) gives "TovanEngine.ParticleEmitter::Emit2" and &ParticleEmitter_Emit2. The cast drops the
// function's type, so the compiler can't notice a signature that differs from the script's
// declaration.
#define CALL(Class, Name) {"TovanEngine." #Class "::" #Name, reinterpret_cast<const void*>(&Class##_##Name)}
#define PAIR(Class, Name) CALL(Class, get_##Name), CALL(Class, set_##Name)
#define VECTOR_PAIR(Class, Name) CALL(Class, INTERNAL_get_##Name), CALL(Class, INTERNAL_set_##Name)
// Every function that scripts may call needs an entry here, and its text has to match the script's
// class and method name exactly. The null entry at the end marks the end of the table and has to
// stay last.
const InternalCallEntry kLegacyParticleCalls[] = {
    PAIR(ParticleEmitter, emit),
    PAIR(ParticleEmitter, minSize),
    PAIR(ParticleEmitter, maxSize),
    PAIR(ParticleEmitter, minEnergy),
    PAIR(ParticleEmitter, maxEnergy),
    PAIR(ParticleEmitter, minEmission),
    PAIR(ParticleEmitter, maxEmission),
    PAIR(ParticleEmitter, emitterVelocityScale),
    VECTOR_PAIR(ParticleEmitter, worldVelocity),
    VECTOR_PAIR(ParticleEmitter, localVelocity),
    VECTOR_PAIR(ParticleEmitter, rndVelocity),
    PAIR(ParticleEmitter, useWorldSpace),
    PAIR(ParticleEmitter, rndRotation),
    PAIR(ParticleEmitter, angularVelocity),
    PAIR(ParticleEmitter, rndAngularVelocity),
    PAIR(ParticleEmitter, particles),
    CALL(ParticleEmitter, get_particleCount),
    CALL(ParticleEmitter, INTERNAL_CALL_ClearParticles),
    CALL(ParticleEmitter, Emit2),
    CALL(ParticleEmitter, Emit3),
    CALL(ParticleEmitter, Simulate),
    PAIR(ParticleEmitter, enabled),
    PAIR(ParticleAnimator, doesAnimateColor),
    VECTOR_PAIR(ParticleAnimator, worldRotationAxis),
    VECTOR_PAIR(ParticleAnimator, localRotationAxis),
    PAIR(ParticleAnimator, sizeGrow),
    VECTOR_PAIR(ParticleAnimator, rndForce),
    VECTOR_PAIR(ParticleAnimator, force),
    PAIR(ParticleAnimator, damping),
    PAIR(ParticleAnimator, autodestruct),
    PAIR(ParticleAnimator, colorAnimation),
    PAIR(ParticleRenderer, particleRenderMode),
    PAIR(ParticleRenderer, lengthScale),
    PAIR(ParticleRenderer, velocityScale),
    PAIR(ParticleRenderer, cameraVelocityScale),
    PAIR(ParticleRenderer, maxParticleSize),
    PAIR(ParticleRenderer, uvAnimationXTile),
    PAIR(ParticleRenderer, uvAnimationYTile),
    PAIR(ParticleRenderer, uvAnimationCycles),
    PAIR(ParticleRenderer, uvTiles),
    {nullptr, nullptr},
};
#undef CALL
#undef PAIR
#undef VECTOR_PAIR
// The + 1 is the null end entry. A new property adds two calls, so both the 75 and the count in
// the message have to change with it.
static_assert(sizeof(kLegacyParticleCalls) / sizeof(kLegacyParticleCalls[0]) == 75 + 1, "39 emitter, 18 animator and 18 renderer calls");
} // namespace

// The returned reference points into the cache, which a domain unload frees and a load replaces.
// Fetch it again for each use, as ParticleEmitter_get_particles does, and don't keep it across a
// reload.
const LegacyParticleScriptingClasses& GetLegacyParticleScriptingClasses()
{
    if (s_Classes == nullptr)
    {
        s_Classes = BuildClasses();
        // Registered only after the first build, so a program that never asks for these classes
        // has no rebuild on domain loads.
        if (!s_DomainCallbacksRegistered)
            RegisterScriptingDomainCallbacks(&RebuildClasses, &FreeClasses);
        s_DomainCallbacksRegistered = true;
    }
    return *s_Classes;
}

void RegisterLegacyParticleBindings()
{
    RegisterInternalCallBlock(kLegacyParticleCalls);
}
