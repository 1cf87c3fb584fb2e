/*
 * Cuts convex polygons by a plane and turns clipped polygons into a screen rectangle. One bounded
 * routine does the cutting with int counts and explicit capacities, and reports clipped, empty or
 * overflow. ClipPolygonByPlane wraps it for 8-bit counts, and ComputeProjectedPolygonsRect runs it
 * over a packed polygon list before projecting the surviving vertices. Crossing points come from
 * IntersectSegmentPlane.
 */
#include "Runtime/Geometry/PolygonClipping.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Geometry/Internal/BoundedPolygonClip.h"
#include "Runtime/Geometry/RayQueries.h"
#include "Runtime/Math/Matrix4x4f.h"

namespace
{
const int kMaxCount8 = 255;
const int kRectMaxPolygons = 64;
const int kRectMaxVertices = 128;
const float kMinClipHomogeneousW = 1e-7f;

Vector3f Project(const Matrix4x4f& m, const Vector3f& v)
{
    const float w = m.Get(3, 0) * v.x + m.Get(3, 1) * v.y + m.Get(3, 2) * v.z + m.Get(3, 3);
    // Written as a negated comparison so that a NaN w is turned away along with one too close to
    // zero to divide by.
    if (!(std::fabs(w) > kMinClipHomogeneousW))
        return Vector3f();
    return m.MultiplyPoint3(v) * (1.0f / w);
}
}

// Walks the edges i to j, emitting the crossing point first and then j if it is kept, which
// preserves the winding. With a square whose vertex 0 alone is behind, the output is crossing, 1,
// 2, 3, crossing: five vertices and two cap points. The counts are written only at the end, so an
// overflow leaves them unchanged even though the arrays may be partly filled.
PolygonClipResult ClipPolygonByPlaneBounded(const Vector3f* in, int count, const Plane& plane,
    Vector3f* out, int outCapacity, int& outCount,
    Vector3f* cap, int capCapacity, int& capCount)
{
    if (count <= 2)
        return PolygonClipResult::kEmpty;
    if (count > kMaxClippedPolygonVertices)
        return PolygonClipResult::kOverflow;

    // Sides are decided once per vertex, so both edges that share a vertex agree about it. A
    // distance of exactly 0 counts as kept.
    bool behind[kMaxClippedPolygonVertices];
    for (int i = 0; i < count; ++i)
        behind[i] = plane.GetDistanceToPoint(in[i]) < 0.0f;

    int written = 0;
    int capWritten = capCount;
    for (int i = 0; i < count; ++i)
    {
        const int j = i + 1 == count ? 0 : i + 1;
        Vector3f hit;
        if (behind[i] != behind[j] && IntersectSegmentPlane(in[i], in[j], plane, hit))
        {
            // Both lists are checked before either is written, so a crossing never lands in one
            // alone. A null cap turns off cap output and its limit.
            if (written == outCapacity || (cap != nullptr && capWritten == capCapacity))
                return PolygonClipResult::kOverflow;
            out[written++] = hit;
            if (cap != nullptr)
                cap[capWritten++] = hit;
        }
        if (!behind[j])
        {
            if (written == outCapacity)
                return PolygonClipResult::kOverflow;
            out[written++] = in[j];
        }
    }
    outCount = written;
    capCount = capWritten;
    return written > 0 ? PolygonClipResult::kClipped : PolygonClipResult::kEmpty;
}

bool ClipPolygonByPlane(uint8_t count, const Vector3f* in, const Plane& plane, uint8_t& outCount, Vector3f* out, uint8_t& capCount, Vector3f* cap)
{
    // Counting happens in int with a limit of 255, which is what makes the narrowing casts at the
    // end lossless.
    int written = 0;
    int caps = capCount;
    const PolygonClipResult result = ClipPolygonByPlaneBounded(in, count, plane, out, kMaxCount8, written, cap, kMaxCount8, caps);
    AssertMsg(result != PolygonClipResult::kOverflow, "Clipped polygon has more than 255 vertices or cap points; it is dropped.");
    if (result != PolygonClipResult::kClipped)
    {
        outCount = 0;
        return false;
    }
    outCount = uint8_t(written);
    capCount = uint8_t(caps);
    return true;
}

void ComputeProjectedPolygonsRect(const Vector3f* vertices, const uint8_t* counts, uint8_t polygonCount, const Plane& plane, const Matrix4x4f& viewProjection, MinMaxAABB& rect)
{
    int inputVertices = 0;
    for (int i = 0; i < polygonCount; ++i)
        inputVertices += counts[i];
    if (polygonCount > kRectMaxPolygons || inputVertices > kRectMaxVertices)
    {
        AssertMsg(false, "Too many light volume polygons for the screen rectangle; the rectangle is left unchanged.");
        return;
    }

    // The input check alone does not bound this array, because clipping can add a vertex per
    // polygon: 32 quads with one corner behind grow from 128 vertices to 160 and end in the
    // overflow branch.
    Vector3f clipped[kRectMaxVertices];
    int clippedCount = 0;
    for (int i = 0, first = 0; i < polygonCount; first += counts[i], ++i)
    {
        int written = 0, noCaps = 0;
        const PolygonClipResult result = ClipPolygonByPlaneBounded(vertices + first, counts[i], plane,
            clipped + clippedCount, kRectMaxVertices - clippedCount, written, nullptr, 0, noCaps);
        if (result == PolygonClipResult::kOverflow)
        {
            AssertMsg(false, "Clipped light volume outgrew its working storage; the rectangle is left unchanged.");
            return;
        }
        if (result == PolygonClipResult::kClipped)
            clippedCount += written;
    }

    // rect is first touched here, after every polygon has been clipped, so the early returns
    // cannot leave it half grown. Its z range is kept as projected.
    for (int i = 0; i < clippedCount; ++i)
        rect.Encapsulate(Project(viewProjection, clipped[i]));
    rect.m_Min.x = std::max(rect.m_Min.x, -1.0f);
    rect.m_Min.y = std::max(rect.m_Min.y, -1.0f);
    rect.m_Max.x = std::min(rect.m_Max.x, 1.0f);
    rect.m_Max.y = std::min(rect.m_Max.y, 1.0f);
}
