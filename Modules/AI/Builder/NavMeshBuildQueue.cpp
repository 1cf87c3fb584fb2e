/*
 * Runs navmesh builds through one sequence of preparing, planning and integrating, either inside a
 * single call or spread over frames. A build state carries the prepared sources and the planned
 * tiles from step to step, and for an asynchronous build the operation owns it until Update frees
 * it. Preparation and integration touch the data and stay on the main thread, while Execute plans
 * on the queue's worker. Cancelling clears the operation's target, which lets it run to completion
 * without integrating. The queue holds its own reference to each operation it lists.
 */
#include "Modules/AI/Builder/NavMeshBuildQueue.h"
#include "Modules/AI/Builder/NavMeshBuildState.h"
#include "Modules/AI/NavMeshData.h"
#include "Modules/AI/NavMeshManager.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace Tovan
{
namespace
{
// Validation writes into a second object, so the caller's settings stay as given. Execute calls
// this on the worker, so it may depend on nothing but its arguments.
NavMeshBuildSettings EffectiveSettings(const NavMeshBuildSettings& given, const AABB& bounds)
{
    NavMeshBuildSettings effective;
    ValidateNavMeshBuildSettings(effective, nullptr, given, bounds);
    return effective;
}

// Reads everything the build needs from the data and the sources now, so planning can run later on
// another thread. The caller owns the returned state.
NavMeshBuildState* PrepareBuild(NavMeshData& data, const NavMeshBuildSource* sources, int count, const AABB& bounds)
{
    NavMeshBuildState* state = CreateNavMeshBuildState();
    PrepareBuildSources(*state, sources, count, data.m_Position, data.m_Rotation, bounds);
    SnapshotBuildTarget(*state, data);
    return state;
}

void ReleaseOperation(NavMeshBuildOperation* operation)
{
    if (operation->DropReference())
        operation->Destroy();
}
} // namespace

NavMeshBuildOperation::NavMeshBuildOperation(NavMeshData* target_, const NavMeshBuildSettings& settings_, const AABB& bounds_)
    : AsyncOperation(kMemAI), target(target_), settings(settings_), state(nullptr), bounds(bounds_), planned(0), completed(0)
{
}

NavMeshBuildOperation::~NavMeshBuildOperation()
{
    // Execute uses the state and the operation itself, so it has to be over before either goes
    // away.
    SyncJobFence(planning);
    DestroyNavMeshBuildState(state);
}

float NavMeshBuildOperation::GetProgress() const
{
    // Must be tested first: Update has already freed the state of a completed operation.
    if (IsDone())
        return 1.0f;
    // The state's results exist once planning is over.
    return planned.load(std::memory_order_acquire) != 0 ? GetBuildProgress(state) : 0.0f;
}

void NavMeshBuildOperation::Execute(void* userData)
{
    NavMeshBuildOperation& operation = *static_cast<NavMeshBuildOperation*>(userData);
    if (operation.target == nullptr)
    {
        DestroyNavMeshBuildState(operation.state);
        operation.state = nullptr;
        operation.planned.store(1, std::memory_order_release);
        operation.completed.store(1, std::memory_order_release);
        return;
    }
    PlanNavMeshBuild(*operation.state, EffectiveSettings(operation.settings, operation.bounds), operation.bounds);
    operation.planned.store(1, std::memory_order_release);
}

NavMeshBuildQueue::NavMeshBuildQueue() : m_JobQueue(nullptr), m_Operations(kMemAI) {}

NavMeshBuildQueue::~NavMeshBuildQueue()
{
    for (NavMeshBuildOperation* operation : m_Operations)
    {
        RequestBuildCancel(operation->state);
        ReleaseOperation(operation);
    }
    m_Operations.clear_dealloc();
    if (m_JobQueue != nullptr)
    {
        m_JobQueue->Shutdown(kJobQueueStopWhenIdle);
        TOVAN_DELETE(m_JobQueue, kMemNewDelete);
    }
}

namespace
{
// Cancelling waits for planning first: the tile fence exists only once planning has set it.
void CancelOperation(NavMeshBuildOperation& operation)
{
    SyncJobFence(operation.planning);
    RequestBuildCancel(operation.state);
    // Execute reads target on the worker, so it is cleared only after the planning fence above has
    // been waited for.
    operation.target = nullptr;
}
} // namespace

void NavMeshBuildQueue::Enqueue(NavMeshBuildOperation* operation)
{
    if (m_JobQueue == nullptr)
    {
        m_JobQueue = CreateMainJobQueue("NavMesh Builder", "Worker Thread", 1);
        m_JobQueue->SetThreadPriority(ThreadPriority::BelowNormal);
    }
    // Runs before the new operation is listed, so it cannot cancel itself. The main thread may
    // block here until an older operation's planning ends.
    for (NavMeshBuildOperation* other : m_Operations)
        if (other->target == operation->target)
            CancelOperation(*other);
    // The job gets a raw pointer; this reference keeps the operation alive even if the caller
    // drops its own at once.
    operation->Retain();
    m_Operations.push_back(operation);
    operation->planning = ScheduleJobDepends(m_JobQueue, &NavMeshBuildOperation::Execute, operation, nullptr, 0, kJobModeQueued);
}

void NavMeshBuildQueue::Update()
{
    dynamic_array<NavMeshBuildOperation*> finished(kMemTempAlloc);
    // Compacts in place and keeps the order: of A, B, C with B finished, A stays in slot 0, C
    // moves to slot 1 and the size becomes 2.
    size_t kept = 0;
    for (NavMeshBuildOperation* operation : m_Operations)
    {
        if (operation->planned.load(std::memory_order_acquire) != 0 && IsBuildFinished(operation->state))
            finished.push_back(operation);
        else
            m_Operations[kept++] = operation;
    }
    m_Operations.resize_uninitialized(kept);

    // A separate pass over a separate list, so a completion callback can enqueue a new build
    // without disturbing the loop above.
    for (NavMeshBuildOperation* operation : finished)
    {
        // Execute sets planned just before it returns; waiting here lets the job leave the
        // operation before it may be destroyed.
        SyncJobFence(operation->planning);
        if (operation->target != nullptr && operation->state != nullptr)
            IntegrateNavMeshBuild(*operation->target, *operation->state, operation->bounds);
        DestroyNavMeshBuildState(operation->state);
        operation->state = nullptr;
        // Set before the callback, which therefore sees IsDone true. The reference goes last,
        // since dropping it may destroy the operation.
        operation->completed.store(1, std::memory_order_release);
        operation->InvokeCompletion();
        ReleaseOperation(operation);
    }
}

void NavMeshBuildQueue::CancelForData(const NavMeshData* data)
{
    // Cancelled operations have a null target, so a null data would match them again without the
    // second test.
    for (NavMeshBuildOperation* operation : m_Operations)
        if (operation->target == data && data != nullptr)
            CancelOperation(*operation);
}

void NavMeshBuildQueue::Clear()
{
    for (NavMeshBuildOperation* operation : m_Operations)
    {
        // Cleared first, so no callback runs for an operation dropped here.
        operation->ClearCompletionCallback();
        CancelOperation(*operation);
        ReleaseOperation(operation);
    }
    m_Operations.clear_dealloc();
}

bool UpdateNavMeshData(NavMeshData& data, const NavMeshBuildSettings& settings, const NavMeshBuildSource* sources, int count, const AABB& bounds)
{
    // A synchronous update is the latest word on the data: an asynchronous one still in flight
    // would otherwise integrate its older inputs over this result on a later frame.
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->GetBuildQueue().CancelForData(&data);
    NavMeshBuildState* state = PrepareBuild(data, sources, count, bounds);
    PlanNavMeshBuild(*state, EffectiveSettings(settings, bounds), bounds);
    IntegrateNavMeshBuild(data, *state, bounds);
    DestroyNavMeshBuildState(state);
    return true;
}

NavMeshBuildOperation* UpdateNavMeshDataAsync(NavMeshData& data, const NavMeshBuildSettings& settings, const NavMeshBuildSource* sources, int count,
    const AABB& bounds)
{
    NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr)
        return nullptr;
    NavMeshBuildOperation* operation = TOVAN_NEW(NavMeshBuildOperation, kMemAI)(&data, settings, bounds);
    // The source array is read in full here, so the caller need not keep it for the build.
    operation->state = PrepareBuild(data, sources, count, bounds);
    manager->GetBuildQueue().Enqueue(operation);
    return operation;
}
} // namespace Tovan
