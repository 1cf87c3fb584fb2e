#include "Modules/ParticlesLegacy/LegacyParticleBindings.h"

void RegisterLegacyParticleBindings() {}
