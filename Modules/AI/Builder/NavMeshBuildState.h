#pragma once
// The state of one runtime navmesh build and the stages that move it along: planning (sources
// in the data's local space, the voxel configuration, the tile grid, one input hash per tile and
// the tile jobs for the tiles whose hash changed) and integration into the data and every live
// surface that shows it.
//
// Threads: planning runs on the main thread (synchronous builds) or the builder queue's worker;
// hash and tile jobs on the job system; integration on the main thread after the tile fence.
// Each job writes only its own result. Planning reads the target data only through the snapshot
// taken on the main thread (SnapshotBuildTarget), so the data may change or die meanwhile.
#include <atomic>
#include "Modules/AI/Builder/NavMeshBuildSource.h"
#include "Modules/AI/Builder/RecastConfig.h"
#include "Modules/AI/NavMeshData.h"
#include "Runtime/Jobs/JobTypes.h"

namespace Tovan
{
// The tile's blob bytes and input hash, as the data stores them.
using NavMeshTileBuildResult = NavMeshTileData;

// A build above this many tiles is refused: its grid would not fit any tile store.
constexpr int64_t kMaxBuildTiles = int64_t(1) << 20;

struct NavMeshBuildState
{
    NavMeshBuildSettings settings;  // first: its bytes start every tile hash
    RecastConfig config;
    dynamic_array<PreparedBuildSource> sources;
    dynamic_array<int32_t> tiles;  // tile x, tile z per tile
    dynamic_array<NavMeshTileBuildResult> results;
    JobFence fence;  // of the tile jobs
    dynamic_array<int32_t> removedTiles;
    std::atomic<uint8_t> cancel;
    // Tiles whose job has written data, for progress while the jobs run.
    std::atomic<int32_t> builtTiles;
    // The target data's pose and its tiles' hashes when the build was started.
    Vector3f dataPosition;
    Quaternionf dataRotation;
    dynamic_array<Hash128> existingHashes;

    NavMeshBuildState();
};

NavMeshBuildState* CreateNavMeshBuildState();
void DestroyNavMeshBuildState(NavMeshBuildState* state);
void ReleasePreparedSources(void* state);
// On return no job of the build runs any more.
void RequestBuildCancel(NavMeshBuildState* state);
bool IsBuildFinished(const NavMeshBuildState* state);
float GetBuildProgress(const NavMeshBuildState* state);

// Main thread: what planning needs of the target data.
void SnapshotBuildTarget(NavMeshBuildState& state, const NavMeshData& data);
void PlanNavMeshBuild(NavMeshBuildState& state, const NavMeshBuildSettings& settings, const AABB& bounds);
// The voxel configuration of the whole build from effective settings and the build bounds.
void ComputeBuildConfig(RecastConfig& config, const NavMeshBuildSettings& settings, const MinMaxAABB& bounds);
[[nodiscard]] bool ComputeTileConfig(RecastConfig& out, int32_t tileX, int32_t tileZ, const RecastConfig& build);
void ComputeTileInputHash(void* state, uint32_t tileIndex);
void IntegrateNavMeshBuild(NavMeshData& data, NavMeshBuildState& state, const AABB& bounds);
void ComputeBoxWorldBounds(MinMaxAABB& out, const Matrix4x4f& transform, const Vector3f& size);
// Closed intervals on all three axes.
inline bool BoundsOverlap(const MinMaxAABB& a, const MinMaxAABB& b)
{
    return a.m_Min.x <= b.m_Max.x && a.m_Max.x >= b.m_Min.x && a.m_Min.y <= b.m_Max.y && a.m_Max.y >= b.m_Min.y &&
        a.m_Min.z <= b.m_Max.z && a.m_Max.z >= b.m_Min.z;
}
// Builds tile i of the state into results[i]; a tile that fails gets a header-only blob.
void NavMeshTileBuildJob(void* state, uint32_t tileIndex);
void WriteHeaderOnlyTile(dynamic_array<uint8_t>& out, int32_t tileX, int32_t tileZ, int32_t agentTypeId);
} // namespace Tovan
