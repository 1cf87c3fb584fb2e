// Outline simplification. Vertex removal takes away the cheapest vertex at a time: a notch is
// filled in, and an outward corner is removed by moving its two neighbours out along their
// normals until the new edge passes through the corner, so the outline grows rather than cuts
// into the shape; a removal whose new edges would cross the outline is refused. Span refinement
// keeps the two points farthest apart and splits the most populated spans at their farthest
// points.
#include "Runtime/Geometry/Outline/Outline.h"
#include "Runtime/Geometry/Outline/OutlineEdgeGrid.h"
#include "Runtime/Geometry/Outline/OutlineRemovalQueue.h"
#include <algorithm>
#include <cmath>

namespace
{
const float kLinearEpsilon = 0.00001f;
const int32_t kMinRemovalTarget = 5;
const int32_t kMinSpanTarget = 4;
// Below this many points scanning every edge is as quick as keeping a grid.
const int32_t kMinPointsForEdgeGrid = 64;
// Below this many points scanning every point for the cheapest is as quick as keeping a queue.
const int32_t kMinPointsForRemovalQueue = 32;

// A stretch of the closed outline walked forward from start to end, wrapping past the last index.
// count includes start but not end, and farthest is the point where the span would be split.
struct OutlineSpan
{
    int32_t start;
    int32_t end;
    int32_t farthest;
    int32_t count;
};

// As the heap's less-than, this puts the span with the most points on top.
bool FewerPoints(const OutlineSpan& a, const OutlineSpan& b) { return a.count < b.count; }

// A negative cost marks a point that both the scan and the queue pass over.
void MarkNotRemovable(OutlinePoint& p)
{
    p.removalCost = -1.0f;
    p.removalOffset = 0.0f;
}

// The target count: n * (1 - s) in single precision, truncated.
int32_t TargetCount(int32_t n, float simplification)
{
    // NaN fails the first test and becomes 0. With 10 points and a simplification of 0.25 the
    // result is 7.5, cut to 7.
    const float s = simplification > 0.0f ? (simplification < 1.0f ? simplification : 1.0f) : 0.0f;
    return int32_t(float(n) * (1.0f - s));
}

void SetKept(dynamic_array<uint64_t>& kept, int32_t index) { kept[size_t(index) >> 6] |= uint64_t(1) << (index & 63); }
}

// The cost is twice the signed area of the triangle prev, cur, next, positive for a notch in a
// positively oriented outline. For (0,0), (2,1), (4,0) it is 4 * 1 - (-2) * 0 = 4. A negative
// value or NaN makes the point not removable.
bool Outline::ComputeFillRemovalCost(int32_t i)
{
    if (Count() <= 2)
        return false;
    const OutlinePoint& prev = At(i - 1);
    OutlinePoint& cur = At(i);
    const OutlinePoint& next = At(i + 1);
    const float v = (next.x - prev.x) * (cur.y - prev.y) - (prev.x - cur.x) * (prev.y - next.y);
    cur.removalOffset = 0.0f;
    if (v > 0.0f || v == 0.0f)
    {
        cur.removalCost = v;
        return true;
    }
    cur.removalCost = -1.0f;
    return false;
}

// Finds the distance E by which both neighbours must move along their normals for the line between
// them to pass through C. The points beyond them, Q and R, serve only the cost, and all five must
// be different points.
bool Outline::ComputeOffsetRemovalCost(int32_t i)
{
    if (Count() <= 4)
        return false;
    const OutlinePoint& Q = At(i - 2);
    const OutlinePoint& P = At(i - 1);
    OutlinePoint& C = At(i);
    const OutlinePoint& N = At(i + 1);
    const OutlinePoint& R = At(i + 2);
    const float h = P.normalX * N.normalX + P.normalY * N.normalY;
    // With unit normals h is the cosine of the angle between them: a right angle or more, or the
    // same direction, rules the point out.
    if (h < 0.0f || AlmostEqualFloats(h, 0.0f) || AlmostEqualFloats(h, 1.0f))
    {
        MarkNotRemovable(C);
        return true;
    }

    // With P' and N' the moved neighbours, C lies on their line when the cross product of C - P'
    // and N' - P' is zero, which expands to w * E * E - A * E + B = 0. Take P (0,0), C (2,-1), N
    // (4,0) with normals (-0.6,-0.8) and (0.6,-0.8): w = -0.96, A = 2, B = 4, the roots are 1.25
    // and about -3.33, and E = 1.25 moves the edge to y = -1, through C.
    const float w = P.normalY * N.normalX - P.normalX * N.normalY;
    const float A = (N.normalX - P.normalX) * (C.y - P.y) - (N.normalY - P.normalY) * (C.x - P.x) + (P.x - N.x) * P.normalY - P.normalX * (P.y - N.y);
    const float B = (C.y - P.y) * (P.x - N.x) - (P.y - N.y) * (C.x - P.x);
    float rootOne, rootTwo;
    if (std::fabs(w) < kLinearEpsilon)
    {
        // Without the square term the equation is A * E = B, which has no single answer once A
        // vanishes too.
        if (std::fabs(A) <= kLinearEpsilon)
        {
            MarkNotRemovable(C);
            return false;
        }
        rootOne = B / A;
        rootTwo = -1.0f;
    }
    else
    {
        const float discriminant = A * A - 4.0f * w * B;
        if (discriminant < 0.0f)
        {
            MarkNotRemovable(C);
            return false;
        }
        const float r = std::sqrt(discriminant);
        rootTwo = (0.5f / w) * (A - r);
        rootOne = (0.5f / w) * (A + r);
    }
    // The smaller of two positive roots moves the neighbours least; otherwise only the larger root
    // can be positive. The -1 from the linear case never beats a positive root.
    const float E = (rootOne > 0.0f && rootTwo > 0.0f) ? std::min(rootOne, rootTwo) : std::max(rootOne, rootTwo);
    if (!(E > 0.0f) && !AlmostEqualFloats(E, 0.0f))
    {
        MarkNotRemovable(C);
        return false;
    }

    const float px = P.x + E * P.normalX, py = P.y + E * P.normalY;
    const float nx = N.x + E * N.normalX, ny = N.y + E * N.normalY;
    C.removalOffset = E;
    // Twice the signed area of the four triangles between the old and the new outline: Q P P', P'
    // P C, C N N' and N' N R.
    C.removalCost = (px - Q.x) * (P.y - Q.y) - (Q.x - P.x) * (Q.y - py)
        + ((C.x - px) * (P.y - py) - (px - P.x) * (py - C.y))
        + ((nx - C.x) * (N.y - C.y) - (C.x - N.x) * (C.y - ny))
        + ((R.x - nx) * (N.y - ny) - (nx - N.x) * (ny - R.y));
    return true;
}

int32_t FindCheapestVertex(const OutlinePoints& points)
{
    int32_t best = -1;
    float bestValue = 0.0f;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const OutlinePoint& p = points[i];
        if (p.removalCost < 0.0f)
            continue;
        const float value = p.removalCost + p.accumulatedError;
        if (best < 0 || value < bestValue)
        {
            best = int32_t(i);
            bestValue = value;
        }
    }
    return best;
}

// Removes one point and leaves in dirtyIndices the points Simplify must recompute, numbered as
// after the removal. A point whose new edges would cross the outline is marked, and the next
// cheapest is tried.
bool Outline::RemoveCheapestVertex(OutlineEdgeGrid* grid, OutlineRemovalQueue* queue)
{
    auto crosses = [&](const Vector2f& a, const Vector2f& b) {
        return grid != nullptr ? grid->SegmentCrossesOutline(*this, a, b) : SegmentCrossesOutline(a, b);
    };
    // The queue learns of every change to a point's cost or accumulated error, except for the
    // points left in dirtyIndices, whose costs the caller recomputes and hands it.
    auto changed = [&](int32_t index) {
        if (queue != nullptr)
            queue->Update(Wrap(index), At(index));
    };
    const int32_t n = Count();
    if (n <= 4)
        return false;
    // Each refusal marks one more point as not removable, so the search runs dry after at most n
    // refusals.
    for (int32_t attempt = 0; attempt <= n; ++attempt)
    {
        const int32_t d = queue != nullptr ? queue->FindCheapest(points) : FindCheapestVertex(points);
        if (d < 0)
            return false;
        OutlinePoint& P = At(d - 1);
        OutlinePoint& N = At(d + 1);
        const OutlinePoint& C = At(d);
        const float E = C.removalOffset;
        const float t = C.removalCost;
        if (C.convexity <= 0)
        {
            const Vector2f movedP(P.x + E * P.normalX, P.y + E * P.normalY);
            const Vector2f movedN(N.x + E * N.normalX, N.y + E * N.normalY);
            // All three new edges are tested before anything moves, so a refusal leaves the
            // positions as they were.
            if (crosses(At(d - 2).Position(), movedP) || crosses(movedP, movedN) || crosses(movedN, At(d + 2).Position()))
            {
                At(d).removalCost = -1.0f;
                changed(d);
                continue;
            }
            if (grid != nullptr)
            {
                grid->MovePoint(Wrap(d - 1), movedP);
                grid->MovePoint(Wrap(d + 1), movedN);
            }
            P.x = movedP.x;
            P.y = movedP.y;
            N.x = movedN.x;
            N.y = movedN.y;
            P.accumulatedError += t;
            N.accumulatedError += t;
            for (int32_t k : {d - 2, d - 1, d + 1, d + 2})
                dirtyIndices.push_back(Wrap(k));
        }
        else
        {
            if (crosses(P.Position(), N.Position()))
            {
                At(d).removalCost = -1.0f;
                changed(d);
                continue;
            }
            P.accumulatedError += t;
            N.accumulatedError += t;
            // The previous point is not put in dirtyIndices here, so its raised error goes to the
            // queue at once.
            changed(d - 1);
            dirtyIndices.push_back(Wrap(d));
            dirtyIndices.push_back(Wrap(d + 1));
        }
        if (grid != nullptr)
            grid->ErasePoint(d);
        if (queue != nullptr)
            queue->Erase(d);
        // Points after d move down by one, and the dirty indices follow: for d = 3 the offset case
        // holds 1, 2, 4, 5, which become 1, 2, 3, 4.
        points.erase(points.begin() + d);
        for (int32_t& index : dirtyIndices)
            index -= index > d ? 1 : 0;
        return true;
    }
    return false;
}

int32_t Outline::FindFarthestPoint(int32_t k) const
{
    const Vector2f from = At(k).Position();
    float best = -1.0f;
    int32_t farthest = -1;
    for (int32_t j = 0; j < Count(); ++j)
    {
        const Vector2f d = points[size_t(j)].Position() - from;
        const float distance = std::sqrt(Dot(d, d));
        if (distance >= best)
        {
            best = distance;
            farthest = j;
        }
    }
    return farthest;
}

int32_t FindFarthestInSpan(const OutlinePoints& points, int32_t start, int32_t end, int32_t& count)
{
    count = 0;
    if (start == end)
        return -1;
    const int32_t n = int32_t(points.size());
    const Vector2f a = points[size_t(start)].Position();
    const Vector2f b = points[size_t(end)].Position();
    float best = -1.0f;
    int32_t farthest = -1;
    for (int32_t i = start; i != end; i = (i + 1 == n) ? 0 : i + 1)
    {
        ++count;
        const float distance = DistancePointToSegment(points[size_t(i)].Position(), a, b);
        // start has distance 0, so accepting equality lets a later point on the segment replace
        // it: a span with inner points is split at an inner point even when all lie on one line.
        if (distance >= best)
        {
            best = distance;
            farthest = i;
        }
    }
    return farthest;
}

void Outline::Simplify(int32_t mode, float simplification, bool indexed)
{
    // Starting from the saved points keeps the effects of repeated calls from adding up.
    points = savedPoints;
    const int32_t n = Count();
    if (n > 4)
    {
        const int32_t g = TargetCount(n, simplification);
        if (mode == kOutlineSimplifyRemoveVertices)
        {
            const int32_t target = std::max(g, kMinRemovalTarget);
            dirtyIndices.clear();
            for (int32_t i = 0; i < n; ++i)
                dirtyIndices.push_back(i);
            OutlineEdgeGrid grid;
            const bool useGrid = indexed && n >= kMinPointsForEdgeGrid;
            if (useGrid)
                grid.Build(*this);
            OutlineRemovalQueue queue;
            const bool useQueue = indexed && n >= kMinPointsForRemovalQueue;
            bool removed = true;
            while (removed)
            {
                if (useGrid && grid.IsSparse() && Count() >= kMinPointsForEdgeGrid)
                    grid.Build(*this);
                const int32_t countBefore = Count();
                for (int32_t index : dirtyIndices)
                {
                    ComputeNormal(index);
                    ComputeConvexity(index);
                }
                // A second pass, because the offset cost reads the normals of the neighbours,
                // which may be dirty too.
                for (int32_t index : dirtyIndices)
                {
                    if (At(index).convexity < 1)
                        ComputeOffsetRemovalCost(index);
                    else
                        ComputeFillRemovalCost(index);
                }
                // Every cost is known after the first pass; from then on the queue follows the
                // points that change.
                if (useQueue && !queue.IsBuilt())
                    queue.Build(points);
                else if (useQueue)
                    for (int32_t index : dirtyIndices)
                        queue.Update(Wrap(index), At(index));
                dirtyIndices.clear();
                // The removal comes before the count test, so the loop can go one point below the
                // target: 10 points with target 5 end at 4 unless no point can be removed earlier.
                removed = RemoveCheapestVertex(useGrid ? &grid : nullptr, useQueue ? &queue : nullptr) && target < countBefore;
            }
            dirtyIndices.clear();
        }
        else
        {
            const int32_t target = std::max(g, kMinSpanTarget);
            // Two sweeps give a far-apart pair cheaply: the farthest point from point 0, then the
            // farthest from that one, which need not be the widest pair of all.
            const int32_t h = FindFarthestPoint(0);
            const int32_t l = FindFarthestPoint(h);
            dynamic_array<OutlineSpan> heap(kMemTempAlloc);
            auto push = [&](int32_t start, int32_t end) {
                OutlineSpan span{start, end, -1, 0};
                span.farthest = FindFarthestInSpan(points, start, end, span.count);
                if (span.farthest == -1)
                    return;
                heap.push_back(span);
                std::push_heap(heap.begin(), heap.end(), FewerPoints);
            };
            push(h, l);
            push(l, h);
            dynamic_array<uint64_t> keptFlags(size_t(n + 63) / 64, uint64_t(0), kMemTempAlloc);
            SetKept(keptFlags, h);
            SetKept(keptFlags, l);
            int32_t kept = 2;
            while (!heap.empty())
            {
                std::pop_heap(heap.begin(), heap.end(), FewerPoints);
                const OutlineSpan span = heap.back();
                heap.pop_back();
                SetKept(keptFlags, span.farthest);
                if (++kept == target)
                    break;
                push(span.start, span.farthest);
                push(span.farthest, span.end);
            }
            // Picking the flagged points by index restores the outline's order, whatever the order
            // of the splits.
            points.clear();
            for (int32_t i = 0; i < n; ++i)
                if (keptFlags[size_t(i) >> 6] & (uint64_t(1) << (i & 63)))
                    points.push_back(OutlinePoint(savedPoints[size_t(i)]));
        }
    }
    // Only vertex removal pushes points outwards; span refinement keeps saved points where they
    // were.
    if (mode == kOutlineSimplifyRemoveVertices && sign == kOutlineSolid)
        ClipToBoundsAllSides();
}
