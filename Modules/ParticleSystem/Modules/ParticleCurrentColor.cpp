/*
 * Works out one particle's present colour by running the enabled colour modules over its stored
 * colour; the indexed form copies that particle out of the channel arrays and hands it to the
 * record form.
 */
#include "Modules/ParticleSystem/Modules/ParticleCurrentColor.h"
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"

ColorRGBA32 GetCurrentParticleColor(const ParticleSystemModules& modules, const Particle& particle)
{
    ColorRGBA32 colour = particle.color;
    if (modules.m_ColorModule.GetEnabled())
        modules.m_ColorModule.ApplyToParticle(particle, colour);
    if (modules.m_ColorBySpeedModule.GetEnabled())
        modules.m_ColorBySpeedModule.ApplyToParticle(particle, colour);
    return colour;
}

ColorRGBA32 GetCurrentParticleColorAt(const ParticleSystemModules& modules, const ParticleSystemParticles& particles, size_t index)
{
    // With both modules off the stored colour is already the answer, so no particle is copied.
    if (!modules.m_ColorModule.GetEnabled() && !modules.m_ColorBySpeedModule.GetEnabled())
        return particles.Colors()[index];
    Particle record;
    particles.CopyParticle(&record, 1, index);
    return GetCurrentParticleColor(modules, record);
}
