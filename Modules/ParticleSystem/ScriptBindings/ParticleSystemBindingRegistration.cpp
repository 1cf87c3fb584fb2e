/*
 * Gathers the blocks of script calls into one null-terminated list and walks it for registration
 * and for lookup by name. Each block is itself an array of name and function pairs owned by the
 * code that defines it. Both walks use the same list, so a block added there is registered and can
 * be found without further changes.
 */
#include "Modules/ParticleSystem/ScriptBindings/ParticleSystemBindingRegistration.h"

#include "Modules/ParticleSystem/ScriptBindings/ModuleBindings.h"
#include "Modules/ParticleSystem/ScriptBindings/ParticleSystemBindings.h"

const InternalCallEntry* const* GetParticleSystemBindingBlocks()
{
    // Built once, on the first call, and valid until the program ends. Null ends the list, so a
    // getter that returned null would cut off the blocks after it.
    static const InternalCallEntry* const blocks[] = {
        GetMainModuleBindingBlock(),
        GetEmissionModuleBindingBlock(),
        GetShapeModuleBindingBlock(),
        GetParticleSystemBindingBlock(),
        GetParticleBindingBlock(),
        GetParticleSystemExtensionsBindingBlock(),
        GetParticleCollisionEventBindingBlock(),
        GetParticleSystemRendererBindingBlock(),
        GetCustomDataModuleBindingBlock(),
        GetTriggerModuleBindingBlock(),
        GetSubEmittersModuleBindingBlock(),
        GetLightsModuleBindingBlock(),
        GetTrailModuleBindingBlock(),
        GetNoiseModuleBindingBlock(),
        GetCollisionModuleBindingBlock(),
        GetTextureSheetAnimationModuleBindingBlock(),
        GetLimitVelocityOverLifetimeModuleBindingBlock(),
        GetSizeBySpeedModuleBindingBlock(),
        GetRotationBySpeedModuleBindingBlock(),
        GetForceOverLifetimeModuleBindingBlock(),
        GetVelocityOverLifetimeModuleBindingBlock(),
        GetSizeOverLifetimeModuleBindingBlock(),
        GetRotationOverLifetimeModuleBindingBlock(),
        GetInheritVelocityModuleBindingBlock(),
        GetColorBySpeedModuleBindingBlock(),
        GetColorOverLifetimeModuleBindingBlock(),
        GetExternalForcesModuleBindingBlock(),
        nullptr,
    };
    return blocks;
}

void RegisterParticleSystemBindings()
{
    for (const InternalCallEntry* const* block = GetParticleSystemBindingBlocks(); *block != nullptr; ++block)
        RegisterInternalCallBlock(*block);
}

const void* FindParticleSystemBinding(const char* name)
{
    // The blocks are searched in registration order and the first match is returned, so an earlier
    // block wins if two hold the same name.
    for (const InternalCallEntry* const* block = GetParticleSystemBindingBlocks(); *block != nullptr; ++block)
        if (const void* function = FindInternalCallInBlock(*block, name))
            return function;
    return nullptr;
}
