#pragma once
// Precise ground heights from a data instance's height meshes and terrain heightmaps, owned by
// the navmesh manager beside the navmesh. Until the sampler is built it keeps no surfaces and
// leaves every point where the navmesh put it.
#include <cstdint>
#include "Modules/AI/NavMeshData.h"

namespace Tovan
{
class NavMeshHeightSampler
{
public:
    void AddSurface(int32_t surfaceId, const dynamic_array<HeightMeshData>& heightMeshes, const dynamic_array<HeightmapData>& heightmaps,
        float cellSize, float agentClimb)
    {
        (void)surfaceId, (void)heightMeshes, (void)heightmaps, (void)cellSize, (void)agentClimb;
    }
    void RemoveSurface(int32_t surfaceId) { (void)surfaceId; }
    void MapToHeightMesh(const Vector3f& in, Vector3f* out) const { *out = in; }
};
} // namespace Tovan
