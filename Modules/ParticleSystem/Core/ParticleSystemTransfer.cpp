// The particle system's stored form: the component's fields, the main settings, then the 22
// modules in their stored order, each checked right after it is transferred.
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModulesTransfer.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_TRANSFERS(ParticleSystem)

template<class TransferFunction>
void ParticleSystem::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kStoredVersion);
    const int32_t scalingModeBefore = m_Settings.scalingMode;
    m_Settings.Transfer(transfer);
    m_Settings.CheckConsistency();
    TransferParticleModules(transfer, *m_Shared.modules, m_Settings.lengthInSec);
    AfterRead(transfer, scalingModeBefore);
}

template<class TransferFunction>
void ParticleSystem::AfterRead(TransferFunction& transfer, int32_t scalingModeBefore)
{
    // Before version 2 the main module held the inherited share of the emitter's velocity. It
    // moves after the modules' checks, so the stored value is kept as it was.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        if (transfer.IsVersionSmallerOrEqual(1))
            m_Shared.modules->m_InheritVelocityModule.ApplyOldInheritVelocity(m_Shared.modules->m_InitialModule.oldInheritVelocity);

    constexpr bool kReads = std::is_same_v<TransferFunction, StreamedBinaryRead> || std::is_same_v<TransferFunction, SafeBinaryRead>;
    if constexpr (kReads)
    {
        // Loaded settings may make the system unpredictable; culling waits for the next restart.
        m_State.proceduralInvalidated = true;
        if (m_Settings.scalingMode != scalingModeBefore)
            m_State.emitterRefreshRequested = true;
    }
}
