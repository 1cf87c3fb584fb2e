#pragma once
// The description of one agent type for navmesh building: the agent's size and movement limits
// and the voxel and tile resolution. A plain value, copied freely; scripts exchange it field for
// field, so the order and widths of the fields are fixed.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Utilities/SerializeDeclarations.h"

struct AABB;

namespace Tovan
{
struct NavMeshBuildDebugSettings
{
    uint8_t m_Flags;
    DECLARE_SERIALIZE_NO_PPTR(NavMeshBuildDebugSettings)
};

struct NavMeshBuildSettings
{
    NavMeshBuildSettings();

    int32_t agentTypeID;          // 0 the default agent type; -1 a missing one
    float agentRadius;
    float agentHeight;
    float agentSlope;             // degrees
    float agentClimb;             // step height
    float ledgeDropHeight;
    float maxJumpAcrossDistance;
    float minRegionArea;
    int32_t manualCellSize;       // 0: cellSize follows the radius
    float cellSize;
    int32_t manualTileSize;       // 0: tileSize is 256
    int32_t tileSize;
    int32_t accuratePlacement;
    NavMeshBuildDebugSettings debug;
    DECLARE_SERIALIZE_NO_PPTR(NavMeshBuildSettings)
};

template<class TransferFunction>
void NavMeshBuildDebugSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Flags);
    transfer.Align();
}

template<class TransferFunction>
void NavMeshBuildSettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(agentTypeID);
    TRANSFER(agentRadius);
    TRANSFER(agentHeight);
    TRANSFER(agentSlope);
    TRANSFER(agentClimb);
    TRANSFER(ledgeDropHeight);
    TRANSFER(maxJumpAcrossDistance);
    TRANSFER(minRegionArea);
    TRANSFER(manualCellSize);
    TRANSFER(cellSize);
    TRANSFER(manualTileSize);
    TRANSFER(tileSize);
    TRANSFER(accuratePlacement);
    TRANSFER(debug);
}

// Writes into validated a copy of given with unusable values clamped; when report is given,
// appends one message per failed check, in check order. Only the vertical extent of bounds (the
// region to be built) is read. Never fails.
void ValidateNavMeshBuildSettings(NavMeshBuildSettings& validated, dynamic_array<core::string>* report,
    const NavMeshBuildSettings& given, const AABB& bounds);
} // namespace Tovan
