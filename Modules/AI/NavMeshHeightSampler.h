#pragma once
// Precise ground heights for points on the navmesh, from the height meshes and terrain heightmaps
// of each added navmesh data instance. Owned by the navmesh manager, which sets a surface's entry
// when it adds the data and removes it before the data goes: entries point into the data's arrays
// and own none of them. Main thread (and the crowd's jobs, which only read).
#include <cstdint>
#include "Modules/AI/NavMeshData.h"

namespace Tovan
{
class NavMeshHeightSampler
{
public:
    NavMeshHeightSampler() = default;
    virtual ~NavMeshHeightSampler() = default;
    NavMeshHeightSampler(const NavMeshHeightSampler&) = delete;
    NavMeshHeightSampler& operator=(const NavMeshHeightSampler&) = delete;

    // Sets the surface's entry when it has a height mesh or a heightmap, else changes nothing.
    // A height mesh whose tree or triangles point outside its own arrays is logged once and never
    // sampled. The sample half-size is cellSize, at least 0.001.
    void SetSurfaceHeightData(int32_t surfaceId, const dynamic_array<HeightMeshData>* meshes, const dynamic_array<HeightmapData>* heightmaps,
        float cellSize, float climb);
    void RemoveSurfaceHeightData(int32_t surfaceId);

    // Moves point's y to the highest ground under it (height meshes up to climb above it, terrain
    // only below it; the closer of the two when both answer) and returns true; false leaves it.
    bool SampleHeight(Vector3f& point) const;
    bool HasHeightData() const { return !m_Entries.empty(); }

    struct Entry
    {
        int32_t surfaceId = 0;
        const dynamic_array<HeightMeshData>* heightMeshes = nullptr;
        const dynamic_array<HeightmapData>* heightmaps = nullptr;
        float sampleHalfSize = 0.001f;
        float climb = 0.0f;
        dynamic_array<uint8_t> meshValid = dynamic_array<uint8_t>(kMemAI);  // one flag per height mesh
    };
    // For tests: the entry of a surface, null when none.
    const Entry* FindEntry(int32_t surfaceId) const;

private:
    float HighestMeshHeight(const Vector3f& point) const;
    float HighestTerrainHeight(const Vector3f& point) const;

    dynamic_array<Entry> m_Entries = dynamic_array<Entry>(kMemAI);  // ascending surface id
};
} // namespace Tovan
