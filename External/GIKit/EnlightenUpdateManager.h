#pragma once
// The kit's CPU update manager: systems with their solution spaces, probe sets, lights and the
// environment, a command thread that executes queued changes and runs each solve, and a small
// deterministic radiosity solver.
//
// Per solve, for each system (clusters c, output texels t):
//   input(c)    = sum over lights of visibility(c) x falloff x max(0, N.L) x colour
//                 + the environment seen along the cluster's normal (an ambient cube)
//   radiance(c) = albedo(c) x (input(c) + bounceScale x gathered(c)) + emission(c)
//   gathered(c) = sum of bounce factor x radiance of the last solve (the next solve's bounce)
//   output(t)   = sum of texel factor x radiance(c) x indirectScale
// and for each probe the L2 spherical-harmonic projection of weight x radiance of the clusters it
// sees. A system counts as converged when no output value changed by the temporal-coherence
// threshold or more. Output reaches the caller's textures when UpdateTick commits it, on the
// thread that ticks; the solve itself never touches them.
//
// Threads: the caller's thread (one) queues commands and ticks. With a worker thread, commands
// run on the kit's command thread in the order queued and parallel phases run on the thread
// group; without, every command runs at once on the caller.
#include <cstdint>
#include "External/GIKit/EnlightenData.h"
#include "External/GIKit/EnlightenOutput.h"
#include "External/GIKit/EnlightenThreads.h"

namespace Enlighten
{
class MultithreadCpuUpdateManager;
struct SolverState;

// The output textures of one system: irradiance (0) and directionality (1, optional).
class SystemSolutionSpace
{
public:
    SystemSolutionSpace(const RadSystemCore& core, IGpuTexture* irradiance, IGpuTexture* directionality);
    ~SystemSolutionSpace();  // releases the textures
    SystemSolutionSpace(const SystemSolutionSpace&) = delete;
    SystemSolutionSpace& operator=(const SystemSolutionSpace&) = delete;

    IGpuTexture* GetOutput(int32_t index) const { return m_Outputs[index]; }
    bool HasPendingOutput() const { return m_Pending[0] || m_Pending[1]; }
    bool IsOutputUpdated(int32_t index) const { return m_Updated[index]; }
    // Each pending output is flagged updated and its updater told the update ended; a pending
    // output without texture is flagged not updated.
    void CommitPendingOutputs();
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }

private:
    friend class MultithreadCpuUpdateManager;
    IGpuTexture* m_Outputs[2];
    bool m_Pending[2] = {false, false};
    bool m_Updated[2] = {false, false};
    int32_t m_Width;
    int32_t m_Height;
};

// What a system is made from. The kit keeps pointers; the caller keeps the data alive while the
// system exists.
struct SystemData
{
    const InputWorkspace* inputWorkspace = nullptr;
    const RadSystemCore* systemCore = nullptr;
    const void* visibilityData = nullptr;  // may be null: fully visible
};

class BaseSystem : public Geo::IGeoReleasable
{
public:
    ~BaseSystem() override = default;
};

class CpuSystem : public BaseSystem
{
public:
    explicit CpuSystem(int32_t argument);
    // Runs the destructor, then frees the object through the kit allocator.
    void Release() override;
    ~CpuSystem() override;
    // Called by the update manager for every system on every tick, on the ticking thread.
    virtual void CommitOutput();

    const GeoGuid& GetGuid() const { return m_Guid; }
    // The system owns the space from here on and releases it (with its textures) when it goes.
    void SetSystemSolutionSpace(SystemSolutionSpace* space) { m_SolutionSpace = space; }
    SystemSolutionSpace* GetSolutionSpace(int32_t index) const { return index == 0 ? m_SolutionSpace : nullptr; }
    void SetUpdateRequestCount(int32_t count) { m_UpdateRequestCount = count; }
    int32_t GetUpdateRequestCount() const { return m_UpdateRequestCount; }
    bool IsConverged() const { return m_Converged; }
    // Commands (run where commands run): the buffers the solve reads, and the environment.
    void SetAlbedoEmissive(const AlbedoBuffer* albedo, const EmissiveBuffer* emissive, const DynamicMaterialWorkspace* materials,
                           const InputWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* materialData);
    void SetEnvironment(const GeoGuid& environment) { m_Environment = environment; }
    const GeoGuid& GetEnvironment() const { return m_Environment; }
    // The per-cluster input lighting of the last solve (three floats per cluster); false when
    // the system was not solved yet or the destination is too small.
    bool CopyInputLighting(float* destination, uint32_t floatCount) const;

private:
    friend class MultithreadCpuUpdateManager;
    friend struct SolverState;
    GeoGuid m_Guid = GeoGuid::Invalid;
    SystemData m_Data;
    const AlbedoBuffer* m_Albedo = nullptr;
    const EmissiveBuffer* m_Emissive = nullptr;
    GeoGuid m_Environment = GeoGuid::Invalid;
    SystemSolutionSpace* m_SolutionSpace = nullptr;  // owned by the manager's solution-space list
    SolverState* m_State = nullptr;
    int32_t m_UpdateRequestCount = 0;
    bool m_Converged = false;
};

// A probe set: the probes' 27 SH coefficients each ([coefficient][rgb]), copied out on commit.
class ProbeSet
{
public:
    ProbeSet(const RadProbeSetCore& core, float* output);
    ~ProbeSet();
    ProbeSet(const ProbeSet&) = delete;
    ProbeSet& operator=(const ProbeSet&) = delete;

    const GeoGuid& GetGuid() const { return m_Core->m_ProbeSetId; }
    int32_t GetProbeCount() const { return m_Core->m_ProbeCount; }
    // Raised by one for every commit that wrote new coefficients.
    uint32_t GetUpdateCounter() const { return m_UpdateCounter; }
    void SetEnvironment(const GeoGuid& environment) { m_Environment = environment; }
    const float* GetOutput() const { return m_Output; }

private:
    friend class MultithreadCpuUpdateManager;
    const RadProbeSetCore* m_Core;
    float* m_Output;          // the caller's: 27 floats per probe
    float* m_Solved = nullptr; // kit memory, written by the solve
    GeoGuid m_Environment = GeoGuid::Invalid;
    uint32_t m_UpdateCounter = 0;
    bool m_Pending = false;
};

enum LightType : int32_t
{
    kLightDirectional = 0,
    kLightPoint = 1,
};

// A light's attenuation over its range: entry i is the factor at the distance
// g_TableSampleIndices[i] x range (1.0 for entries 0 and 1, falling to 0.0 at entry 15).
struct InputLightFalloffTable
{
    static const int32_t kEntryCount = 16;
    static const float g_TableSampleIndices[kEntryCount];
    float values[kEntryCount];

    // The kit's own curve at the sample distances, 1.0 in the last entry.
    void SetDefaults();
    // Linear between the two samples around the distance; 0 at or beyond the range.
    float Evaluate(float distanceOverRange) const;
};

struct InputLight
{
    GeoGuid id;
    int32_t type = kLightDirectional;
    float position[3] = {0, 0, 0};
    float direction[3] = {0, -1, 0};  // the way the light travels
    float colour[3] = {1, 1, 1};
    float range = 10.0f;
    // Point lights: the caller's falloff, copied with the light; without one the kit's own curve.
    bool hasFalloff = false;
    InputLightFalloffTable falloff = {};
};

struct UpdateParameters
{
    float indirectScale = 1.0f;
    float bounceScale = 1.0f;
    float temporalCoherenceThreshold = 0.001f;
};

struct UpdateManagerProperties
{
    IThreadGroup* threadGroup = nullptr;  // the manager takes it over; may be null
    bool useWorkerThread = true;          // false: commands execute at once on the caller
    uint32_t commandRingSize = 1u << 18;
    int32_t irradianceFormat = kTextureFormatRGB9E5;
    bool directionalOutput = true;
    UpdateParameters parameters;
};

class IUpdateManager : public Geo::IGeoReleasable
{
public:
    ~IUpdateManager() override = default;
};

class BaseUpdateManager : public IUpdateManager
{
public:
    ~BaseUpdateManager() override = default;
};

class CpuUpdateManager : public BaseUpdateManager
{
public:
    ~CpuUpdateManager() override = default;
};

class MultithreadCpuUpdateManager : public CpuUpdateManager
{
public:
    MultithreadCpuUpdateManager(const UpdateManagerProperties& properties, void* reserved);
    ~MultithreadCpuUpdateManager() override;

    // Runs the destructor, then frees through the kit allocator.
    void Release() override;
    // Starts a solve when none is running (at once without a worker thread), then commits the
    // output of the last finished solve on this thread.
    virtual void UpdateTick();
    // Returns once every command queued before it has run.
    virtual void FlushCommands();
    virtual void ShutdownWorker();
    virtual bool IsUpdateRunning() const;
    virtual SystemSolutionSpace* AllocateSystemSolutionSpace(const RadSystemCore* core, IGpuTexture* irradiance, IGpuTexture* directionality);
    // A system through the factory below; null when the data is missing or inconsistent.
    virtual CpuSystem* AllocateSystem(const SystemData& data);
    virtual ProbeSet* AllocateProbeSet(const RadProbeSetCore* core, float* output);
    virtual void SetUpdateParameters(const UpdateParameters& parameters);
    virtual void EnqueueAddSystem(CpuSystem* system);
    virtual void EnqueueAddProbeSet(ProbeSet* probeSet);
    virtual void EnqueueRemoveSystem(const GeoGuid& system);
    virtual void EnqueueRemoveProbeSet(const GeoGuid& probeSet);
    virtual void EnqueueRemoveLight(const GeoGuid& light);
    virtual void EnqueueClearEnvironment(const GeoGuid& environment);
    // For spaces never given to a system.
    virtual void ReleaseSolutionSpaces(SystemSolutionSpace* const* spaces, int32_t count);
    // An ambient cube: six colours (+x, -x, +y, -y, +z, -z), three floats each.
    virtual void EnqueueSetEnvironment(const GeoGuid& environment, const float ambientCube[18]);
    virtual void CommitChanges();
    virtual void RefreshAllSystems();
    // The system factory: a new system object, constructed as a CpuSystem (argument 0).
    virtual CpuSystem* CreateSystemObject();

    void EnqueueSetLight(const InputLight& light);

    // The command pattern every change uses.
    bool IsCommandQueued() const { return m_Ring != nullptr; }
    CommandRing* GetCommandRing() { return m_Ring; }
    template<class T, class... Args>
    void EnqueueCommand(Args&&... args)
    {
        if (!IsCommandQueued())
        {
            T command(static_cast<Args&&>(args)...);
            command.Execute();
            return;
        }
        void* place = m_Ring->Reserve(sizeof(T));
        if (place == nullptr)
            return;
        new (place) T(static_cast<Args&&>(args)...);
        m_Ring->Commit();
        m_Ring->Signal();
    }

    // Where commands run (the command thread, or the caller without one).
    CpuSystem* FindSystem(const GeoGuid& guid) const;
    ProbeSet* FindProbeSet(const GeoGuid& guid) const;
    // The ticking thread's view.
    int32_t GetSystemCount() const { return m_MainSystemCount; }
    CpuSystem* GetSystem(int32_t index) const { return m_MainSystems[index]; }
    bool IsSystemRegistered(const GeoGuid& guid) const;
    uint32_t GetSolveCount() const { return m_SolveCount.load(std::memory_order_acquire); }
    // The parameters as last set from the ticking thread.
    const UpdateParameters& GetUpdateParameters() const { return m_TickParameters; }

    // Commands' work, run where commands run.
    void DoAddSystem(CpuSystem* system);
    void DoRemoveSystem(const GeoGuid& guid);
    void DoAddProbeSet(ProbeSet* probeSet);
    void DoRemoveProbeSet(const GeoGuid& guid);
    void DoSetLight(const InputLight& light);
    void DoRemoveLight(const GeoGuid& light);
    void DoSetEnvironment(const GeoGuid& environment, const float* ambientCube);
    void DoClearEnvironment(const GeoGuid& environment);
    void DoSetParameters(const UpdateParameters& parameters);
    void DoSolve();
    void DoQuit() { m_Quit = true; }

private:
    static void* CommandThreadMain(void* self);
    void RunCommandThread();
    void RunPhase(PhaseWorker& worker, int32_t itemCount, const char* name);
    void CommitFinishedSolve();
    void SolveSystem(CpuSystem& system);
    void SolveProbeSet(ProbeSet& probeSet);
    // Adds to the system's gathered bounce light what the other systems' clusters sent in the
    // solve that just ended; reads their radiance only, writes only its own state.
    void GatherFromOtherSystems(CpuSystem& system);
    void WriteOutput(CpuSystem& system);
    void AddMainSystem(CpuSystem* system);
    void RemoveMainSystem(const GeoGuid& guid);
    const float* FindEnvironment(const GeoGuid& guid) const;

    friend class PhaseWorker;
    UpdateManagerProperties m_Properties;
    UpdateParameters m_Parameters;      // command side
    UpdateParameters m_TickParameters;  // ticking side
    IThreadGroup* m_ThreadGroup = nullptr;
    CommandRing* m_Ring = nullptr;
    void* m_CommandThread = nullptr;  // a std::thread, kept out of this header
    bool m_Quit = false;              // command side

    // Command side.
    CpuSystem** m_Systems = nullptr;
    int32_t m_SystemCount = 0;
    int32_t m_SystemCapacity = 0;
    ProbeSet** m_ProbeSets = nullptr;
    int32_t m_ProbeSetCount = 0;
    int32_t m_ProbeSetCapacity = 0;
    InputLight* m_Lights = nullptr;
    int32_t m_LightCount = 0;
    int32_t m_LightCapacity = 0;
    struct Environment
    {
        GeoGuid id;
        float cube[18];
    };
    Environment* m_Environments = nullptr;
    int32_t m_EnvironmentCount = 0;
    int32_t m_EnvironmentCapacity = 0;

    // Ticking side.
    CpuSystem** m_MainSystems = nullptr;
    int32_t m_MainSystemCount = 0;
    int32_t m_MainSystemCapacity = 0;
    ProbeSet** m_MainProbeSets = nullptr;
    int32_t m_MainProbeSetCount = 0;
    int32_t m_MainProbeSetCapacity = 0;
    std::atomic<bool> m_SolveInFlight{false};
    std::atomic<uint32_t> m_SolveCount{0};
    uint32_t m_CommittedSolves = 0;
    std::atomic<uint32_t> m_FlushDone{0};
    uint32_t m_FlushTicket = 0;
};

// The manager in kit memory, or null when memory is short.
MultithreadCpuUpdateManager* CreateMultithreadCpuUpdateManager(const UpdateManagerProperties& properties);
}  // namespace Enlighten
