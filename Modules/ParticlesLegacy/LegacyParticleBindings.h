#pragma once
// The script internal calls of the legacy particle components and the module's cache of script
// classes (the script Particle the particle arrays cross in).
#include "Runtime/Mono/ScriptingRuntimeTypes.h"

struct LegacyParticleScriptingClasses
{
    ScriptingClassPtr particle;                // "Particle" of the legacy particle assembly
    ScriptingClassPtr particleSystemParticle;  // "ParticleSystem/Particle" of the particle system's
};

// Built on first use and after every script domain load, freed before every unload; a class
// that is missing leaves its handle null.
const LegacyParticleScriptingClasses& GetLegacyParticleScriptingClasses();

void RegisterLegacyParticleBindings();
