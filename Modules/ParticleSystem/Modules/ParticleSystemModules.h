#pragma once
// The 22 modules of one particle system, by value in declaration order (destroyed in reverse).
// Construction resets each, so a new set holds every module's defaults.
#include "Modules/ParticleSystem/Modules/ClampVelocityModule.h"
#include "Modules/ParticleSystem/Modules/CollisionModule.h"
#include "Modules/ParticleSystem/Modules/ColorBySpeedModule.h"
#include "Modules/ParticleSystem/Modules/ColorModule.h"
#include "Modules/ParticleSystem/Modules/CustomDataModule.h"
#include "Modules/ParticleSystem/Modules/EmissionModule.h"
#include "Modules/ParticleSystem/Modules/ExternalForcesModule.h"
#include "Modules/ParticleSystem/Modules/ForceModule.h"
#include "Modules/ParticleSystem/Modules/InheritVelocityModule.h"
#include "Modules/ParticleSystem/Modules/InitialModule.h"
#include "Modules/ParticleSystem/Modules/LightsModule.h"
#include "Modules/ParticleSystem/Modules/NoiseModule.h"
#include "Modules/ParticleSystem/Modules/RotationBySpeedModule.h"
#include "Modules/ParticleSystem/Modules/RotationModule.h"
#include "Modules/ParticleSystem/Modules/ShapeModule.h"
#include "Modules/ParticleSystem/Modules/SizeBySpeedModule.h"
#include "Modules/ParticleSystem/Modules/SizeModule.h"
#include "Modules/ParticleSystem/Modules/SubModule.h"
#include "Modules/ParticleSystem/Modules/TrailModule.h"
#include "Modules/ParticleSystem/Modules/TriggerModule.h"
#include "Modules/ParticleSystem/Modules/UVModule.h"
#include "Modules/ParticleSystem/Modules/VelocityModule.h"
#include "Modules/ParticleSystem/Modules/ParticleModuleShells.h"

class ParticleSystemParticles;
struct ColorRGBA32;

class ParticleSystemModules
{
public:
    ParticleSystemModules() { ResetAll(); }
    void ResetAll()
    {
#define PARTICLE_MODULE(Name, on) m_##Name.Reset();
#define BUILT_PARTICLE_MODULE(Name, on) m_##Name.Reset();
#include "Modules/ParticleSystem/Modules/ParticleModuleList.inc"
#undef PARTICLE_MODULE
#undef BUILT_PARTICLE_MODULE
    }

    // The colours the renderer draws, one per particle (padded to a multiple of 4): the particles'
    // own, after the colour modules, in the byte order the graphics device takes.
    void GenerateRenderColors(const ParticleSystemParticles& particles, ColorRGBA32* output) const;

#define PARTICLE_MODULE(Name, on) Name m_##Name;
#define BUILT_PARTICLE_MODULE(Name, on) Name m_##Name;
#include "Modules/ParticleSystem/Modules/ParticleModuleList.inc"
#undef PARTICLE_MODULE
#undef BUILT_PARTICLE_MODULE
};
