#pragma once
// The run-time navigation mesh: every loaded tile of every navmesh data instance, the links
// between their polygons and the off-mesh connections.
//
// Each added data instance is a surface with its own build settings and rigid transform; its
// tiles keep geometry in the surface's local frame and queries convert at the edges. Tiles map
// their blob in place (nothing is unpacked); links live in one shared pool addressed by 32-bit
// indices. Every tile, polygon and connection is named by a salted reference (NavMeshTypes.h).
//
// Threads: only one thread changes the store, and queries read it while no change runs.
#include "Modules/AI/NavMesh/NavMeshBuildSettings.h"
#include "Modules/AI/NavMesh/NavMeshTileFormat.h"
#include "Modules/AI/NavMesh/NavMeshTypes.h"
#include "Modules/AI/NavMesh/OffMeshConnection.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Math/Vector3f.h"

namespace Tovan
{
struct NavMeshPortalEdge;
struct NavMeshPreparedTile;

struct NavMeshTileLookup
{
    int32_t x;
    int32_t y;
    int32_t tileIndex;
};

struct NavMeshSurface
{
    int32_t id;
    NavMeshBuildSettings settings;
    Vector3f worldMin;   // grows with every tile added, never shrinks
    Vector3f worldMax;
    Quaternionf rotation;
    Vector3f position;
    dynamic_array<NavMeshTileLookup> lookup;  // sorted by x then y
};

constexpr int32_t kNavMeshTileFreeData = 1;  // the store owns the tile data and frees it

struct NavMeshTile
{
    int32_t surfaceId;
    uint32_t salt;
    NavMeshHeader* header;           // null while the slot is free
    NavMeshPoly* polys;
    float* verts;
    NavMeshPolyDetail* detailMeshes;
    float* detailVerts;
    uint16_t* detailTris;
    NavMeshBVNode* bvTree;           // null without a tree
    int32_t* polyLinks;              // first link per polygon, -1 for none
    unsigned char* data;
    int32_t dataSize;
    int32_t flags;
    MemLabelIdentifier dataLabel;    // the label owned data was allocated, and is freed, under
    int32_t next;                    // free list
    Quaternionf rotation;
    Vector3f position;
    int32_t hasTransform;
};

struct NavMeshPolyLink
{
    NavMeshPolyRef ref;   // target
    int32_t next;         // -1 ends the list
    uint8_t edge;         // owner's edge index, or the connection end for connection links
    uint8_t side;         // 0xFF inside a tile and for connections, else the border side
    uint8_t bmin;         // covered part of the edge, times 255
    uint8_t bmax;
};

constexpr int kNavMeshPolyBatch = 32;

// Receives the polygons a spatial query finds, at most kNavMeshPolyBatch at a time.
class NavMeshPolyCollector
{
public:
    virtual ~NavMeshPolyCollector() {}
    virtual void ProcessPolygons(const NavMeshTile* tile, const NavMeshPolyRef* refs, const NavMeshPoly** polys, int count) = 0;
};

class NavMesh
{
public:
    NavMesh();
    ~NavMesh();
    NavMesh(const NavMesh&) = delete;
    NavMesh& operator=(const NavMesh&) = delete;

    // Surfaces.
    int32_t AddSurface(int reserveTiles, const NavMeshBuildSettings& settings, const Vector3f& position, const Quaternionf& rotation);
    void SetSurfaceSettings(int32_t id, const NavMeshBuildSettings& settings);
    [[nodiscard]] NavMeshStatus GetSurfaceTransform(int32_t id, Vector3f* position, Quaternionf* rotation) const;
    void RemoveSurface(int32_t id);
    const NavMeshSurface* GetSurface(int32_t id) const;

    // Tiles. AddTile validates the blob and maps it in place (4-byte aligned); with
    // kNavMeshTileFreeData the store frees the data on removal under dataLabel, the label it was
    // allocated under. RemoveTile hands the data back (null when the store freed it).
    // The surface of a removed tile is the one it was added to; surfaceId is not consulted.
    // A prepared tile (NavMeshPreparedTile.h) of the same blob stands in for the validation and
    // the listing of the blob's own portal edges; the links made are the same.
    [[nodiscard]] NavMeshStatus AddTile(unsigned char* data, int32_t dataSize, int32_t flags, int32_t surfaceId, NavMeshTileRef* result,
        NavMeshPreparedTile* prepared = nullptr, MemLabelIdentifier dataLabel = kMemDynamicArray);
    [[nodiscard]] NavMeshStatus RemoveTile(NavMeshTileRef ref, int32_t surfaceId, unsigned char** data, int32_t* dataSize);
    const NavMeshTile* GetTileByRef(NavMeshTileRef ref) const;
    NavMeshTileRef GetTileRef(const NavMeshTile* tile) const;
    int GetTileCapacity() const { return m_TileCapacity; }
    const NavMeshTile* GetTile(int index) const { return &m_Tiles[index]; }

    // Polygons.
    [[nodiscard]] NavMeshStatus GetTileAndPolyByRef(NavMeshPolyRef ref, const NavMeshTile** tile, const NavMeshPoly** poly) const;
    // No checks: for references known to be live (link targets). Nulls for a connection.
    void GetTileAndPolyByRefUnsafe(NavMeshPolyRef ref, const NavMeshTile** tile, const NavMeshPoly** poly) const
    {
        if (IsOffMeshConnectionRef(ref))
        {
            *tile = nullptr;
            *poly = nullptr;
            return;
        }
        const NavMeshTile* t = &m_Tiles[DecodePolyIdTile(ref)];
        *tile = t;
        *poly = &t->polys[DecodePolyIdPoly(ref)];
    }
    bool IsValidPolyRef(NavMeshPolyRef ref) const;
    uint32_t GetPolyFlags(NavMeshPolyRef ref) const;
    uint8_t GetPolyArea(NavMeshPolyRef ref) const;
    void GetPolyFlagsAndArea(NavMeshPolyRef ref, uint32_t* flags, uint8_t* area) const;
    const NavMeshPolyLink* GetFirstLink(NavMeshPolyRef ref) const;
    const NavMeshPolyLink* GetLink(int32_t index) const { return index >= 0 && index < m_LinkCapacity ? &m_Links[index] : nullptr; }
    const NavMeshPolyLink* GetNextLink(const NavMeshPolyLink* link) const { return GetLink(link->next); }
    // Returns the vertex count (0 for a connection or an invalid reference); vertices are
    // tile-local; neighbours gets maxPerEdge slots per edge.
    int GetPolyGeometry(NavMeshPolyRef ref, Vector3f* vertices, NavMeshPolyRef* neighbours, int maxPerEdge) const;

    // Spatial queries. agentTypeId -1 accepts every surface. A box that is not finite finds
    // nothing.
    void QueryPolygons(int32_t agentTypeId, const Vector3f& center, const Vector3f& extents, NavMeshPolyCollector* collector) const;
    void QueryPolygonsInTile(const NavMeshTile* tile, const Vector3f& boxMin, const Vector3f& boxMax, NavMeshPolyCollector* collector) const;
    NavMeshPolyRef FindNearestPoly(int32_t agentTypeId, const Vector3f& center, const Vector3f& extents, Vector3f* nearest) const;

    // Off-mesh connections. AddOffMeshConnection answers 0 when no slot can be had (the pool
    // cannot grow, or every one of the 65536 indices a reference can hold is in use).
    NavMeshPolyRef AddOffMeshConnection(const OffMeshConnectionParams& params, float searchRadius, float searchHeight);
    [[nodiscard]] NavMeshStatus RemoveOffMeshConnection(NavMeshPolyRef ref);
    const OffMeshConnection* GetOffMeshConnection(NavMeshPolyRef ref) const;
    const OffMeshConnection* GetFirstOffMeshConnection(int32_t* index) const;
    const OffMeshConnection* GetNextOffMeshConnection(const OffMeshConnection* connection, int32_t* index) const;
    [[nodiscard]] NavMeshStatus GetOffMeshConnectionEndPoints(NavMeshPolyRef fromRef, NavMeshPolyRef connectionRef, Vector3f* start, Vector3f* end) const;
    [[nodiscard]] NavMeshStatus GetOffMeshConnectionCrossingPoints(NavMeshPolyRef fromRef, NavMeshPolyRef connectionRef, NavMeshPolyRef toRef,
        const Vector3f& position, Vector3f* start, Vector3f* end) const;
    [[nodiscard]] NavMeshStatus SetOffMeshConnectionCostModifier(NavMeshPolyRef ref, float cost);
    [[nodiscard]] NavMeshStatus SetOffMeshConnectionFlags(NavMeshPolyRef ref, uint32_t flags);
    [[nodiscard]] NavMeshStatus GetOffMeshConnectionUserID(NavMeshPolyRef ref, int32_t* userId) const;
    [[nodiscard]] NavMeshStatus SetOffMeshConnectionUserID(NavMeshPolyRef ref, int32_t userId);
    uint32_t GetChangeCounter() const { return m_ChangeCounter; }

    // Tile-frame conversions: world to local and back for points, local to world for directions.
    // Inline: the searches convert per node.
    static Vector3f WorldToTile(const NavMeshTile* tile, const Vector3f& p)
    {
        return tile->hasTransform ? RotateVectorByQuaternion(Conjugate(tile->rotation), p - tile->position) : p;
    }
    static Vector3f TileToWorld(const NavMeshTile* tile, const Vector3f& p)
    {
        return tile->hasTransform ? RotateVectorByQuaternion(tile->rotation, p) + tile->position : p;
    }
    static Vector3f TileToWorldDirection(const NavMeshTile* tile, const Vector3f& d)
    {
        return tile->hasTransform ? RotateVectorByQuaternion(tile->rotation, d) : d;
    }

private:
    NavMeshSurface* FindSurface(int32_t id) const;
    NavMeshSurface* FindOrCreateSurface(int32_t id);
    bool GrowTiles();
    bool GrowLinks();
    bool GrowConnections();
    int32_t AllocLink();
    void FreeLink(int32_t index);
    int32_t* LinkHead(NavMeshPolyRef ref);
    void RemoveLinkTo(NavMeshPolyRef owner, NavMeshPolyRef target);
    void ConnectIntLinks(NavMeshTile* tile);
    // Links from the tile's portal edges of one side to the facing edges of its neighbour.
    void ConnectExtLinks(NavMeshTile* tile, NavMeshPortalEdge* edges, size_t edgeCount, const NavMeshTile* target, NavMeshPortalEdge* facing,
        size_t facingCount, int side, float climb);
    void UnconnectLinks(NavMeshTile* tile);
    const NavMeshTile* FindTileAt(const NavMeshSurface& surface, int32_t x, int32_t y) const;
    void QuerySurface(const NavMeshSurface& surface, const Vector3f& center, const Vector3f& extents, NavMeshPolyCollector* collector) const;
    void ConnectOffMeshConnection(int32_t index, float searchRadius, float searchHeight);
    void ConnectOffMeshConnectionsToTile(const NavMeshTile* tile);
    void UnconnectOffMeshConnectionsFromTile(NavMeshTileRef tileRef);
    void AddConnectionLink(int32_t index, int end, NavMeshPolyRef polyRef, uint8_t lo, uint8_t hi, bool backLink);
    void RemoveConnectionLinks(int32_t index);
    OffMeshConnection* GetConnectionRecord(NavMeshPolyRef ref);
    void BumpChangeCounter();

    dynamic_array<NavMeshSurface*> m_Surfaces;  // sorted by id
    int32_t m_NextSurfaceId;
    int32_t m_TileFree;
    int32_t m_TileCapacity;
    NavMeshTile* m_Tiles;
    int32_t m_LinkFree;
    int32_t m_LinkCapacity;
    NavMeshPolyLink* m_Links;
    int32_t m_ConnectionFree;
    int32_t m_ConnectionCapacity;
    OffMeshConnection* m_Connections;
    int32_t m_FirstConnection;
    uint32_t m_ChangeCounter;
};
} // namespace Tovan
