#pragma once
// The modules as the particle system stores them: each one field named after its module, in the
// stored order, and each checked right after its transfer of any kind, so that no module leaves a
// read with values out of range. A field a file lacks keeps the module's present values.
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"

template<class TransferFunction, class Module>
void TransferParticleModule(TransferFunction& transfer, Module& module, float lengthInSec)
{
    transfer.Transfer(module, Module::kSerializedName);
    if constexpr (requires { module.CheckConsistency(lengthInSec); })
        module.CheckConsistency(lengthInSec);
    else if constexpr (requires { module.CheckConsistency(); })
        module.CheckConsistency();
}

// `lengthInSec` is the system's cycle length, which bounds the emission bursts.
template<class TransferFunction>
void TransferParticleModules(TransferFunction& transfer, ParticleSystemModules& modules, float lengthInSec)
{
#define STORED_PARTICLE_MODULE(Name) TransferParticleModule(transfer, modules.m_##Name, lengthInSec);
#include "Modules/ParticleSystem/Modules/ParticleModuleStoredOrder.inc"
#undef STORED_PARTICLE_MODULE
}
