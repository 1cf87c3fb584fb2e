#pragma once
// Every particle-system script call, registered once at start in table order: the main, emission
// and shape modules, then ParticleSystem and its Particle record.
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"

void RegisterParticleSystemBindings();
// The blocks in registration order, ending with null.
const InternalCallEntry* const* GetParticleSystemBindingBlocks();
// The function registered under a full name; null when none is.
const void* FindParticleSystemBinding(const char* name);
