// The life of a build state: creation, progress, cancellation and release.
#include "Modules/AI/Builder/NavMeshBuildState.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace Tovan
{
NavMeshBuildState::NavMeshBuildState()
    : config(), sources(kMemAI), tiles(kMemAI), results(kMemAI), removedTiles(kMemAI), cancel(0), builtTiles(0), dataPosition(0, 0, 0),
      dataRotation(0, 0, 0, 1), existingHashes(kMemAI)
{
}

NavMeshBuildState* CreateNavMeshBuildState()
{
    return TOVAN_NEW(NavMeshBuildState, kMemAI)();
}

void ReleasePreparedSources(void* userData)
{
    NavMeshBuildState& state = *static_cast<NavMeshBuildState*>(userData);
    for (PreparedBuildSource& source : state.sources)
        if (source.meshData != nullptr)
            ReleaseSharedMeshData(source.meshData);
    // Emptying the list lets this run twice on one state: the second call finds no sources, so no
    // mesh data is released again.
    state.sources.clear_dealloc();
}

void DestroyNavMeshBuildState(NavMeshBuildState* state)
{
    if (state == nullptr)
        return;
    // Tile jobs reach sources and results through this raw pointer, so they must have ended before
    // anything below is released.
    SyncJobFence(state->fence);
    ReleasePreparedSources(state);
    TOVAN_DELETE(state, kMemAI);
}

void RequestBuildCancel(NavMeshBuildState* state)
{
    if (state == nullptr)
        return;
    // The flag carries no other data, so relaxed order is enough. A job already past its check
    // still runs to its end, which is why the fence is waited on next.
    state->cancel.store(1, std::memory_order_relaxed);
    SyncJobFence(state->fence);
}

bool IsBuildFinished(const NavMeshBuildState* state)
{
    return state == nullptr || IsJobFenceDone(state->fence);
}

float GetBuildProgress(const NavMeshBuildState* state)
{
    if (state == nullptr || state->results.empty())
        return 0.0f;
    int32_t built = 0;
    if (IsJobFenceDone(state->fence))
    {
        for (const NavMeshTileBuildResult& result : state->results)
            built += result.m_MeshData.empty() ? 0 : 1;
    }
    else
    {
        // Jobs still write their results: count what they reported instead of reading them.
        built = state->builtTiles.load(std::memory_order_relaxed);
    }
    // The early return keeps the divisor above zero. With 12 results and 3 tiles built this gives
    // 0.25; a tile skipped by a cancel keeps an empty blob and is not counted.
    return float(built) / float(state->results.size());
}
} // namespace Tovan
