#pragma once
// The entry points of runtime navmesh building and the queue of asynchronous builds.
//
// A synchronous update prepares, plans, builds and integrates before it returns. An asynchronous
// one prepares its sources on the main thread, is planned on the builder queue's one worker
// ("NavMesh Builder", made by the first asynchronous update), builds its tiles on the job
// system, and is integrated by NavMeshBuildQueue::Update on the main thread once its tiles are
// done. A newer update of the same data supersedes an older one in flight; superseded and
// cancelled operations still complete, without touching their data.
//
// Threads: everything here runs on the main thread except NavMeshBuildOperation::Execute. The
// operation's planned and completed flags are published with release and read with acquire,
// so whoever sees planned set also sees the tile fence planning left in the state.
#include <atomic>
#include "Modules/AI/Builder/NavMeshBuildSource.h"
#include "Modules/AI/NavMesh/NavMeshBuildSettings.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Settings/AsyncOperation.h"

class JobQueue;

namespace Tovan
{
class NavMeshData;
struct NavMeshBuildState;

class NavMeshBuildOperation : public AsyncOperation
{
public:
    NavMeshBuildOperation(NavMeshData* target, const NavMeshBuildSettings& settings, const AABB& bounds);
    ~NavMeshBuildOperation() override;

    bool IsDone() const override { return completed.load(std::memory_order_acquire) != 0; }
    float GetProgress() const override;

    // The builder queue's job: derives the effective settings and plans the build.
    static void Execute(void* operation);

    NavMeshData* target;  // null once superseded or cancelled
    NavMeshBuildSettings settings;
    NavMeshBuildState* state;
    AABB bounds;
    std::atomic<uint8_t> planned;
    std::atomic<uint8_t> completed;
    JobFence planning;  // of Execute; main thread only
};

class NavMeshBuildQueue
{
public:
    NavMeshBuildQueue();
    ~NavMeshBuildQueue();
    NavMeshBuildQueue(const NavMeshBuildQueue&) = delete;
    NavMeshBuildQueue& operator=(const NavMeshBuildQueue&) = delete;

    // Takes a reference to the operation and schedules its planning.
    void Enqueue(NavMeshBuildOperation* operation);
    // Integrates and completes every finished operation.
    void Update();
    // Detaches every operation in flight for data; they complete without changing it.
    void CancelForData(const NavMeshData* data);
    // At shutdown: pending completion callbacks are released and the operations dropped.
    void Clear();
    int GetOperationCount() const { return int(m_Operations.size()); }

private:
    JobQueue* m_JobQueue;
    dynamic_array<NavMeshBuildOperation*> m_Operations;
};

// Builds and integrates before returning; always true.
bool UpdateNavMeshData(NavMeshData& data, const NavMeshBuildSettings& settings, const NavMeshBuildSource* sources, int count, const AABB& bounds);
// The new operation, holding the caller's reference; null without a navmesh manager.
NavMeshBuildOperation* UpdateNavMeshDataAsync(NavMeshData& data, const NavMeshBuildSettings& settings, const NavMeshBuildSource* sources, int count,
    const AABB& bounds);
} // namespace Tovan
