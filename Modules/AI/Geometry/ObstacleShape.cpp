/*
 * Computes world bounds for oriented boxes and capsules, their outline seen from above within a
 * height band, and how deep a disc reaches into that outline. A box goes from corners through
 * CollectBoxSlabPoints and ConvexHull2D to an outline, offset segments or a depth; a capsule is
 * first reduced to a circle or a thickened segment. The hull's clockwise winding is a shared rule:
 * the outward normals and the inside tests rely on it. Extents are half sizes, and no state is
 * kept between calls.
 */
#include "Modules/AI/Geometry/ObstacleShape.h"
#include <algorithm>
#include <cmath>
#include "Modules/AI/Geometry/FloatOrder.h"

namespace Tovan
{
namespace
{
// Corner indices use bit 0 for x, bit 1 for y and bit 2 for z, as GetBoxCorners sets them, so each
// edge joins two indices that differ in one bit: 1 and 3 differ in y.
constexpr int kBoxEdges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7}, {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

float Cross2D(const Vector2f& u, const Vector2f& v) { return u.x * v.y - u.y * v.x; }
float Length2D(const Vector2f& v) { return std::sqrt(Dot(v, v)); }
Vector2f XZ(const Vector3f& v) { return Vector2f(v.x, v.z); }

// 0 below 0 and for NaN (a capsule without a segment divides by a zero length), else at most 1.
float ClampAxisParameter(float v) { return v > 0.0f ? std::min(v, 1.0f) : 0.0f; }

// Removes the last point while it and the one before do not turn clockwise towards r.
void PopNonClockwise(dynamic_array<Vector2f>& out, size_t floor, const Vector2f& r)
{
    // Keeps at least floor + 1 points. A zero cross product also pops, which drops duplicates and
    // points in line: between (0, 0) and (2, 2), the point (1, 1) goes.
    while (out.size() >= floor + 2)
    {
        const Vector2f& p = out[out.size() - 2];
        const Vector2f& q = out.back();
        if ((q.y - p.y) * (r.x - p.x) - (q.x - p.x) * (r.y - p.y) > 0.0f)
            break;
        out.pop_back();
    }
}

int BoxSectionHull(dynamic_array<Vector2f>& hull, const Vector3f corners[8], float yMin, float yMax)
{
    dynamic_array<Vector2f> points(kMemTempAlloc);
    CollectBoxSlabPoints(points, corners, yMin, yMax);
    hull.clear();
    if (!points.empty())
        ConvexHull2D(hull, points);
    return int(hull.size());
}
} // namespace

// Each world axis sums the reach of the three box axes along it. Extents (2, 1, 1) turned 45
// degrees about y give 2 * 0.707 + 0.707 = 2.12 in x.
void GetBoxWorldHalfSize(Vector3f* half, const Vector3f& extents, const Vector3f& xAxis, const Vector3f& yAxis, const Vector3f& zAxis)
{
    for (int k = 0; k < 3; ++k)
        (*half)[k] = extents.x * std::fabs(xAxis[k]) + extents.y * std::fabs(yAxis[k]) + extents.z * std::fabs(zAxis[k]);
}

void GetCapsuleWorldHalfSize(Vector3f* half, const Vector3f& extents, const Vector3f& xAxis, const Vector3f& yAxis, const Vector3f& zAxis)
{
    (void)xAxis, (void)zAxis;
    float r, h;
    GetCapsuleSegment(&r, &h, extents);
    for (int k = 0; k < 3; ++k)
        (*half)[k] = std::fabs(yAxis[k]) * h + r;
}

// Has to be called again after a change to position, extents or axes. Any shape value other than
// the capsule's is measured as a box.
void UpdateObstacleShapeBounds(ObstacleShape& s)
{
    Vector3f half;
    if (s.shape == kObstacleShapeCapsule)
        GetCapsuleWorldHalfSize(&half, s.extents, s.xAxis, s.yAxis, s.zAxis);
    else
        GetBoxWorldHalfSize(&half, s.extents, s.xAxis, s.yAxis, s.zAxis);
    s.boundsMin = s.position - half;
    s.boundsMax = s.position + half;
}

void GetBoxCorners(Vector3f corners[8], const Vector3f& centre, const Vector3f& extents, const Vector3f& xAxis, const Vector3f& yAxis,
    const Vector3f& zAxis)
{
    const Vector3f x = xAxis * extents.x, y = yAxis * extents.y, z = zAxis * extents.z;
    for (int i = 0; i < 8; ++i)
        corners[i] = centre + ((i & 1) ? x : x * -1.0f) + ((i & 2) ? y : y * -1.0f) + ((i & 4) ? z : z * -1.0f);
}

void CollectBoxSlabPoints(dynamic_array<Vector2f>& points, const Vector3f corners[8], float yMin, float yMax)
{
    points.clear();
    if (points.capacity() < 12)
        points.reserve(12);
    for (int i = 0; i < 8; ++i)
        if (corners[i].y > yMin && corners[i].y < yMax)
            points.push_back(XZ(corners[i]));
    for (const auto& edge : kBoxEdges)
    {
        const bool firstHigher = corners[edge[0]].y > corners[edge[1]].y;
        const Vector3f& hi = corners[firstHigher ? edge[0] : edge[1]];
        const Vector3f& lo = corners[firstHigher ? edge[1] : edge[0]];
        // An edge through both planes adds two points. The strict comparisons make hi.y - lo.y
        // positive, so level edges never reach the division.
        for (float plane : {yMax, yMin})
            if (lo.y < plane && plane < hi.y)
                points.push_back(XZ(lo + (hi - lo) * ((plane - lo.y) / (hi.y - lo.y))));
    }
}

// Sorts input in place, then builds the hull in two passes, forward and back. The corners of a
// unit square come out as (0, 0), (0, 1), (1, 1), (1, 0); distinct points on one line leave just
// the two ends, and a single point leaves nothing.
void ConvexHull2D(dynamic_array<Vector2f>& hull, dynamic_array<Vector2f>& input)
{
    hull.clear();
    const size_t n = input.size();
    if (n == 0)
        return;
    hull.reserve(n + 1);
    std::sort(input.begin(), input.end(), Vector2fLess);
    for (size_t i = 0; i < n; ++i)
    {
        PopNonClockwise(hull, 0, input[i]);
        hull.push_back(input[i]);
    }
    const size_t lowerCount = hull.size();
    // Starts at n - 2, since the first pass ended on the last point; the floor passed below keeps
    // that point from being popped.
    for (size_t k = n - 1; k-- > 0;)
    {
        PopNonClockwise(hull, lowerCount - 1, input[k]);
        hull.push_back(input[k]);
    }
    if (!hull.empty())
        hull.pop_back();  // the upper chain ends where the lower one began
}

int GetBoxOutline(Vector3f* outline, const Vector3f corners[8], float yMin, float yMax)
{
    dynamic_array<Vector2f> hull(kMemTempAlloc);
    const int n = BoxSectionHull(hull, corners, yMin, yMax);
    for (int i = 0; i < n; ++i)
        outline[i] = Vector3f(hull[i].x, yMin, hull[i].y);
    return n;
}

int GetBoxOutlineSegments(Segment2D* segments, Vector2f* points, const Vector3f corners[8], float yMin, float yMax, float offset)
{
    dynamic_array<Vector2f> hull(kMemTempAlloc);
    const int n = BoxSectionHull(hull, corners, yMin, yMax);
    if (n < 3)
        return 0;
    for (int i = 0, prev = n - 1; i < n; prev = i++)
    {
        const Vector2f d = hull[i] - hull[prev];
        const float len = Length2D(d);
        // Clockwise winding makes (-d.y, d.x) point outwards.
        const Vector2f normal = len > 0.00001f ? Vector2f(-d.y / len, d.x / len) : Vector2f(0, 0);
        // Each edge moves along its own normal, so offset neighbours no longer share their corner;
        // points keeps the corner unmoved. An edge too short for a normal stays in place.
        segments[prev] = Segment2D{hull[prev] + normal * offset, hull[i] + normal * offset};
        points[prev] = hull[prev];
    }
    return n;
}

// Needs a clockwise polygon, since both the choice of edge and the inside test depend on the
// winding. With radius 0.5, a point 0.5 inside the chosen edge has depth 1.0, one 0.2 outside has
// 0.3, and one 0.5 outside does not touch.
bool ConvexPolygonPenetration(float* depth, const dynamic_array<Vector2f>& polygon, const Vector2f& point, float radius)
{
    *depth = 0.0f;
    const int n = int(polygon.size());
    if (n == 0)
        return false;
    Vector2f centre(0, 0);
    for (const Vector2f& v : polygon)
        centre = centre + v;
    centre = centre * (1.0f / float(n));
    const Vector2f toPoint = point - centre;
    for (int i = 0, prev = n - 1; i < n; prev = i++)
    {
        const Vector2f& a = polygon[prev];
        const Vector2f& b = polygon[i];
        // The edge the ray from the centre towards the point leaves through.
        if (Cross2D(a - centre, toPoint) > 0.0f || Cross2D(b - centre, toPoint) < 0.0f)
            continue;
        const Vector2f e = b - a, w = point - a;
        const float lengthSqr = Dot(e, e);
        const float t = lengthSqr == 0.0f ? 0.0f : Dot(e, w) / lengthSqr;
        Vector2f nearest = a;
        if (t >= 1.0f)
            nearest = b;
        else if (t > 0.0f)
            nearest = a + e * t;
        const Vector2f gap = nearest - point;
        const float distSqr = Dot(gap, gap);
        if (Cross2D(e, w) < 0.0f)
        {
            *depth = std::sqrt(distSqr) + radius;
            return true;
        }
        if (distSqr >= radius * radius)
            return false;
        *depth = radius - std::sqrt(distSqr);
        return true;
    }
    return false;
}

bool BoxFootprintPenetration(float* depth, const Vector3f corners[8], const Vector3f& point, float radius, float yMin, float yMax)
{
    *depth = 0.0f;
    dynamic_array<Vector2f> hull(kMemTempAlloc);
    if (BoxSectionHull(hull, corners, yMin, yMax) < 3)
        return false;
    return ConvexPolygonPenetration(depth, hull, XZ(point), radius);
}

// extents.y includes the caps, so (0.5, 2, 0.3) gives radius 0.5 and half segment 1.5. With y no
// larger than the radius the segment shrinks to 0, leaving a sphere.
void GetCapsuleSegment(float* radius, float* halfSegment, const Vector3f& extents)
{
    *radius = std::max(extents.z, extents.x);
    *halfSegment = std::max(extents.y - *radius, 0.0f);
}

// The result tells how much of segment to read: for a circle only segment[0] is written, and for
// none neither end is.
CapsuleFootprint GetCapsuleFootprint(Vector2f segment[2], float* radius, const Vector3f& centre, const Vector3f& extents, const Vector3f& upAxis,
    float yMin, float yMax)
{
    float r, h;
    GetCapsuleSegment(&r, &h, extents);
    // A capsule is the same upside down, so flipping the axis makes top the higher end for the
    // tests below.
    const Vector3f up = upAxis.y < 0.0f ? upAxis * -1.0f : upAxis;
    const Vector3f bottom = centre - up * h, top = centre + up * h;
    const bool vertical = up.y > 0.99f;
    const float span = top.y - bottom.y;
    const float capLift = (1.0f - up.y) * r;  // how far a tilted cap reaches past its segment end in y
    auto axisPoint = [&](float v) {
        const float t = ClampAxisParameter(v / span);
        return XZ(bottom * (1.0f - t) + top * t);
    };
    if (bottom.y > yMax)
    {
        // The plane cuts the end sphere in a smaller circle: r = 0.5 and d = 0.3 give radius 0.4.
        // Returning when d > r keeps the square root's argument from going negative.
        const float d = bottom.y - yMax;
        if (d > r)
            return kCapsuleFootprintNone;
        segment[0] = XZ(bottom);
        *radius = std::sqrt(r * r - d * d);
        if (vertical)
            return kCapsuleFootprintCircle;
        segment[1] = r > top.y - yMax ? XZ(top) : axisPoint(capLift + d);
        return kCapsuleFootprintSegment;
    }
    if (top.y < yMin)
    {
        const float d = yMin - top.y;
        if (d > r)
            return kCapsuleFootprintNone;
        segment[0] = XZ(top);
        *radius = std::sqrt(r * r - d * d);
        if (vertical)
            return kCapsuleFootprintCircle;
        segment[1] = r > yMin - bottom.y ? XZ(bottom) : axisPoint(yMin - bottom.y - capLift);
        return kCapsuleFootprintSegment;
    }
    *radius = r;
    // The axis is clipped to the band widened by capLift: up.y = 0.8 and r = 0.5 make that 0.1, so
    // a yMin 1 above bottom clips at 0.9.
    segment[0] = yMin > bottom.y ? axisPoint(yMin - bottom.y - capLift) : XZ(bottom);
    segment[1] = top.y > yMax ? axisPoint(yMax - bottom.y + capLift) : XZ(top);
    return kCapsuleFootprintSegment;
}

bool CapsuleFootprintPenetration(float* depth, const Vector3f& centre, const Vector3f& extents, const Vector3f& up, const Vector3f& point,
    float radius, float yMin, float yMax)
{
    *depth = 0.0f;
    Vector2f segment[2];
    float footprintRadius = 0.0f;
    const CapsuleFootprint kind = GetCapsuleFootprint(segment, &footprintRadius, centre, extents, up, yMin, yMax);
    if (kind == kCapsuleFootprintNone)
        return false;
    const Vector2f p = XZ(point);
    Vector2f nearest = segment[0];
    if (kind == kCapsuleFootprintSegment)
    {
        Vector2f dir = segment[1] - segment[0];
        const float len = Length2D(dir);
        if (len > 0.00001f)
            dir = dir * (1.0f / len);
        const float t = std::min(len, std::max(Dot(p - segment[0], dir), 0.0f));
        nearest = segment[0] + dir * t;
    }
    // A distance of 0.6 with radii 0.5 and 0.3 gives d = -0.2 and depth 0.2. Exact contact counts
    // here, with depth 0, while ConvexPolygonPenetration rejects it.
    const float d = Length2D(nearest - p) - footprintRadius - radius;
    if (d > 0.0f)
        return false;
    *depth = -d;
    return true;
}
} // namespace Tovan
