#pragma once
// One tile's voxel build over the Recast library: the heightfield, its filters, the compact
// heightfield with the engine's area rules, regions, contours, the polygon mesh and its detail
// mesh, and the tile blob written from them. This is the only part of the engine that sees the
// library; everything it allocates goes through the AI-labelled hooks and is freed by the
// destructor on every path. One instance per tile job; instances on different threads are
// independent.
//
// Span codes inside the library keep the order the area rules need (blocking above every
// walkable area, walkable areas above null) in the six bits a span holds: null 0, area a is
// 1 + a, blocking geometry 63. Polygons come out with area = code - 1 and flags 1 << area.
#include <cstddef>
#include <cstdint>
#include "Modules/AI/Builder/RecastConfig.h"
#include "Runtime/Core/Containers/DynamicArray.h"

struct rcHeightfield;
struct rcCompactHeightfield;
struct rcContourSet;
struct rcPolyMesh;
struct rcPolyMeshDetail;
struct MinMaxAABB;

namespace Tovan
{
struct NavMeshBuildSettings;

// The library's allocations take the AI label; installed once per process (the library keeps
// the hooks in process globals that running tile jobs read).
void InstallRecastAllocationHooks();
void* RecastAllocHook(size_t size, int hint);
void RecastFreeHook(void* ptr);

// A box volume that raises the area of the walkable spans whose sample point lies inside all six
// planes (n·p + d <= 0), or clears them for the not-walkable area.
struct ModifierVolume
{
    float planes[6][4];  // normal x, y, z, then d
    const MinMaxAABB* bounds;
    int32_t area;
};

class RecastTileVoxelizer
{
public:
    RecastTileVoxelizer();
    ~RecastTileVoxelizer();
    RecastTileVoxelizer(const RecastTileVoxelizer&) = delete;
    RecastTileVoxelizer& operator=(const RecastTileVoxelizer&) = delete;

    // Allocates the library objects and the heightfield of the tile's configuration.
    [[nodiscard]] bool Begin(const RecastConfig& config);
    // Rasterises one source's triangles (indices below vertexCount) with its area: the
    // not-walkable area blocks without a slope test, any other area marks the triangles that pass
    // the slope test. areas is scratch of triangleCount bytes.
    void RasterizeTriangles(const float* vertices, int vertexCount, const int32_t* triangles, int triangleCount, int area, uint8_t* areas);
    // Blocking spans become null, the three span filters run and the compact heightfield is built.
    // False when nothing was rasterised or the library fails.
    [[nodiscard]] bool BuildCompactHeightfield();
    void ApplyModifierVolume(const ModifierVolume& volume);
    // Erosion, regions, contours, polygons and detail; false on a library failure or no contour.
    [[nodiscard]] bool BuildPolygonMesh();
    // The tile blob from the built meshes; false when the tile writer refuses them.
    [[nodiscard]] bool WriteTileData(const NavMeshBuildSettings& settings, int32_t tileX, int32_t tileZ, dynamic_array<uint8_t>& out) const;

private:
    RecastConfig m_Config;
    rcHeightfield* m_Heightfield = nullptr;
    rcCompactHeightfield* m_Compact = nullptr;
    rcContourSet* m_Contours = nullptr;
    rcPolyMesh* m_PolyMesh = nullptr;
    rcPolyMeshDetail* m_DetailMesh = nullptr;
};
} // namespace Tovan
