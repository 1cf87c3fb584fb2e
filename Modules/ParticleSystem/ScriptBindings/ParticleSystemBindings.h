#pragma once
// The script calls of ParticleSystem and its Particle record, as registration blocks in table order.
#include <cstdint>
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"

const InternalCallEntry* GetParticleSystemBindingBlock();
const InternalCallEntry* GetParticleBindingBlock();

// The flags Simulate hands the hierarchy: restart 2, plus fixed time step 1.
uint32_t ParticleSimulateFlags(bool restart, bool fixedTimeStep);
