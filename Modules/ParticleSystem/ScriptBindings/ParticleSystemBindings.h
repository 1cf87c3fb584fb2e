#pragma once
// The script calls of ParticleSystem, its Particle record, its collision-event and trigger-particle
// queries and its renderer, as registration blocks in table order.
#include <cstdint>
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"

const InternalCallEntry* GetParticleSystemBindingBlock();
const InternalCallEntry* GetParticleBindingBlock();
const InternalCallEntry* GetParticleSystemExtensionsBindingBlock();
const InternalCallEntry* GetParticleCollisionEventBindingBlock();
const InternalCallEntry* GetParticleSystemRendererBindingBlock();

// The flags Simulate hands the hierarchy: restart 2, plus fixed time step 1.
uint32_t ParticleSimulateFlags(bool restart, bool fixedTimeStep);
