#include "Modules/AI/NavMeshData.h"
#include <type_traits>
#include "Modules/AI/Builder/NavMeshBuildQueue.h"
#include "Modules/AI/NavMesh/NavMeshTileFormat.h"
#include "Modules/AI/NavMeshManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Transfer/Transfer.h"

namespace Tovan
{
IMPLEMENT_OBJECT_CLASS(NavMeshData, {.persistentTypeID = 238})

namespace
{
// The build record of old data, read only to carry its four values over.
struct NavMeshParams
{
    float walkableHeight;
    float walkableRadius;
    float walkableClimb;
    float cellSize;
    DECLARE_SERIALIZE_NO_PPTR(NavMeshParams)
};

template<class TransferFunction>
void NavMeshParams::Transfer(TransferFunction& transfer)
{
    TRANSFER(walkableHeight);
    TRANSFER(walkableRadius);
    TRANSFER(walkableClimb);
    TRANSFER(cellSize);
}

void LogNavMeshDataError(const char* message)
{
    LogMessage(message, 0, "", 0, kLogError);
}

// A tile of a file in the other byte order: header first, then the body against the now native
// header. A step that fails leaves its bytes as they are; the store rejects the tile later.
void SwapTileToNative(dynamic_array<uint8_t>& data)
{
    if (!NavMeshHeaderSwapEndian(data.data(), data.size()))
        LogNavMeshDataError("!NavMeshHeaderSwapEndian(&data[0])");
    if (!NavMeshDataSwapEndian(data.data(), data.size()))
        LogNavMeshDataError("!NavMeshDataSwapEndian(&data[0], data.size())");
}
}

template<class TransferFunction>
void NavMeshTileData::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_MeshData);
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        if (transfer.HasFlag(kSwapEndianess) && !m_MeshData.empty())
            SwapTileToNative(m_MeshData);
    }
    TRANSFER(m_Hash);
}

template<class TransferFunction>
void HeightmapData::Transfer(TransferFunction& transfer)
{
    TRANSFER(position);
    TRANSFER(terrainData);
}

template<class TransferFunction>
void HeightMeshBVNode::Transfer(TransferFunction& transfer)
{
    TRANSFER(min);
    TRANSFER(max);
    TRANSFER(i);
    TRANSFER(n);
}

template<class TransferFunction>
void HeightMeshData::Transfer(TransferFunction& transfer)
{
    // The bounds are stored between the indices and the nodes, unlike their order in memory.
    TRANSFER(m_Vertices);
    transfer.Align();
    TRANSFER(m_Indices);
    transfer.Align();
    TRANSFER(m_Bounds);
    TRANSFER(m_Nodes);
    transfer.Align();
}

template<class TransferFunction>
void AutoOffMeshLinkData::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Start);
    TRANSFER(m_End);
    TRANSFER(m_Radius);
    TRANSFER(m_LinkType);
    TRANSFER(m_Area);
    TRANSFER(m_LinkDirection);
}

NavMeshData::NavMeshData(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

template<class TransferFunction>
void NavMeshData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kNavMeshDataVersion);
    TRANSFER(m_NavMeshTiles);
    transfer.Align();
    TRANSFER(m_NavMeshBuildSettings);
    TRANSFER(m_Heightmaps);
    transfer.Align();
    TRANSFER(m_HeightMeshes);
    transfer.Align();
    TRANSFER(m_OffMeshLinks);
    transfer.Align();
    TRANSFER(m_SourceBounds);
    TRANSFER(m_Rotation);
    TRANSFER(m_Position);
    TRANSFER(m_AgentTypeID);

    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        if (transfer.IsOldVersion(1))
        {
            // A value the old record lacks keeps the field it would have replaced.
            NavMeshParams params{m_NavMeshBuildSettings.agentHeight, m_NavMeshBuildSettings.agentRadius, m_NavMeshBuildSettings.agentClimb,
                m_NavMeshBuildSettings.cellSize};
            transfer.Transfer(params, "m_NavMeshParams");
            m_NavMeshBuildSettings.agentHeight = params.walkableHeight;
            m_NavMeshBuildSettings.agentRadius = params.walkableRadius;
            m_NavMeshBuildSettings.agentClimb = params.walkableClimb;
            m_NavMeshBuildSettings.cellSize = params.cellSize;
        }
    }
}
IMPLEMENT_TRANSFERS(NavMeshData)

void NavMeshData::MainThreadCleanup()
{
    if (NavMeshManager* manager = GetNavMeshManager())
    {
        // Builds in flight for this data stop and never touch it again.
        manager->GetBuildQueue().CancelForData(this);
        manager->RemoveAllInstancesOfData(this);
    }
    Super::MainThreadCleanup();
}

void NavMeshData::UpdateTiles(const dynamic_array<int32_t>& removeIndices, dynamic_array<NavMeshTileData>& newTiles, dynamic_array<int32_t>& addedIndices)
{
    addedIndices.clear_dealloc();
    dynamic_array<NavMeshTileData> old(kMemTempAlloc);
    old.swap(m_NavMeshTiles);
    for (int32_t index : removeIndices)
    {
        // The builder names each existing tile once; anything else touches no tile.
        DebugAssert(index >= 0 && size_t(index) < old.size() && !old[index].m_MeshData.empty());
        if (index < 0 || size_t(index) >= old.size())
            continue;
        old[index].m_MeshData.clear_dealloc();
        old[index].m_Hash = Hash128();
    }
    m_NavMeshTiles.reserve(old.size() + newTiles.size());
    for (NavMeshTileData& tile : old)
        if (!tile.m_MeshData.empty())
            m_NavMeshTiles.push_back(std::move(tile));
    for (NavMeshTileData& tile : newTiles)
    {
        addedIndices.push_back(int32_t(m_NavMeshTiles.size()));
        m_NavMeshTiles.push_back(std::move(tile));
    }
    newTiles.clear();
}
} // namespace Tovan
