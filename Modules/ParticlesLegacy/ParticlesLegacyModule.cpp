// The legacy particle module's registration: the script calls join the internal calls, and its
// start fills the emitters' frame stage, registers the renderers' node fills and steps the
// emitters once after each scene load.
#include "Modules/ParticlesLegacy/LegacyParticleBindings.h"
#include "Modules/ParticlesLegacy/LegacyParticleClasses.h"
#include "Modules/ParticlesLegacy/LegacyParticleRendering.h"
#include "Modules/ParticlesLegacy/ParticleEmitter.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Modules/EngineModules.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"

void InstallLegacyParticleUpdate()
{
    (void)INSTALL_PLAYER_LOOP_SLOT(kLegacyParticlesUpdateSlot, &UpdateAllParticleEmitters, "ParticlesLegacy");
    RegisterLegacyParticleRenderNodes();
    (void)GetGlobalCallbacks().didLoadLevel.Register(&UpdateAllParticleEmitters);
}

void RemoveLegacyParticleUpdate()
{
    GetGlobalCallbacks().didLoadLevel.Unregister(&UpdateAllParticleEmitters);
    ClearPlayerLoopSlot(kLegacyParticlesUpdateSlot);
    UnregisterLegacyParticleRenderNodes();
}

DEFINE_ENGINE_MODULE(ParticlesLegacy, RegisterLegacyParticleBindings, InstallLegacyParticleUpdate, RemoveLegacyParticleUpdate)
