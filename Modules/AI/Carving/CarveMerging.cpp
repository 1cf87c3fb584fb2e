// Merging convex pieces back into as few convex polygons of at most 6 corners as a greedy pass
// finds. Shared edges are exact: pieces cut from one polygon copy the same corners.
#include "Modules/AI/Carving/CarveClipping.h"
#include "Modules/AI/Carving/CarvePolygonSet.h"

namespace Tovan
{
namespace
{
constexpr float kMinMergedCornerArea = 0.01f;

size_t Wrap(size_t i, size_t n) { return i % n; }
}

bool MergeConvexPolygons(dynamic_array<Vector3f>& out, const dynamic_array<Vector3f>& a, const dynamic_array<Vector3f>& b)
{
    out.clear();
    const size_t na = a.size(), nb = b.size();
    if (na <= 2 || nb <= 2 || na + nb - 2 > size_t(kCarveMaxPolygonCorners))
        return false;
    size_t ia = na, jb = nb;
    for (size_t i = 0; i < na && ia == na; ++i)
        for (size_t j = 0; j < nb; ++j)
            if (a[i] == b[Wrap(j + 1, nb)] && a[Wrap(i + 1, na)] == b[j])
            {
                ia = i;
                jb = j;
                break;
            }
    if (ia == na)
        return false;
    // The corners on either side of the shared edge must keep turning the same way.
    if (!(CarveArea(a[Wrap(ia + na - 1, na)], a[ia], b[Wrap(jb + 2, nb)]) > 0.0f) ||
        !(CarveArea(b[Wrap(jb + nb - 1, nb)], a[Wrap(ia + 1, na)], a[Wrap(ia + 2, na)]) > 0.0f))
        return false;
    for (size_t k = 1; k < na; ++k)
        out.push_back(a[Wrap(ia + k, na)]);
    for (size_t k = 1; k < nb; ++k)
        out.push_back(b[Wrap(jb + k, nb)]);
    const size_t n = out.size();
    for (size_t k = 0; k < n; ++k)
        if (!(CarveArea(out[Wrap(k + n - 1, n)], out[k], out[Wrap(k + 1, n)]) > kMinMergedCornerArea))
            return false;
    return true;
}

void MergeConvexPieces(const CarvePolygonSet& set, CarvePieceList& pieces)
{
    (void)set;
    dynamic_array<Vector3f> current(kMemTempAlloc), merged(kMemTempAlloc);
    current.reserve(kCarveMaxPolygonCorners);
    merged.reserve(kCarveMaxPolygonCorners);
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        current = pieces[i];
        // Downwards, so an erase never moves a piece still to be tried for this i.
        for (size_t j = pieces.size() - 1; j > i; --j)
            if (MergeConvexPolygons(merged, current, pieces[j]))
            {
                current.swap(merged);
                pieces.erase(pieces.begin() + j);
            }
        pieces[i] = current;
    }
}

void CarvePolygonSet::MergePolygonsBySource()
{
    dynamic_array<Vector3f> current(kMemTempAlloc), other(kMemTempAlloc), merged(kMemTempAlloc);
    for (size_t i = 0; i < polygons.size(); ++i)
    {
        GetPolygonPositions(polygons[i], current);
        for (size_t j = polygons.size() - 1; j > i; --j)
        {
            if (sourceIds[j] != sourceIds[i])
                continue;
            GetPolygonPositions(polygons[j], other);
            if (MergeConvexPolygons(merged, current, other))
            {
                current.swap(merged);
                polygons.erase(polygons.begin() + j);
                sourceIds.erase(sourceIds.begin() + j);
            }
            if (current.size() == size_t(kCarveMaxPolygonCorners))
                break;
        }
        MakeWeldedPolygon(polygons[i], current, 1);
    }
}
} // namespace Tovan
