// Planning and integration of a runtime navmesh build.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Modules/AI/Builder/NavMeshBuildState.h"
#include "Modules/AI/NavMeshManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Jobs/JobSystem.h"

namespace Tovan
{
namespace
{
// Plans which navmesh tiles need building and later merges the finished ones into the navmesh
// data. SnapshotBuildTarget comes first, because PlanNavMeshBuild relies on the copied pose and
// tile hashes: it moves the sources into the data's frame, culls them, lays out a grid, hashes the
// tile inputs and schedules jobs for the changed tiles. IntegrateNavMeshBuild waits for those jobs
// and swaps the tiles. NavMeshBuildState carries everything between the steps, so it must outlive
// the jobs. Removals are stored as indices, so the data's tile order must not change between
// snapshot and integration.
constexpr float kInfinity = INFINITY;
// A span keeps its heights in 13 bits: a taller build gets taller cells.
constexpr float kMaxSpanHeightCells = 8191.0f;
// A square tile of this width has 32768 * 32768 = 1073741824 cells, which fits a 32-bit int; twice
// the width would not.
constexpr int32_t kMaxTileCells = 32768;

// A cell count from settings that scripts set: clamped before the conversion, which is undefined
// for values an int cannot hold. The bound keeps border and grid sums far from overflowing.
int32_t ToCells(float cells)
{
    constexpr float kMaxCells = float(1 << 24);
    // The last test, cells == cells, fails only for NaN, which becomes 0. Values in range are
    // truncated toward zero, so callers round first where direction matters.
    return cells >= kMaxCells ? int32_t(kMaxCells) : cells <= -kMaxCells ? -int32_t(kMaxCells) : cells == cells ? int32_t(cells) : 0;
}

bool IsFinite(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool AreSettingsFinite(const NavMeshBuildSettings& s)
{
    return std::isfinite(s.agentRadius) && std::isfinite(s.agentHeight) && std::isfinite(s.agentSlope) && std::isfinite(s.agentClimb) &&
        std::isfinite(s.minRegionArea) && std::isfinite(s.cellSize);
}

void ComputeSourceBounds(PreparedBuildSource& source)
{
    switch (source.shape)
    {
        case kBuildSourceMesh:
        {
            // A mesh brings its own local bounds, while the other shapes are described by a size
            // centred on their transform.
            const AABB box = TransformAABBCorners(source.meshBounds, source.transform);
            source.bounds = MinMaxAABB(box.m_Center - box.m_Extent, box.m_Center + box.m_Extent);
            break;
        }
        case kBuildSourceBox:
        case kBuildSourceSphere:
        case kBuildSourceCapsule:
        case kBuildSourceModifierBox:
            ComputeBoxWorldBounds(source.bounds, source.transform, source.size);
            break;
        default:
            // An unknown shape is only logged; its bounds stay as they were.
            ErrorStringFormat("RuntimeNavMeshBuilder. Unknown source type: %i\n", int(source.shape));
            break;
    }
}

void ReleaseSource(PreparedBuildSource& source)
{
    if (source.meshData != nullptr)
        ReleaseSharedMeshData(source.meshData);
    // Clearing the pointer makes a second release of the same source do nothing.
    source.meshData = nullptr;
}

// Drops the sources outside the requested box and answers the union of the rest.
MinMaxAABB CullSources(NavMeshBuildState& state, const MinMaxAABB& requested)
{
    // Starts inverted, so the first source sets both corners. If no source is kept it stays
    // inverted, and the caller's overlap test then takes the path that removes every tile.
    MinMaxAABB kept(Vector3f(kInfinity, kInfinity, kInfinity), Vector3f(-kInfinity, -kInfinity, -kInfinity));
    dynamic_array<PreparedBuildSource>& sources = state.sources;
    for (size_t i = 0; i < sources.size();)
    {
        if (BoundsOverlap(sources[i].bounds, requested))
        {
            kept.Encapsulate(sources[i].bounds);
            ++i;
            continue;
        }
        // A dropped source gives its mesh reference back at once.
        ReleaseSource(sources[i]);
        // The last source fills the gap and i stays put, so the moved source is tested next.
        // Source order is not preserved.
        sources[i] = sources.back();
        sources.pop_back();
    }
    return kept;
}

void RemoveEveryTile(NavMeshBuildState& state)
{
    // Existing tiles are named by index, and no results are added, so integration only removes.
    state.removedTiles.resize_uninitialized(state.existingHashes.size());
    for (size_t i = 0; i < state.existingHashes.size(); ++i)
        state.removedTiles[i] = int32_t(i);
    // No job is scheduled on this path, so the fence is cleared and the sources are released here
    // instead of by the job's completion callback.
    ClearJobFence(state.fence);
    ReleasePreparedSources(&state);
}

// The tile range [first, last] covering lo..hi along one axis; false when it leaves the range a
// tile coordinate can hold.
bool TileRange(float lo, float hi, float tileWidth, int64_t& first, int64_t& last)
{
    // Floor, not truncation, keeps negative positions in the right tile: with a width of 10, -5 to
    // 25 covers tiles -1 to 2.
    const double a = std::floor(double(lo / tileWidth)), b = std::floor(double(hi / tileWidth));
    constexpr double kLimit = 2147483647.0;
    // Written as a negated condition so that NaN, which fails every comparison, is rejected too.
    if (!(a >= -kLimit && b <= kLimit && a <= b))
        return false;
    first = int64_t(a);
    last = int64_t(b);
    return true;
}

// Lays out the tile grid; false, logged, when it is too large to build.
bool LayOutTiles(NavMeshBuildState& state)
{
    const RecastConfig& config = state.config;
    // The voxel library counts a tile's cells in an int: a border this wide would overflow it.
    if (config.width > kMaxTileCells)
    {
        ErrorStringFormat("RuntimeNavMeshBuilder. A tile with its border would be %d cells wide, more than %d: the build is skipped", int(config.width),
            int(kMaxTileCells));
        return false;
    }
    const float tileWidth = float(config.tileSize) * config.cs;
    int64_t x0, x1, z0, z1;
    const bool inRange = TileRange(config.bmin[0], config.bmax[0], tileWidth, x0, x1) && TileRange(config.bmin[2], config.bmax[2], tileWidth, z0, z1);
    // An unusable range is given a count just over the limit, so it takes the same error path as a
    // grid that is too large.
    const int64_t count = inRange ? (x1 - x0 + 1) * (z1 - z0 + 1) : kMaxBuildTiles + 1;
    if (count > kMaxBuildTiles)
    {
        ErrorStringFormat("RuntimeNavMeshBuilder. The build bounds need more than %lld tiles: the build is skipped", (long long)kMaxBuildTiles);
        return false;
    }
    // Two integers per tile: tile k has its x at 2k and its z at 2k + 1, and its result at index
    // k.
    state.tiles.resize_uninitialized(size_t(count) * 2);
    size_t k = 0;
    for (int64_t z = z0; z <= z1; ++z)
        for (int64_t x = x0; x <= x1; ++x)
        {
            state.tiles[k++] = int32_t(x);
            state.tiles[k++] = int32_t(z);
        }
    state.results.clear_dealloc();
    state.results.resize(size_t(count));
    return true;
}

bool HashIsZero(const Hash128& hash) { return hash == Hash128(); }

// Keeps the tiles whose hash is new; lists the existing tiles no new hash matches for removal.
void SelectChangedTiles(NavMeshBuildState& state)
{
    dynamic_array<Hash128> newHashes(kMemTempAlloc);
    newHashes.reserve(state.results.size());
    for (const NavMeshTileBuildResult& result : state.results)
        newHashes.push_back(result.m_Hash);
    // Sorted copies serve the binary searches; the originals keep their order because their
    // positions identify tiles.
    std::sort(newHashes.begin(), newHashes.end());
    dynamic_array<Hash128> oldHashes(kMemTempAlloc);
    oldHashes.assign(state.existingHashes.begin(), state.existingHashes.end());
    std::sort(oldHashes.begin(), oldHashes.end());

    for (size_t j = 0; j < state.existingHashes.size(); ++j)
        if (!std::binary_search(newHashes.begin(), newHashes.end(), state.existingHashes[j]))
            state.removedTiles.push_back(int32_t(j));

    size_t built = 0;
    for (size_t k = 0; k < state.results.size(); ++k)
    {
        const Hash128 hash = state.results[k].m_Hash;
        // A zero hash marks a tile with nothing to build. With existing hashes A, B and new ones
        // B, C, zero, index 0 (A) is removed, B stays as it is, and only C is built.
        if (HashIsZero(hash) || std::binary_search(oldHashes.begin(), oldHashes.end(), hash))
            continue;
        // Compacts in place: built never passes k, so no unread entry is overwritten. Only the
        // hash is moved, as the build jobs have not filled the results yet.
        state.tiles[2 * built] = state.tiles[2 * k];
        state.tiles[2 * built + 1] = state.tiles[2 * k + 1];
        state.results[built].m_Hash = hash;
        ++built;
    }
    state.tiles.resize_uninitialized(2 * built);
    state.results.resize(built);
}
} // namespace

void ComputeBoxWorldBounds(MinMaxAABB& out, const Matrix4x4f& m, const Vector3f& size)
{
    const Vector3f centre(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3));
    const float half[3] = {std::fabs(size.x) * 0.5f, std::fabs(size.y) * 0.5f, std::fabs(size.z) * 0.5f};
    float extent[3];
    // Absolute matrix entries give the widest reach along each axis. A box of size (2, 4, 6)
    // turned 90 degrees about y has half sizes (1, 2, 3) and extents (3, 2, 1).
    for (int k = 0; k < 3; ++k)
        extent[k] = std::fabs(m.Get(k, 0)) * half[0] + std::fabs(m.Get(k, 1)) * half[1] + std::fabs(m.Get(k, 2)) * half[2];
    const Vector3f e(extent[0], extent[1], extent[2]);
    out = MinMaxAABB(centre - e, centre + e);
}

void SnapshotBuildTarget(NavMeshBuildState& state, const NavMeshData& data)
{
    state.dataPosition = data.m_Position;
    state.dataRotation = data.m_Rotation;
    // Index i here is tile i of the data; removedTiles refers to these positions.
    state.existingHashes.resize_uninitialized(data.m_NavMeshTiles.size());
    for (size_t i = 0; i < data.m_NavMeshTiles.size(); ++i)
        state.existingHashes[i] = data.m_NavMeshTiles[i].m_Hash;
}

void ComputeBuildConfig(RecastConfig& c, const NavMeshBuildSettings& s, const MinMaxAABB& bounds)
{
    c = RecastConfig();
    c.cs = std::max(s.cellSize, 0.01f);
    c.bmin[0] = bounds.m_Min.x;
    c.bmin[1] = bounds.m_Min.y;
    c.bmin[2] = bounds.m_Min.z;
    c.bmax[0] = bounds.m_Max.x;
    // Headroom for an agent standing on the highest geometry, plus a small margin.
    c.bmax[1] = bounds.m_Max.y + s.agentHeight + 0.1f;
    c.bmax[2] = bounds.m_Max.z;
    const float agentSpan = s.agentHeight + s.agentClimb;
    const float range = c.bmax[1] - c.bmin[1];
    // Cells start half as tall as wide and only grow from here. With cs 0.25, ch is 0.125; a range
    // of 2000 would need 16000 cells, so ch becomes 2000 / 8191, about 0.244. This must settle
    // before the heights below are converted to cells.
    c.ch = c.cs * 0.5f;
    if (std::ceil(agentSpan / c.ch) > 255.0f)
        c.ch = agentSpan / 255.0f;
    if (std::ceil(range / c.ch) > 65534.0f)
        c.ch = range / 65535.0f;
    // A span keeps 13 bits of height: beyond them the library clamps every height into one layer.
    if (std::ceil(range / c.ch) > kMaxSpanHeightCells)
    {
        c.ch = range / kMaxSpanHeightCells;
        // Rounding in the division can leave the quotient just above the limit, so ch moves up one
        // float at a time until it fits.
        while (std::ceil(range / c.ch) > kMaxSpanHeightCells)
            c.ch = std::nextafter(c.ch, kInfinity);
    }
    c.walkableSlopeAngle = std::min(std::max(s.agentSlope, 0.1f), 90.0f);
    // Height rounds down and climb rounds up: with ch 0.125, a height of 2 gives 16 cells and a
    // climb of 0.4 gives 3.2, so 4.
    c.walkableHeight = ToCells(std::floor(s.agentHeight / c.ch));
    c.walkableClimb = ToCells(std::ceil(s.agentClimb / c.ch));
    // Keeps the climb below the agent's height in cells, and at zero when that height is zero.
    if (c.walkableClimb >= c.walkableHeight)
        c.walkableClimb = std::max(c.walkableHeight - 1, 0);
    // The small subtraction stops rounding noise from adding a cell: radius 0.5 with cs 0.25 gives
    // 1.9975, which rounds up to 2.
    c.walkableRadius = std::max(ToCells(std::ceil(s.agentRadius / c.cs - 0.01f * c.cs)), 0);
    c.maxEdgeLen = 0;
    c.maxSimplificationError = 1.3f;
    // Converts a world area to a cell count: 2 square units with cs 0.25 is 2 / 0.0625 = 32 cells.
    c.minRegionArea = ToCells(s.minRegionArea / (c.cs * c.cs));
    c.mergeRegionArea = 400;
    c.maxVertsPerPoly = 6;
    c.detailSampleDist = 6.0f * c.cs;
    c.detailSampleMaxError = c.ch;
    c.tileSize = s.tileSize;
    c.borderSize = c.walkableRadius + 3;
    // The border lies on both sides: a radius of 2 cells gives a border of 5, so a 256-cell tile
    // becomes 266 wide.
    c.width = c.height = c.tileSize + 2 * c.borderSize;
}

void PlanNavMeshBuild(NavMeshBuildState& state, const NavMeshBuildSettings& settings, const AABB& bounds)
{
    // Bounds or settings that are not numbers would lay out a grid from NaN: nothing is built.
    if (!IsFinite(bounds.m_Center) || !IsFinite(bounds.m_Extent) || !AreSettingsFinite(settings))
    {
        ErrorString("RuntimeNavMeshBuilder. The build settings or bounds are not finite numbers: the build is skipped");
        ClearJobFence(state.fence);
        ReleasePreparedSources(&state);
        return;
    }
    Matrix4x4f inverse;
    inverse.SetTRInverse(state.dataPosition, state.dataRotation);
    // Transforms are overwritten with their version relative to the data's pose, so planning must
    // run only once per state. The requested bounds are compared in that same frame.
    for (PreparedBuildSource& source : state.sources)
    {
        Matrix4x4f local;
        MultiplyMatrices3x4(inverse, source.transform, local);
        source.transform = local;
        ComputeSourceBounds(source);
    }

    const MinMaxAABB requested(bounds.m_Center - bounds.m_Extent, bounds.m_Center + bounds.m_Extent);
    const MinMaxAABB kept = CullSources(state, requested);
    if (!BoundsOverlap(requested, kept))
    {
        RemoveEveryTile(state);
        return;
    }
    // The grid covers only where request and geometry meet: a request of -50 to 50 and sources
    // spanning -10 to 80 give -10 to 50.
    const MinMaxAABB effective(
        Vector3f(std::max(requested.m_Min.x, kept.m_Min.x), std::max(requested.m_Min.y, kept.m_Min.y), std::max(requested.m_Min.z, kept.m_Min.z)),
        Vector3f(std::min(requested.m_Max.x, kept.m_Max.x), std::min(requested.m_Max.y, kept.m_Max.y), std::min(requested.m_Max.z, kept.m_Max.z)));

    state.settings = settings;
    ComputeBuildConfig(state.config, settings, effective);
    if (!LayOutTiles(state))
    {
        ClearJobFence(state.fence);
        ReleasePreparedSources(&state);
        return;
    }

    JobFence hashes;
    ScheduleJobForEach(hashes, &ComputeTileInputHash, &state, uint32_t(state.results.size()));
    // Selection reads all the hashes and then shrinks the arrays the jobs index into, so hashing
    // has to finish first.
    SyncJobFence(hashes);

    SelectChangedTiles(state);
    // Nothing needs building, yet removedTiles may still hold entries for integration to apply.
    if (state.results.empty())
    {
        ClearJobFence(state.fence);
        ReleasePreparedSources(&state);
        return;
    }
    // The jobs read the sources, so their release is left to the callback passed with the
    // schedule. From here on, the state belongs to the jobs until its fence is synced.
    ScheduleJobForEach(state.fence, &NavMeshTileBuildJob, &state, uint32_t(state.results.size()), &ReleasePreparedSources);
}

bool ComputeTileConfig(RecastConfig& out, int32_t tileX, int32_t tileZ, const RecastConfig& build)
{
    const float r = 1.0f / build.cs;
    const int64_t size = build.tileSize;
    // Works in whole cells counted from the origin, so neighbouring tiles share one cell grid.
    // With cs 0.25, tile size 256 and x bounds 10 to 100, tile 0 covers cells 40 to 256 and tile 1
    // covers 256 to 400; tile 2 is empty and returns false with out untouched.
    const int64_t z0 = std::max(int64_t(std::floor(build.bmin[2] * r)), int64_t(tileZ) * size);
    const int64_t z1 = std::min((int64_t(tileZ) + 1) * size, int64_t(std::ceil(build.bmax[2] * r)));
    if (z0 >= z1)
        return false;
    const int64_t x0 = std::max(int64_t(std::floor(build.bmin[0] * r)), int64_t(tileX) * size);
    const int64_t x1 = std::min((int64_t(tileX) + 1) * size, int64_t(std::ceil(build.bmax[0] * r)));
    if (x0 >= x1)
        return false;
    out = build;
    const int64_t border = build.borderSize;
    // The border is added after clipping, so it may reach past the build bounds. Tile 0 of that
    // example, with a border of 5, starts at 35 * 0.25 = 8.75 and is 226 cells wide.
    out.bmin[0] = float(x0 - border) * build.cs;
    out.bmin[2] = float(z0 - border) * build.cs;
    out.bmax[0] = float(x1 + border) * build.cs;
    out.bmax[2] = float(z1 + border) * build.cs;
    out.width = int32_t(x1 - x0 + 2 * border);
    out.height = int32_t(z1 - z0 + 2 * border);
    return true;
}

void IntegrateNavMeshBuild(NavMeshData& data, NavMeshBuildState& state, const AABB& bounds)
{
    // Results and removals may be read only once the jobs are done.
    SyncJobFence(state.fence);
    // With no changes, the stored bounds and settings also keep their old values.
    if (state.removedTiles.empty() && state.results.empty())
        return;
    dynamic_array<int32_t> surfaces(kMemTempAlloc);
    NavMeshManager* manager = GetNavMeshManager();
    // The same data can be placed more than once, so every matching instance is collected. Without
    // a manager the list stays empty and the loops below never touch the null pointer.
    for (int i = 0; manager != nullptr && i < manager->GetDataInstanceCount(); ++i)
        if (manager->GetDataInstanceData(i) == &data)
            surfaces.push_back(manager->GetDataInstanceSurfaceId(i));

    // The live navmesh maps the tile bytes in place: the tiles go out of it before their bytes.
    for (int32_t surfaceId : surfaces)
        manager->RemoveNavMeshDataTiles(surfaceId, state.removedTiles);
    dynamic_array<int32_t> added(kMemTempAlloc);
    // The data is updated once, and the list of added tiles it fills is then applied to each live
    // instance.
    data.UpdateTiles(state.removedTiles, state.results, added);
    data.m_SourceBounds = bounds;
    data.m_NavMeshBuildSettings = state.settings;
    for (int32_t surfaceId : surfaces)
        manager->UpdateNavMeshDataInstance(surfaceId, state.settings, added);
}
} // namespace Tovan
