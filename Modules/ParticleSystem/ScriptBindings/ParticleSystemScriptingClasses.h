#pragma once
// The particle bindings' cache of script classes, looked up once per script domain: built on first
// use, rebuilt after every domain load and freed before every unload, so no class handle of an old
// domain is used again.
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

struct ParticleSystemScriptingClasses
{
    ScriptingClassPtr legacyParticle;          // "Particle" of the legacy particles assembly
    ScriptingClassPtr particleCollisionEvent;  // 40-byte records
    ScriptingClassPtr particle;                // "ParticleSystem/Particle", 120-byte records
    ScriptingClassPtr particleSystemVertexStream;  // 4-byte records
};

// Builds the record on first use and registers the domain callbacks then.
const ParticleSystemScriptingClasses& GetParticleSystemScriptingClasses();
// The domain callbacks: a fresh lookup after a load, the record freed before an unload.
void CreateParticleSystemScriptingClasses();
void FreeParticleSystemScriptingClasses();
// Has the record rebuilt after every domain load from start-up on, so the record sizes are
// checked as soon as the particle assembly is loaded.
void RegisterParticleSystemScriptingClassCallbacks();
// Null while no record exists.
const ParticleSystemScriptingClasses* GetParticleSystemScriptingClassesIfBuilt();
