#include "Modules/AI/Builder/RecastTileVoxelizer.h"
#include <Recast.h>
#include <RecastAlloc.h>
#include <cstring>
#include <mutex>
#include "Modules/AI/Builder/NavMeshTileBuilder.h"
#include "Modules/AI/NavMesh/NavMeshBuildSettings.h"
#include "Modules/AI/NavMesh/NavMeshTileFormat.h"
#include "Runtime/Geometry/MinMaxAABB.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace Tovan
{
namespace
{
constexpr unsigned char kNullSpanCode = RC_NULL_AREA;
constexpr unsigned char kBlockingSpanCode = RC_WALKABLE_AREA;  // 63, the highest code a span holds

// Areas are 0 to 31 here: preparation refuses sources outside them.
unsigned char SpanCodeForArea(int area)
{
    return static_cast<unsigned char>(1 + area);
}
} // namespace

void* RecastAllocHook(size_t size, int /*hint*/)
{
    return AllocateMemory(size, 16, kMemAI, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
}

void RecastFreeHook(void* ptr)
{
    TOVAN_FREE(kMemAI, ptr);
}

namespace
{
void* RecastAllocEntry(size_t size, rcAllocHint hint) { return RecastAllocHook(size, int(hint)); }
} // namespace

void InstallRecastAllocationHooks()
{
    static std::once_flag s_Installed;
    std::call_once(s_Installed, [] { rcAllocSetCustom(&RecastAllocEntry, &RecastFreeHook); });
}

RecastTileVoxelizer::RecastTileVoxelizer() : m_Config() {}

RecastTileVoxelizer::~RecastTileVoxelizer()
{
    rcFreeHeightField(m_Heightfield);
    rcFreeCompactHeightfield(m_Compact);
    rcFreeContourSet(m_Contours);
    rcFreePolyMesh(m_PolyMesh);
    rcFreePolyMeshDetail(m_DetailMesh);
}

bool RecastTileVoxelizer::Begin(const RecastConfig& config)
{
    m_Config = config;
    m_PolyMesh = rcAllocPolyMesh();
    m_DetailMesh = rcAllocPolyMeshDetail();
    m_Heightfield = rcAllocHeightfield();
    m_Contours = rcAllocContourSet();
    if (m_PolyMesh == nullptr || m_DetailMesh == nullptr || m_Heightfield == nullptr || m_Contours == nullptr)
        return false;
    rcContext context(true);
    return rcCreateHeightfield(&context, *m_Heightfield, config.width, config.height, config.bmin, config.bmax, config.cs, config.ch);
}

void RecastTileVoxelizer::RasterizeTriangles(const float* vertices, int vertexCount, const int32_t* triangles, int triangleCount, int area, uint8_t* areas)
{
    rcContext context(true);
    if (area == kNotWalkableArea)
    {
        memset(areas, kBlockingSpanCode, size_t(triangleCount));
    }
    else
    {
        memset(areas, kNullSpanCode, size_t(triangleCount));
        rcMarkWalkableTriangles(&context, m_Config.walkableSlopeAngle, vertices, vertexCount, triangles, triangleCount, areas);
        // The slope test marks with the library's walkable code, which here means blocking.
        const unsigned char code = SpanCodeForArea(area);
        for (int i = 0; i < triangleCount; ++i)
            if (areas[i] == RC_WALKABLE_AREA)
                areas[i] = code;
    }
    (void)rcRasterizeTriangles(&context, vertices, vertexCount, triangles, areas, triangleCount, *m_Heightfield, m_Config.walkableClimb);
}

bool RecastTileVoxelizer::BuildCompactHeightfield()
{
    // Blocking geometry has won its merges against walkable spans; from here it is simply solid.
    const int columns = m_Heightfield->width * m_Heightfield->height;
    for (int i = 0; i < columns; ++i)
        for (rcSpan* span = m_Heightfield->spans[i]; span != nullptr; span = span->next)
            if (span->area == kBlockingSpanCode)
                span->area = kNullSpanCode;

    rcContext context(true);
    rcFilterLowHangingWalkableObstacles(&context, m_Config.walkableClimb, *m_Heightfield);
    rcFilterLedgeSpans(&context, m_Config.walkableHeight, m_Config.walkableClimb, *m_Heightfield);
    rcFilterWalkableLowHeightSpans(&context, m_Config.walkableHeight, *m_Heightfield);
    if (m_Heightfield->pools == nullptr)
        return false;  // nothing was rasterised
    m_Compact = rcAllocCompactHeightfield();
    return m_Compact != nullptr &&
        rcBuildCompactHeightfield(&context, m_Config.walkableHeight, m_Config.walkableClimb, *m_Heightfield, *m_Compact);
}

namespace
{
// Volumes come from scripts: far-away or non-numeric bounds clamp outside the grid before the
// conversion to int.
int CellIndex(float value, float origin, float size)
{
    const float cell = (value - origin) / size;
    constexpr float kFar = float(1 << 30);
    return cell >= kFar ? int(kFar) : cell > -kFar ? int(cell) : -int(kFar);
}

bool InsideAllPlanes(const float planes[6][4], const float p[3])
{
    for (int i = 0; i < 6; ++i)
        if (planes[i][0] * p[0] + planes[i][1] * p[1] + planes[i][2] * p[2] + planes[i][3] > 0.0f)
            return false;
    return true;
}
} // namespace

void RecastTileVoxelizer::ApplyModifierVolume(const ModifierVolume& volume)
{
    const rcCompactHeightfield& chf = *m_Compact;
    const MinMaxAABB& bounds = *volume.bounds;
    int x0 = CellIndex(bounds.m_Min.x, chf.bmin[0], chf.cs), x1 = CellIndex(bounds.m_Max.x, chf.bmin[0], chf.cs);
    int z0 = CellIndex(bounds.m_Min.z, chf.bmin[2], chf.cs), z1 = CellIndex(bounds.m_Max.z, chf.bmin[2], chf.cs);
    if (x1 < 0 || z1 < 0 || x0 >= chf.width || z0 >= chf.height)
        return;
    x0 = x0 < 0 ? 0 : x0;
    z0 = z0 < 0 ? 0 : z0;
    x1 = x1 >= chf.width ? chf.width - 1 : x1;
    z1 = z1 >= chf.height ? chf.height - 1 : z1;
    const int y0 = CellIndex(bounds.m_Min.y, chf.bmin[1], chf.ch), y1 = CellIndex(bounds.m_Max.y, chf.bmin[1], chf.ch);
    const unsigned char code = volume.area == kNotWalkableArea ? kNullSpanCode : SpanCodeForArea(volume.area);
    for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x)
        {
            const rcCompactCell& cell = chf.cells[x + z * chf.width];
            for (unsigned i = cell.index, end = cell.index + cell.count; i < end; ++i)
            {
                const int y = chf.spans[i].y;
                const unsigned char current = chf.areas[i];
                if (y < y0 || y > y1 || current == kNullSpanCode || (code != kNullSpanCode && current >= code))
                    continue;
                const float p[3] = {chf.bmin[0] + (float(x) + 0.5f) * chf.cs, chf.bmin[1] + (float(y) - 0.5f) * chf.ch,
                                    chf.bmin[2] + (float(z) + 0.5f) * chf.cs};
                if (InsideAllPlanes(volume.planes, p))
                    chf.areas[i] = code;
            }
        }
}

bool RecastTileVoxelizer::BuildPolygonMesh()
{
    rcContext context(true);
    if (!rcErodeWalkableArea(&context, m_Config.walkableRadius, *m_Compact))
        return false;
    // Small regions are dropped and none are merged.
    if (!rcBuildRegionsMonotone(&context, *m_Compact, m_Config.borderSize, m_Config.minRegionArea, 0))
        return false;
    if (!rcBuildContours(&context, *m_Compact, m_Config.maxSimplificationError, m_Config.maxEdgeLen, *m_Contours, RC_CONTOUR_TESS_WALL_EDGES))
        return false;
    if (m_Contours->nconts == 0)
        return false;
    if (!rcBuildPolyMesh(&context, *m_Contours, m_Config.maxVertsPerPoly, *m_PolyMesh))
        return false;
    for (int i = 0; i < m_PolyMesh->npolys; ++i)
        m_PolyMesh->areas[i] = static_cast<unsigned char>(m_PolyMesh->areas[i] - 1);
    return rcBuildPolyMeshDetail(&context, *m_PolyMesh, *m_Compact, m_Config.detailSampleDist, m_Config.detailSampleMaxError, *m_DetailMesh);
}

bool RecastTileVoxelizer::WriteTileData(const NavMeshBuildSettings& settings, int32_t tileX, int32_t tileZ, dynamic_array<uint8_t>& out) const
{
    const rcPolyMesh& mesh = *m_PolyMesh;
    const rcPolyMeshDetail& detail = *m_DetailMesh;
    // The tile stores 32-bit polygon flags and 16-bit detail triangle entries.
    dynamic_array<uint32_t> flags(kMemTempAlloc);
    flags.resize_uninitialized(size_t(mesh.npolys));
    for (int i = 0; i < mesh.npolys; ++i)
        flags[i] = 1u << mesh.areas[i];
    dynamic_array<uint16_t> triangles(kMemTempAlloc);
    triangles.resize_uninitialized(size_t(detail.ntris) * 4);
    for (size_t i = 0; i < triangles.size(); ++i)
        triangles[i] = detail.tris[i];
    // A span's top is the ground rounded up to the next voxel boundary (a whole voxel up for ground
    // lying on one), so the ground lies somewhere in the top voxel: the surface is placed at that
    // voxel's middle, half a voxel below the tops, which halves the worst distance to the ground.
    // The library also lifts every detail vertex one more voxel above the tops it sampled, while
    // the polygon vertices stay on them; that lift is taken off too, so the detail surface refines
    // the polygons instead of floating above them.
    const float surfaceDrop = 0.5f * mesh.ch;
    dynamic_array<float> detailVertices(kMemTempAlloc);
    detailVertices.assign(detail.verts, detail.verts + size_t(detail.nverts) * 3);
    for (size_t i = 1; i < detailVertices.size(); i += 3)
        detailVertices[i] -= mesh.ch + surfaceDrop;

    NavMeshTileBuildParams params = {};
    params.verts = mesh.verts;
    params.vertCount = mesh.nverts;
    params.polys = mesh.polys;
    params.polyFlags = flags.data();
    params.polyAreas = mesh.areas;
    params.polyCount = mesh.npolys;
    params.nvp = mesh.nvp;
    params.detailMeshes = detail.meshes;
    params.detailVerts = detailVertices.data();
    params.detailVertCount = detail.nverts;
    params.detailTris = triangles.data();
    params.detailTriCount = detail.ntris;
    params.agentTypeId = settings.agentTypeID;
    params.tileX = tileX;
    params.tileY = tileZ;
    for (int k = 0; k < 3; ++k)
    {
        params.bmin[k] = mesh.bmin[k];
        params.bmax[k] = mesh.bmax[k];
    }
    params.bmin[1] -= surfaceDrop;
    params.bmax[1] -= surfaceDrop;
    params.walkableHeight = settings.agentHeight;
    params.walkableRadius = settings.agentRadius;
    params.walkableClimb = settings.agentClimb;
    params.cs = mesh.cs;
    params.ch = mesh.ch;
    params.buildBvTree = true;
    return CreateNavMeshTileData(params, out);
}
} // namespace Tovan
