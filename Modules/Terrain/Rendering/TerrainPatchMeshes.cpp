// Terrain patches turned into other forms: meshes of the finest patches, and position-only
// geometry of the finest patches inside a box.
#include "Modules/Terrain/Rendering/TerrainRenderer.h"
#include <algorithm>
#include "Modules/Terrain/Data/TerrainData.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Geometry/BoundsOverlap.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// The channels that CreatePatchMeshes fills; they are added to those a mesh already has.
const uint32_t kPatchMeshChannels = kChannelMaskVertex | kChannelMaskNormal | kChannelMaskTexCoord0;
} // namespace

// Makes one mesh for each finest patch, in rows of x. Without terrain data the array is left as it
// was.
void TerrainRenderer::CreatePatchMeshes(dynamic_array<PPtr<Mesh>>& meshes)
{
    TerrainData* data = ResolveTerrainData();
    if (data == nullptr)
        return;
    const Heightmap& heightmap = data->GetHeightmap();
    const int32_t levels = heightmap.GetLevels();
    // The finest level has 2^levels patches a side: with 3 levels that is 8 × 8 = 64 meshes.
    const int32_t side = 1 << levels;
    meshes.resize_initialized(size_t(side) * size_t(side));
    // Every mesh uses the strip for full resolution on all sides, since level 0 patches meet only
    // patches of equal size here.
    const PatchIndices strip = GetPatchIndexStrip(kPatchFullResolutionMask);
    // These scratch arrays are reused for all patches; each FillPatchVertices call refills them
    // before the mesh setters read them.
    dynamic_array<Vector3f> positions(kPatchVertexCount, kMemTempAlloc);
    dynamic_array<Vector3f> normals(kPatchVertexCount, kMemTempAlloc);
    dynamic_array<Vector2f> uvs(kPatchVertexCount, kMemTempAlloc);
    PatchVertexStreams streams;
    streams.positions = positions.data();
    streams.normals = normals.data();
    streams.uvs = uvs.data();
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x)
        {
            Mesh* mesh = NewObject<Mesh>();
            mesh->Reset();
            mesh->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
            mesh->SetHideFlags(kTerrainEngineObjectHideFlags);
            // The vertex count and channels are set up before the setters below write into them.
            mesh->ResizeVertices(kPatchVertexCount, mesh->GetAvailableChannels() | kPatchMeshChannels);
            // The neighbour set is passed along so that vertices on the terrain's border can take
            // adjoining terrains into account.
            heightmap.FillPatchVertices(streams, x, y, 0, &m_NeighborSet);
            mesh->SetVertices(positions.data(), kPatchVertexCount);
            mesh->SetNormals(normals.data(), kPatchVertexCount);
            mesh->SetUVs(0, uvs.data(), kPatchVertexCount);
            mesh->SetBounds(heightmap.GetPatchBounds(x, y, 0));
            (void)mesh->SetIndices16(strip.indices, strip.count, 0, kMeshTopologyTriangleStrip, false);
            mesh->RecalculateBounds();
            mesh->SetName(FormatString("%s[%i][%i]", data->GetName(), x, y).c_str());
            meshes[size_t(y) * size_t(side) + size_t(x)] = PPtr<Mesh>(mesh);
        }
}

// Collects a new record for each finest patch whose bounds touch the box. Clearing the array drops
// earlier pointers without deleting their records, so those remain the caller's to free.
void TerrainRenderer::CollectPatchGeometry(dynamic_array<TerrainPatchGeometry*>& geometry, const AABB& box)
{
    geometry.clear();
    const Heightmap* heightmap = ResolveHeightmap();
    if (heightmap == nullptr)
        return;
    const int32_t side = 1 << heightmap->GetLevels();
    const PatchIndices strip = GetPatchIndexStrip(kPatchFullResolutionMask);
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x)
        {
            AABB bounds = heightmap->GetPatchBounds(x, y, 0);
            // Patch bounds are relative to the terrain, so they are moved by its position before
            // being tested against the box.
            bounds.m_Center += m_Position;
            if (!IntersectAABBAABB(bounds, box))
                continue;
            TerrainPatchGeometry* patch = TOVAN_NEW(TerrainPatchGeometry, kMemVertexData)();
            patch->positions.resize_uninitialized(kPatchVertexCount);
            heightmap->FillPatchPositions(patch->positions.data(), int32_t(sizeof(Vector3f)), x, y, 0);
            patch->indices.resize_uninitialized(strip.count);
            // The indices are copied, so each record stands on its own and does not refer to the
            // shared strip.
            std::copy(strip.indices, strip.indices + strip.count, patch->indices.begin());
            patch->indexCount = strip.count;
            patch->vertexCount = kPatchVertexCount;
            patch->bounds = bounds;
            geometry.push_back(patch);
        }
}
