/*
 * Keeps one table of the script classes that the particle bindings name when they fill script
 * lists. The first request builds it and registers the create and free functions as scripting
 * domain callbacks, which replace or drop it. A build looks the classes up by assembly, namespace
 * and name, then compares the script records' sizes with the native ones. References to the table
 * must not be kept past a free or a rebuild.
 */
#include "Modules/ParticleSystem/ScriptBindings/ParticleSystemScriptingClasses.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/ScriptingObjectLayout.h"
#include "Runtime/Mono/ScriptingReflection.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"

namespace
{
const char kParticleSystemAssembly[] = "TovanEngine.ParticleSystemModule.dll";
const char kLegacyParticlesAssembly[] = "TovanEngine.ParticlesLegacyModule.dll";
const char kEngineNamespace[] = "TovanEngine";

ParticleSystemScriptingClasses* s_Classes = nullptr;

// The records native code reads and writes in place must have the size the native side expects;
// a record laid out otherwise would be read past its end, so a mismatch is reported at once.
struct RecordSize
{
    const char* name;
    int32_t bytes;
};
// Sizes leave out the script object header; a slash in a name leads to a nested class.
const RecordSize kRecordSizes[] = {
    {"ParticleSystem/Particle", 120},
    {"ParticleSystem/MinMaxCurve", 32},
    {"ParticleSystem/MinMaxGradient", 56},
    {"ParticleSystem/Burst", 48},
    {"ParticleCollisionEvent", 40},
};

void CheckRecordSizes()
{
    for (const RecordSize& record : kRecordSizes)
    {
        ScriptingClassPtr klass = FindScriptingClass(kParticleSystemAssembly, kEngineNamespace, record.name);
        if (klass == nullptr)
            continue;
        // With a 16-byte header, for example, an instance size of 136 gives 120, which matches the
        // particle record.
        const int32_t bytes = GetScriptingClassInstanceSize(klass) - int32_t(kScriptingObjectHeaderSize);
        if (bytes != record.bytes)
            ErrorStringFormat("The script record %s is %d bytes long where the particle system exchanges %d", record.name, bytes, record.bytes);
    }
}

ParticleSystemScriptingClasses* BuildClasses()
{
    // The block is raw memory and no constructor runs, so a field not assigned below would hold
    // garbage.
    ParticleSystemScriptingClasses* classes = static_cast<ParticleSystemScriptingClasses*>(
        TOVAN_MALLOC_ALIGNED(kMemScriptManager, sizeof(ParticleSystemScriptingClasses), 16));
    // The legacy assembly is optional: a game without legacy particles does not ship it.
    classes->legacyParticle = FindScriptingClass(kLegacyParticlesAssembly, kEngineNamespace, "Particle");
    classes->particleCollisionEvent = FindScriptingClass(kParticleSystemAssembly, kEngineNamespace, "ParticleCollisionEvent");
    classes->particle = FindScriptingClass(kParticleSystemAssembly, kEngineNamespace, "ParticleSystem/Particle");
    classes->particleSystemVertexStream = FindScriptingClass(kParticleSystemAssembly, kEngineNamespace, "ParticleSystemVertexStream");
    if (classes->particle != nullptr)
        CheckRecordSizes();
    return classes;
}
} // namespace

const ParticleSystemScriptingClasses& GetParticleSystemScriptingClasses()
{
    if (s_Classes == nullptr)
    {
        s_Classes = BuildClasses();
        RegisterScriptingDomainCallbacks(&CreateParticleSystemScriptingClasses, &FreeParticleSystemScriptingClasses);
    }
    return *s_Classes;
}

void CreateParticleSystemScriptingClasses()
{
    // Frees first so that an earlier table is not leaked; without one this does nothing.
    FreeParticleSystemScriptingClasses();
    s_Classes = BuildClasses();
}

void FreeParticleSystemScriptingClasses()
{
    if (s_Classes != nullptr)
        TOVAN_FREE(kMemScriptManager, s_Classes);
    // Cleared so that a second free does nothing and the next request builds anew.
    s_Classes = nullptr;
}

void RegisterParticleSystemScriptingClassCallbacks()
{
    RegisterScriptingDomainCallbacks(&CreateParticleSystemScriptingClasses, &FreeParticleSystemScriptingClasses);
}

// Returns null instead of building, so calling it never starts a class lookup.
const ParticleSystemScriptingClasses* GetParticleSystemScriptingClassesIfBuilt() { return s_Classes; }
