#include "Modules/ParticleSystem/ScriptBindings/ParticleSystemScriptingClasses.h"

#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"

namespace
{
const char kParticleSystemAssembly[] = "TovanEngine.ParticleSystemModule.dll";
const char kLegacyParticlesAssembly[] = "TovanEngine.ParticlesLegacyModule.dll";
const char kEngineNamespace[] = "TovanEngine";

ParticleSystemScriptingClasses* s_Classes = nullptr;

ParticleSystemScriptingClasses* BuildClasses()
{
    ParticleSystemScriptingClasses* classes = static_cast<ParticleSystemScriptingClasses*>(
        TOVAN_MALLOC_ALIGNED(kMemScriptManager, sizeof(ParticleSystemScriptingClasses), 16));
    // The legacy assembly is optional: a game without legacy particles does not ship it.
    classes->legacyParticle = FindScriptingClass(kLegacyParticlesAssembly, kEngineNamespace, "Particle");
    classes->particleCollisionEvent = FindScriptingClass(kParticleSystemAssembly, kEngineNamespace, "ParticleCollisionEvent");
    classes->particle = FindScriptingClass(kParticleSystemAssembly, kEngineNamespace, "ParticleSystem/Particle");
    classes->particleSystemVertexStream = FindScriptingClass(kParticleSystemAssembly, kEngineNamespace, "ParticleSystemVertexStream");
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
    FreeParticleSystemScriptingClasses();
    s_Classes = BuildClasses();
}

void FreeParticleSystemScriptingClasses()
{
    if (s_Classes != nullptr)
        TOVAN_FREE(kMemScriptManager, s_Classes);
    s_Classes = nullptr;
}

const ParticleSystemScriptingClasses* GetParticleSystemScriptingClassesIfBuilt() { return s_Classes; }
