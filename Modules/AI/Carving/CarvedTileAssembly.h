#pragma once
// Writes a finished carve set back as a tile block of the navmesh tile format: vertices and
// polygons from the set, border portals recomputed from the source tile's bounds, and per polygon
// a detail mesh copied (untouched polygons), rebuilt, or fanned over its own vertices. The block
// has no bounding-volume nodes.
#include <cstddef>
#include <cstdint>
#include "Modules/AI/Carving/CarveTileView.h"

namespace Tovan
{
struct CarvePolygonSet;
struct CarvedDetailMesh;

// Allocates the output block (alignment 16, label "AI"), or returns null.
using CarveOutputAllocator = void* (*)(size_t size);
void* AllocateCarvedTile(size_t size);
void FreeCarvedTile(void* data);

enum class CarveAssemblyResult
{
    kWritten,
    // The set does not fit the format's 16-bit indices and 15-bit links, the block would exceed
    // 2 GiB, or it could not be allocated.
    kDoesNotFit,
};

// meshes[i] is the rebuilt mesh of set polygon i, or null. On kDoesNotFit *data is null and
// *size 0.
CarveAssemblyResult AssembleCarvedTile(unsigned char** data, int32_t* size, const CarvePolygonSet& set, const CarvedDetailMesh* const* meshes,
    const CarveTileView& source, const Vector3f& tileCentre, CarveOutputAllocator allocate);
} // namespace Tovan
