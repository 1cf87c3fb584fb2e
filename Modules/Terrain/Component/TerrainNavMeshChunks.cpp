// The terrain's surface as mesh pieces for the navigation build.
#include <algorithm>
#include <cmath>
#include "Modules/Terrain/Component/Terrain.h"
#include "Modules/Terrain/Component/TerrainManager.h"
#include "Modules/Terrain/Data/TerrainData.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Objects/ObjectDefines.h"

namespace
{
// The first and last sample index whose cells meet [low, high] along one axis of spacing step.
bool CellRange(float low, float high, float step, int32_t cells, int32_t& first, int32_t& last)
{
    // Written as negated comparisons so that a NaN spacing or bound is refused as well.
    if (!(step > 0.0f) || !(high >= low))
        return false;
    // Rounded outward so that a partly covered cell counts: step 2 and [3, 7] give samples 1 to 4,
    // the cells from 2 to 8.
    const float a = std::floor(low / step), b = std::ceil(high / step);
    if (!(b >= 0.0f) || !(a <= float(cells)))
        return false;
    // Clamped while still float, because converting a float outside the range of int32_t is
    // undefined; an infinite bound ends at 0 or at cells.
    first = int32_t(std::max(0.0f, a));
    last = int32_t(std::min(float(cells), b));
    // A range that only touches a sample line holds no cell: low and high both 4 with step 2 give
    // 2 and 2.
    return last > first;
}

// One piece from sample (x0, z0) to (x1, z1); its shared data, or null when no mesh could be made.
SharedMeshData* BuildChunk(const Heightmap& heightmap, int32_t x0, int32_t z0, int32_t x1, int32_t z1, const Vector3f& spacing, AABB& bounds)
{
    // Both end samples belong to the piece, so n cells need n + 1 samples, and neighbouring pieces
    // repeat their common border.
    const int32_t w = x1 - x0 + 1, h = z1 - z0 + 1;
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    vertices.resize_uninitialized(size_t(w) * size_t(h));
    Vector3f low(INFINITY, INFINITY, INFINITY), high(-INFINITY, -INFINITY, -INFINITY);
    for (int32_t z = 0; z < h; ++z)
        for (int32_t x = 0; x < w; ++x)
        {
            // Terrain-local: the position is left out here, and GetNavMeshChunks adds it to the
            // bounds centre, not to the vertices.
            const Vector3f v(float(x0 + x) * spacing.x, heightmap.GetHeight(x0 + x, z0 + z), float(z0 + z) * spacing.z);
            vertices[size_t(z) * size_t(w) + size_t(x)] = v;
            low = Vector3f(std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z));
            high = Vector3f(std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z));
        }
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    indices.reserve(size_t(w - 1) * size_t(h - 1) * 6);
    for (int32_t z = 0; z + 1 < h; ++z)
        for (int32_t x = 0; x + 1 < w; ++x)
        {
            // Vertices are numbered row by row: in a piece 3 samples wide, the cell at x = 1, z =
            // 0 has a = 1, b = 2, c = 4, d = 5.
            const uint32_t a = uint32_t(z * w + x), b = a + 1, c = a + uint32_t(w), d = c + 1;
            // Upward-facing, split along (x, z)-(x + 1, z + 1).
            const uint32_t triangles[6] = {a, c, d, a, d, b};
            for (uint32_t index : triangles)
                indices.push_back(index);
        }
    Mesh* mesh = NewObject<Mesh>();
    mesh->Reset();
    mesh->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    mesh->SetVertices(vertices.data(), uint32_t(vertices.size()));
    SharedMeshData* data = nullptr;
    if (mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kMeshTopologyTriangles))
        data = mesh->AcquireSharedMeshData();
    // The Mesh only serves to build the data and is destroyed on success and failure alike; the
    // caller gets what was acquired from it.
    DestroySingleObject(mesh);
    bounds = AABB((low + high) * 0.5f, (high - low) * 0.5f);
    return data;
}
}

Object* TerrainManager::GetActiveTerrainAt(uint32_t index) const
{
    return index < m_Terrains.size() ? m_Terrains[index] : nullptr;
}

Object* TerrainManager::GetTerrainDataOf(Object* terrain) const
{
    // The cast is unchecked, so a non-null object must be a Terrain.
    return terrain != nullptr ? static_cast<Terrain*>(terrain)->GetTerrainData() : nullptr;
}

void TerrainManager::GetTerrainPlacement(Object* object, float position[3], float boundsCenter[3], float boundsExtent[3]) const
{
    // Needs a non-null Terrain. The centre comes back in world space, the form GetNavMeshChunks
    // expects.
    const Terrain& terrain = *static_cast<Terrain*>(object);
    const Vector3f p = terrain.GetPosition();
    const AABB bounds = terrain.GetWorldBounds();
    for (int i = 0; i < 3; ++i)
    {
        position[i] = p[i];
        boundsCenter[i] = bounds.m_Center[i];
        boundsExtent[i] = bounds.m_Extent[i];
    }
}

void TerrainManager::GetNavMeshChunks(Object* object, const float position[3], const float boundsCenter[3], const float boundsExtent[3],
                                      TerrainNavMeshChunkVisitor visit, void* userData) const
{
    if (object == nullptr || !object->IsDerivedFrom(TerrainData::GetTypeStatic()))
        return;
    const Heightmap& heightmap = static_cast<TerrainData*>(object)->GetHeightmap();
    const int32_t cellsX = heightmap.GetWidth() - 1, cellsZ = heightmap.GetDepth() - 1;
    if (cellsX <= 0 || cellsZ <= 0)
        return;
    const Vector3f spacing = heightmap.GetScale();
    int32_t firstX, lastX, firstZ, lastZ;
    // Taking the position off makes the bounds terrain-local. Only x and z choose cells; the
    // height bounds are not consulted.
    if (!CellRange(boundsCenter[0] - boundsExtent[0] - position[0], boundsCenter[0] + boundsExtent[0] - position[0], spacing.x, cellsX, firstX, lastX) ||
        !CellRange(boundsCenter[2] - boundsExtent[2] - position[2], boundsCenter[2] + boundsExtent[2] - position[2], spacing.z, cellsZ, firstZ, lastZ))
        return;
    const Vector3f origin(position[0], position[1], position[2]);
    // Pieces are counted from the first chosen cell, not from the terrain's corner, and the last
    // in a row or column may be smaller.
    for (int32_t z0 = firstZ; z0 < lastZ; z0 += kNavMeshChunkCells)
        for (int32_t x0 = firstX; x0 < lastX; x0 += kNavMeshChunkCells)
        {
            AABB local;
            SharedMeshData* mesh =
                BuildChunk(heightmap, x0, z0, std::min(lastX, x0 + kNavMeshChunkCells), std::min(lastZ, z0 + kNavMeshChunkCells), spacing, local);
            // A piece without a mesh is left out and the remaining ones are still visited.
            if (mesh == nullptr)
                continue;
            TerrainNavMeshChunk chunk = {mesh, {}, {}};
            for (int i = 0; i < 3; ++i)
            {
                chunk.center[i] = local.m_Center[i] + origin[i];
                chunk.extent[i] = local.m_Extent[i];
            }
            // The acquired mesh data passes to the visitor; nothing here releases it afterwards.
            visit(chunk, userData);
        }
}
