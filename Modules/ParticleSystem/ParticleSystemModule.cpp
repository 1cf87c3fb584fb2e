// The particle module's registration: the script calls join the internal calls, and at its start
// the module sets the particle interface, gives texture-sheet animation its sprite lookup and
// fills the frame's two particle stages, which do nothing until the class set-up has made the
// manager.
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemClass.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Modules/UVModuleSpriteLookup.h"
#include "Modules/ParticleSystem/ScriptBindings/ParticleSystemBindingRegistration.h"
#include "Modules/ParticleSystem/ScriptBindings/ParticleSystemScriptingClasses.h"
#include "Runtime/Core/Modules/EngineModules.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/ParticleSystemInterface.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"

namespace
{
void PlayerLoopUpdateCallback()
{
    if (GetParticleSystemManagerPtr() != nullptr)
        ParticleSystem::UpdateAll();
}

void EndOfFrameAll()
{
    ParticleSystem::EndOfFrameAll();
}

class ParticleSystemInterfaceImpl : public ParticleSystemInterface
{
public:
    void SyncAll() override { ParticleSystem::SyncAllJobs(); }
    void WaitForColliderReaders() override { ParticleSystem::WaitForTriggerJobs(); }
};

void RegisterParticleSystemInternalCalls()
{
    RegisterParticleSystemBindings();
    RegisterParticleSystemScriptingClassCallbacks();
}
} // namespace

void StartParticleSystemModule()
{
    SetParticleSystemInterface(TOVAN_NEW(ParticleSystemInterfaceImpl, kMemParticles)());
    InstallParticleSpriteLookup();
    (void)INSTALL_PLAYER_LOOP_SLOT(kParticleSystemsUpdateSlot, &PlayerLoopUpdateCallback, "ParticleSystem");
    (void)INSTALL_PLAYER_LOOP_SLOT(kParticleSystemsEndOfFrameSlot, &EndOfFrameAll, "ParticleSystem");
}

void ShutdownParticleSystemModule()
{
    ClearPlayerLoopSlot(kParticleSystemsUpdateSlot);
    ClearPlayerLoopSlot(kParticleSystemsEndOfFrameSlot);
    RemoveParticleSpriteLookup();
    ParticleSystemInterface* particles = GetParticleSystemInterface();
    SetParticleSystemInterface(nullptr);
    TOVAN_DELETE(particles, kMemParticles);
}

DEFINE_ENGINE_MODULE(ParticleSystem, RegisterParticleSystemInternalCalls, StartParticleSystemModule, ShutdownParticleSystemModule)
