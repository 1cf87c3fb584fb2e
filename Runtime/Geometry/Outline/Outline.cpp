/*
 * Supplies the geometry behind closed pixel outlines: distance and crossing tests on segments,
 * per-vertex normals and convexity, bounds, and clipping. Clipping reads the stored bounds, so
 * ComputeBounds or SetSize has to run after points or size change and before a clip. A clip builds
 * fresh points that carry positions only, so normals and convexity have to be computed after it.
 */
#include "Runtime/Geometry/Outline/Outline.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
const float kNormalEpsilon = 0.00001f;
const float kOnSegmentDistance = 0.0001f;
const float kParallelDenominator = 0.00001f;

float Length(float x, float y) { return std::sqrt(x * x + y * y); }

// The vector divided by its length, or zero when it is (almost) zero.
Vector2f NormalizedOrZero(float x, float y)
{
    const float length = Length(x, y);
    if (length > kNormalEpsilon)
        return Vector2f(x / length, y / length);
    return Vector2f(0.0f, 0.0f);
}

bool Inside(const Outline& o, int32_t side, const OutlinePoint& p)
{
    switch (side)
    {
        case Outline::kClipMinX: return p.x >= o.minX;
        case Outline::kClipMaxX: return p.x <= o.maxX;
        case Outline::kClipMaxY: return p.y <= o.maxY;
        default: return p.y >= o.minY;
    }
}

// Where the line through p1 and p2 meets the side's bounding line.
OutlinePoint Crossing(const Outline& o, int32_t side, const OutlinePoint& p1, const OutlinePoint& p2)
{
    // A vertical line gives an infinite slope. ClipToBounds never passes one for an x side, since
    // one end is inside and the other outside; the y sides take p1.x for it.
    const float m = (p2.y - p1.y) / (p2.x - p1.x);
    const double c = double(p1.y) - double(m) * double(p1.x);
    if (side == Outline::kClipMinX || side == Outline::kClipMaxX)
    {
        const double x = side == Outline::kClipMinX ? o.minX : o.maxX;
        return OutlinePoint(float(x), float(double(m) * x + c));
    }
    const double y = side == Outline::kClipMaxY ? o.maxY : o.minY;
    const double x = (std::isinf(m) || std::isnan(m)) ? double(p1.x) : (y - c) / double(m);
    return OutlinePoint(float(x), float(y));
}

float Clamp(float value, int32_t limit)
{
    if (value < 0.0f)
        return 0.0f;
    return value > float(limit) ? float(limit) : value;
}
}

float DistancePointToSegment(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    const Vector2f d = b - a;
    // t is the projection scaled by the squared length, so equal ends give 0 and return before any
    // division. For a = (0, 0), b = (4, 0), p = (1, 3): t = 4, l = 16, q = (1, 0), distance 3.
    const float t = Dot(d, p - a);
    if (t <= 0.0f)
        return Length(p.x - a.x, p.y - a.y);
    const float l = Dot(d, d);
    if (t >= l)
        return Length(p.x - b.x, p.y - b.y);
    const Vector2f q = a + d * (t / l);
    return Length(p.x - q.x, p.y - q.y);
}

bool IsPointOnSegment(const Vector2f& point, const Vector2f& start, const Vector2f& end)
{
    return DistancePointToSegment(point, start, end) <= kOnSegmentDistance;
}

bool SegmentsIntersect(const Vector2f& p1, const Vector2f& p2, const Vector2f& p3, const Vector2f& p4)
{
    // (0, 0)-(2, 2) against (0, 2)-(2, 0) gives denominator -8 and both numerators -4, so ua = ub
    // = 0.5: they meet halfway along each.
    const float denominator = (p4.y - p3.y) * (p2.x - p1.x) - (p4.x - p3.x) * (p2.y - p1.y);
    const float numeratorA = (p4.x - p3.x) * (p1.y - p3.y) - (p4.y - p3.y) * (p1.x - p3.x);
    const float numeratorB = (p2.x - p1.x) * (p1.y - p3.y) - (p2.y - p1.y) * (p1.x - p3.x);
    if (std::fabs(denominator) < kParallelDenominator)
        return false;
    const double ua = double(numeratorA) / double(denominator);
    const double ub = double(numeratorB) / double(denominator);
    return ua >= 0.0 && ua <= 1.0 && ub >= 0.0 && ub <= 1.0;
}

bool Outline::SegmentCrossesOutline(const Vector2f& a, const Vector2f& b) const
{
    const int32_t n = Count();
    for (int32_t i = 0; i < n; ++i)
        if (EdgeCrossesSegment(a, b, points[size_t(i)].Position(), points[size_t(i + 1 == n ? 0 : i + 1)].Position()))
            return true;
    return false;
}

void RemoveCollinearPoints(OutlinePoints& points)
{
    size_t i = 0;
    while (i + 2 < points.size())
    {
        // After an erase i stays, so the same point is tested with its new followers and a
        // collinear run collapses in one sweep.
        if (IsPointOnSegment(points[i + 1].Position(), points[i].Position(), points[i + 2].Position()))
            points.erase(points.begin() + i + 1);
        else
            ++i;
    }
    // The sweep never erases the first or last point; these two tests cover them across the seam.
    if (points.size() >= 3 && IsPointOnSegment(points[0].Position(), points.back().Position(), points[1].Position()))
        points.erase(points.begin());
    const size_t n = points.size();
    if (n >= 3 && IsPointOnSegment(points[n - 1].Position(), points[n - 2].Position(), points[0].Position()))
        points.pop_back();
}

bool Outline::ComputeNormal(int32_t i)
{
    if (Count() <= 2)
        return false;
    const OutlinePoint& prev = At(i - 1);
    OutlinePoint& cur = At(i);
    const OutlinePoint& next = At(i + 1);
    // (dy, -dx) of an edge points outward when the signed area is positive. At (1, 0) between (0,
    // 0) and (1, 1) the edges give (0, -1) and (1, 0), so the normal is about (0.707, -0.707).
    // Edges that double back cancel to zero.
    const Vector2f n1 = NormalizedOrZero(cur.y - prev.y, prev.x - cur.x);
    const Vector2f n2 = NormalizedOrZero(next.y - cur.y, cur.x - next.x);
    const Vector2f sum = NormalizedOrZero(n1.x + n2.x, n1.y + n2.y);
    cur.normalX = sum.x;
    cur.normalY = sum.y;
    return true;
}

bool Outline::ComputeConvexity(int32_t i)
{
    if (Count() <= 2)
        return false;
    const OutlinePoint& prev = At(i - 1);
    OutlinePoint& cur = At(i);
    const OutlinePoint& next = At(i + 1);
    const float dy = prev.y - next.y;
    const float dx = next.x - prev.x;
    const float v = dy * cur.x + dx * cur.y - prev.x * dy - prev.y * dx;
    // A point on the line prev-next takes its sign from that line's direction: +1 towards larger
    // y, or towards smaller x when level, otherwise -1.
    if (v > 0.0f)
        cur.convexity = 1;
    else if (v < 0.0f || std::isnan(v))
        cur.convexity = -1;
    else
        cur.convexity = (dy < 0.0f || (prev.y == next.y && dx < 0.0f)) ? 1 : -1;
    return true;
}

void Outline::ComputeBounds()
{
    if (points.empty())
    {
        minX = float(width);
        minY = float(height);
        maxX = 0.0f;
        maxY = 0.0f;
        return;
    }
    float loX = points[0].x, loY = points[0].y, hiX = points[0].x, hiY = points[0].y;
    for (const OutlinePoint& p : points)
    {
        loX = p.x < loX ? p.x : loX;
        loY = p.y < loY ? p.y : loY;
        hiX = p.x > hiX ? p.x : hiX;
        hiY = p.y > hiY ? p.y : hiY;
    }
    minX = Clamp(loX, width);
    minY = Clamp(loY, height);
    maxX = Clamp(hiX, width);
    maxY = Clamp(hiY, height);
}

void Outline::SetSize(int32_t inWidth, int32_t inHeight)
{
    width = inWidth;
    height = inHeight;
    ComputeBounds();
}

// Each edge emits its crossing when entering, then its end point, or only the crossing when
// leaving. Start points are left to the preceding edge, so the cyclic order is kept, but an
// unclipped outline comes out starting at its former second point.
void Outline::ClipToBounds(int32_t side)
{
    const int32_t n = Count();
    OutlinePoints clipped(kMemGeometry);
    clipped.reserve(size_t(n) + 4);
    for (int32_t i = 0; i < n; ++i)
    {
        const OutlinePoint& cur = points[size_t(i)];
        const OutlinePoint& next = points[size_t(i + 1 == n ? 0 : i + 1)];
        const bool curInside = Inside(*this, side, cur);
        if (Inside(*this, side, next))
        {
            if (!curInside)
                clipped.push_back(Crossing(*this, side, next, cur));
            clipped.push_back(OutlinePoint(next.x, next.y));
        }
        else if (curInside)
            clipped.push_back(Crossing(*this, side, cur, next));
    }
    points.swap(clipped);
}

// The bounds stay fixed through all four passes; each pass clips what the one before left.
void Outline::ClipToBoundsAllSides()
{
    ClipToBounds(kClipMinX);
    ClipToBounds(kClipMaxX);
    ClipToBounds(kClipMinY);
    ClipToBounds(kClipMaxY);
}

bool AlmostEqualFloats(float a, float b)
{
    // Across signs only 0 and -0 match. Within one sign the bit patterns rise with magnitude, so
    // their difference counts representable steps.
    if (std::signbit(a) != std::signbit(b))
        return a == b;
    int32_t ia, ib;
    std::memcpy(&ia, &a, sizeof(ia));
    std::memcpy(&ib, &b, sizeof(ib));
    const int64_t difference = int64_t(ia) - int64_t(ib);
    return difference <= 10 && difference >= -10;
}
