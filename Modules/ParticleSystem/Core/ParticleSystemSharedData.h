#pragma once
// A particle system's module set and particle buffer live as long as their last holder: the
// component, or a render-geometry job still reading them after the component went away. The
// holders count lives in the buffer. Both records are allocated and freed under the particles
// label, whichever holder frees them.
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"

struct ParticleSystemSharedData
{
    ParticleSystemModules* modules = nullptr;
    ParticleSystemParticles* particles = nullptr;
};

// A fresh module set with every module's defaults and an empty buffer, held once.
ParticleSystemSharedData CreateParticleSystemSharedData();
// One more holder (a job about to read the pair).
void RetainParticleSystemSharedData(const ParticleSystemSharedData& data);
// Drops the caller's hold and clears its pointers; the last holder destroys both records.
// Answers whether this call destroyed them.
bool ReleaseParticleSystemSharedData(ParticleSystemSharedData& data);
