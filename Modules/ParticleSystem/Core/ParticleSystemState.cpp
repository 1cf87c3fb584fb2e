/*
 * Gives a new state its identity matrices and seeded generator, and answers the playing, emitting
 * and stopped queries. Each query goes through HasFinishedWhileCulled, which projects a culled
 * system's end from stored times instead of simulating it.
 */
#include "Modules/ParticleSystem/Core/ParticleSystemState.h"

ParticleSystemState::ParticleSystemState()
{
    localToWorld.SetIdentity();
    worldToLocal.SetIdentity();
    simulationMatrix.SetIdentity();
    emitterRotation.SetIdentity();
    InitState(random, 0);
}

bool HasFinishedWhileCulled(const ParticleSystemState& state, const ParticleSystemMainSettings& settings, float startLifetime, double now)
{
    if (!state.culled)
        return false;
    // With a time of 4, a length of 5 and a lifetime of 3, being culled for 4.5 seconds gives 8.5,
    // past 8, so the last particle is gone.
    const bool cycleOver = !settings.looping && (now - state.cullTime) + state.time > double(settings.lengthInSec) + startLifetime;
    const bool particlesGone = state.stopEmitting && now - state.stopTime > startLifetime;
    return cycleOver || particlesGone;
}

bool IsParticleSystemPlaying(const ParticleSystemState& state, const ParticleSystemMainSettings& settings, float startLifetime, double now)
{
    return !HasFinishedWhileCulled(state, settings, startLifetime, now) && state.playState == kParticlePlaying;
}

bool IsParticleSystemEmitting(const ParticleSystemState& state, const ParticleSystemMainSettings& settings, float startLifetime, double now)
{
    return !state.stopEmitting && IsParticleSystemPlaying(state, settings, startLifetime, now);
}

bool IsParticleSystemStopped(const ParticleSystemState& state, const ParticleSystemMainSettings& settings, float startLifetime, double now)
{
    // A system that ran out while culled counts as stopped although its playState still says
    // playing.
    return HasFinishedWhileCulled(state, settings, startLifetime, now) || state.playState == kParticleStopped;
}
