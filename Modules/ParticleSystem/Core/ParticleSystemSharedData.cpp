/*
 * Creates the module set and particle buffer as a pair and counts their holders through the buffer
 * alone.
 */
#include "Modules/ParticleSystem/Core/ParticleSystemSharedData.h"

ParticleSystemSharedData CreateParticleSystemSharedData()
{
    ParticleSystemSharedData data;
    data.modules = TOVAN_NEW(ParticleSystemModules, kMemParticles)();
    data.particles = TOVAN_NEW(ParticleSystemParticles, kMemParticles)();
    return data;
}

void RetainParticleSystemSharedData(const ParticleSystemSharedData& data)
{
    if (data.particles != nullptr)
        data.particles->AddReference();
}

bool ReleaseParticleSystemSharedData(ParticleSystemSharedData& data)
{
    // The caller's pointers are cleared before the count drops, so they are empty whichever way
    // the call ends.
    ParticleSystemSharedData held = data;
    data = ParticleSystemSharedData();
    // RemoveReference answers with the count before the drop, so 1 marks the last holder.
    if (held.particles == nullptr || held.particles->RemoveReference() != 1)
        return false;
    // Modules go in reverse declaration order through the set's destructor.
    TOVAN_DELETE(held.modules, kMemParticles);
    TOVAN_DELETE(held.particles, kMemParticles);
    return true;
}
