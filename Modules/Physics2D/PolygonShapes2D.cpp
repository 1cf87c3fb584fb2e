/*
 * Turns closed outlines into convex polygon shapes in stages. TransformPolygonPath maps, snaps and
 * welds each path, the paths that survive go as contours into one tessellator, and TakePiece reads
 * back and tests each piece before a shape is allocated and appended. The two public creators
 * differ only in how they fetch a path, so both run through the same template. A path that
 * collapses or is rejected is skipped without touching errorState; only a refused piece sets it.
 */
#include "Modules/Physics2D/PolygonShapes2D.h"

#include <cmath>
#include "External/Physics2DKit/PolygonShape.h"
#include "Modules/Physics2D/PolygonValidity2D.h"
#include "Runtime/Geometry/Polygon2D.h"
#include "Runtime/Geometry/Tessellator.h"

using namespace Physics2DKit;

namespace
{
const int32_t kMaxPieceVertices = 8;
const float kZeroSnap = 1.1920929e-6f;
// The 1e6 distance limit in squared form, so the test needs no square root.
const float kMaxSquaredDistance = 1e12f;

float SnapNearZero(float v) { return std::fabs(v) < kZeroSnap ? 0.0f : v; }

// A convex piece from the tessellator's indices, welded; false when it cannot become a shape.
bool TakePiece(const int32_t* indices, const float* vertices, float squaredWeld, b2Vec2* out, int32_t& count)
{
    // A negative index ends a piece's list. One in the first two slots leaves at most a single
    // point, and the code below reads slot 0 without a further check.
    if (indices[0] < 0 || indices[1] < 0)
        return false;
    Vector2f taken[kMaxPieceVertices];
    count = 0;
    taken[count++] = Vector2f(vertices[indices[0] * 2], vertices[indices[0] * 2 + 1]);
    for (int32_t k = 1; k < kMaxPieceVertices && indices[k] >= 0; ++k)
    {
        const Vector2f v(vertices[indices[k] * 2], vertices[indices[k] * 2 + 1]);
        // Only consecutive points are compared here. IsValidPolygonShape welds its own copy across
        // all pairs, but the points handed out are these.
        const Vector2f d = v - taken[count - 1];
        if (d.x * d.x + d.y * d.y > squaredWeld)
            taken[count++] = v;
    }
    if (count < 3 || !IsValidPolygonShape(taken, count, squaredWeld))
        return false;
    for (int32_t k = 0; k < count; ++k)
        out[k] = b2Vec2(taken[k].x, taken[k].y);
    return true;
}

template<class PathAt>
bool CreateShapesOfPaths(ShapeList2D& shapes, int32_t pathCount, PathAt pathAt, const Matrix4x4f& m, const Vector2f& offset, int32_t& errorState, float weldDistance)
{
    const float squaredWeld = weldDistance * weldDistance;
    Tessellator tess;
    dynamic_array<Vector2f> scratch(kMemTempAlloc);
    int32_t contours = 0;
    for (int32_t i = 0; i < pathCount; ++i)
    {
        const dynamic_array<Vector2f>& path = pathAt(i);
        if (path.size() <= 2)
            continue;
        // scratch is overwritten by the next path before Tessellate runs, so this relies on
        // AddContour taking its own copy of the points.
        scratch.resize_uninitialized(path.size());
        const int32_t written = TransformPolygonPath(path.data(), int32_t(path.size()), m, offset, scratch.data(), squaredWeld);
        if (written <= 2)
            continue;
        tess.AddContour(2, &scratch[0].x, int32_t(sizeof(Vector2f)), written);
        ++contours;
    }
    if (contours == 0)
        return false;
    if (!tess.Tessellate(kTessWindingOdd, kTessPolygons, kMaxPieceVertices, 2, nullptr) || tess.GetElementCount() == 0)
        return false;
    const int32_t pieces = tess.GetElementCount();
    // shapes may already hold entries from earlier calls. The final comparison with this size
    // makes the answer depend only on the pieces appended here.
    const size_t firstSlot = shapes.size();
    shapes.reserve(firstSlot + size_t(pieces));
    for (int32_t e = 0; e < pieces; ++e)
    {
        b2Vec2 points[kMaxPieceVertices];
        int32_t count = 0;
        // Each piece owns kMaxPieceVertices index slots whatever its real size, so piece 2 starts
        // at slot 16.
        if (!TakePiece(tess.GetElements() + e * kMaxPieceVertices, tess.GetVertices(), squaredWeld, points, count))
        {
            errorState = kColliderShapesDropped;
            continue;
        }
        b2PolygonShape* shape = new (AllocateShape2D(int32_t(sizeof(b2PolygonShape)))) b2PolygonShape();
        shape->Set(points, count);
        shapes.push_back(shape);
    }
    return shapes.size() > firstSlot;
}
} // namespace

int32_t TransformPolygonPath(const Vector2f* path, int32_t count, const Matrix4x4f& m, const Vector2f& offset, Vector2f* out, float squaredWeldDistance)
{
    int32_t written = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const float x = path[i].x + offset.x;
        const float y = path[i].y + offset.y;
        const float px = m.Get(0, 0) * x + m.Get(0, 1) * y + m.Get(0, 3);
        const float py = m.Get(1, 0) * x + m.Get(1, 1) * y + m.Get(1, 3);
        const float pz = m.Get(2, 0) * x + m.Get(2, 1) * y + m.Get(2, 3);
        // z counts toward the distance limit although it is not written out.
        if (!std::isfinite(px) || !std::isfinite(py) || !std::isfinite(pz) || px * px + py * py + pz * pz > kMaxSquaredDistance)
            return 0;
        const Vector2f p(SnapNearZero(px), SnapNearZero(py));
        if (written > 0)
        {
            const Vector2f d = p - out[written - 1];
            // Measured from the last point written, not the last one read, so a run of short steps
            // cannot vanish whole. With a weld distance of 0.0025, x values 0, 0.002 and 0.004
            // keep 0 and 0.004.
            if (d.x * d.x + d.y * d.y <= squaredWeldDistance)
                continue;
        }
        out[written++] = p;
    }
    return written;
}

bool CreatePolygonShapes(ShapeList2D& shapes, const Polygon2D& polygon, const Matrix4x4f& m, const Vector2f& offset, int32_t& errorState, float weldDistance)
{
    return CreateShapesOfPaths(shapes, polygon.GetPathCount(), [&](int32_t i) -> const Polygon2DPath& { return polygon.GetPath(i); }, m, offset, errorState, weldDistance);
}

bool CreatePolygonShapesFromPaths(ShapeList2D& shapes, const dynamic_array<dynamic_array<Vector2f>>& paths, const Matrix4x4f& m, const Vector2f& offset,
    int32_t& errorState, float weldDistance)
{
    return CreateShapesOfPaths(shapes, int32_t(paths.size()), [&](int32_t i) -> const dynamic_array<Vector2f>& { return paths[size_t(i)]; }, m, offset, errorState, weldDistance);
}
