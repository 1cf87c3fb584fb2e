#pragma once
// The asset holding one baked navigation mesh for one agent type: the tile blobs, the build
// settings they were made with, ground-height data, the off-mesh links found at build time, the
// bounds of the build and a default placement.
//
// The asset is passive: loading only fills its fields. The navmesh manager adds instances of it
// to the live navmesh, which maps each tile's bytes in place; so a tile's byte buffer neither
// moves nor changes while an instance holds it (UpdateTiles hands buffers over by ownership).
// Main thread only, apart from being filled by the loader before anyone else sees it.
#include "Modules/AI/NavMesh/NavMeshBuildSettings.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"

namespace Tovan
{
struct NavMeshTileData
{
    dynamic_array<uint8_t> m_MeshData = dynamic_array<uint8_t>(kMemDynamicArray);  // one tile blob, native byte order
    Hash128 m_Hash;                                        // of the tile's build inputs; zero when none
    DECLARE_SERIALIZE_NO_PPTR(NavMeshTileData)
    static constexpr uint64_t kMinStoredSize = 4 + 16;
};

struct HeightmapData
{
    Vector3f position{0, 0, 0};
    PPtr<Object> terrainData;
    DECLARE_SERIALIZE(HeightmapData)
    static constexpr uint64_t kMinStoredSize = 24;
};

struct HeightMeshBVNode
{
    Vector3f min{0, 0, 0};
    Vector3f max{0, 0, 0};
    int32_t i = 0;
    int32_t n = 0;
    DECLARE_SERIALIZE_NO_PPTR(HeightMeshBVNode)
    static constexpr uint64_t kMinStoredSize = 32;
};

struct HeightMeshData
{
    dynamic_array<Vector3f> m_Vertices = dynamic_array<Vector3f>(kMemDynamicArray);
    dynamic_array<int32_t> m_Indices = dynamic_array<int32_t>(kMemDynamicArray);
    dynamic_array<HeightMeshBVNode> m_Nodes = dynamic_array<HeightMeshBVNode>(kMemDynamicArray);
    AABB m_Bounds{Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    DECLARE_SERIALIZE_NO_PPTR(HeightMeshData)
    static constexpr uint64_t kMinStoredSize = 4 + 4 + 24 + 4;
};

struct AutoOffMeshLinkData
{
    Vector3f m_Start{0, 0, 0};
    Vector3f m_End{0, 0, 0};
    float m_Radius = 0.0f;
    uint16_t m_LinkType = 0;
    uint8_t m_Area = 0;
    uint8_t m_LinkDirection = 0;
    DECLARE_SERIALIZE_NO_PPTR(AutoOffMeshLinkData)
    static constexpr uint64_t kMinStoredSize = 32;
};

class NavMeshData : public NamedObject
{
    DECLARE_OBJECT_CLASS(NavMeshData, NamedObject)
public:
    NavMeshData(MemLabelIdentifier label, ObjectCreationMode mode);

    // Everything the manager made of this data leaves the live navmesh first.
    void MainThreadCleanup() override;

    // Empties the tiles named by removeIndices (repeated or out-of-range indices are ignored), drops
    // every empty tile, then appends newTiles (left empty) by moving their buffers; addedIndices
    // receives each new tile's position. Surviving buffers keep their addresses.
    void UpdateTiles(const dynamic_array<int32_t>& removeIndices, dynamic_array<NavMeshTileData>& newTiles, dynamic_array<int32_t>& addedIndices);

    NavMeshBuildSettings m_NavMeshBuildSettings;
    dynamic_array<NavMeshTileData> m_NavMeshTiles = dynamic_array<NavMeshTileData>(kMemAI);
    dynamic_array<HeightmapData> m_Heightmaps = dynamic_array<HeightmapData>(kMemDynamicArray);
    dynamic_array<HeightMeshData> m_HeightMeshes = dynamic_array<HeightMeshData>(kMemAI);
    dynamic_array<AutoOffMeshLinkData> m_OffMeshLinks = dynamic_array<AutoOffMeshLinkData>(kMemAI);
    AABB m_SourceBounds{Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    Quaternionf m_Rotation{0, 0, 0, 1};
    Vector3f m_Position{0, 0, 0};
    int32_t m_AgentTypeID = 0;
};

constexpr int kNavMeshDataVersion = 2;
} // namespace Tovan
