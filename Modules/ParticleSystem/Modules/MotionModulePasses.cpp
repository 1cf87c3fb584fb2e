// The motion modules' places in the update: their per-step terms between the main module's and
// the movement, and their closed forms when a system is rebuilt at its particles' ages.
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemUpdateData.h"

void ParticleSystemUpdateData::UpdateMotionModules(ParticleSystemParticles& particles, size_t from, size_t to, __m128 dt, bool mainStep)
{
    ParticleSystemModules& m = *modules;
    const float randomizeRotationDirection = m.m_InitialModule.randomizeRotationDirection;
    if (m.m_RotationModule.GetEnabled())
        m.m_RotationModule.Update(particles, randomizeRotationDirection, from, to);
    if (m.m_VelocityModule.GetEnabled())
        m.m_VelocityModule.Update(*settings, *state, particles, from, to);
    if (m.m_NoiseModule.GetEnabled() && from < to)
        m.m_NoiseModule.Update(*settings, particles, from, to, dt, state->time, mainStep);
    if (m.m_InheritVelocityModule.GetEnabled())
        m.m_InheritVelocityModule.Update(*settings, *state, particles, from, to);
    if (m.m_ForceModule.GetEnabled())
        m.m_ForceModule.Update(*settings, *state, particles, from, to, dt);
    if (m.m_ExternalForcesModule.GetEnabled())
        m.m_ExternalForcesModule.Update(*settings, *state, windZones, particles, from, to, dt);
    // Last of the velocity terms: the speed it reads includes the others' changes of this step.
    if (m.m_RotationBySpeedModule.GetEnabled())
        m.m_RotationBySpeedModule.Update(particles, randomizeRotationDirection, from, to);
}

void ParticleSystemUpdateData::UpdateMotionModulesProcedural(ParticleSystemParticles& particles)
{
    const ParticleSystemModules& m = *modules;
    if (m.m_RotationModule.GetEnabled())
        m.m_RotationModule.UpdateProcedural(particles, m.m_InitialModule.randomizeRotationDirection);
    if (m.m_VelocityModule.GetEnabled())
        m.m_VelocityModule.UpdateProcedural(*settings, *state, particles);
    if (m.m_ForceModule.GetEnabled())
        m.m_ForceModule.UpdateProcedural(*settings, *state, particles);
}
