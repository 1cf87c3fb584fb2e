#pragma once
// What other subsystems ask of the particle module through GetParticleSystemInterface (null while
// the module is absent). The module derives its implementation from this class.

class ParticleSystemInterface
{
public:
    virtual ~ParticleSystemInterface() = default;
    // Finishes every pending particle update job, so that particle data is safe to read.
    virtual void SyncAll() = 0;
    // Waits, without completing them, for the pending update jobs that may read colliders, so
    // that a collider can be destroyed or changed safely. Main thread.
    virtual void WaitForColliderReaders() = 0;
};
