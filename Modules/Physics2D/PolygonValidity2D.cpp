/*
 * Answers whether a set of points yields a usable convex hull. The points are welded into a local
 * copy, the hull is gift-wrapped as indices into that copy, and the hull's edges and its area,
 * summed as a fan round the average corner, are checked last. Points inside the hull or along its
 * edges do not fail the test; they merely stay off the hull.
 */
#include "Modules/Physics2D/PolygonValidity2D.h"

#include <cmath>

namespace
{
const int32_t kMaxPolygonPoints = 8;
const float kEpsilon = 1.1920929e-7f;

float Cross(const Vector2f& a, const Vector2f& b) { return a.x * b.y - a.y * b.x; }
float LengthSquared(const Vector2f& v) { return v.x * v.x + v.y * v.y; }

int32_t Weld(const Vector2f* points, int32_t count, float squaredWeldDistance, Vector2f* out)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        bool unique = true;
        // Compared with every kept point, not just the previous one. A point exactly at the weld
        // distance stays, whereas TransformPolygonPath drops it.
        for (int32_t j = 0; j < kept && unique; ++j)
            unique = LengthSquared(points[i] - out[j]) >= squaredWeldDistance;
        if (unique)
            out[kept++] = points[i];
    }
    return kept;
}

// Gift wrapping from the rightmost (then lowest) point; -1 when the hull does not close within
// the point limit.
int32_t WrapHull(const Vector2f* points, int32_t count, int32_t* hull)
{
    int32_t start = 0;
    for (int32_t i = 1; i < count; ++i)
        if (points[i].x > points[start].x || (points[i].x == points[start].x && points[i].y < points[start].y))
            start = i;
    int32_t size = 0;
    int32_t current = start;
    for (;;)
    {
        if (size == kMaxPolygonPoints)
            return -1;
        hull[size++] = current;
        int32_t next = current == 0 ? 1 : 0;
        for (int32_t j = 0; j < count; ++j)
        {
            if (j == current || j == next)
                continue;
            const Vector2f r = points[next] - points[current];
            const Vector2f v = points[j] - points[current];
            const float c = Cross(r, v);
            // A negative cross product puts j to the right of the current guess, so the hull runs
            // counter-clockwise and its area comes out positive. On a tie the farther point wins:
            // from (0,0), (2,0) replaces (1,0).
            if (c < 0.0f || (c == 0.0f && LengthSquared(v) > LengthSquared(r)))
                next = j;
        }
        current = next;
        if (current == start)
            return size;
    }
}
} // namespace

bool IsValidPolygonShape(const Vector2f* points, int32_t count, float squaredWeldDistance)
{
    if (count < 3 || count > kMaxPolygonPoints)
        return false;
    Vector2f welded[kMaxPolygonPoints];
    const int32_t kept = Weld(points, count, squaredWeldDistance, welded);
    if (kept < 3)
        return false;
    int32_t hull[kMaxPolygonPoints];
    const int32_t size = WrapHull(welded, kept, hull);
    if (size < 3)
        return false;
    Vector2f centre(0.0f, 0.0f);
    for (int32_t i = 0; i < size; ++i)
        centre = centre + welded[hull[i]];
    centre = centre * (1.0f / float(size));
    float area = 0.0f;
    for (int32_t i = 0; i < size; ++i)
    {
        const Vector2f& a = welded[hull[i]];
        const Vector2f& b = welded[hull[(i + 1) % size]];
        if (LengthSquared(b - a) <= kEpsilon * kEpsilon)
            return false;
        area += 0.5f * Cross(a - centre, b - centre);
    }
    return std::isfinite(area) && area > kEpsilon;
}
