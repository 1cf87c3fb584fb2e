#pragma once
// The particle system component: its stored main settings and modules, its runtime state and its
// particle buffer, the play state with its stop, pause, clear and deactivation, the queries
// scripts make, the propagation of play-on-awake through nested systems, and the emitter's
// placement and velocity as each update takes them.
// Main thread only; callers make sure no update job of the system runs (SyncJobs).
#include "Modules/ParticleSystem/Core/ParticleSystemMainSettings.h"
#include "Modules/ParticleSystem/Core/ParticleSystemSharedData.h"
#include "Modules/ParticleSystem/Core/ParticleSystemState.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/Transform/TransformAccess.h"

class Transform;

class ParticleSystem : public Component
{
    DECLARE_OBJECT_CLASS(ParticleSystem, Component)
public:
    static constexpr int32_t kStoredVersion = 5;

    ParticleSystem(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ParticleSystem() override;

    static void InitializeClass();
    static void CleanupClass();

    void MainThreadCleanup() override;
    void SmartReset() override;
    void Deactivate(DeactivateOperation operation) override;

    // Waits until no update job of this system runs.
    void SyncJobs();

    // ---- Play state -----------------------------------------------------------------------------
    void Pause();
    // Without keeping particles, or with none left to keep, the system is cleared at once.
    void Stop(bool keepParticles);
    void Clear();
    void SetStopped();

    bool IsPlaying() const;
    bool IsEmitting() const;
    bool IsStopped() const;
    bool IsPaused() const { return IsParticleSystemPaused(m_State); }
    bool IsAliveNow() const;

    // ---- Culling --------------------------------------------------------------------------------
    // The renderer was seen by no camera: a system whose course can be computed later stops being
    // updated and leaves the live list. Needs a renderer registered with the scene's culling, a
    // predictable system and a playing world.
    void Cull();
    // The renderer is seen again: a system that finished meanwhile stops and clears; one still
    // playing rejoins the live list.
    void LeaveCulledState();

    // ---- Restart --------------------------------------------------------------------------------
    // The modules' random sequences start again from `randomSeed`.
    void ReseedModules();
    // Adds the renderer that draws this system when the game object has none; a refusal is logged.
    void EnsureRenderer();

    // ---- The manager's live list ----------------------------------------------------------------
    void AddToManager();
    void RemoveFromManager();
    int32_t GetManagerIndex() const { return m_ManagerIndex; }
    void SetManagerIndex(int32_t index) { m_ManagerIndex = index; }

    // ---- Play on awake over nested systems ------------------------------------------------------
    // The topmost system of the unbroken chain of systems above this one.
    ParticleSystem* FindRootSystem();
    // This system and every system below it reached through children that hold one.
    void SetPlayOnAwakeRecursive(bool value);

    // ---- Emitter --------------------------------------------------------------------------------
    void UpdateEmitterTransform(Transform& transform);
    void UpdateEmitterTransformAndVelocity(Transform& transform);
    void UpdateRigidbodyVelocity(ParticleSystemState& state);

    // ---- Records --------------------------------------------------------------------------------
    ParticleSystemMainSettings& GetMainSettings() { return m_Settings; }
    const ParticleSystemMainSettings& GetMainSettings() const { return m_Settings; }
    ParticleSystemState& GetState() { return m_State; }
    const ParticleSystemState& GetState() const { return m_State; }
    ParticleSystemModules* GetModules() { return m_Shared.modules; }
    ParticleSystemParticles* GetParticles() { return m_Shared.particles; }
    const ParticleSystemSharedData& GetSharedData() const { return m_Shared; }
    // The initial module's start lifetime, which bounds how long particles outlive emission.
    float GetStartLifetimeScalar() const;

private:
    // The destructor's release: the shared module set and buffer go with their last holder.
    void ReleaseData();
    template<class TransferFunction>
    void AfterRead(TransferFunction& transfer, int32_t scalingModeBefore);

    ParticleSystemMainSettings m_Settings;
    ParticleSystemState m_State;
    ParticleSystemSharedData m_Shared;
    int32_t m_CollisionQualitySeen = 0;
    int32_t m_CollisionInterval = 0;
    int32_t m_CollisionCountdown = 0;
    int32_t m_CollisionBudget = 0;
    int32_t m_ManagerIndex = -1;
    bool m_JobPending = false;
    JobFence m_JobFence;
};

// The hierarchy-change callback: each changed transform's system hands its play-on-awake to the
// systems below it.
void PropagatePlayOnAwakeToChildren(const TransformAccess* transforms, uint32_t count);

// The indices of the two transform systems the class registered (-1 outside its lifetime).
int32_t GetParticleTransformChangeSystem();
int32_t GetParticleHierarchyChangeSystem();
