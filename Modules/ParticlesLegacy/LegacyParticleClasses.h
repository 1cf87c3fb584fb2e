#pragma once
#include <cstdint>

// The module's class hooks and its start-up: re-seed entries on the scene-integrated callback
// array, the frame slot and the extra step after a single scene load.

// Adds a re-seed function to the array raised when a loaded scene has been integrated; the
// removal takes out exactly that entry.
void RegisterLegacyReseed(void (*reseed)());
void UnregisterLegacyReseed(void (*reseed)());

// The frame slot of legacy particles (after the audio update, before the particle systems' end
// of frame) and the step after every single scene load.
constexpr int32_t kLegacyParticlesUpdateSlot = 83;
void InstallLegacyParticleUpdate();
void RemoveLegacyParticleUpdate();
