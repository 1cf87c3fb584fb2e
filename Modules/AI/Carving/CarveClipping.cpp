/*
 * Splits a convex polygon against a convex hull: the clip keeps the part inside every plane, and
 * the triangulation covers what was cut away. The clip runs plane by plane on the previous plane's
 * result and carries one tag per vertex, telling whether the edge arriving there is an input edge
 * or a cut. The triangulation knows the cuts only through those tags, so it needs the unclipped
 * input along with the polygon, tags and hull of that same clip, planes in the same order.
 */
#include "Modules/AI/Carving/CarveClipping.h"
#include "Modules/AI/Carving/CarvePolygonSet.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace Tovan
{
namespace
{
// Signed distances of every vertex; within the tolerance a vertex lies exactly on the plane.
void PlaneDistances(const dynamic_array<Vector3f>& polygon, const CarvePlane& plane, float tolerance, dynamic_array<float>& d)
{
    d.resize_uninitialized(polygon.size());
    for (size_t i = 0; i < polygon.size(); ++i)
    {
        const float distance = CarvePlaneDistance(plane, polygon[i]);
        // With a tolerance of 0.01, a distance of 0.004 becomes 0, so the vertex itself is kept
        // and no new one is made right beside it.
        d[i] = (distance < tolerance && distance > -tolerance) ? 0.0f : distance;
    }
}

Vector3f Lerp(const Vector3f& a, const Vector3f& b, float t)
{
    const float s = 1.0f - t;
    return Vector3f(a.x * s + b.x * t, a.y * s + b.y * t, a.z * s + b.z * t);
}

float CrossLengthSqr(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    const Vector3f u = b - a, v = c - a;
    const Vector3f cross(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
    return SqrMagnitude(cross);
}

void AppendTriangle(CarvePieceList& pieces, dynamic_array<Vector3f>& triangle, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    triangle.resize_uninitialized(3);
    triangle[0] = a;
    triangle[1] = b;
    triangle[2] = c;
    pieces.push_back(triangle);
}

// Appends (a, b, c) unless it has zero area; false when it had.
bool AppendIfNotFlat(CarvePieceList& pieces, dynamic_array<Vector3f>& triangle, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    // Only an exact zero counts as flat; very thin triangles are still appended.
    if (CrossLengthSqr(a, b, c) == 0.0f)
        return false;
    AppendTriangle(pieces, triangle, a, b, c);
    return true;
}

// The input corner farthest beyond the plane by more than the tolerance (the earlier on ties);
// -1 for none.
int FarthestCornerBeyond(const dynamic_array<Vector3f>& input, const CarvePlane& plane, float tolerance)
{
    int best = -1;
    float bestDistance = tolerance;
    for (size_t c = 0; c < input.size(); ++c)
    {
        const float d = CarvePlaneDistance(plane, input[c]);
        if (d > bestDistance)
        {
            bestDistance = d;
            best = int(c);
        }
    }
    return best;
}
} // namespace

void ClipPolygonByPlanes(const CarvePolygonSet& set, dynamic_array<Vector3f>& polygon, const dynamic_array<CarvePlane>& hull,
    dynamic_array<Vector3f>& scratch, dynamic_array<uint8_t>& tags)
{
    // Tag k is the input edge from corner k - 1 to corner k. Cut tags start at 0x80, so the input
    // may have at most 128 corners.
    tags.resize_uninitialized(polygon.size());
    for (size_t k = 0; k < polygon.size(); ++k)
        tags[k] = uint8_t(k);
    if (hull.size() > size_t(kCarveMaxHullPlanes))
    {
        ErrorString("A carve hull has more planes than its edges can be tagged with; it is not cut.");
        return;
    }
    dynamic_array<float> d(kMemTempAlloc);
    dynamic_array<uint8_t> newTags(kMemTempAlloc);
    for (size_t j = 0; j < hull.size(); ++j)
    {
        PlaneDistances(polygon, hull[j], set.tolerance, d);
        float largest = d.empty() ? 0.0f : d[0], smallest = largest;
        for (float v : d)
        {
            largest = v > largest ? v : largest;
            smallest = v < smallest ? v : smallest;
        }
        if (largest < 0.0f)
            continue;
        if (smallest > 0.0f)
        {
            polygon.clear();
            tags.clear();
            return;
        }
        // For an empty polygon, size() - 1 would wrap in the loop below; a single vertex has no
        // edge to cut.
        if (polygon.size() <= 1)
            continue;
        const uint8_t cutTag = uint8_t(kCarveCutTag + j);
        scratch.clear();
        newTags.clear();
        for (size_t i = 0, prev = polygon.size() - 1; i < polygon.size(); prev = i++)
        {
            const Vector3f c = polygon[i], q = polygon[prev];
            const float dc = d[i], dq = d[prev];
            if (dc < 0.0f && dq > 0.0f)
            {
                // Both crossings interpolate from the inside end to the outside end, so two
                // neighbours walking a shared edge in opposite directions get the same point.
                // Distances -1 and 3 give t = 1 / 4. The polygon re-enters here, so the arriving
                // edge is the cut.
                scratch.push_back(Lerp(c, q, -dc / (dq - dc)));
                newTags.push_back(cutTag);
            }
            else if (dc > 0.0f && dq < 0.0f)
            {
                scratch.push_back(Lerp(q, c, -dq / (dc - dq)));
                newTags.push_back(tags[i]);
            }
            if (dc <= 0.0f)
            {
                scratch.push_back(c);
                // A vertex on the plane that follows an outside one is itself the re-entry point,
                // so its arriving edge becomes the cut.
                newTags.push_back(dq > 0.0f && dc == 0.0f ? cutTag : tags[i]);
            }
        }
        tags.swap(newTags);
        polygon.assign(scratch.begin(), scratch.end());
    }
}

// Joins each cut edge to the input corner farthest beyond its plane, then fans from the clipped
// vertices over the input edges left between. Square (0,0), (1,0), (1,1), (0,1) cut to x <= 0.5:
// the cut takes corner (1,0), the earlier of two equally far, and the fan from (0.5,1) adds (1,0),
// (1,1) and stops at the covered top edge.
void TriangulateRemainder(const CarvePolygonSet& set, CarvePieceList& pieces, const dynamic_array<Vector3f>& input,
    const dynamic_array<Vector3f>& clipped, dynamic_array<Vector3f>& triangle, const dynamic_array<uint8_t>& tags,
    const dynamic_array<CarvePlane>& hull)
{
    pieces.clear();
    const int n = int(input.size()), m = int(clipped.size());
    if (m == 0 || n == 0)
        return;
    // covered[c] marks the input edge arriving at corner c, once part of it survives in the clip
    // or a fan triangle spans it.
    dynamic_array<uint8_t> covered(size_t(n), 0, kMemTempAlloc);
    for (uint8_t tag : tags)
        if (tag < kCarveCutTag && tag < n)
            covered[tag] = 1;
    if (m == 1)
    {
        for (int c = 0; c < n; ++c)
            AppendIfNotFlat(pieces, triangle, clipped[0], input[size_t(c)], input[size_t((c + 1) % n)]);
        return;
    }
    dynamic_array<int32_t> farIn(size_t(m), -1, kMemTempAlloc);
    dynamic_array<int32_t> farOut(size_t(m), -1, kMemTempAlloc);
    for (int k = 0, prev = m - 1; k < m; prev = k++)
    {
        if (tags[size_t(k)] < kCarveCutTag)
            continue;
        const size_t plane = size_t(tags[size_t(k)] - kCarveCutTag);
        const int f = plane < hull.size() ? FarthestCornerBeyond(input, hull[plane], set.tolerance) : -1;
        if (f < 0)
            continue;
        farIn[size_t(k)] = f;
        farOut[size_t(prev)] = f;
        // The clipped polygon runs along the cut from prev to k, so the piece outside runs from k
        // to prev to keep the winding.
        AppendIfNotFlat(pieces, triangle, clipped[size_t(k)], clipped[size_t(prev)], input[size_t(f)]);
    }
    for (int k = 0; k < m; ++k)
    {
        const Vector3f& apex = clipped[size_t(k)];
        const int in = farIn[size_t(k)], out = farOut[size_t(k)];
        // With equal far corners the two cut triangles already meet along one edge, and no gap is
        // left to fan.
        if (in >= 0 && in != out)
        {
            // Forward from the far corner of the arriving cut, over uncovered input edges.
            for (int c = in;;)
            {
                const int c2 = (c + 1) % n;
                if (covered[size_t(c2)] || !AppendIfNotFlat(pieces, triangle, apex, input[size_t(c)], input[size_t(c2)]))
                    break;
                // Keeps the backward walk and later vertices from spanning this edge again, and
                // ends the walk after at most n steps.
                covered[size_t(c2)] = 1;
                if (c2 == out)
                    break;
                c = c2;
            }
        }
        if (out >= 0 && out != in)
        {
            // Backward from the far corner of the leaving cut.
            for (int c = out;;)
            {
                if (covered[size_t(c)])
                    break;
                const int c0 = (c + n - 1) % n;
                if (!AppendIfNotFlat(pieces, triangle, apex, input[size_t(c0)], input[size_t(c)]))
                    break;
                covered[size_t(c)] = 1;
                if (c0 == in)
                    break;
                c = c0;
            }
        }
    }
}
} // namespace Tovan
