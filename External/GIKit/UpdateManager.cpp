// The CPU update manager: command delivery, the command thread, parallel phases and commits.
#include "External/GIKit/EnlightenUpdateManager.h"
#include <cmath>
#include <cstring>
#include <thread>
#include <type_traits>
#include "External/GIKit/Internal/SolverState.h"

namespace Enlighten
{
// The work of one parallel phase: items are taken in turn by whichever thread asks next; each
// item writes only its own system's or probe set's state.
class PhaseWorker
{
public:
    enum Kind
    {
        kSystems,
        kGathers,
        kProbeSets,
    };
    // The count is fixed for the whole phase, so the manager's lists must not change while it
    // runs. They don't: they change through commands, and those run one after another with
    // DoSolve.
    PhaseWorker(MultithreadCpuUpdateManager& manager, Kind kind, int32_t count) : m_Manager(manager), m_Kind(kind), m_Count(count) {}

    bool RunNext()
    {
        // The counter has to give each caller a different index and nothing more, so relaxed order
        // is enough. With 3 items and 2 threads, the calls get 0, 1, 2, then 3 and 4, and those
        // last two return false.
        int32_t item = m_Next.fetch_add(1, std::memory_order_relaxed);
        if (item >= m_Count)
            return false;
        if (m_Kind == kSystems)
            m_Manager.SolveSystem(*m_Manager.m_Systems[item]);
        else if (m_Kind == kGathers)
            m_Manager.GatherFromOtherSystems(*m_Manager.m_Systems[item]);
        else
            m_Manager.SolveProbeSet(*m_Manager.m_ProbeSets[item]);
        return true;
    }

private:
    MultithreadCpuUpdateManager& m_Manager;
    Kind m_Kind;
    int32_t m_Count;
    std::atomic<int32_t> m_Next{0};
};

// Gives a null worker the same answer as a used-up one, so a caller that loops until false stops
// in both cases.
bool RunNextWorkItem(PhaseWorker* worker, int32_t)
{
    return worker != nullptr && worker->RunNext();
}

namespace
{
// Makes room for one more item and leaves the caller to append it. Capacity goes 0, 8, 16, 32. If
// allocation fails, the array, its count and its capacity stay as they were, so the old contents
// remain usable. Items are moved with memcpy, so T must survive a bytewise copy, and pointers into
// the old block die here.
template<class T>
bool Grow(T*& items, int32_t count, int32_t& capacity)
{
    if (count < capacity)
        return true;
    int32_t grown = capacity == 0 ? 8 : capacity * 2;
    T* block = static_cast<T*>(GEO_ALLOC(sizeof(T) * static_cast<size_t>(grown), 16));
    if (block == nullptr)
        return false;
    // On the first growth there are no items and no old block yet, and memcpy must not be given a
    // null source.
    if (count != 0)
        memcpy(static_cast<void*>(block), items, sizeof(T) * static_cast<size_t>(count));
    GEO_FREE(items);
    items = block;
    capacity = grown;
    return true;
}

// Closes the gap and keeps the order of the remaining items. Removing index 1 of 4 moves two items
// down; removing the last moves zero bytes. The ranges overlap, hence memmove. What a removed
// pointer refers to is not freed here.
template<class T>
void RemoveAt(T* items, int32_t& count, int32_t index)
{
    memmove(static_cast<void*>(items + index), items + index + 1, sizeof(T) * static_cast<size_t>(count - index - 1));
    --count;
}

// A command that hands one argument to a manager operation; the argument is stored by value.
template<class Argument, void (MultithreadCpuUpdateManager::*Operation)(Argument)>
struct ManagerCommand final : Command
{
    ManagerCommand(MultithreadCpuUpdateManager* m, Argument a) : manager(m), argument(a) {}
    void Execute() override { (manager->*Operation)(argument); }
    MultithreadCpuUpdateManager* manager;
    // The decay strips reference and const, so a const GeoGuid& is kept as a whole GeoGuid and the
    // caller's own may vanish once the command is queued. For a CpuSystem* just the pointer is
    // kept, so the system itself must stay alive until the command has run.
    std::decay_t<Argument> argument;
};
using AddSystemCommand = ManagerCommand<CpuSystem*, &MultithreadCpuUpdateManager::DoAddSystem>;
using RemoveSystemCommand = ManagerCommand<const GeoGuid&, &MultithreadCpuUpdateManager::DoRemoveSystem>;
using AddProbeSetCommand = ManagerCommand<ProbeSet*, &MultithreadCpuUpdateManager::DoAddProbeSet>;
using RemoveProbeSetCommand = ManagerCommand<const GeoGuid&, &MultithreadCpuUpdateManager::DoRemoveProbeSet>;
using SetLightCommand = ManagerCommand<const InputLight&, &MultithreadCpuUpdateManager::DoSetLight>;
using RemoveLightCommand = ManagerCommand<const GeoGuid&, &MultithreadCpuUpdateManager::DoRemoveLight>;
using ClearEnvironmentCommand = ManagerCommand<const GeoGuid&, &MultithreadCpuUpdateManager::DoClearEnvironment>;
using SetParametersCommand = ManagerCommand<const UpdateParameters&, &MultithreadCpuUpdateManager::DoSetParameters>;

// Has its own type because an array parameter is really a pointer, and ManagerCommand would store
// that pointer alone. The constructor copies all 18 floats (six faces of three channels), so the
// source must hold that many.
struct SetEnvironmentCommand final : Command
{
    SetEnvironmentCommand(MultithreadCpuUpdateManager* m, const GeoGuid& g, const float* c) : manager(m), guid(g) { memcpy(cube, c, sizeof(cube)); }
    void Execute() override { manager->DoSetEnvironment(guid, cube); }
    MultithreadCpuUpdateManager* manager;
    GeoGuid guid;
    float cube[18];
};
struct SolveCommand final : Command
{
    explicit SolveCommand(MultithreadCpuUpdateManager* m) : manager(m) {}
    void Execute() override { manager->DoSolve(); }
    MultithreadCpuUpdateManager* manager;
};
struct QuitCommand final : Command
{
    explicit QuitCommand(MultithreadCpuUpdateManager* m) : manager(m) {}
    void Execute() override { manager->DoQuit(); }
    MultithreadCpuUpdateManager* manager;
};
// The event lives in the manager, not on the waiter's stack: the waiter may return as soon as
// the value changes, before the notification call has finished.
struct FlushCommand final : Command
{
    FlushCommand(std::atomic<uint32_t>* e, uint32_t t) : event(e), ticket(t) {}
    void Execute() override
    {
        // The release store pairs with the acquire load in FlushCommands: once the waiter sees its
        // ticket, it also sees everything that earlier commands wrote.
        event->store(ticket, std::memory_order_release);
        event->notify_all();
    }
    std::atomic<uint32_t>* event;
    uint32_t ticket;
};
}  // namespace

// ---- solution spaces, systems, probe sets ---------------------------------------------------

SystemSolutionSpace::SystemSolutionSpace(const RadSystemCore& core, IGpuTexture* irradiance, IGpuTexture* directionality)
    : m_Outputs{irradiance, directionality}, m_Width(core.m_OutputWidth), m_Height(core.m_OutputHeight)
{
}

// Deleting the space releases its textures too. Either of them may be null, as when a system has
// no directionality output.
SystemSolutionSpace::~SystemSolutionSpace()
{
    for (IGpuTexture* texture : m_Outputs)
        if (texture != nullptr)
            texture->Release();
}

// Second half of an output update: WriteOutput fills the texels and marks outputs pending, and
// this ends the update. A pending output without a texture or updater comes out as not updated.
void SystemSolutionSpace::CommitPendingOutputs()
{
    for (int i = 0; i < 2; ++i)
    {
        if (!m_Pending[i])
            continue;
        m_Pending[i] = false;
        IGpuTextureUpdater* updater = m_Outputs[i] != nullptr ? m_Outputs[i]->GetUpdater() : nullptr;
        m_Updated[i] = updater != nullptr;
        if (updater != nullptr)
            updater->EndUpdate();
    }
}

CpuSystem::CpuSystem(int32_t)
{
}

// The system owns its solution space and solver state, and through the space its textures. The
// core, input workspace, albedo and emissive data are borrowed and are not freed here. With a
// command thread, removal runs there, so texture releases can happen on that thread.
CpuSystem::~CpuSystem()
{
    Geo::GeoDelete(m_SolutionSpace);
    SolverState::Destroy(m_State);
}

// The memory goes back through GEO_FREE and not operator delete, so the destructor is called by
// hand first. No member may be touched afterwards.
void CpuSystem::Release()
{
    this->~CpuSystem();
    GEO_FREE(this);
}

void CpuSystem::CommitOutput()
{
    if (m_SolutionSpace != nullptr && m_SolutionSpace->HasPendingOutput())
        m_SolutionSpace->CommitPendingOutputs();
}

// Keeps the two buffer pointers without copying the data, so both buffers must outlive their use
// by the solver. The other three arguments are ignored.
void CpuSystem::SetAlbedoEmissive(const AlbedoBuffer* albedo, const EmissiveBuffer* emissive, const DynamicMaterialWorkspace*,
                                  const InputWorkspace*, const ClusterAlbedoWorkspaceMaterialData*)
{
    m_Albedo = albedo;
    m_Emissive = emissive;
}

bool CpuSystem::CopyInputLighting(float* destination, uint32_t floatCount) const
{
    // The size is counted in floats, three per cluster, so 4 clusters need room for 12. Before the
    // first solve there is nothing to copy and the call fails without touching the destination. No
    // lock is taken, so call it while no solve is running.
    if (m_State == nullptr || !m_State->solved || floatCount < m_State->clusterCount * 3u)
        return false;
    memcpy(destination, m_State->input, m_State->clusterCount * 3u * sizeof(float));
    return true;
}

ProbeSet::ProbeSet(const RadProbeSetCore& core, float* output) : m_Core(&core), m_Output(output)
{
}

ProbeSet::~ProbeSet()
{
    GEO_FREE(m_Solved);
}

// ---- the manager -----------------------------------------------------------------------------

MultithreadCpuUpdateManager::MultithreadCpuUpdateManager(const UpdateManagerProperties& properties, void*)
    : m_Properties(properties), m_Parameters(properties.parameters), m_TickParameters(properties.parameters), m_ThreadGroup(properties.threadGroup)
{
    if (properties.useWorkerThread)
    {
        // A ring that could not be set up is dropped and m_Ring stays null. That null is what
        // later selects running without a command thread, so the manager still works after this
        // failure.
        m_Ring = Geo::GeoNew<CommandRing>(8, properties.commandRingSize);
        if (m_Ring != nullptr && !m_Ring->IsValid())
        {
            Geo::GeoDelete(m_Ring);
            m_Ring = nullptr;
        }
        if (m_Ring == nullptr)
            Geo::GeoPrintf(Geo::kLogError, "Enlighten: no memory for the command ring; commands run on the caller");
    }
    // The thread starts last because it uses m_Ring and m_ThreadGroup at once. Without a ring the
    // caller runs the solves, so the thread group is started from here instead.
    if (m_Ring != nullptr)
        m_CommandThread = new std::thread(&CommandThreadMain, this);
    else if (m_ThreadGroup != nullptr)
        m_ThreadGroup->StartThreads();
}

// The worker must be gone before any list is touched. Its quit command is queued behind all
// earlier ones, so systems whose add was still waiting have reached m_Systems by then and are
// released too. The m_Main lists hold the same pointers without owning them, so just their arrays
// are freed.
MultithreadCpuUpdateManager::~MultithreadCpuUpdateManager()
{
    ShutdownWorker();
    for (int32_t i = 0; i < m_SystemCount; ++i)
        m_Systems[i]->Release();
    for (int32_t i = 0; i < m_ProbeSetCount; ++i)
        Geo::GeoDelete(m_ProbeSets[i]);
    GEO_FREE(m_Systems);
    GEO_FREE(m_ProbeSets);
    GEO_FREE(m_Lights);
    GEO_FREE(m_Environments);
    GEO_FREE(m_MainSystems);
    GEO_FREE(m_MainProbeSets);
    if (m_ThreadGroup != nullptr)
        m_ThreadGroup->Release();
}

void MultithreadCpuUpdateManager::Release()
{
    this->~MultithreadCpuUpdateManager();
    GEO_FREE(this);
}

void* MultithreadCpuUpdateManager::CommandThreadMain(void* self)
{
    static_cast<MultithreadCpuUpdateManager*>(self)->RunCommandThread();
    return nullptr;
}

// The thread group is started and stopped on the thread that runs the solve phases. The quit flag
// is tested between calls to ExecuteCommands, and the thread sleeps when a call found nothing to
// run.
void MultithreadCpuUpdateManager::RunCommandThread()
{
    if (m_ThreadGroup != nullptr)
        m_ThreadGroup->StartThreads();
    while (!m_Quit)
        if (!m_Ring->ExecuteCommands())
            m_Ring->WaitForCommands();
    if (m_ThreadGroup != nullptr)
        m_ThreadGroup->StopThreads();
}

void MultithreadCpuUpdateManager::ShutdownWorker()
{
    if (m_Ring != nullptr)
    {
        EnqueueCommand<QuitCommand>(this);
        std::thread* thread = static_cast<std::thread*>(m_CommandThread);
        // Join before deleting the ring, because the command thread reads it until its loop ends.
        thread->join();
        delete thread;
        m_CommandThread = nullptr;
        Geo::GeoDelete(m_Ring);
        m_Ring = nullptr;
    }
    else if (m_ThreadGroup != nullptr)
        m_ThreadGroup->StopThreads();
}

// Queues a command that publishes a ticket and sleeps until that ticket appears. The first flush
// has ticket 1 and waits while the value is 0. The loop tests for equality, which also survives
// the counter wrapping round, but a later ticket would not end an earlier wait, so flush from one
// thread at a time.
void MultithreadCpuUpdateManager::FlushCommands()
{
    if (!IsCommandQueued())
        return;
    uint32_t ticket = ++m_FlushTicket;
    EnqueueCommand<FlushCommand>(&m_FlushDone, ticket);
    uint32_t seen = m_FlushDone.load(std::memory_order_acquire);
    while (seen != ticket)
    {
        m_FlushDone.wait(seen, std::memory_order_acquire);
        seen = m_FlushDone.load(std::memory_order_acquire);
    }
}

bool MultithreadCpuUpdateManager::IsUpdateRunning() const
{
    return m_SolveInFlight.load(std::memory_order_acquire);
}

// Called by the owner once per frame or step. It commits the last finished solve, then starts a
// new one if none is running, so at most one solve is in flight. When the worker is slower than
// the ticks, the extra ticks start nothing.
void MultithreadCpuUpdateManager::UpdateTick()
{
    CommitFinishedSolve();
    if (!m_SolveInFlight.load(std::memory_order_acquire))
    {
        // The flag must be set before the command is queued. Set afterwards, it could overwrite
        // the worker's own reset at the end of a fast solve, and no later tick would start or
        // commit a solve again.
        m_SolveInFlight.store(true, std::memory_order_release);
        // With nothing registered and every earlier command run, the solve has no work for the
        // command thread: waking it would cost more than the solve.
        if (m_MainSystemCount == 0 && m_MainProbeSetCount == 0 && (m_Ring == nullptr || m_Ring->IsDrained()))
            DoSolve();
        else
            EnqueueCommand<SolveCommand>(this);
    }
    // Without a worker thread the solve ran at once; its output is committed in this tick.
    CommitFinishedSolve();
}

// Runs on the ticking thread and reads solver state without a lock, which is sound because it
// returns while a solve is in flight. The solve count tells a new result from one already
// committed: with count 1 and 0 committed it proceeds, and the next call with 1 and 1 does
// nothing.
void MultithreadCpuUpdateManager::CommitFinishedSolve()
{
    if (m_SolveInFlight.load(std::memory_order_acquire))
        return;
    uint32_t solves = m_SolveCount.load(std::memory_order_acquire);
    if (solves == m_CommittedSolves)
        return;
    m_CommittedSolves = solves;
    for (int32_t i = 0; i < m_MainSystemCount; ++i)
    {
        CpuSystem& system = *m_MainSystems[i];
        // A system added after that solve is already in the main list but has no new result;
        // WriteOutput then returns early and nothing is pending for CommitOutput.
        WriteOutput(system);
        system.CommitOutput();
    }
    for (int32_t i = 0; i < m_MainProbeSetCount; ++i)
    {
        ProbeSet& probeSet = *m_MainProbeSets[i];
        if (!probeSet.m_Pending)
            continue;
        // Results are copied out here and not during the solve, so the caller's array changes only
        // inside a tick. The counter goes up even when there is no output array.
        probeSet.m_Pending = false;
        if (probeSet.m_Output != nullptr)
            memcpy(probeSet.m_Output, probeSet.m_Solved, static_cast<size_t>(probeSet.GetProbeCount()) * 27u * sizeof(float));
        ++probeSet.m_UpdateCounter;
    }
}

void MultithreadCpuUpdateManager::WriteOutput(CpuSystem& system)
{
    SolverState* state = system.m_State;
    SystemSolutionSpace* space = system.m_SolutionSpace;
    if (state == nullptr || !state->solvedSinceCommit)
        return;
    state->solvedSinceCommit = false;
    // The comparison is strict: a change equal to the threshold does not count as converged, and a
    // threshold of 0 is never met. This is tested before the solution space, so a system without
    // one still reports convergence.
    system.m_Converged = state->maxChange < m_TickParameters.temporalCoherenceThreshold;
    if (system.m_UpdateRequestCount > 0)
        --system.m_UpdateRequestCount;
    if (space == nullptr)
        return;
    for (int output = 0; output < 2; ++output)
    {
        // Marked before the checks below, so that CommitPendingOutputs also visits an output
        // without a texture and records it as not updated.
        space->m_Pending[output] = true;
        IGpuTextureUpdater* updater = space->m_Outputs[output] != nullptr ? space->m_Outputs[output]->GetUpdater() : nullptr;
        if (updater == nullptr || (output == 1 && !m_Properties.directionalOutput))
            continue;
        // Irradiance uses the configured format, while directionality is always four 8-bit
        // channels. Texels are written as one uint32_t each, so a texture that does not accept the
        // format is left unwritten.
        int32_t format = output == 0 ? m_Properties.irradianceFormat : kTextureFormatRGBM;
        uint8_t* texels = static_cast<uint8_t*>(updater->GetTexelData(0));
        if (texels == nullptr || !updater->IsFormatCompatible(format))
            continue;
        updater->BeginUpdate();
        int32_t pitch = updater->GetRowPitch();
        for (int32_t y = 0; y < space->m_Height; ++y)
        {
            // The pitch is in bytes and may be larger than the width times 4, so rows are found
            // through it. The widening to 64 bits keeps the product from overflowing on large
            // textures.
            uint32_t* row = reinterpret_cast<uint32_t*>(texels + static_cast<int64_t>(y) * pitch);
            for (int32_t x = 0; x < space->m_Width; ++x)
            {
                // The solver's arrays have no row padding. With a width of 2, texel (1, 1) has
                // index 3 and its values are floats 9 to 11.
                uint32_t t = static_cast<uint32_t>(y * space->m_Width + x);
                if (output == 0)
                {
                    const float* c = state->output + t * 3;
                    row[x] = format == kTextureFormatRGB9E5 ? EncodeRGB9E5(c[0], c[1], c[2]) : EncodeRGBM(c[0], c[1], c[2]);
                    continue;
                }
                const float* d = state->direction + t * 3;
                float length = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
                // A texel without a direction has length zero; an inverse of 0 avoids the division
                // and encodes it as the centre value.
                float inverse = length > 0.0f ? 1.0f / length : 0.0f;
                uint32_t bytes = 0;
                // Maps each component from -1..1 to 0..255, rounding to nearest. Straight up, (0,
                // 1, 0), gives bytes 128, 255, 128 with alpha 255. No direction gives 128 three
                // times with alpha 0, so alpha tells the two cases apart.
                for (int k = 0; k < 3; ++k)
                    bytes |= static_cast<uint32_t>((0.5f + 0.5f * d[k] * inverse) * 255.0f + 0.5f) << (8 * k);
                row[x] = bytes | (length > 0.0f ? 0xff000000u : 0u);
            }
        }
    }
}

// Use the core that the system was allocated from: WriteOutput walks the solver's arrays with the
// width and height stored in the space, and AllocateSystem sized those arrays from the core.
SystemSolutionSpace* MultithreadCpuUpdateManager::AllocateSystemSolutionSpace(const RadSystemCore* core, IGpuTexture* irradiance, IGpuTexture* directionality)
{
    if (core == nullptr)
        return nullptr;
    return Geo::GeoNew<SystemSolutionSpace>(8, *core, irradiance, directionality);
}

// Meant for spaces that no system holds. A system deletes its own space, so passing that one here
// would free it twice.
void MultithreadCpuUpdateManager::ReleaseSolutionSpaces(SystemSolutionSpace* const* spaces, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        Geo::GeoDelete(spaces[i]);
}

CpuSystem* MultithreadCpuUpdateManager::CreateSystemObject()
{
    return Geo::GeoNew<CpuSystem>(8, 0);
}

namespace
{
// Every index the solve follows must lie inside the arrays it indexes.
bool SystemDataFits(const SystemData& data)
{
    if (data.inputWorkspace == nullptr || data.systemCore == nullptr)
        return false;
    const RadSystemCore& core = *data.systemCore;
    // The core's factors index clusters that the input workspace describes, so both must agree on
    // the number.
    uint32_t clusters = static_cast<uint32_t>(core.m_ClusterCount);
    if (static_cast<uint32_t>(GetClusterCount(data.inputWorkspace)) != clusters)
        return false;
    uint64_t texels = static_cast<uint64_t>(core.m_OutputWidth) * static_cast<uint64_t>(core.m_OutputHeight);
    const DataBlock& texelBlock = core.m_Blocks[0];
    // A block that has bytes but yields no records cannot be read as this type and is refused,
    // while an empty block is accepted.
    if (texelBlock.m_Length > 0 && BlockRecordCount<TexelFactor>(texelBlock) == 0)
        return false;
    const TexelFactor* factors = BlockRecords<TexelFactor>(texelBlock);
    // A 2 by 2 output has texels 0 to 3, so a factor for texel 4 is refused; with one cluster, so
    // is cluster 1. Checking once here lets the solve follow these indices without testing them
    // each time.
    for (uint32_t i = 0, n = BlockRecordCount<TexelFactor>(texelBlock); i < n; ++i)
        if (factors[i].texel >= texels || factors[i].cluster >= clusters)
            return false;
    const DataBlock& bounceBlock = core.m_Blocks[2];
    if (bounceBlock.m_Length > 0 && BlockRecordCount<BounceFactor>(bounceBlock) == 0)
        return false;
    const BounceFactor* bounces = BlockRecords<BounceFactor>(bounceBlock);
    for (uint32_t i = 0, n = BlockRecordCount<BounceFactor>(bounceBlock); i < n; ++i)
        if (bounces[i].cluster >= clusters || bounces[i].fromCluster >= clusters)
            return false;
    // Visibility data is optional, but when present it must cover the same clusters.
    return data.visibilityData == nullptr || GetVisibilityClusterCount(data.visibilityData) == clusters;
}
}  // namespace

// Returns null on any failure, with nothing left allocated. The new system belongs to the caller
// until it is passed to EnqueueAddSystem. The structure is copied but the data it points to is
// not, so that data must outlive the system.
CpuSystem* MultithreadCpuUpdateManager::AllocateSystem(const SystemData& data)
{
    if (!SystemDataFits(data))
    {
        Geo::GeoPrintf(Geo::kLogError, "Enlighten: the system's data does not fit together");
        return nullptr;
    }
    const RadSystemCore& core = *data.systemCore;
    SolverState* state = SolverState::Create(static_cast<uint32_t>(core.m_ClusterCount),
                                             static_cast<uint32_t>(core.m_OutputWidth) * static_cast<uint32_t>(core.m_OutputHeight));
    if (state == nullptr)
        return nullptr;
    CpuSystem* system = CreateSystemObject();
    if (system == nullptr)
    {
        SolverState::Destroy(state);
        return nullptr;
    }
    system->m_Guid = core.m_SystemId;
    system->m_Data = data;
    system->m_State = state;
    return system;
}

ProbeSet* MultithreadCpuUpdateManager::AllocateProbeSet(const RadProbeSetCore* core, float* output)
{
    if (core == nullptr || core->m_ProbeCount < 0 || (core->m_Blocks[0].m_Length > 0 && BlockRecordCount<ProbeRecord>(core->m_Blocks[0]) == 0))
        return nullptr;
    ProbeSet* probeSet = Geo::GeoNew<ProbeSet>(8, *core, output);
    if (probeSet == nullptr)
        return nullptr;
    size_t bytes = static_cast<size_t>(core->m_ProbeCount) * 27u * sizeof(float);
    // With no probes the size would be 0; asking for 16 bytes keeps a null result meaning failure
    // and nothing else.
    probeSet->m_Solved = static_cast<float*>(GEO_ALLOC(bytes == 0 ? 16 : bytes, 16));
    if (probeSet->m_Solved == nullptr)
    {
        Geo::GeoDelete(probeSet);
        return nullptr;
    }
    // Starts from zeros, so the buffer never holds uninitialised values before its first solve.
    memset(probeSet->m_Solved, 0, bytes);
    return probeSet;
}

// There are two copies so that neither thread reads what the other writes. The ticking thread's
// copy changes at once and sets the convergence threshold; the solver's copy changes when the
// command's turn comes.
void MultithreadCpuUpdateManager::SetUpdateParameters(const UpdateParameters& parameters)
{
    m_TickParameters = parameters;
    EnqueueCommand<SetParametersCommand>(this, parameters);
}

// The main list mirrors the solver's list for the ticking thread. Dropping an entry with the same
// guid first keeps guids unique and removes the pointer to a system that the add command is about
// to release.
void MultithreadCpuUpdateManager::AddMainSystem(CpuSystem* system)
{
    RemoveMainSystem(system->m_Guid);
    if (Grow(m_MainSystems, m_MainSystemCount, m_MainSystemCapacity))
        m_MainSystems[m_MainSystemCount++] = system;
}

void MultithreadCpuUpdateManager::RemoveMainSystem(const GeoGuid& guid)
{
    for (int32_t i = 0; i < m_MainSystemCount; ++i)
        if (m_MainSystems[i]->m_Guid == guid)
        {
            RemoveAt(m_MainSystems, m_MainSystemCount, i);
            return;
        }
}

// Ownership passes to the manager here. The caller must not release the system itself afterwards.
void MultithreadCpuUpdateManager::EnqueueAddSystem(CpuSystem* system)
{
    if (system == nullptr)
        return;
    AddMainSystem(system);
    EnqueueCommand<AddSystemCommand>(this, system);
}

// The main list is changed before the command is queued. The worker may free the system as soon as
// it sees the command, and CommitFinishedSolve must not find the old pointer.
void MultithreadCpuUpdateManager::EnqueueRemoveSystem(const GeoGuid& system)
{
    RemoveMainSystem(system);
    EnqueueCommand<RemoveSystemCommand>(this, system);
}

void MultithreadCpuUpdateManager::EnqueueAddProbeSet(ProbeSet* probeSet)
{
    if (probeSet == nullptr)
        return;
    // RemoveAt slides the next entry into the freed slot, so the index steps back to look at that
    // slot again.
    for (int32_t i = 0; i < m_MainProbeSetCount; ++i)
        if (m_MainProbeSets[i]->GetGuid() == probeSet->GetGuid())
            RemoveAt(m_MainProbeSets, m_MainProbeSetCount, i--);
    if (Grow(m_MainProbeSets, m_MainProbeSetCount, m_MainProbeSetCapacity))
        m_MainProbeSets[m_MainProbeSetCount++] = probeSet;
    EnqueueCommand<AddProbeSetCommand>(this, probeSet);
}

// As with systems, the pointer leaves the main list first because the command deletes the probe
// set.
void MultithreadCpuUpdateManager::EnqueueRemoveProbeSet(const GeoGuid& probeSet)
{
    for (int32_t i = 0; i < m_MainProbeSetCount; ++i)
        if (m_MainProbeSets[i]->GetGuid() == probeSet)
            RemoveAt(m_MainProbeSets, m_MainProbeSetCount, i--);
    EnqueueCommand<RemoveProbeSetCommand>(this, probeSet);
}

void MultithreadCpuUpdateManager::EnqueueSetLight(const InputLight& light)
{
    EnqueueCommand<SetLightCommand>(this, light);
}

void MultithreadCpuUpdateManager::EnqueueRemoveLight(const GeoGuid& light)
{
    EnqueueCommand<RemoveLightCommand>(this, light);
}

void MultithreadCpuUpdateManager::EnqueueSetEnvironment(const GeoGuid& environment, const float ambientCube[18])
{
    EnqueueCommand<SetEnvironmentCommand>(this, environment, ambientCube);
}

void MultithreadCpuUpdateManager::EnqueueClearEnvironment(const GeoGuid& environment)
{
    EnqueueCommand<ClearEnvironmentCommand>(this, environment);
}

void MultithreadCpuUpdateManager::CommitChanges()
{
    // Every change is a command already; a commit only makes sure they reach the worker.
    if (m_Ring != nullptr)
        m_Ring->Signal();
}

// Sets the request to 1 instead of adding to it, so several calls before a commit count as one.
// WriteOutput takes it back down when the next solve is committed.
void MultithreadCpuUpdateManager::RefreshAllSystems()
{
    for (int32_t i = 0; i < m_MainSystemCount; ++i)
        m_MainSystems[i]->m_UpdateRequestCount = 1;
}

// Answers from the main list, so it is true right after EnqueueAddSystem even if the command has
// not run yet.
bool MultithreadCpuUpdateManager::IsSystemRegistered(const GeoGuid& guid) const
{
    for (int32_t i = 0; i < m_MainSystemCount; ++i)
        if (m_MainSystems[i]->m_Guid == guid)
            return true;
    return false;
}

// Looks in the list that commands change, so a system whose add is still queued is not found here
// although IsSystemRegistered already reports it.
CpuSystem* MultithreadCpuUpdateManager::FindSystem(const GeoGuid& guid) const
{
    for (int32_t i = 0; i < m_SystemCount; ++i)
        if (m_Systems[i]->m_Guid == guid)
            return m_Systems[i];
    return nullptr;
}

ProbeSet* MultithreadCpuUpdateManager::FindProbeSet(const GeoGuid& guid) const
{
    for (int32_t i = 0; i < m_ProbeSetCount; ++i)
        if (m_ProbeSets[i]->GetGuid() == guid)
            return m_ProbeSets[i];
    return nullptr;
}

// The result points into the array itself. Adding or removing an environment can move the entries,
// so don't keep the pointer beyond the current command.
const float* MultithreadCpuUpdateManager::FindEnvironment(const GeoGuid& guid) const
{
    for (int32_t i = 0; i < m_EnvironmentCount; ++i)
        if (m_Environments[i].id == guid)
            return m_Environments[i].cube;
    return nullptr;
}

void MultithreadCpuUpdateManager::DoAddSystem(CpuSystem* system)
{
    // A system added again under the same guid replaces the old one.
    DoRemoveSystem(system->m_Guid);
    if (Grow(m_Systems, m_SystemCount, m_SystemCapacity))
        m_Systems[m_SystemCount++] = system;
    else
        system->Release();
}

// Commands run one at a time and a solve is itself one, so no solver thread is using the system
// when it is released. An unknown guid is ignored.
void MultithreadCpuUpdateManager::DoRemoveSystem(const GeoGuid& guid)
{
    for (int32_t i = 0; i < m_SystemCount; ++i)
        if (m_Systems[i]->m_Guid == guid)
        {
            m_Systems[i]->Release();
            RemoveAt(m_Systems, m_SystemCount, i);
            return;
        }
}

void MultithreadCpuUpdateManager::DoAddProbeSet(ProbeSet* probeSet)
{
    DoRemoveProbeSet(probeSet->GetGuid());
    if (Grow(m_ProbeSets, m_ProbeSetCount, m_ProbeSetCapacity))
        m_ProbeSets[m_ProbeSetCount++] = probeSet;
    else
        Geo::GeoDelete(probeSet);
}

void MultithreadCpuUpdateManager::DoRemoveProbeSet(const GeoGuid& guid)
{
    for (int32_t i = 0; i < m_ProbeSetCount; ++i)
        if (m_ProbeSets[i]->GetGuid() == guid)
        {
            Geo::GeoDelete(m_ProbeSets[i]);
            RemoveAt(m_ProbeSets, m_ProbeSetCount, i);
            return;
        }
}

// A known light is overwritten in place and keeps its position. A new one is appended, or silently
// dropped when the array cannot grow.
void MultithreadCpuUpdateManager::DoSetLight(const InputLight& light)
{
    for (int32_t i = 0; i < m_LightCount; ++i)
        if (m_Lights[i].id == light.id)
        {
            m_Lights[i] = light;
            return;
        }
    if (Grow(m_Lights, m_LightCount, m_LightCapacity))
        m_Lights[m_LightCount++] = light;
}

void MultithreadCpuUpdateManager::DoRemoveLight(const GeoGuid& light)
{
    for (int32_t i = 0; i < m_LightCount; ++i)
        if (m_Lights[i].id == light)
        {
            RemoveAt(m_Lights, m_LightCount, i);
            return;
        }
}

// Same rule as for lights: replace the cube of a known guid, otherwise append. Without memory for
// a new entry the call has no effect.
void MultithreadCpuUpdateManager::DoSetEnvironment(const GeoGuid& environment, const float* ambientCube)
{
    for (int32_t i = 0; i < m_EnvironmentCount; ++i)
        if (m_Environments[i].id == environment)
        {
            memcpy(m_Environments[i].cube, ambientCube, sizeof(m_Environments[i].cube));
            return;
        }
    if (!Grow(m_Environments, m_EnvironmentCount, m_EnvironmentCapacity))
        return;
    Environment& entry = m_Environments[m_EnvironmentCount++];
    entry.id = environment;
    memcpy(entry.cube, ambientCube, sizeof(entry.cube));
}

void MultithreadCpuUpdateManager::DoClearEnvironment(const GeoGuid& environment)
{
    for (int32_t i = 0; i < m_EnvironmentCount; ++i)
        if (m_Environments[i].id == environment)
        {
            RemoveAt(m_Environments, m_EnvironmentCount, i);
            return;
        }
}

void MultithreadCpuUpdateManager::DoSetParameters(const UpdateParameters& parameters)
{
    m_Parameters = parameters;
}

// Gives every thread a task that points to the same worker, so the shared counter spreads the
// items and a slow one does not hold up the rest. The worker and the task array live in this call,
// so the run must be complete before it returns.
void MultithreadCpuUpdateManager::RunPhase(PhaseWorker& worker, int32_t itemCount, const char* name)
{
    if (itemCount == 0)
        return;
    int32_t threads = m_ThreadGroup != nullptr ? m_ThreadGroup->GetThreadCount() : 0;
    const int32_t kStackTasks = 64;
    ThreadGroupTask stackTasks[kStackTasks];
    ThreadGroupTask* tasks = threads <= kStackTasks ? stackTasks : static_cast<ThreadGroupTask*>(GEO_ALLOC(sizeof(ThreadGroupTask) * static_cast<size_t>(threads), 8));
    // Without a thread group, or without memory for more than 64 tasks, this thread works through
    // all items itself; the phase is slower but still complete.
    if (threads <= 0 || tasks == nullptr)
    {
        while (worker.RunNext())
        {
        }
        return;
    }
    for (int32_t i = 0; i < threads; ++i)
        tasks[i] = {&worker, nullptr, i};
    m_ThreadGroup->RunTaskOnAllThreads(tasks, name);
    if (tasks != stackTasks)
        GEO_FREE(tasks);
}

// Runs the phases strictly one after another, on the command thread or directly on the caller.
// Light gathered from other systems in this solve reaches a receiver's output on the next one.
void MultithreadCpuUpdateManager::DoSolve()
{
    PhaseWorker systems(*this, PhaseWorker::kSystems, m_SystemCount);
    RunPhase(systems, m_SystemCount, "Enlighten Solvers");
    // Light between systems moves once every solve has finished writing its radiance.
    bool anyGathers = false;
    // One system that asks for others' light is enough to run the phase. The core pointer can be
    // followed because AllocateSystem refuses data without one.
    for (int32_t i = 0; i < m_SystemCount && !anyGathers; ++i)
        anyGathers = m_Systems[i]->m_Data.systemCore->m_GathersOtherSystems != 0;
    if (anyGathers)
    {
        PhaseWorker gathers(*this, PhaseWorker::kGathers, m_SystemCount);
        RunPhase(gathers, m_SystemCount, "Enlighten Input Lighting");
    }
    PhaseWorker probes(*this, PhaseWorker::kProbeSets, m_ProbeSetCount);
    RunPhase(probes, m_ProbeSetCount, "Enlighten Dynamic Object Interpolation");
    // Count first, flag second. CommitFinishedSolve reads them the other way round, so once it
    // sees the flag cleared it also sees the new count. Swapped, it could meet the old count and
    // skip the commit.
    m_SolveCount.fetch_add(1, std::memory_order_release);
    m_SolveInFlight.store(false, std::memory_order_release);
}

MultithreadCpuUpdateManager* CreateMultithreadCpuUpdateManager(const UpdateManagerProperties& properties)
{
    return Geo::GeoNew<MultithreadCpuUpdateManager>(8, properties, nullptr);
}
}  // namespace Enlighten
