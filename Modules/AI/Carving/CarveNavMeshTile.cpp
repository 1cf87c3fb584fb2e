/*
 * Cuts obstacle shapes out of one navmesh tile and writes the result as a new tile blob. After
 * checking its inputs, CarveNavMeshTile works relative to the tile centre: shapes become carve
 * volumes and regions, the tile becomes a polygon set, and the set is cut. Carved polygons then
 * regain heights and detail from a cache of the tile's detail surface, which is built first
 * because collecting, resnapping and assembling all read it. Source ids link each polygon of the
 * set to its tile polygon throughout. When nothing is cut, no output is made.
 */
#include "Modules/AI/Carving/CarveNavMeshTile.h"
#include <algorithm>
#include <cmath>
#include "Modules/AI/Carving/CarvePolygonSet.h"
#include "Modules/AI/Carving/CarveRegions.h"
#include "Modules/AI/Carving/CarvedDetailMesh.h"
#include "Modules/AI/Carving/DetailSurfaceCache.h"
#include "Modules/AI/Geometry/FloatOrder.h"
#include "Modules/AI/NavMesh/NavMeshTileValidation.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Math/Matrix4x4f.h"

namespace Tovan
{
namespace
{
constexpr float kObstacleBoxGrowth = 1.415f;
constexpr float kResnapReach = 0.1f;
constexpr float kFarAway = 3.4028235e38f;
constexpr int kCapsuleDirections = 8;
// 1 / cos(22.5 degrees): an octagon with this circumradius has its flats on the unit circle, so
// the prism encloses the capsule's side instead of cutting into it.
constexpr float kOctagonCircumradius = 1.0823922f;
constexpr float kHalfSqrt2 = 0.70710677f;

bool Finite(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool ShapeFinite(const ObstacleShape& s)
{
    return Finite(s.position) && Finite(s.extents) && Finite(s.xAxis) && Finite(s.yAxis) && Finite(s.zAxis) && Finite(s.boundsMin) &&
           Finite(s.boundsMax);
}

bool TileVerticesFinite(const CarveTileView& tile)
{
    for (int32_t i = 0; i < tile.header->vertCount; ++i)
        if (!Finite(tile.vertices[i]))
            return false;
    for (int32_t i = 0; i < tile.header->detailVertCount; ++i)
        if (!Finite(tile.detailVertices[i]))
            return false;
    return true;
}

// The shape in the surface frame relative to the tile centre.
ObstacleShape ToTileFrame(const ObstacleShape& s, const Matrix4x4f& toSurface, const Vector3f& centre)
{
    ObstacleShape t = s;
    // Points are moved, rotated and made relative to the centre; axes are directions and only
    // rotate. The extents carry over because the transform has no scale.
    t.position = toSurface.MultiplyPoint3(s.position) - centre;
    t.xAxis = toSurface.MultiplyVector3(s.xAxis);
    t.yAxis = toSurface.MultiplyVector3(s.yAxis);
    t.zAxis = toSurface.MultiplyVector3(s.zAxis);
    const MinMaxAABB box = TransformMinMaxAABB(MinMaxAABB(s.boundsMin, s.boundsMax), toSurface);
    t.boundsMin = box.m_Min - centre;
    t.boundsMax = box.m_Max - centre;
    return t;
}

// 8 box corners or 34 capsule points (an octagonal prism with chamfered caps and two tips).
int ShapePoints(const ObstacleShape& s, Vector3f* points)
{
    if (s.shape == kObstacleShapeBox)
    {
        GetBoxCorners(points, s.position, s.extents, s.xAxis, s.yAxis, s.zAxis);
        return 8;
    }
    float r, h;
    GetCapsuleSegment(&r, &h, s.extents);
    // For r = 1 the rings have radius 1.082 at height h and 0.765 at h + 0.765, and the tips lie
    // at h + 1.082, mirrored below the centre.
    const float r1 = kOctagonCircumradius * r, r2 = kHalfSqrt2 * r1;
    int n = 0;
    for (int k = 0; k < kCapsuleDirections; ++k)
    {
        const float angle = float(k) * (3.14159265358979f / 4.0f);
        const Vector3f d = s.xAxis * std::cos(angle) + s.zAxis * std::sin(angle);
        points[n++] = s.position + d * r1 + s.yAxis * h;
        points[n++] = s.position + d * r1 - s.yAxis * h;
        points[n++] = s.position + d * r2 + s.yAxis * (h + r2);
        points[n++] = s.position + d * r2 - s.yAxis * (h + r2);
    }
    points[n++] = s.position + s.yAxis * (h + r1);
    points[n++] = s.position - s.yAxis * (h + r1);
    return n;
}

void CollectObstacles(dynamic_array<CarveObstacle>& obstacles, const ObstacleShape* shapes, int32_t shapeCount, const CarveTileView& tile,
    const DetailSurfaceCache& cache, const Vector3f& centre, const Matrix4x4f& toSurface, float agentHeight, float agentRadius, float tolerance)
{
    dynamic_array<CarvePlane> volume(kMemTempAlloc);
    // Sized for the capsule: 8 directions x 4 points + 2 tips = 34. More directions need a larger
    // array.
    Vector3f points[34];
    for (int32_t i = 0; i < shapeCount; ++i)
    {
        const ObstacleShape& world = shapes[i];
        // A shape of unknown kind or with a value that is not finite is skipped by itself; the
        // others still carve.
        if ((world.shape != kObstacleShapeBox && world.shape != kObstacleShapeCapsule) || !ShapeFinite(world))
            continue;
        const ObstacleShape shape = ToTileFrame(world, toSurface, centre);
        const int pointCount = ShapePoints(shape, points);
        if (!BuildObstacleCarveVolume(volume, shape, points, pointCount, agentHeight, agentRadius))
            continue;
        const Vector3f grow(kObstacleBoxGrowth * agentRadius, kObstacleBoxGrowth * agentHeight, kObstacleBoxGrowth * agentRadius);
        // The box grows sideways and down but not up, to reach surfaces below the obstacle that
        // may lack headroom. Radius 0.5 and height 2 give 0.7075 on each side and 2.83 downwards.
        const Vector3f boxMin = shape.boundsMin - grow;
        const Vector3f boxMax = shape.boundsMax + Vector3f(grow.x, 0.0f, grow.z);
        CollectCarveRegions(obstacles, volume, boxMin, boxMax, cache, tile, tolerance, centre);
    }
}

void LoadPolygonSet(CarvePolygonSet& set, const CarveTileView& tile, const Vector3f& centre, float tolerance)
{
    const NavMeshHeader& h = *tile.header;
    set.Init(tolerance);
    set.Reserve(h.vertCount, h.polyCount);
    for (int32_t i = 0; i < h.vertCount; ++i)
        set.AddVertex(tile.vertices[i] - centre);
    // The source id is the polygon's index in the tile; resnapping and assembly use it to find the
    // polygon's cache record.
    for (int32_t i = 0; i < h.polyCount; ++i)
        set.AddPolygon(tile.polygons[i].verts, &i, tile.polygons[i].vertCount);
}

// New vertices take their heights from their source polygon's detail surface.
void ResnapCarvedVertices(CarvePolygonSet& set, const DetailSurfaceCache& cache)
{
    // -1 leaves a vertex's height alone. Where carved polygons from different sources share a
    // vertex, the last one in the set decides its source.
    dynamic_array<int32_t> source(set.vertices.size(), -1, kMemTempAlloc);
    for (size_t i = 0; i < set.polygons.size(); ++i)
    {
        const CarvePolygon& p = set.polygons[i];
        if (p.carved)
            for (int j = 0; j < p.vertexCount; ++j)
                source[p.vertices[j]] = set.sourceIds[i];
    }
    SurfaceHeightSampler sampler;
    for (size_t v = 0; v < set.vertices.size(); ++v)
    {
        if (source[v] < 0)
            continue;
        Vector3f& p = set.vertices[v];
        sampler.Set(p, p.y, kFarAway);
        // Reaching 0.1 to each side in x and z lets a vertex rounded slightly off its source
        // polygon still meet a triangle.
        const Vector3f lo(p.x - kResnapReach, 0.0f, p.z - kResnapReach), hi(p.x + kResnapReach, 0.0f, p.z + kResnapReach);
        cache.QueryTriangles(cache.records[size_t(source[v])], lo, hi, sampler);
        p.y = sampler.height;
    }
}

CarveTileResult Assemble(unsigned char** data, int32_t* size, const CarvePolygonSet& set, const DetailSurfaceCache& cache,
    const CarveTileView& tile, const Vector3f& centre, float tolerance, CarveOutputAllocator allocate)
{
    size_t carved = 0;
    for (const CarvePolygon& p : set.polygons)
        carved += p.carved;
    dynamic_array<CarvedDetailMesh> meshes(kMemTempAlloc);
    // byPolygon holds pointers into meshes, so the array must not grow while it is filled. Each
    // carved polygon adds at most one mesh, which makes this count enough.
    meshes.reserve(carved);
    dynamic_array<const CarvedDetailMesh*> byPolygon(set.polygons.size(), nullptr, kMemTempAlloc);
    DetailMeshRebuilder rebuilder(tolerance);
    for (size_t i = 0; i < set.polygons.size(); ++i)
    {
        if (!set.polygons[i].carved)
            continue;
        const DetailPolyRecord& source = cache.records[size_t(set.sourceIds[i])];
        if (source.vertexCount == set.polygons[i].vertexCount)
            continue;
        CarvedDetailMesh& mesh = meshes.emplace_back();
        // After a failed rebuild the polygon's entry stays null and the popped slot serves the
        // next one.
        if (rebuilder.Rebuild(mesh, set, int32_t(i), cache, source, centre))
            byPolygon[i] = &mesh;
        else
            meshes.pop_back();
    }
    if (AssembleCarvedTile(data, size, set, byPolygon.data(), tile, centre, allocate) != CarveAssemblyResult::kWritten)
        return kCarveTileOutOfMemory;
    return kCarveTileCarved;
}
} // namespace

// Orders by x, z, then y, and last by squared extents, with that key complemented to reverse its
// order. Comparing integer keys gives std::sort the strict weak ordering it needs whatever the
// floats hold. Shapes equal in all four keys end up in no fixed order.
bool ObstacleShapeCarveLess(const ObstacleShape& a, const ObstacleShape& b)
{
    const uint32_t ka[4] = {FloatOrderKey(a.position.x), FloatOrderKey(a.position.z), FloatOrderKey(a.position.y), ~FloatOrderKey(SqrMagnitude(a.extents))};
    const uint32_t kb[4] = {FloatOrderKey(b.position.x), FloatOrderKey(b.position.z), FloatOrderKey(b.position.y), ~FloatOrderKey(SqrMagnitude(b.extents))};
    return std::lexicographical_compare(ka, ka + 4, kb, kb + 4);
}

// CarveNavMeshTile takes the shapes in the order given, so a caller that wants this order must
// sort before calling it.
void SortObstacleShapesForCarving(ObstacleShape* shapes, int32_t count) { std::sort(shapes, shapes + count, ObstacleShapeCarveLess); }

CarveTileResult CarveNavMeshTile(unsigned char** data, int32_t* size, const unsigned char* tileData, int32_t tileSize, const ObstacleShape* shapes,
    int32_t shapeCount, float agentHeight, float agentRadius, float weldTolerance, const Vector3f& surfacePosition,
    const Quaternionf& surfaceRotation, CarveOutputAllocator allocate)
{
    *data = nullptr;
    *size = 0;
    // Tested before the tile is validated, so without shapes even a malformed tile reports
    // unchanged.
    if (shapeCount <= 0 || shapes == nullptr)
        return kCarveTileUnchanged;
    // Carve jobs read every count and index of the tile without further checks.
    if (ValidateNavMeshTileData(tileData, tileSize) != kNavMeshSuccess)
        return kCarveTileInvalid;
    const CarveTileView tile = MapCarveTile(tileData);
    if (!TileVerticesFinite(tile))
    {
        ErrorString("A navmesh tile with vertices that are not finite cannot be carved.");
        return kCarveTileInvalid;
    }
    // Written as negations so that a NaN, which fails every comparison, is refused. A zero radius
    // or height passes; a zero weld tolerance does not.
    if (!(weldTolerance > 0.0f && std::isfinite(weldTolerance)) || !(agentRadius >= 0.0f && std::isfinite(agentRadius)) ||
        !(agentHeight >= 0.0f && std::isfinite(agentHeight)) || !Finite(surfacePosition) || !std::isfinite(surfaceRotation.x) ||
        !std::isfinite(surfaceRotation.y) || !std::isfinite(surfaceRotation.z) || !std::isfinite(surfaceRotation.w))
    {
        ErrorString("A navmesh tile cannot be carved with a cell size, agent size or surface pose that is not finite and positive.");
        return kCarveTileInvalid;
    }
    // Floats near 10000 are about 0.001 apart, near 10 about 0.000001, so cutting relative to the
    // centre keeps more precision.
    const Vector3f centre = CarveTileCentre(*tile.header);
    DetailSurfaceCache cache;
    cache.Build(tile, centre);
    Matrix4x4f toSurface;
    // Takes obstacles from world space into the surface's frame. The tile's vertices are already
    // in it and only have the centre subtracted.
    toSurface.SetTRInverse(surfacePosition, surfaceRotation);

    dynamic_array<CarveObstacle> obstacles(kMemTempAlloc);
    obstacles.reserve(32);
    CollectObstacles(obstacles, shapes, shapeCount, tile, cache, centre, toSurface, agentHeight, agentRadius, weldTolerance);
    CarvePolygonSet set;
    LoadPolygonSet(set, tile, centre, weldTolerance);
    if (!set.CarveObstacles(obstacles))
        return kCarveTileUnchanged;
    // Past these counts the set's 16-bit indices have wrapped.
    if (!set.VertexCountFitsIndices() || !set.PolygonCountFitsLinks())
        return kCarveTileOutOfMemory;
    // Must follow the count checks, because wrapped indices would mark the wrong vertices, and
    // precede assembly, which reads the set's vertices.
    ResnapCarvedVertices(set, cache);
    set.Finalize();
    return Assemble(data, size, set, cache, tile, centre, weldTolerance, allocate);
}
} // namespace Tovan
