#pragma once
// The script internal calls of the legacy particle components.
void RegisterLegacyParticleBindings();
