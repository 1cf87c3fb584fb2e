// The navigation frame of the navmesh manager: carving results, link components, then agents
// following their transforms into the crowd, the crowd step and the agents' poses written back;
// and the obstacles' per-frame update that decides which are carved and which the crowd avoids.
#include <algorithm>
#include "Modules/AI/Bindings/AIModuleScriptingClasses.h"
#include "Modules/AI/Builder/NavMeshBuildQueue.h"
#include "Modules/AI/Carving/NavMeshCarving.h"
#include "Modules/AI/Components/NavMeshAgent.h"
#include "Modules/AI/Components/NavMeshObstacle.h"
#include "Modules/AI/Components/OffMeshLink.h"
#include "Modules/AI/Crowd/CrowdManager.h"
#include "Modules/AI/NavMeshManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Mono/ScriptingRuntimeSetup.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"

namespace Tovan
{
namespace
{
// SplitAgentWriteBatches makes at most this many batches, so a bounds array of kMaxWriteBatches +
// 1 ints holds the first start and every batch's end.
constexpr int kMaxWriteBatches = 16;
constexpr int kAgentsPerWriteBatch = 10;

// Runs inside the gather jobs, so it only reads. Null comes back for a slot without a transform, a
// transform without a game object, or an object without an agent; both gathers skip those.
NavMeshAgent* AgentOf(const TransformAccess& access)
{
    Transform* transform = access.hierarchy->mainThreadTransforms[access.index];
    GameObject* go = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    return go != nullptr ? go->QueryComponent<NavMeshAgent>() : nullptr;
}

// What the change gathers found, one list per gather job so that no two jobs share one. The crowd
// is changed only afterwards, on the main thread: its moves query the navmesh, whose query object
// serves one thread at a time.
struct AgentMove
{
    NavMeshAgent* agent;
    Vector3f target;
};
struct ChangeGather
{
    dynamic_array<AgentMove> moves[kMaxJobRanges];
    dynamic_array<NavMeshAgent*> rescaled[kMaxJobRanges];
};

void GatherMovedAgents(void* userData, uint32_t jobIndex, const TransformAccess* transforms, const uint64_t*, uint32_t count)
{
    ChangeGather& gather = *static_cast<ChangeGather*>(userData);
    for (uint32_t i = 0; i < count; ++i)
    {
        NavMeshAgent* agent = AgentOf(transforms[i]);
        // With position updating off the agent does not follow its transform, and handle 0 means
        // it has no place in the crowd to move. SynchronizeAgent applies the same conditions.
        if (agent == nullptr || !agent->GetUpdatePosition() || agent->GetCrowdHandle() == 0)
            continue;
        // The target is worked out here in the job, while the move itself waits for
        // ReadAgentTransformChanges. Both lookups of the handle, here and there, expect the agent
        // to stay in the crowd in between.
        gather.moves[jobIndex % kMaxJobRanges].push_back({agent, agent->ComputeSynchronizedPosition(transforms[i])});
    }
}

void GatherRescaledAgents(void* userData, uint32_t jobIndex, const TransformAccess* transforms, const uint64_t*, uint32_t count)
{
    ChangeGather& gather = *static_cast<ChangeGather*>(userData);
    for (uint32_t i = 0; i < count; ++i)
        if (NavMeshAgent* agent = AgentOf(transforms[i]))
            gather.rescaled[jobIndex % kMaxJobRanges].push_back(agent);
}

// Arrays shared by the write jobs; agents, accesses and writes run in parallel, so index i means
// the same agent in each. They belong to WriteAgentTransforms, which has to outlive the jobs.
struct WriteBatchJobs
{
    NavMeshAgent* const* agents;
    const TransformAccess* accesses;
    AgentPoseWrite* writes;
    const int* bounds;
    float deltaTime;
};

// Batch k covers bounds[k] up to but not including bounds[k + 1]. With bounds 0, 8, 16, 25, batch
// 1 fills writes 8 to 15, so no two jobs store to the same element and no lock is needed.
void WriteBatchJob(void* userData, uint32_t batch)
{
    const WriteBatchJobs& jobs = *static_cast<const WriteBatchJobs*>(userData);
    for (int i = jobs.bounds[batch]; i < jobs.bounds[batch + 1]; ++i)
        jobs.writes[i] = jobs.agents[i]->ComputeTransformWrite(jobs.accesses[i], jobs.deltaTime);
}
}

// Cuts a list into batches of similar size without splitting a run of equal hierarchies, and
// returns how many it made. Entries of one hierarchy must be adjacent, which the caller gets by
// sorting. The bounds array needs room for kMaxWriteBatches + 1 values.
int SplitAgentWriteBatches(const void* const* hierarchies, int count, int* bounds)
{
    // 9 agents give 1 batch, 25 give 3, and from 150 on the count stays at 16.
    const int batches = std::min(count / kAgentsPerWriteBatch + 1, kMaxWriteBatches);
    int made = 0;
    int begin = 0;
    bounds[0] = 0;
    for (int k = 0; k < batches && begin < count; ++k)
    {
        // What is left is shared evenly among the batches still to make, so a batch stretched by a
        // long run shrinks the later ones. 25 agents in separate hierarchies give bounds 0, 8, 16,
        // 25; if the first 12 share one hierarchy, the first end moves from 8 to 12 and the bounds
        // become 0, 12, 18, 25.
        int end = begin + (count - begin) / (batches - k);
        while (end < count && end > 0 && hierarchies[end] == hierarchies[end - 1])
            ++end;
        // A long run can leave fewer agents than batches. With 30 agents whose first 29 share a
        // hierarchy, the first batch ends at 29, the next two shares round down to nothing and are
        // skipped, and the last takes agent 29: two batches, not four.
        if (end == begin)
            continue;
        bounds[++made] = end;
        begin = end;
    }
    // For an empty list the loop never runs, and this yields one batch from 0 to 0.
    if (made == 0 || bounds[made] != count)
        bounds[++made] = count;
    return made;
}

void NavMeshManager::UpdateAgents(float deltaTime)
{
    // Scripts hear of the frame first; a managed exception is logged and the frame goes on.
    if (IsScriptingRuntimeInitialized() && HasCurrentScriptingDomain())
        InvokeNavMeshPreUpdate();
    if (m_Query != nullptr)
    {
        if (m_Carving != nullptr)
            m_Carving->ApplyCarveResults();

        // Agents crossing a link made by a link component keep it when the component makes its
        // connection anew this frame.
        struct Crossing
        {
            NavMeshAgent* agent;
            int32_t owner;
        };
        dynamic_array<Crossing> crossings(kMemTempAlloc);
        for (NavMeshAgent* agent : m_Agents)
        {
            const NavMeshPolyRef link = agent->GetCurrentOffMeshConnection();
            int32_t owner = 0;
            if (link != 0 && !NavMeshStatusFailed(m_NavMesh->GetOffMeshConnectionUserID(link, &owner)) && owner != 0)
                crossings.push_back({agent, owner});
        }
        // The crossings were noted before this loop because a component may replace its connection
        // here, after which the old reference no longer leads to the owner.
        for (size_t i = 0; i < m_OffMeshLinks.size(); ++i)
            m_OffMeshLinks[i]->UpdateLink();
        for (const Crossing& crossing : crossings)
        {
            // The owner is looked up again by ID, as it may be gone or may be some other kind of
            // object: SetLinkOwner lets any ID be stored on a link. A component whose handle is 0
            // has no connection to hand over, so the agent's reference is left alone.
            Object* owner = DereferenceInstanceID(crossing.owner);
            if (owner != nullptr && owner->Is<OffMeshLink>() && static_cast<OffMeshLink*>(owner)->GetLinkHandle() != 0)
                crossing.agent->SetCurrentOffMeshConnection(static_cast<OffMeshLink*>(owner)->GetLinkHandle());
        }

        // At delta time 0 carving and links are still brought up to date, but the agents neither
        // read their transforms nor move.
        if (deltaTime != 0.0f && !m_Agents.empty() && m_Crowd != nullptr)
        {
            // The order matters: moves made from outside must reach the crowd before it steps, and
            // the poses are written from the result of that step.
            ReadAgentTransformChanges();
            m_Crowd->Update(deltaTime);
            WriteAgentTransforms(deltaTime);
        }
    }
    // Runtime builds whose tiles are done join the navmesh last, even at delta time 0: scripts
    // hear of the frame before anything in it changes, and this frame's carving is already in.
    m_BuildQueue->Update();
}

void NavMeshManager::ReadAgentTransformChanges()
{
    const int32_t positionSystem = NavMeshAgent::GetPositionSystem();
    const int32_t scaleSystem = NavMeshAgent::GetScaleSystem();
    // Both systems must be registered; with only one of them, neither kind of change is read.
    if (positionSystem == -1 || scaleSystem == -1)
        return;
    ChangeGather* gather = TOVAN_NEW(ChangeGather, kMemTempAlloc)();
    TransformChangeDispatch& dispatch = TransformChangeDispatch::Get();
    // Each system is one bit of a 64-bit mask, so system 5 is selected by 32. The lists are read
    // and freed just below, which relies on the jobs of both calls having finished.
    dispatch.ProcessChangedInJobs(uint64_t(1) << positionSystem, &GatherMovedAgents, gather, nullptr);
    dispatch.ProcessChangedInJobs(uint64_t(1) << scaleSystem, &GatherRescaledAgents, gather, nullptr);
    for (const dynamic_array<AgentMove>& moves : gather->moves)
        for (const AgentMove& move : moves)
            m_Crowd->MoveAgentPosition(move.agent->GetCrowdHandle(), move.target);
    for (const dynamic_array<NavMeshAgent*>& agents : gather->rescaled)
        for (NavMeshAgent* agent : agents)
            agent->UpdateCrowdParameters();
    TOVAN_DELETE(gather, kMemTempAlloc);
}

// Moves one agent to its transform at once instead of waiting for the next frame's gather. It
// changes the crowd directly, so it belongs on the main thread like the moves in
// ReadAgentTransformChanges.
void NavMeshManager::SynchronizeAgent(NavMeshAgent& agent)
{
    GameObject* go = agent.GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryTransform() : nullptr;
    if (m_Crowd == nullptr || transform == nullptr || agent.GetCrowdHandle() == 0 || !agent.GetUpdatePosition())
        return;
    m_Crowd->MoveAgentPosition(agent.GetCrowdHandle(), agent.ComputeSynchronizedPosition(transform->GetTransformAccess()));
}

// Works in three stages: collect and sort the agents on the main thread, compute their poses in
// jobs that store only into the writes array, then apply the poses on the main thread.
void NavMeshManager::WriteAgentTransforms(float deltaTime)
{
    const int n = int(m_Agents.size());
    struct Entry
    {
        TransformAccess access;
        Transform* transform;
        NavMeshAgent* agent;
    };
    dynamic_array<Entry> entries(kMemTempAlloc);
    entries.reserve(size_t(n));
    for (NavMeshAgent* agent : m_Agents)
    {
        GameObject* go = agent->GetGameObjectPtr();
        Transform* transform = go != nullptr ? go->QueryTransform() : nullptr;
        if (transform != nullptr && agent->GetCrowdHandle() != 0)
            entries.push_back({transform->GetTransformAccess(), transform, agent});
    }
    // Sorting by hierarchy puts agents of one hierarchy next to each other, which
    // SplitAgentWriteBatches needs to keep them in one batch; the index then orders them within
    // it.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.access.hierarchy != b.access.hierarchy ? a.access.hierarchy < b.access.hierarchy : a.access.index < b.access.index;
    });
    const int count = int(entries.size());
    dynamic_array<const void*> hierarchies(size_t(count), kMemTempAlloc);
    dynamic_array<NavMeshAgent*> agents(size_t(count), kMemTempAlloc);
    dynamic_array<TransformAccess> accesses(size_t(count), kMemTempAlloc);
    dynamic_array<AgentPoseWrite> writes(size_t(count), kMemTempAlloc);
    for (int i = 0; i < count; ++i)
    {
        hierarchies[i] = entries[i].access.hierarchy;
        agents[i] = entries[i].agent;
        accesses[i] = entries[i].access;
    }
    int bounds[kMaxWriteBatches + 1];
    // The test for zero avoids the single empty batch the split would return for an empty list.
    m_LastWriteBatchCount = count > 0 ? SplitAgentWriteBatches(hierarchies.data(), count, bounds) : 0;
    if (count > 0)
    {
        WriteBatchJobs jobs{agents.data(), accesses.data(), writes.data(), bounds, deltaTime};
        JobFence fence;
        ScheduleJobForEach(fence, &WriteBatchJob, &jobs, uint32_t(m_LastWriteBatchCount));
        // The jobs point at locals of this function and the loop below reads their results, so
        // they must be finished here.
        SyncJobFence(fence);
    }
    // The transforms change on the main thread only: their setters flag and queue the blocks
    // for every interested system.
    for (int i = 0; i < count; ++i)
    {
        // Bit 1 of the mask selects the position and bit 2 the rotation: 3 sets both, and 0 leaves
        // the transform untouched and raises no change.
        const AgentPoseWrite& write = writes[i];
        if (write.mask & 2u)
            entries[i].transform->SetLocalRotation(write.localRotation);
        if (write.mask & 1u)
            entries[i].transform->SetLocalPosition(write.localPosition);
    }
    // The poses just written are no outside moves for the next frame.
    if (NavMeshAgent::GetPositionSystem() != -1)
        (void)TransformChangeDispatch::Get().AnyChangedAndClear(uint64_t(1) << NavMeshAgent::GetPositionSystem());
}

// ---- Obstacles ----

void NavMeshManager::FlagChangedObstacles()
{
    const int32_t system = NavMeshObstacle::GetChangeSystem();
    if (system == -1)
        return;
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    // Changes are taken for the whole obstacle system in one go, and each is passed on as a flag,
    // so UpdateObstacles must call this before it asks any obstacle for its motion state.
    TransformChangeDispatch::Get().GetAndClearChangedTransforms(system, changed);
    for (const TransformAccess& access : changed)
    {
        Transform* transform = access.hierarchy->mainThreadTransforms[access.index];
        GameObject* go = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (NavMeshObstacle* obstacle = go != nullptr ? go->QueryComponent<NavMeshObstacle>() : nullptr)
            obstacle->AddChangeFlags(kObstacleTransformChanged);
    }
}

// Puts each obstacle on one side: a resting one with carving on is meant to cut the navmesh, any
// other is avoided by the crowd. The two handles in the entry record where it stands now, so work
// is done only when it changes sides.
void NavMeshManager::UpdateObstacles()
{
    FlagChangedObstacles();
    for (NavMeshObstacleEntry& entry : m_Obstacles)
    {
        NavMeshObstacle& obstacle = *entry.obstacle;
        // Has to come before the IsMoving test, which decides between carving and avoidance.
        obstacle.UpdateMotionState();
        const bool carved = obstacle.GetCarving() && !obstacle.IsMoving();
        if (m_Carving != nullptr)
        {
            if (carved && entry.carveHandle == -1)
                m_Carving->AddObstacle(&obstacle, &entry.carveHandle);
            else if (!carved && entry.carveHandle != -1)
                m_Carving->RemoveObstacle(&entry.carveHandle);
        }
        if (m_Crowd == nullptr)
            continue;
        // A carved obstacle leaves the crowd, and its handle returns to 0 so that it is added
        // afresh once it moves or stops carving.
        if (carved)
        {
            if (entry.crowdHandle != 0)
                m_Crowd->RemoveObstacle(entry.crowdHandle);
            entry.crowdHandle = 0;
            continue;
        }
        if (entry.crowdHandle == 0)
            entry.crowdHandle = m_Crowd->AddObstacle();
        // The crowd may have given no handle; the entry keeps 0 and the next frame tries again.
        if (entry.crowdHandle == 0)
            continue;
        ObstacleShape shape;
        obstacle.MakeShape(shape);
        // State and shape are sent every frame, so a moved, resized or reshaped obstacle needs no
        // extra handling here.
        m_Crowd->SetObstacleState(entry.crowdHandle, shape.position, obstacle.GetVelocity());
        if (obstacle.GetShape() == kObstacleShapeCapsule)
            m_Crowd->SetObstacleCapsule(entry.crowdHandle, shape.extents, shape.xAxis, shape.yAxis, shape.zAxis);
        else
            m_Crowd->SetObstacleBox(entry.crowdHandle, shape.extents, shape.xAxis, shape.yAxis, shape.zAxis);
    }
}
} // namespace Tovan
