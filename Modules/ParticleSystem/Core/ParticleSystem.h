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

class JobBatch;
class Transform;
class ParticleSystemRenderer;
struct AABB;
struct ParticleSystemUpdateData;
struct ScriptChannelNeeds;
struct SubEmitterSpawnBatch;
struct SubEmitterSpawnInfo;

// Flags of a simulation step.
enum ParticleStepFlags : uint32_t
{
    kParticleStepFixed = 1,     // sub-steps of the fixed time step (prewarm, catch-up, scripts)
    kParticleStepDeferred = 2,  // emissions are queued and flushed in closed form at the end
};

// Flags of ParticleSystem::Simulate.
enum ParticleSimulateFlags : uint32_t
{
    kParticleSimulateFixedStep = 1,
    kParticleSimulateRestart = 2,
};

// The most particles a buffer is ever reserved for up front.
constexpr uint64_t kMaxReservedParticles = 50000;

// A script's emission with parameters: the particle, which of its groups it set, and whether the
// shape module still places the particles when the position is set.
struct ParticleEmitParameters
{
    Particle particle;
    EmitParams flags;
    bool applyShapeToPosition;
};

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

    // ---- Update jobs and the frame (ParticleSystemJobs.cpp, ParticleSystemUpdateDriver.cpp) ----
    // Makes the system safe for main-thread access: a pending update job is waited for and
    // completed (EndUpdate, unless the system's frame delta is 0); with `waitForRenderJobs` also
    // the geometry jobs that read the buffers.
    void SyncJobs(bool waitForRenderJobs = false);
    // The completion of every listed system, never the render wait.
    static void SyncAllJobs();
    // Waits for the pending jobs of listed systems whose trigger module holds colliders; they
    // stay pending, to be completed as usual.
    static void WaitForTriggerJobs();
    // Main-thread completion of one update: events, and the transform interest of a stopped system.
    void EndUpdate();
    void FireCollisionAndTriggerEvents();
    // The end of the frame: completes every listed system's job and retires those that finished,
    // running their stop actions once the walk is over.
    static void EndOfFrameAll();
    // The per-frame update: moved emitters, the frame's delta times, then UpdateLiveSystems.
    static void UpdateAll();
    // Flags the sub-emitters, shares the collision budget and schedules one update group per
    // root system (a system no listed system spawns into); `now` is the stop time of sub-emitters.
    static void UpdateLiveSystems(double now);
    // Refreshes the emitter placement of the systems whose transform moved or that asked for it.
    static void UpdateMovedEmitters();
    // The delta this system steps by in the current frame.
    float GetFrameDelta() const;
    bool IsJobPending() const { return m_JobPending; }
    // Main-thread preparation of an update job's data: the sub-emitter rows.
    static void PrepareUpdateJob(ParticleSystemUpdateData& data);
    // The worker entry of one update job; frees `data`.
    static void UpdateJobCallback(void* data);
    int32_t GetCollisionBudget() const { return m_CollisionBudget; }
    // Called with each system as its update job starts (on the job's thread); null for none. Lets
    // a caller watch the order of the jobs.
    static void SetUpdateJobProbe(void (*probe)(const ParticleSystem& system));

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

    // ---- Playback (ParticleSystemPlayback.cpp) -------------------------------------------------
    // Plays from the beginning when a restart is due (prewarming when allowed), else resumes.
    void Play(bool allowPrewarm);
    void PlayIfActive(bool allowPrewarm);
    // flags: 1 fixed time step, 2 restart. Jumps to `t` from the beginning with restart, else
    // advances by `t`; the system is left paused and unlisted.
    void Simulate(uint32_t flags, float t);
    void PrewarmIfEnabled();
    // Playing with emission stopped and listed, when the game object is active.
    void KeepSimulating();
    void SetTransformInterest(bool on);
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // ---- Script emission (ParticleSystemScriptEmission.cpp) -------------------------------------
    // `count` particles made by the system's modules at the emitter's current placement.
    void Emit(int32_t count);
    // Up to `count` particles from the parameters, no more than "maxNumParticles" allows.
    void EmitWithParameters(const ParticleEmitParameters& parameters, int32_t count);
    // One particle; its remaining lifetime is capped by its start lifetime in place.
    void EmitParticle(Particle& particle);
    // Replaces every particle; records whose life is over die at once, firing death sub-emitters.
    void SetParticles(Particle* records, size_t count);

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

    // ---- Simulation -----------------------------------------------------------------------------
    // The sub-step for advancing dt: the fixed time step (0.02 outside play) with `fixedStep`,
    // else dt split into equal parts no longer than the maximum particle time step.
    static float CalculateSubStep(bool fixedStep, bool unscaledTime, float dt);
    // The coarser step used while much of a long span is left (above 10 s: 1 s, above 5 s:
    // 0.2 s, neither longer than the cycle).
    float GetLongSpanStep(float span, float step) const;
    float WrapTime(float t) const;
    // The longest time a particle of this system or of any sub-emitter chain below it lives.
    float GetMaxLifetimeWithSubEmitters(float lifetime);
    // Plans a jump to loop time `targetTime`: sets the loop time and emission accumulator where
    // the span to simulate starts and gives that span's length. False: nothing to simulate.
    bool PlanFastForward(float targetTime, float& simulateTime);

    // The step of one system; `data` is the system's own update data.
    static void UpdateStep(ParticleSystemUpdateData& data, uint32_t flags, int64_t raycastBudget, float deltaTime);
    static void SimulateSubSteps(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, uint32_t flags, float subStep);
    static void QueueDeferredEmission(ParticleSystemUpdateData& data, uint64_t rateCount, uint64_t totalCount, float timeInLoop, float emittingTime);
    // Ages and moves the particles from `firstIndex` and removes the expired ones; each removal
    // lowers `*removalCounter` while it is above 0.
    static void AgeParticles(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t firstIndex, float step, uint64_t* removalCounter);
    static void StepSubRange(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t firstIndex, uint64_t* removalCounter, float step);
    // Room for `count` more particles within `maxNumParticles`: lowers `count` to what fits,
    // sets `first` to where they belong and returns where they are written (a multiple of 4).
    static size_t ReserveNewParticles(int32_t maxNumParticles, ParticleSystemParticles& particles, uint64_t& count, size_t& first);
    static void ApplyStartSpeedAndInheritVelocity(const ParticleSystemModules& modules, ParticleSystemParticles& particles, size_t from,
        const Vector3f& emitterVelocity, __m128 normalizedTime, bool applyStartSpeed, bool applyInheritVelocity);
    // The same for the group of four at `index`, each lane with its own emitter velocity and time.
    static void ApplyStartSpeedAndInheritVelocityToGroup(const ParticleSystemModules& modules, ParticleSystemParticles& particles, size_t index,
        const __m128 emitterVelocity[3], __m128 normalizedTime, bool applyStartSpeed, bool applyInheritVelocity);
    // The main-thread step: refreshes the emitter, then UpdateStep.
    void Step(uint32_t flags, float deltaTime);
    void StepWithBudget(uint32_t flags, int64_t raycastBudget, float deltaTime);
    void EnsureParticleChannels();
    // Spawns into this (sub-emitter) system from a parent particle.
    void EmitFromParentParticle(const SubEmitterSpawnInfo& spawn);
    // The same for the requests of `batch` in order, with one set-up, one reservation and one
    // catch-up over all their new particles; the batch's counts are left as they were emitted.
    void EmitFromParentParticles(SubEmitterSpawnBatch& batch);

    // ---- Bounds and capacity --------------------------------------------------------------------
    void UpdateBounds();
    AABB GetWorldBounds() const;
    bool DetermineSupportsProcedural() const;
    uint64_t EstimateMaxParticles() const;
    // False (logged) when the buffer could not grow.
    bool ReserveParticleCapacity();
    ParticleSystemRenderer* GetRenderer() const;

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
    // One job of an update group: the system, the fence of the system that spawns into it (null
    // for the root) and its depth below the root. A system met again deeper loses its shallower
    // entry (system null) so that it is stepped once, after its deepest spawner.
    struct UpdateGroupEntry
    {
        ParticleSystem* system;
        JobFence* parentFence;
        int32_t depth;
    };
    struct SubEmitterWalk;
    static void FlagSubEmitters(ParticleSystem& system, SubEmitterWalk& walk);
    static void CollectUpdateGroup(ParticleSystem& system, dynamic_array<UpdateGroupEntry>& group, int32_t depth, SubEmitterWalk& walk);
    static void ScheduleUpdateGroup(dynamic_array<UpdateGroupEntry>& group, dynamic_array<JobFence*>& waitList, JobBatch* batch, double now,
        SubEmitterWalk& walk);
    static void DistributeCollisionRaycastBudget();
    // Waits for the pending job and clears the flag; EndUpdate when `complete` and the delta is
    // not 0.
    void CompletePendingJob(bool complete);
    // A stopped system no longer follows its transform.
    void ReleaseTransformInterest();
    void RestartFromTheBeginning(bool allowPrewarm);
    // The channels and flags that script records need; `replacingAll` for SetParticles, whose
    // records' needs are gathered a block at a time. True when a channel was switched on.
    bool ApplyScriptChannelNeeds(const ScriptChannelNeeds& needs, bool replacingAll);
    void ApplyScriptChannelChecks(const Particle& record, bool replacingAll);
    void UpdateBoundsUnlessSimulated();
    void RefreshSubEmitterBounds();

    // Room for `count` more particles from `requests` four-aligned requests within
    // `maxNumParticles`: lowers `count` to what fits; false (logged when the buffer could not
    // grow) when nothing fits.
    static bool ReserveSpawnRoom(int32_t maxNumParticles, ParticleSystemParticles& particles, uint64_t& count, int requests);
    void SpawnPlacement(const SubEmitterSpawnInfo& spawn, Matrix4x4f& emission, Vector3f& velocity) const;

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
