#pragma once
// Closed outlines around the opaque regions (and holes) of an image's alpha, in pixel units:
// x along a row, y across rows in buffer order, (0, 0) the outer corner of the first pixel.
// The records and the small geometric operations that tracing, simplification and meshing are
// built from. Plain data; one thread at a time per outline.
//
// Indices into an outline's points are cyclic: i names point i mod n taken into 0..n-1, so -1 is
// the last point and n the first.
#include <algorithm>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Vector2f.h"

struct OutlinePoint
{
    float x = 0.0f;
    float y = 0.0f;
    // Unit vertex normal, or zero when not computed.
    float normalX = 0.0f;
    float normalY = 0.0f;
    // +1 or -1; on an outline of positive signed area a bulge is -1 and a notch +1.
    int32_t convexity = 0;
    // Sum of the removal costs of neighbours already removed next to this point.
    float accumulatedError = 0.0f;
    // Price of removing this point; -1: it may not be removed.
    float removalCost = 0.0f;
    // How far both neighbours move along their normals when this point is removed.
    float removalOffset = 0.0f;

    OutlinePoint() = default;
    OutlinePoint(float inX, float inY) : x(inX), y(inY) {}
    Vector2f Position() const { return Vector2f(x, y); }
};

typedef dynamic_array<OutlinePoint> OutlinePoints;

class OutlineEdgeGrid;
class OutlineRemovalQueue;

enum OutlineSign : int32_t
{
    kOutlineSupplied = 0,
    kOutlineSolid = '+',
    kOutlineHole = '-',
};

// Simplification modes: kOutlineSimplifyRemoveVertices removes the cheapest vertex at a time;
// every other value refines spans between the points farthest apart.
const int32_t kOutlineSimplifyRemoveVertices = 1;

struct Outline
{
    // The polygon; the last point connects back to the first, which is not repeated.
    OutlinePoints points = OutlinePoints(kMemGeometry);
    int32_t width = 0;
    int32_t height = 0;
    int32_t sign = kOutlineSupplied;
    // Absolute area enclosed by the traced path, in square pixels.
    float area = 0.0f;
    // Bounds of the points, clamped to the image.
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    // The outline as reduced after tracing; every simplification starts again from this copy.
    OutlinePoints savedPoints = OutlinePoints(kMemGeometry);
    // Points whose normal, convexity and removal cost must be recomputed (while simplifying).
    dynamic_array<int32_t> dirtyIndices = dynamic_array<int32_t>(kMemGeometry);

    int32_t Count() const { return int32_t(points.size()); }
    int32_t Wrap(int32_t i) const
    {
        // Most indices are at most one turn off; the division only for the rest.
        const int32_t n = Count();
        if (uint32_t(i) < uint32_t(n))
            return i;
        if (i < 0 && i >= -n)
            return i + n;
        if (i >= n && i - n < n)
            return i - n;
        const int32_t r = i % n;
        return r < 0 ? r + n : r;
    }
    OutlinePoint& At(int32_t i) { return points[size_t(Wrap(i))]; }
    const OutlinePoint& At(int32_t i) const { return points[size_t(Wrap(i))]; }

    // True when the segment a-b crosses an edge of the outline that shares no end point with it.
    bool SegmentCrossesOutline(const Vector2f& a, const Vector2f& b) const;
    // Both return false and write nothing with two points or fewer.
    bool ComputeNormal(int32_t i);
    bool ComputeConvexity(int32_t i);
    void ComputeBounds();
    void SetSize(int32_t inWidth, int32_t inHeight);

    // One Sutherland-Hodgman pass against one side of the outline's own bounds.
    enum ClipSide : int32_t
    {
        kClipMinX = 1, // keep x >= min x
        kClipMaxX = 2, // keep x <= max x
        kClipMaxY = 4, // keep y <= max y
        kClipMinY = 8, // keep y >= min y
    };
    void ClipToBounds(int32_t side);
    void ClipToBoundsAllSides();

    // Rebuilds the points from the saved points with as few as the factor (clamped to [0, 1];
    // 0 keeps all, 1 the fewest) allows. Each call starts again from the saved points. Vertex
    // removal on a large outline tests crossings through an edge grid and takes the cheapest
    // point from a queue; indexed false scans every edge and every point instead, with the same
    // result.
    void Simplify(int32_t mode, float simplification, bool indexed = true);
    // Vertex removal helpers. The grid and the queue, when given, follow the outline's points;
    // the queue learns the new costs of the points RemoveCheapestVertex leaves in dirtyIndices
    // from the caller, once they are recomputed.
    bool ComputeOffsetRemovalCost(int32_t i);
    bool ComputeFillRemovalCost(int32_t i);
    bool RemoveCheapestVertex(OutlineEdgeGrid* grid = nullptr, OutlineRemovalQueue* queue = nullptr);
    // Span refinement helper: the point farthest from point k (the later one on ties), or -1.
    int32_t FindFarthestPoint(int32_t k) const;

    // After tracing: keeps the corners and the points needed between them, then pushes every
    // point out by offset along its normal.
    void ReduceAtCorners(float offset);
    struct DeviationSpan
    {
        int32_t from, to;
    };
    // Appends to kept the points of the span a..b that its split keeps; pending is scratch room
    // that one reduction reuses for all its spans.
    void SplitByDeviation(dynamic_array<int32_t>& kept, int32_t a, int32_t b, dynamic_array<DeviationSpan>& pending) const;
};

float DistancePointToSegment(const Vector2f& point, const Vector2f& start, const Vector2f& end);
// Within 0.0001 of the segment.
bool IsPointOnSegment(const Vector2f& point, const Vector2f& start, const Vector2f& end);
// Segment p1-p2 meets p3-p4, ends included; parallel and collinear segments never do.
bool SegmentsIntersect(const Vector2f& p1, const Vector2f& p2, const Vector2f& p3, const Vector2f& p4);
// How close an edge's box must come to a segment's box before the two are tested as crossing.
const float kEdgeNearDistance = 1.0f;
// The crossing test of one outline edge first-second against the segment a-b: an edge sharing an
// end point with the segment never crosses it, nor one whose box stays farther than
// kEdgeNearDistance from the segment's box (which also keeps the rounding noise of a nearly
// collinear edge far along the same line from reading as a crossing).
inline bool EdgeCrossesSegment(const Vector2f& a, const Vector2f& b, const Vector2f& first, const Vector2f& second)
{
    if (first == a || second == b || first == b || second == a)
        return false;
    const float loX = std::min(a.x, b.x) - kEdgeNearDistance, hiX = std::max(a.x, b.x) + kEdgeNearDistance;
    const float loY = std::min(a.y, b.y) - kEdgeNearDistance, hiY = std::max(a.y, b.y) + kEdgeNearDistance;
    if (!(std::max(first.x, second.x) >= loX && std::min(first.x, second.x) <= hiX &&
          std::max(first.y, second.y) >= loY && std::min(first.y, second.y) <= hiY))
        return false;
    return SegmentsIntersect(a, b, first, second);
}

// Erases points lying on the segment between their neighbours, the cyclic ends included.
void RemoveCollinearPoints(OutlinePoints& points);

// Vertex removal: the removable point of smallest cost plus accumulated error (the first on
// ties), or -1.
int32_t FindCheapestVertex(const OutlinePoints& points);

// Span refinement: the point of the span start..end (exclusive, cyclic) farthest from the chord
// start-end (the later one on ties), -1 when start equals end; count gets the span's point count.
int32_t FindFarthestInSpan(const OutlinePoints& points, int32_t start, int32_t end, int32_t& count);

// Two floats of one sign whose bit patterns differ by at most 10; of opposite signs only when equal.
bool AlmostEqualFloats(float a, float b);
