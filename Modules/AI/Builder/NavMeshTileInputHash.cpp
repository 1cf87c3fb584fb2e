// The input hash of a tile: the settings, the tile's place and bounds, and every source that
// touches it, so that a tile is rebuilt exactly when one of its inputs changed.
#include <cstddef>
#include <cstring>
#include "Modules/AI/Builder/NavMeshBuildState.h"
#include "Runtime/Core/Hash/SpookyHash.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"

namespace Tovan
{
// Returns null with count and stride zero unless positions are floats with at least three
// components, so callers can simply loop over count. The tile job reads meshes through this too,
// so hash and build see the same vertices.
const uint8_t* GetMeshPositions(const SharedMeshData& data, uint32_t& count, uint32_t& stride)
{
    const VertexData& vertices = data.m_VertexData;
    count = 0;
    stride = 0;
    const ChannelInfo& channel = vertices.GetChannel(kShaderChannelVertex);
    if (!vertices.HasChannel(kShaderChannelVertex) || channel.format != kChannelFormatFloat || channel.dimension < 3)
        return nullptr;
    const uint8_t* positions = vertices.GetChannelPointer(kShaderChannelVertex);
    if (positions == nullptr)
        return nullptr;
    count = vertices.GetVertexCount();
    stride = vertices.GetChannelStride(kShaderChannelVertex);
    return positions;
}

void ComputeTileInputHash(void* userData, uint32_t i)
{
    NavMeshBuildState& state = *static_cast<NavMeshBuildState*>(userData);
    NavMeshTileBuildResult& result = state.results[i];
    // Set first, so a cancelled job, a tile without a valid configuration and a tile that no
    // source touches all end with the default hash.
    result.m_Hash = Hash128();
    if (state.cancel.load(std::memory_order_relaxed) != 0)
        return;
    const int32_t tileX = state.tiles[2 * i], tileZ = state.tiles[2 * i + 1];
    RecastConfig tile;
    if (!ComputeTileConfig(tile, tileX, tileZ, state.config))
        return;

    Hash128 running;
    // The settings record's bytes with its trailing padding zero, so equal settings hash alike.
    uint8_t settingsBlock[sizeof(NavMeshBuildSettings)] = {};
    memcpy(settingsBlock, &state.settings, offsetof(NavMeshBuildSettings, debug) + sizeof(NavMeshBuildDebugSettings));
    SpookyHashAppend(running, settingsBlock, sizeof(settingsBlock));
    SpookyHashAppend(running, &tileX, 4);
    SpookyHashAppend(running, &tileZ, 4);
    SpookyHashAppend(running, tile.bmin, 12);
    SpookyHashAppend(running, tile.bmax, 12);

    const MinMaxAABB tileBounds(Vector3f(tile.bmin[0], tile.bmin[1], tile.bmin[2]), Vector3f(tile.bmax[0], tile.bmax[1], tile.bmax[2]));
    bool touched = false;
    for (const PreparedBuildSource& source : state.sources)
    {
        // All three axes are compared, and touching counts as overlap. Sources are appended in
        // list order, so the same sources in another order give another hash.
        if (!BoundsOverlap(source.bounds, tileBounds))
            continue;
        touched = true;
        SpookyHashAppend(running, &source.transform, sizeof(Matrix4x4f));
        SpookyHashAppend(running, &source.area, 1);
        SpookyHashAppend(running, &source.shape, 1);
        if (source.shape != kBuildSourceMesh)
        {
            // Size is hashed for shapes made from it; a mesh takes its extent from its vertices
            // instead.
            SpookyHashAppend(running, &source.size, 12);
            continue;
        }
        // Such a mesh still marks the tile as touched and adds its transform, area and shape.
        if (source.meshData == nullptr)
            continue;
        uint32_t count, stride;
        const uint8_t* positions = GetMeshPositions(*source.meshData, count, stride);
        // Only the 12 position bytes of each vertex go in, so a change to its other channels does
        // not alter the hash.
        for (uint32_t v = 0; v < count; ++v)
            SpookyHashAppend(running, positions + size_t(v) * stride, 12);
        // The index buffer is hashed as raw bytes, whole, whichever part of the mesh lies in the
        // tile.
        SpookyHashAppend(running, source.meshData->m_IndexBuffer.data(), source.meshData->m_IndexBuffer.size());
    }
    static_assert(sizeof(NavMeshBuildSettings) == 56, "the hashed settings block");
    if (touched)
        result.m_Hash = running;
}
} // namespace Tovan
