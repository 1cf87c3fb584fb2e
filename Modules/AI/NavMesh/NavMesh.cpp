/*
 * Owns the surfaces, tiles and links of a navmesh and keeps the links between polygons consistent
 * as tiles come and go. Tiles and links sit in arrays that may move when they grow, so they are
 * chained by index, with -1 ending each list, and free entries form lists of their own. AddTile
 * checks the blob, takes a slot, enters it in its surface's sorted lookup, maps the blob in place,
 * then links polygons inside the tile and across its four borders. RemoveTile undoes this and
 * changes the slot's salt, which the lookups by reference compare before they hand out a tile or
 * polygon.
 */
#include "Modules/AI/NavMesh/NavMesh.h"
#include <cfloat>
#include <cmath>
#include <cstring>
#include "Modules/AI/NavMesh/Internal/NavMeshGeometry.h"
#include "Modules/AI/NavMesh/Internal/NavMeshPortalEdges.h"
#include "Modules/AI/NavMesh/Internal/NavMeshPoolGrowth.h"
#include "Modules/AI/NavMesh/NavMeshPreparedTile.h"
#include "Modules/AI/NavMesh/NavMeshTileValidation.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace Tovan
{
namespace
{
// One counter serves every NavMesh object, so ids run on from one object to the next.
int32_t s_NextSurfaceId = 1;
constexpr float kIdentityTolerance = 1e-5f;
constexpr uint32_t kMaxTileSlots = kNavMeshTileIndexMask;  // a reference holds 28 bits of index

bool IsNearIdentity(const Vector3f& position, const Quaternionf& rotation)
{
    const float tol2 = kIdentityTolerance * kIdentityTolerance;
    const Quaternionf plus = rotation - Quaternionf(0, 0, 0, 1);
    const Quaternionf minus = rotation - Quaternionf(0, 0, 0, -1);
    // A quaternion and its negative describe the same rotation, so being near either one counts. A
    // rotation of four zeros is at distance 1 from both and does not pass.
    return Dot(position, position) <= tol2 && (Dot(plus, plus) <= tol2 || Dot(minus, minus) <= tol2);
}

// Orders by x, then y: (1, 5) comes before (2, 0). Inserts and searches must agree on this order.
bool LookupLess(const NavMeshTileLookup& e, int32_t x, int32_t y) { return e.x < x || (e.x == x && e.y < y); }

// Gives the first entry not less than (x, y), or the table size. It doubles as the insertion
// point, so callers must compare the entry's coordinates before taking it as a match.
size_t LookupLowerBound(const dynamic_array<NavMeshTileLookup>& table, int32_t x, int32_t y)
{
    size_t lo = 0, hi = table.size();
    while (lo < hi)
    {
        const size_t mid = (lo + hi) / 2;
        if (LookupLess(table[mid], x, y))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}
}

NavMesh::NavMesh()
    : m_Surfaces(kMemAI), m_TileFree(-1), m_TileCapacity(0), m_Tiles(nullptr), m_LinkFree(-1), m_LinkCapacity(0), m_Links(nullptr),
      m_ConnectionFree(-1), m_ConnectionCapacity(0), m_Connections(nullptr), m_FirstConnection(-1), m_ChangeCounter(1)
{
}

NavMesh::~NavMesh()
{
    for (int32_t i = 0; i < m_TileCapacity; ++i)
    {
        NavMeshTile& tile = m_Tiles[i];
        // A null header marks a free slot, which owns neither polyLinks nor data. Links are not
        // released one by one, since the whole pool goes below.
        if (tile.header == nullptr)
            continue;
        TOVAN_FREE(kMemAI, tile.polyLinks);
        if (tile.flags & kNavMeshTileFreeData)
            TOVAN_FREE(tile.dataLabel, tile.data);
    }
    for (NavMeshSurface* surface : m_Surfaces)
        TOVAN_DELETE(surface, kMemAI);
    TOVAN_FREE(kMemAI, m_Tiles);
    TOVAN_FREE(kMemAI, m_Links);
    TOVAN_FREE(kMemAI, m_Connections);
}

// ---- Surfaces ----

NavMeshSurface* NavMesh::FindSurface(int32_t id) const
{
    // The search relies on m_Surfaces being in ascending id order, which FindOrCreateSurface keeps
    // when it inserts.
    size_t lo = 0, hi = m_Surfaces.size();
    while (lo < hi)
    {
        const size_t mid = (lo + hi) / 2;
        if (m_Surfaces[mid]->id < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < m_Surfaces.size() && m_Surfaces[lo]->id == id ? m_Surfaces[lo] : nullptr;
}

NavMeshSurface* NavMesh::FindOrCreateSurface(int32_t id)
{
    if (NavMeshSurface* found = FindSurface(id))
        return found;
    NavMeshSurface* surface = TOVAN_NEW(NavMeshSurface, kMemAI)();
    surface->id = id;
    // An inverted box, so that the first tile's bounds replace it in the min and max of AddTile.
    surface->worldMin = Vector3f(FLT_MAX, FLT_MAX, FLT_MAX);
    surface->worldMax = Vector3f(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    // Four zeros: the rotation matrix built from it without normalising is the identity.
    surface->rotation = Quaternionf(0, 0, 0, 0);
    surface->position = Vector3f(0, 0, 0);
    surface->lookup.set_memory_label(kMemAI);
    size_t at = 0;
    while (at < m_Surfaces.size() && m_Surfaces[at]->id < id)
        ++at;
    m_Surfaces.insert(m_Surfaces.begin() + at, surface);
    return surface;
}

const NavMeshSurface* NavMesh::GetSurface(int32_t id) const { return FindSurface(id); }

int32_t NavMesh::AddSurface(int reserveTiles, const NavMeshBuildSettings& settings, const Vector3f& position, const Quaternionf& rotation)
{
    int32_t id = s_NextSurfaceId;
    // Zero is never handed out, and ids already in use are passed over. Stepping in unsigned
    // arithmetic lets the counter wrap without signed overflow: after -1 comes 0, which is
    // skipped, then 1.
    while (id == 0 || FindSurface(id) != nullptr)
        id = int32_t(uint32_t(id) + 1);
    s_NextSurfaceId = int32_t(uint32_t(id) + 1);
    NavMeshSurface* surface = FindOrCreateSurface(id);
    surface->settings = settings;
    surface->position = position;
    surface->rotation = rotation;
    if (reserveTiles > 0)
        surface->lookup.reserve(size_t(reserveTiles));
    return id;
}

// An unknown id creates the surface. Links that already exist are left alone; AddTile reads the
// cell size when it connects a tile.
void NavMesh::SetSurfaceSettings(int32_t id, const NavMeshBuildSettings& settings) { FindOrCreateSurface(id)->settings = settings; }

NavMeshStatus NavMesh::GetSurfaceTransform(int32_t id, Vector3f* position, Quaternionf* rotation) const
{
    const NavMeshSurface* surface = FindSurface(id);
    if (surface == nullptr)
        return kNavMeshFailure;
    if (position)
        *position = surface->position;
    if (rotation)
        *rotation = surface->rotation;
    return kNavMeshSuccess;
}

// Only the surface record and its lookup go. Tiles that carry this id keep their slots and links,
// and RemoveTile accepts that their surface is no longer found.
void NavMesh::RemoveSurface(int32_t id)
{
    for (size_t i = 0; i < m_Surfaces.size(); ++i)
    {
        if (m_Surfaces[i]->id != id)
            continue;
        TOVAN_DELETE(m_Surfaces[i], kMemAI);
        m_Surfaces.erase(m_Surfaces.begin() + i);
        return;
    }
}

// ---- Pools ----

bool NavMesh::GrowTiles()
{
    int32_t newCapacity;
    if (!GrowPool(m_Tiles, m_TileCapacity, kMaxTileSlots, newCapacity))
        return false;
    // Pushing from the highest index down makes the lowest new slot the next one handed out:
    // growing from 4 to 8 leaves m_TileFree at 4. Zeroed memory supplies the null header of a free
    // slot. The pool may have moved, so tile pointers taken before the call are no longer usable.
    for (int32_t i = newCapacity - 1; i >= m_TileCapacity; --i)
    {
        std::memset(static_cast<void*>(&m_Tiles[i]), 0, sizeof(NavMeshTile));
        m_Tiles[i].salt = 1;
        m_Tiles[i].next = m_TileFree;
        m_TileFree = i;
    }
    m_TileCapacity = newCapacity;
    return true;
}

bool NavMesh::GrowLinks()
{
    int32_t newCapacity;
    if (!GrowPool(m_Links, m_LinkCapacity, INT32_MAX, newCapacity))
        return false;
    for (int32_t i = newCapacity - 1; i >= m_LinkCapacity; --i)
    {
        std::memset(static_cast<void*>(&m_Links[i]), 0, sizeof(NavMeshPolyLink));
        m_Links[i].next = m_LinkFree;
        m_LinkFree = i;
    }
    m_LinkCapacity = newCapacity;
    return true;
}

// Returns -1 when the list is empty and the pool cannot grow. A reused link still holds its former
// contents, so the caller must set every field. Growth can move m_Links, so a link pointer or
// reference must not be held across this call.
int32_t NavMesh::AllocLink()
{
    if (m_LinkFree == -1 && !GrowLinks())
        return -1;
    const int32_t index = m_LinkFree;
    m_LinkFree = m_Links[index].next;
    return index;
}

void NavMesh::FreeLink(int32_t index)
{
    // This overwrites the link's next, so whoever is walking a list must read next before freeing.
    m_Links[index].next = m_LinkFree;
    m_LinkFree = index;
}

// ---- Tiles ----

void MapNavMeshTileBlob(NavMeshTile& tile, unsigned char* data, int32_t dataSize)
{
    NavMeshHeader* header = reinterpret_cast<NavMeshHeader*>(data);
    // The arrays point straight into the blob, which must therefore stay in place as long as the
    // tile uses it. Salt, flags, surface id and free-list link are not touched here.
    const NavMeshTileLayout layout = ComputeNavMeshTileLayout(*header);
    tile.header = header;
    tile.verts = reinterpret_cast<float*>(data + layout.verts);
    tile.polys = reinterpret_cast<NavMeshPoly*>(data + layout.polys);
    tile.detailMeshes = reinterpret_cast<NavMeshPolyDetail*>(data + layout.detailMeshes);
    tile.detailVerts = reinterpret_cast<float*>(data + layout.detailVerts);
    tile.detailTris = reinterpret_cast<uint16_t*>(data + layout.detailTris);
    tile.bvTree = header->bvNodeCount != 0 ? reinterpret_cast<NavMeshBVNode*>(data + layout.bvTree) : nullptr;
    tile.data = data;
    tile.dataSize = dataSize;
}

void PrepareNavMeshTile(const unsigned char* data, int32_t dataSize, NavMeshPreparedTile& out)
{
    // Clearing first means a blob that fails validation leaves empty lists next to its failed
    // status, not those of an earlier tile.
    for (NavMeshPortalEdgeList& list : out.edges)
        list.clear();
    out.data = data;
    out.dataSize = dataSize;
    out.status = ValidateNavMeshTileData(data, dataSize);
    if (NavMeshStatusFailed(out.status))
        return;
    // A local tile stands in for a slot, so this work needs no NavMesh. The const_cast only serves
    // the mapping, and both calls below take the tile as const.
    NavMeshTile view{};
    MapNavMeshTileBlob(view, const_cast<unsigned char*>(data), dataSize);
    CollectPortalEdges(&view, 0xF, out.edges);
    GatherPortalEdgePoints(&view, out.edges);
}

NavMeshStatus NavMesh::AddTile(unsigned char* data, int32_t dataSize, int32_t flags, int32_t surfaceId, NavMeshTileRef* result,
    NavMeshPreparedTile* prepared, MemLabelIdentifier dataLabel)
{
    // A prepared tile of another blob says nothing about this one.
    if (prepared != nullptr && (prepared->data != data || prepared->dataSize != dataSize))
        prepared = nullptr;
    const NavMeshStatus valid = prepared != nullptr ? prepared->status : ValidateNavMeshTileData(data, dataSize);
    if (NavMeshStatusFailed(valid))
        return valid;
    // The last way to fail. It comes before the surface is looked up, so a refused tile neither
    // creates a surface nor changes a lookup; a successful growth merely adds free slots.
    if (m_TileFree == -1 && !GrowTiles())
        return kNavMeshFailure | kNavMeshOutOfMemory;

    NavMeshHeader* header = reinterpret_cast<NavMeshHeader*>(data);
    NavMeshSurface* surface = FindOrCreateSurface(surfaceId);

    const int32_t index = m_TileFree;
    NavMeshTile* tile = &m_Tiles[index];
    m_TileFree = tile->next;
    tile->next = -1;

    // A second tile at the same cell takes over the entry. The older one keeps its slot and still
    // answers to its reference, but FindTileAt no longer reaches it.
    const size_t at = LookupLowerBound(surface->lookup, header->x, header->y);
    if (at < surface->lookup.size() && surface->lookup[at].x == header->x && surface->lookup[at].y == header->y)
        surface->lookup[at].tileIndex = index;
    else
        surface->lookup.insert(surface->lookup.begin() + at, NavMeshTileLookup{header->x, header->y, index});

    const Vector3f bmin(header->bmin[0], header->bmin[1], header->bmin[2]);
    const Vector3f bmax(header->bmax[0], header->bmax[1], header->bmax[2]);
    // The box is passed as centre and half size: bounds of 0 to 10 on an axis become 5 and 5. The
    // surface's world bounds only widen here, and RemoveTile does not shrink them.
    const AABB world = TransformAABBPositionRotation(AABB((bmin + bmax) * 0.5f, (bmax - bmin) * 0.5f), surface->position, surface->rotation);
    for (int i = 0; i < 3; ++i)
    {
        surface->worldMin[i] = std::min(surface->worldMin[i], world.m_Center[i] - world.m_Extent[i]);
        surface->worldMax[i] = std::max(surface->worldMax[i], world.m_Center[i] + world.m_Extent[i]);
    }

    tile->surfaceId = surfaceId;
    MapNavMeshTileBlob(*tile, data, dataSize);
    tile->flags = flags;
    tile->dataLabel = dataLabel;
    // The tile takes its own copy of the surface's transform. A nearly identical one is replaced
    // by the exact identity, with hasTransform 0.
    if (IsNearIdentity(surface->position, surface->rotation))
    {
        tile->rotation = Quaternionf(0, 0, 0, 1);
        tile->position = Vector3f(0, 0, 0);
        tile->hasTransform = 0;
    }
    else
    {
        tile->rotation = surface->rotation;
        tile->position = surface->position;
        tile->hasTransform = 1;
    }
    tile->polyLinks = header->polyCount > 0 ? static_cast<int32_t*>(TOVAN_MALLOC(kMemAI, sizeof(int32_t) * size_t(header->polyCount))) : nullptr;
    // Must run after the blob is mapped and before any border link is made, because it fills the
    // fresh polyLinks array by resetting every list head to -1.
    ConnectIntLinks(tile);

    // Each tile's portal edges are listed once: the new tile's for all four sides, each
    // neighbour's for the side facing it.
    NavMeshPortalEdgeList collected[4] = {NavMeshPortalEdgeList(kMemTempAlloc), NavMeshPortalEdgeList(kMemTempAlloc),
        NavMeshPortalEdgeList(kMemTempAlloc), NavMeshPortalEdgeList(kMemTempAlloc)};
    if (prepared == nullptr)
        CollectPortalEdges(tile, 0xF, collected);
    // With a prepared tile its lists are used directly and handed on as mutable, so prepared must
    // stay alive throughout the call and may be changed by it.
    NavMeshPortalEdgeList* own = prepared != nullptr ? prepared->edges : collected;
    static const int kSides[4] = {0, 2, 4, 6};
    for (int side : kSides)
    {
        // Sides 0, 2, 4 and 6 face x + 1, y + 1, x - 1 and y - 1. The unsigned steps let extreme
        // coordinates wrap without signed overflow.
        int32_t nx = header->x, ny = header->y;
        if (side == 0)
            nx = int32_t(uint32_t(nx) + 1);
        else if (side == 2)
            ny = int32_t(uint32_t(ny) + 1);
        else if (side == 4)
            nx = int32_t(uint32_t(nx) - 1);
        else
            ny = int32_t(uint32_t(ny) - 1);
        const NavMeshTile* neighbour = FindTileAt(*surface, nx, ny);
        if (neighbour == nullptr || neighbour == tile)
            continue;
        // Turns a side half way round: 0 pairs with 4, and 6 gives 10 & 7 = 2. Halving a side
        // yields both its list index and its mask bit, so side 6 is list 3 and mask 8.
        const int opposite = (side + 4) & 7;
        NavMeshPortalEdgeList facing[4] = {NavMeshPortalEdgeList(kMemTempAlloc), NavMeshPortalEdgeList(kMemTempAlloc),
            NavMeshPortalEdgeList(kMemTempAlloc), NavMeshPortalEdgeList(kMemTempAlloc)};
        CollectPortalEdges(neighbour, 1 << (opposite >> 1), facing);
        NavMeshPortalEdgeList& ours = own[side >> 1];
        NavMeshPortalEdgeList& theirs = facing[opposite >> 1];
        // Links run one way and hang on the polygon that owns them, so each border is connected
        // twice with the roles exchanged. UnconnectLinks relies on such return links when a tile
        // leaves.
        ConnectExtLinks(tile, ours.data(), ours.size(), neighbour, theirs.data(), theirs.size(), side, surface->settings.cellSize);
        ConnectExtLinks(const_cast<NavMeshTile*>(neighbour), theirs.data(), theirs.size(), tile, ours.data(), ours.size(), opposite,
            surface->settings.cellSize);
    }
    ConnectOffMeshConnectionsToTile(tile);
    if (result)
        *result = EncodeTileRef(tile->salt, uint32_t(index));
    return kNavMeshSuccess;
}

NavMeshStatus NavMesh::RemoveTile(NavMeshTileRef ref, int32_t surfaceId, unsigned char** data, int32_t* dataSize)
{
    const NavMeshTile* found = GetTileByRef(ref);
    if (found == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    NavMeshTile* tile = const_cast<NavMeshTile*>(found);
    const int32_t index = int32_t(tile - m_Tiles);

    // The tile's own surface, never one named by the caller: a wrong id must neither create a
    // surface nor drop another tile's entry, and a shadowed older tile must not erase the entry
    // of the live tile that replaced it.
    if (NavMeshSurface* surface = FindSurface(tile->surfaceId))
    {
        // The coordinates are read through the header, which lies inside the blob, so this has to
        // happen before the data is freed.
        const size_t at = LookupLowerBound(surface->lookup, tile->header->x, tile->header->y);
        if (at < surface->lookup.size() && surface->lookup[at].x == tile->header->x && surface->lookup[at].y == tile->header->y &&
            surface->lookup[at].tileIndex == index)
            surface->lookup.erase(surface->lookup.begin() + at);
    }

    // Needs the slot's salt, header and polyLinks intact, since it rebuilds the polygon references
    // from them.
    UnconnectLinks(tile);
    UnconnectOffMeshConnectionsFromTile(ref);

    // With kNavMeshTileFreeData the blob belongs to the store and is freed, and the caller
    // receives null and 0. Otherwise ownership stays outside and the pointer and size are handed
    // back.
    if (tile->flags & kNavMeshTileFreeData)
    {
        TOVAN_FREE(tile->dataLabel, tile->data);
        if (data)
            *data = nullptr;
        if (dataSize)
            *dataSize = 0;
    }
    else
    {
        if (data)
            *data = tile->data;
        if (dataSize)
            *dataSize = tile->dataSize;
    }
    TOVAN_FREE(kMemAI, tile->polyLinks);
    // The salt has to be taken before the wipe and put back in advanced form, so that references
    // to the removed tile stop matching once the slot is reused.
    const uint32_t salt = NextNavMeshSalt(tile->salt);
    std::memset(static_cast<void*>(tile), 0, sizeof(NavMeshTile));
    tile->salt = salt;
    tile->next = m_TileFree;
    m_TileFree = index;
    return kNavMeshSuccess;
}

const NavMeshTile* NavMesh::GetTileByRef(NavMeshTileRef ref) const
{
    if (ref == 0)
        return nullptr;
    // Only the slot index and the salt are examined; the polygon bits play no part in this lookup.
    const uint32_t index = DecodePolyIdTile(ref);
    if (index >= uint32_t(m_TileCapacity))
        return nullptr;
    const NavMeshTile* tile = &m_Tiles[index];
    // A free slot answers nothing even when a forged reference carries its salt.
    if (tile->salt != DecodePolyIdSalt(ref) || tile->header == nullptr)
        return nullptr;
    return tile;
}

NavMeshTileRef NavMesh::GetTileRef(const NavMeshTile* tile) const
{
    // The slot index comes from pointer subtraction, so tile must be an element of m_Tiles; a tile
    // view built elsewhere has no reference.
    if (tile == nullptr)
        return 0;
    return EncodeTileRef(tile->salt, uint32_t(tile - m_Tiles));
}

const NavMeshTile* NavMesh::FindTileAt(const NavMeshSurface& surface, int32_t x, int32_t y) const
{
    const size_t at = LookupLowerBound(surface.lookup, x, y);
    if (at < surface.lookup.size() && surface.lookup[at].x == x && surface.lookup[at].y == y)
        return &m_Tiles[surface.lookup[at].tileIndex];
    return nullptr;
}

// ---- Polygons ----

NavMeshStatus NavMesh::GetTileAndPolyByRef(NavMeshPolyRef ref, const NavMeshTile** tile, const NavMeshPoly** poly) const
{
    if (ref == 0)
        return kNavMeshFailure | kNavMeshInvalidParam;
    const uint32_t tileIndex = DecodePolyIdTile(ref);
    if (tileIndex >= uint32_t(m_TileCapacity))
        return kNavMeshFailure | kNavMeshInvalidParam;
    const NavMeshTile* t = &m_Tiles[tileIndex];
    if (t->salt != DecodePolyIdSalt(ref) || t->header == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    const uint32_t polyIndex = DecodePolyIdPoly(ref);
    if (polyIndex >= uint32_t(t->header->polyCount))
        return kNavMeshFailure | kNavMeshInvalidParam;
    *tile = t;
    *poly = &t->polys[polyIndex];
    return kNavMeshSuccess;
}

bool NavMesh::IsValidPolyRef(NavMeshPolyRef ref) const
{
    if (ref == 0)
        return false;
    if (IsOffMeshConnectionRef(ref))
        return GetOffMeshConnection(ref) != nullptr;
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    return NavMeshStatusSucceed(GetTileAndPolyByRef(ref, &tile, &poly));
}

void NavMesh::GetPolyFlagsAndArea(NavMeshPolyRef ref, uint32_t* flags, uint8_t* area) const
{
    // Zeroing first gives a reference that does not resolve flags and area 0. GetPolyFlags and
    // GetPolyArea depend on this, as they pass in uninitialised locals.
    if (flags)
        *flags = 0;
    if (area)
        *area = 0;
    if (IsOffMeshConnectionRef(ref))
    {
        if (const OffMeshConnection* connection = GetOffMeshConnection(ref))
        {
            if (flags)
                *flags = connection->areaMask;
            if (area)
                *area = connection->area;
        }
        return;
    }
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    if (NavMeshStatusFailed(GetTileAndPolyByRef(ref, &tile, &poly)))
        return;
    if (flags)
        *flags = poly->flags;
    if (area)
        *area = poly->area;
}

uint32_t NavMesh::GetPolyFlags(NavMeshPolyRef ref) const
{
    uint32_t flags;
    GetPolyFlagsAndArea(ref, &flags, nullptr);
    return flags;
}

uint8_t NavMesh::GetPolyArea(NavMeshPolyRef ref) const
{
    uint8_t area;
    GetPolyFlagsAndArea(ref, nullptr, &area);
    return area;
}

// Returns the address of the head, not its value, so that RemoveLinkTo can rewrite it. For a
// polygon it lies in the tile's polyLinks, for a connection in its own record; null means the
// reference does not resolve.
int32_t* NavMesh::LinkHead(NavMeshPolyRef ref)
{
    if (IsOffMeshConnectionRef(ref))
    {
        OffMeshConnection* connection = GetConnectionRecord(ref);
        return connection ? &connection->firstLink : nullptr;
    }
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    if (NavMeshStatusFailed(GetTileAndPolyByRef(ref, &tile, &poly)))
        return nullptr;
    return &tile->polyLinks[poly - tile->polys];
}

const NavMeshPolyLink* NavMesh::GetFirstLink(NavMeshPolyRef ref) const
{
    const int32_t* head = const_cast<NavMesh*>(this)->LinkHead(ref);
    return head ? GetLink(*head) : nullptr;
}

int NavMesh::GetPolyGeometry(NavMeshPolyRef ref, Vector3f* vertices, NavMeshPolyRef* neighbours, int maxPerEdge) const
{
    if (IsOffMeshConnectionRef(ref))
        return 0;
    const NavMeshTile* tile;
    const NavMeshPoly* poly;
    if (NavMeshStatusFailed(GetTileAndPolyByRef(ref, &tile, &poly)))
        return 0;
    const int count = poly->vertCount;
    if (vertices)
        GetTilePolyVerts(tile, poly, vertices);
    if (neighbours)
    {
        // Each edge owns maxPerEdge consecutive cells, and 0 marks a free one. With maxPerEdge 4,
        // the second neighbour of edge 2 lands in cell 9. neighbours needs vertCount * maxPerEdge
        // entries, and links beyond an edge's share are dropped.
        for (int i = 0; i < count * maxPerEdge; ++i)
            neighbours[i] = 0;
        for (const NavMeshPolyLink* link = GetFirstLink(ref); link; link = GetNextLink(link))
        {
            if (IsOffMeshConnectionRef(link->ref) || link->edge >= count)
                continue;
            for (int k = 0; k < maxPerEdge; ++k)
            {
                if (neighbours[link->edge * maxPerEdge + k] == 0)
                {
                    neighbours[link->edge * maxPerEdge + k] = link->ref;
                    break;
                }
            }
        }
    }
    return count;
}

// ---- Links ----

void NavMesh::ConnectIntLinks(NavMeshTile* tile)
{
    const NavMeshTileRef base = GetTileRef(tile);
    for (int32_t i = 0; i < tile->header->polyCount; ++i)
    {
        tile->polyLinks[i] = -1;
        const NavMeshPoly& poly = tile->polys[i];
        // From the last edge to the first: pushing at the head leaves each list in edge order.
        for (int j = poly.vertCount - 1; j >= 0; --j)
        {
            // neis holds the neighbour's index plus one, so 5 leads to polygon 4 and 0 to none.
            // Values with the top bit set read as negative and are passed over too.
            if (int16_t(poly.neis[j]) <= 0)
                continue;
            const int32_t index = AllocLink();
            // Without a free link this edge stays unlinked and the remaining edges are still
            // tried.
            if (index == -1)
                continue;
            NavMeshPolyLink& link = m_Links[index];
            link.ref = base | NavMeshPolyRef(poly.neis[j] - 1);
            link.edge = uint8_t(j);
            // 0xFF sets a link inside the tile apart from border links, which AddTile makes with
            // sides 0 to 6.
            link.side = 0xFF;
            link.bmin = link.bmax = 0;
            link.next = tile->polyLinks[i];
            tile->polyLinks[i] = index;
        }
    }
}

void NavMesh::RemoveLinkTo(NavMeshPolyRef owner, NavMeshPolyRef target)
{
    int32_t* head = LinkHead(owner);
    if (head == nullptr)
        return;
    // at points to whichever field holds the current index, the head or a link's next, so
    // unlinking needs no special case. In the list 7, 3, 9, removing 3 writes 9 into link 7's
    // next. Only the first match is removed.
    for (int32_t* at = head; *at != -1; at = &m_Links[*at].next)
    {
        const int32_t index = *at;
        if (m_Links[index].ref != target)
            continue;
        *at = m_Links[index].next;
        // A connection's link uses edge as its end point number, 0 or 1. That end's polyRef is
        // cleared along with the link, so that it does not go on naming the polygon being
        // disconnected.
        if (IsOffMeshConnectionRef(owner) && m_Links[index].edge < 2)
            GetConnectionRecord(owner)->endPoints[m_Links[index].edge].polyRef = 0;
        FreeLink(index);
        return;
    }
}

void NavMesh::UnconnectLinks(NavMeshTile* tile)
{
    const NavMeshTileRef base = GetTileRef(tile);
    for (int32_t i = 0; i < tile->header->polyCount; ++i)
    {
        const NavMeshPolyRef self = base | NavMeshPolyRef(i);
        int32_t index = tile->polyLinks[i];
        while (index != -1)
        {
            // Saved before FreeLink overwrites it. RemoveLinkTo edits only lists of other owners
            // here, so the saved index still continues this one.
            const int32_t next = m_Links[index].next;
            const NavMeshPolyRef target = m_Links[index].ref;
            // Links inside this tile come back to it; only other owners need their link removed.
            if (IsOffMeshConnectionRef(target) || DecodePolyIdTile(target) != DecodePolyIdTile(base))
                RemoveLinkTo(target, self);
            FreeLink(index);
            index = next;
        }
        tile->polyLinks[i] = -1;
    }
}
} // namespace Tovan
