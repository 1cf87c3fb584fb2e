// The navmesh manager's bookkeeping of each surface's tiles: which block stands for each tile of
// the data (the stored one or a carved copy), swapping them, and the surfaces' owners.
#include <algorithm>
#include "Modules/AI/NavMeshData.h"
#include "Modules/AI/NavMeshManager.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace Tovan
{
// Returns the tile as stored in the surface's data, whatever block is live in the mesh at the
// moment. The pointer leads into the data's own array and lasts only while that array is
// unchanged.
const NavMeshTileData* NavMeshManager::FindSurfaceTile(int32_t surfaceId, int32_t tileIndex) const
{
    const NavMeshDataInstance* instance = FindInstance(surfaceId);
    if (instance == nullptr || instance->data == nullptr || tileIndex < 0 || size_t(tileIndex) >= instance->data->m_NavMeshTiles.size())
        return nullptr;
    return &instance->data->m_NavMeshTiles[tileIndex];
}

const NavMeshBuildSettings* NavMeshManager::GetSurfaceBuildSettings(int32_t surfaceId) const
{
    const NavMeshDataInstance* instance = FindInstance(surfaceId);
    return instance != nullptr && instance->data != nullptr ? &instance->data->m_NavMeshBuildSettings : nullptr;
}

// Appends to what the caller already has in the list. The first pass counts every tile, skipped
// ones included, so the reserve is an upper bound.
void NavMeshManager::CollectSurfaceTileBounds(dynamic_array<NavMeshSurfaceTileBounds>& out) const
{
    size_t total = out.size();
    for (const NavMeshDataInstance& instance : m_Instances)
        total += instance.data != nullptr ? instance.data->m_NavMeshTiles.size() : 0;
    out.reserve(total);
    for (const NavMeshDataInstance& instance : m_Instances)
    {
        if (instance.data == nullptr)
            continue;
        const dynamic_array<NavMeshTileData>& tiles = instance.data->m_NavMeshTiles;
        for (size_t i = 0; i < tiles.size(); ++i)
        {
            // A tile without a whole header has no bounds to carve in.
            if (tiles[i].m_MeshData.size() < sizeof(NavMeshHeader))
                continue;
            const NavMeshHeader* header = reinterpret_cast<const NavMeshHeader*>(tiles[i].m_MeshData.data());
            // The index kept is the tile's place in the data, not in this list, so it still fits
            // FindSurfaceTile and the tile references when earlier tiles were skipped.
            out.push_back({Vector3f(header->bmin[0], header->bmin[1], header->bmin[2]), Vector3f(header->bmax[0], header->bmax[1], header->bmax[2]),
                instance.surfaceId, int32_t(i)});
        }
    }
}

void NavMeshManager::RemoveSurfaceTile(int32_t surfaceId, int32_t tileIndex)
{
    NavMeshDataInstance* instance = FindInstanceMutable(surfaceId);
    if (instance == nullptr || tileIndex < 0 || size_t(tileIndex) >= instance->tileRefs.size())
        return;
    NavMeshTileRef& ref = instance->tileRefs[tileIndex];
    if (ref != 0)
        (void)m_NavMesh->RemoveTile(ref, surfaceId, nullptr, nullptr);
    // Zero means that no tile stands in this slot, which makes a second removal do nothing.
    ref = 0;
}

// Puts the stored block back in place of a carved copy or an empty slot. When the stored block is
// already live, nothing changes and no notification goes out.
void NavMeshManager::RestoreSurfaceTile(int32_t surfaceId, int32_t tileIndex)
{
    NavMeshDataInstance* instance = FindInstanceMutable(surfaceId);
    const NavMeshTileData* stored = FindSurfaceTile(surfaceId, tileIndex);
    if (instance == nullptr || stored == nullptr || size_t(tileIndex) >= instance->tileRefs.size())
        return;
    NavMeshTileRef& ref = instance->tileRefs[tileIndex];
    if (ref != 0)
    {
        const NavMeshTile* tile = m_NavMesh->GetTileByRef(ref);
        // The address of the bytes tells the stored block from a carved copy. A reference that no
        // longer leads to a tile is simply cleared.
        if (tile != nullptr && tile->data == stored->m_MeshData.data())
            return;
        if (tile != nullptr)
            (void)m_NavMesh->RemoveTile(ref, surfaceId, nullptr, nullptr);
        ref = 0;
    }
    if (stored->m_MeshData.empty())
        return;
    unsigned char* bytes = const_cast<unsigned char*>(stored->m_MeshData.data());
    NavMeshTileRef added = 0;
    // The flags are 0 and not kNavMeshTileFreeData because the bytes still belong to the surface's
    // data, and the mesh must not free them.
    if (NavMeshStatusFailed(m_NavMesh->AddTile(bytes, int32_t(stored->m_MeshData.size()), 0, surfaceId, &added)))
        added = 0;
    ref = added;
    if (added != 0)
        NotifyTileAdded();
}

// Takes over the data block whatever the outcome: the mesh frees it later if the tile is added,
// otherwise it is freed here. The block must therefore come from kMemAI, and the caller must not
// use it after a failure. The slot's old reference is overwritten without removing its tile, so
// RemoveSurfaceTile has to come first.
bool NavMeshManager::AddSurfaceTile(int32_t surfaceId, int32_t tileIndex, unsigned char* data, int32_t size, NavMeshPreparedTile* prepared)
{
    NavMeshDataInstance* instance = FindInstanceMutable(surfaceId);
    NavMeshTileRef added = 0;
    if (instance == nullptr || tileIndex < 0 || size_t(tileIndex) >= instance->tileRefs.size() ||
        NavMeshStatusFailed(m_NavMesh->AddTile(data, size, kNavMeshTileFreeData, surfaceId, &added, prepared, kMemAI)))
    {
        TOVAN_FREE(kMemAI, data);
        // The range is tested again because a bad surface or index also leads here, and then there
        // is no slot to clear.
        if (instance != nullptr && tileIndex >= 0 && size_t(tileIndex) < instance->tileRefs.size())
            instance->tileRefs[tileIndex] = 0;
        return false;
    }
    instance->tileRefs[tileIndex] = added;
    if (added != 0)
        NotifyTileAdded();
    return added != 0;
}

void NavMeshManager::RemoveSurfaceTiles(int32_t surfaceId, const dynamic_array<int32_t>& tileIndices)
{
    for (int32_t index : tileIndices)
        RemoveSurfaceTile(surfaceId, index);
}

// Appends without clearing the list; several surfaces may share one data object, so there can be
// more than one id.
void NavMeshManager::FindSurfacesUsingData(dynamic_array<int32_t>& out, const NavMeshData* data) const
{
    for (const NavMeshDataInstance& instance : m_Instances)
        if (instance.data == data)
            out.push_back(instance.surfaceId);
}
} // namespace Tovan
