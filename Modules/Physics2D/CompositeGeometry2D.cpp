/*
 * Moves outlines from float points to the integer paths the clipper works on, merges such paths,
 * and brings the result back to floats. The two converters to integers share one template that
 * maps, tests and appends path by path, and differ in where the paths come from and in the
 * distance limit. No state is kept between calls, so the order is that of the data: convert,
 * unite, convert back with the caller's scale.
 */
#include "Modules/Physics2D/CompositeGeometry2D.h"

#include <cmath>
#include "Modules/Physics2D/ClipperBridge.h"
#include "Runtime/Geometry/Polygon2D.h"

namespace
{
const double kClipperCleanDistance = 1.415;

// One path through the matrix; false when a point cannot be converted.
bool ConvertIntPath(const dynamic_array<Vector2f>& path, IntPath& out, const Matrix4x4f& m, const Vector2f& offset, float maxSquared)
{
    out.resize_uninitialized(path.size());
    for (size_t i = 0; i < path.size(); ++i)
    {
        const float x = path[i].x + offset.x;
        const float y = path[i].y + offset.y;
        const float qx = m.Get(0, 0) * x + m.Get(0, 1) * y + m.Get(0, 3);
        const float qy = m.Get(1, 0) * x + m.Get(1, 1) * y + m.Get(1, 3);
        // Squared lengths are compared, so no root is needed. A NaN compares false and slips past
        // this first test, but ToIntCoordinate then refuses it.
        if (qx * qx + qy * qy > maxSquared || !ToIntCoordinate(qx, out[i].X) || !ToIntCoordinate(qy, out[i].Y))
            return false;
    }
    return true;
}

template<class PathAt>
int32_t ConvertIntPaths(int32_t count, PathAt pathAt, IntPaths& out, const Matrix4x4f& m, const Vector2f& offset, float maxSquared)
{
    int32_t appended = 0;
    out.reserve(out.size() + size_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        // The path is built aside and moved in once whole, so a refused one leaves no trace in out
        // and the answer can be lower than count.
        IntPath path(out.get_memory_label());
        if (!ConvertIntPath(pathAt(i), path, m, offset, maxSquared))
            continue;
        out.push_back(std::move(path));
        ++appended;
    }
    return appended;
}
} // namespace

bool ToIntCoordinate(float value, int64_t& out)
{
    // This has to precede the cast: converting NaN or a float beyond the range of int64_t is
    // undefined.
    if (!std::isfinite(value) || std::fabs(value) > kMaxIntPathCoordinate)
        return false;
    const float scaled = value * kIntPathScale;
    // The cast drops the fraction toward zero, so scaled values of 1.5 and -1.5 become 1 and -1.
    out = int64_t(scaled);
    return true;
}

int32_t Polygon2DToClipperPaths(const Polygon2D& paths, IntPaths& out, const Matrix4x4f& m, const Vector2f& offset)
{
    return ConvertIntPaths(paths.GetPathCount(), [&](int32_t i) -> const Polygon2DPath& { return paths.GetPath(i); }, out, m, offset, kNoDistanceLimit);
}

int32_t FloatPathsToClipperPaths(const dynamic_array<dynamic_array<Vector2f>>& paths, IntPaths& out, const Matrix4x4f& m, const Vector2f& offset, float maxSquaredDistance)
{
    return ConvertIntPaths(int32_t(paths.size()), [&](int32_t i) -> const dynamic_array<Vector2f>& { return paths[size_t(i)]; }, out, m, offset, maxSquaredDistance);
}

void ClipperPathsToPolygon2D(Polygon2D& target, const IntPaths& paths, float scale)
{
    target.SetPathCount(int32_t(paths.size()));
    Polygon2DPath points(target.GetMemoryLabel());
    for (size_t i = 0; i < paths.size(); ++i)
    {
        const IntPath& path = paths[i];
        points.resize_uninitialized(path.size());
        for (size_t j = 0; j < path.size(); ++j)
            points[j] = Vector2f(float(path[j].X) * scale, float(path[j].Y) * scale);
        target.SetPath(int32_t(i), points);
    }
}

bool UnionClipperPaths(const IntPaths& input, IntPaths& output)
{
    // Cleaning works on the union's own output and is skipped when the union fails, so false can
    // come from either step.
    return ClipperUnion(&input, nullptr, kClipperFillNonZero, output) && ClipperCleanPolygons(output, kClipperCleanDistance);
}

// An empty list passes, as does a path without points.
bool AreUsableIntPaths(const IntPaths& paths)
{
    for (const IntPath& path : paths)
        for (const IntPoint& point : path)
            if (!IsUsableIntPoint(point))
                return false;
    return true;
}
