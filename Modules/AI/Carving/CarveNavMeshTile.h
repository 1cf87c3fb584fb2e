#pragma once
// The whole work of one carve job: a carved copy of one navmesh tile, with the footprints of the
// obstacle shapes cut out of its polygons (grown by the agent radius), the new vertices snapped to
// the surface, detail meshes rebuilt where polygons changed and border portals recomputed. A pure
// function of its arguments, run on worker threads; the input tile is never modified.
#include <cstdint>
#include "Modules/AI/Carving/CarvedTileAssembly.h"
#include "Modules/AI/Geometry/ObstacleShape.h"
#include "Runtime/Math/Quaternionf.h"

namespace Tovan
{
enum CarveTileResult : int32_t
{
    kCarveTileCarved = 0,         // *data holds the new block (free it with FreeCarvedTile)
    kCarveTileUnchanged = 1,      // no shapes, or no polygon changed
    kCarveTileInvalid = 2,        // not a valid tile of this format and version, or unusable parameters
    kCarveTileOutOfMemory = 3,    // the result does not fit the format's indices, or no block could be allocated
};

// The order shapes reach the carve in: centre x, then z, then y, then the larger extents first.
// A total order (NaN included), so a sort by it never reads outside the range.
bool ObstacleShapeCarveLess(const ObstacleShape& a, const ObstacleShape& b);
void SortObstacleShapesForCarving(ObstacleShape* shapes, int32_t count);

// shapes are world-space and sorted by ObstacleShapeCarveLess; shapes of other kinds or with
// non-finite fields are skipped. weldTolerance is the build's cell size / 64. The surface pose
// maps the tile's local frame into the world. *data is null and *size 0 unless the result is
// kCarveTileCarved. allocate replaces the output block's allocation (tests inject failures).
[[nodiscard]] CarveTileResult CarveNavMeshTile(unsigned char** data, int32_t* size, const unsigned char* tileData, int32_t tileSize,
    const ObstacleShape* shapes, int32_t shapeCount, float agentHeight, float agentRadius, float weldTolerance, const Vector3f& surfacePosition,
    const Quaternionf& surfaceRotation, CarveOutputAllocator allocate = nullptr);
} // namespace Tovan
