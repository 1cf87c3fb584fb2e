// Cutting the polygons of a set by obstacle hulls: each listed polygon that reaches into a hull
// is replaced by the merged convex pieces of its part outside the hull, carved and keeping the
// source id of the polygon they came from.
#include <algorithm>
#include "Modules/AI/Carving/CarveClipping.h"
#include "Modules/AI/Carving/CarvePolygonSet.h"

namespace Tovan
{
namespace
{
struct CarveScratch
{
    CarvePieceList pieces = CarvePieceList(kMemTempAlloc);
    dynamic_array<Vector3f> polygon = dynamic_array<Vector3f>(kMemTempAlloc);
    dynamic_array<Vector3f> clipped = dynamic_array<Vector3f>(kMemTempAlloc);
    dynamic_array<Vector3f> scratch = dynamic_array<Vector3f>(kMemTempAlloc);
    dynamic_array<uint8_t> tags = dynamic_array<uint8_t>(kMemTempAlloc);

    CarveScratch()
    {
        pieces.reserve(12);
        polygon.reserve(kCarveMaxPolygonCorners);
        clipped.reserve(32);
        scratch.reserve(32);
        tags.reserve(40);
    }
};

// The obstacle's ids sorted once, so a region of thousands of polygons is not searched linearly
// for every polygon of the set.
void SortedIds(const dynamic_array<int32_t>& ids, dynamic_array<int32_t>& sorted)
{
    sorted.assign(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
}

bool Lists(const dynamic_array<int32_t>& sorted, int32_t id) { return std::binary_search(sorted.begin(), sorted.end(), id); }
}

template<class Cutter>
bool CarvePolygonSet::CarveWith(int32_t obstacleCount, Cutter&& cutter)
{
    CarveScratch s;
    dynamic_array<int32_t> listed(kMemTempAlloc);
    bool changed = false;
    for (int32_t o = 0; o < obstacleCount; ++o)
    {
        const dynamic_array<CarvePlane>* planes = nullptr;
        const dynamic_array<int32_t>* ids = nullptr;
        cutter(o, planes, ids);
        // A region the volume missed lists nothing; most of a tile's regions may be such.
        if (ids != nullptr && ids->empty())
            continue;
        if (ids != nullptr)
            SortedIds(*ids, listed);
        // Pieces added for this obstacle are not visited again for it.
        const size_t count = polygons.size();
        size_t retired = 0;
        for (size_t j = 0; j < count; ++j)
        {
            if (ids != nullptr && !Lists(listed, sourceIds[j]))
                continue;
            GetPolygonPositions(polygons[j], s.clipped);
            ClipPolygonByPlanes(*this, s.clipped, *planes, s.scratch, s.tags);
            if (s.clipped.empty())
                continue;
            GetPolygonPositions(polygons[j], s.polygon);
            TriangulateRemainder(*this, s.pieces, s.polygon, s.clipped, s.scratch, s.tags, *planes);
            MergeConvexPieces(*this, s.pieces);
            const int32_t source = sourceIds[j];
            // Slots 0 .. retired - 1 are given up; the polygon standing there moves into slot j.
            if (retired != j)
            {
                polygons[j] = polygons[retired];
                sourceIds[j] = sourceIds[retired];
            }
            ++retired;
            for (const dynamic_array<Vector3f>& piece : s.pieces)
                AddWeldedPolygon(piece, source, 1);
            changed = true;
        }
        if (retired > 0)
        {
            polygons.erase(polygons.begin(), polygons.begin() + retired);
            sourceIds.erase(sourceIds.begin(), sourceIds.begin() + retired);
        }
    }
    return changed;
}

bool CarvePolygonSet::CarveObstacles(const dynamic_array<CarveObstacle>& obstacles)
{
    return CarveWith(int32_t(obstacles.size()), [&](int32_t o, const dynamic_array<CarvePlane>*& planes, const dynamic_array<int32_t>*& ids) {
        planes = &obstacles[size_t(o)].planes;
        ids = &obstacles[size_t(o)].polygonIds;
    });
}

bool CarvePolygonSet::CarveHulls(const dynamic_array<CarveHull>& hulls)
{
    return CarveWith(int32_t(hulls.size()), [&](int32_t o, const dynamic_array<CarvePlane>*& planes, const dynamic_array<int32_t>*& ids) {
        planes = &hulls[size_t(o)].planes;
        ids = nullptr;
    });
}
} // namespace Tovan
