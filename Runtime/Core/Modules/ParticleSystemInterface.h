#pragma once
// What other subsystems ask of the particle module through GetParticleSystemModule. The module
// derives its implementation from this class; the base answers while the module is absent, when
// no particle job can be pending.
#include "Runtime/Core/Modules/ModuleInterfaces.h"

class ParticleSystemInterface
{
public:
    virtual ~ParticleSystemInterface() = default;
    // Finishes every pending particle update job, so that particle data is safe to read.
    virtual void SyncAll() {}
    // Waits, without completing them, for the pending update jobs that may read colliders, so
    // that a collider can be destroyed or changed safely. Main thread.
    virtual void WaitForColliderReaders() {}
};

// The particle module's interface, or the base class's answers while the module is absent.
inline ParticleSystemInterface& GetParticleSystemModule()
{
    return ModuleOrNullObject(GetParticleSystemInterface());
}
