#pragma once
// The sections of one tile block as the carving kernels read them. Only made from blocks that
// passed the tile validator, so every count, index and range inside is known to hold.
#include <cstdint>
#include "Modules/AI/NavMesh/NavMeshTileFormat.h"
#include "Runtime/Math/Vector3f.h"

namespace Tovan
{
struct CarveTileView
{
    const NavMeshHeader* header = nullptr;
    const Vector3f* vertices = nullptr;
    const NavMeshPoly* polygons = nullptr;
    const NavMeshPolyDetail* detailMeshes = nullptr;
    const Vector3f* detailVertices = nullptr;
    const uint16_t* detailTriangles = nullptr;  // kNavMeshDetailTriStride per triangle
};

// Locates the sections of a validated block (4-byte aligned, as the validator requires).
CarveTileView MapCarveTile(const unsigned char* data);

// The midpoint of the tile's bounds.
Vector3f CarveTileCentre(const NavMeshHeader& header);
} // namespace Tovan
