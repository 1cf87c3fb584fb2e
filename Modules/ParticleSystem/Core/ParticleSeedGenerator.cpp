/*
 * Supplies a clock seed; calls within the same second return equal values.
 */
#include "Modules/ParticleSystem/Core/ParticleSeedGenerator.h"
#include <ctime>

uint32_t ParticleSeedWallClock()
{
    return uint32_t(std::time(nullptr));
}
