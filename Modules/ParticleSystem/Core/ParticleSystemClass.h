#pragma once
// What the particle module fills at start-up, and the clock its automatic seeds start from.
#include <cstdint>
#include "Modules/ParticleSystem/Core/ParticleSeedGenerator.h"

// The frame's stage slots of the systems' update (after the fixed-step loop) and of their end of
// frame (after the legacy particles).
constexpr int32_t kParticleSystemsUpdateSlot = 74;
constexpr int32_t kParticleSystemsEndOfFrameSlot = 84;

// The clock the next class set-up seeds the automatic seeds from (null: the wall clock).
void SetParticleSystemSeedClock(ParticleSeedClock clock);

// The module's registration: its three engine-lifecycle entries. Its start sets the particle
// interface and fills both stage slots; its shut-down takes them back.
void RegisterParticleSystemModule();
void StartParticleSystemModule();
void ShutdownParticleSystemModule();
