#include "Runtime/Geometry/ShadowCasterVolume.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Geometry/Internal/BoundedPolygonClip.h"

namespace
{
const int kMaxVertices = 256;
const int kMaxPolygons = 128;
const int kMaxCapPoints = 256;
const int kMaxCasterPolygonCount8 = 255;
// A light direction component this small leaves the ray parallel to that axis's slab.
const float kCasterParallelEpsilon = 1e-10f;
// The far end of the extrusion interval: effectively unbounded.
const float kFarParameter = 1e30f;

// Polygons back to back with 8-bit vertex counts.
struct PolygonList
{
    Vector3f vertices[kMaxVertices];
    uint8_t counts[kMaxPolygons];
    int vertexCount = 0;
    int polygonCount = 0;

    // False when the polygon does not fit (or its count would not fit in 8 bits).
    bool Add(const Vector3f* points, int count)
    {
        if (polygonCount == kMaxPolygons || count > kMaxCasterPolygonCount8 || vertexCount + count > kMaxVertices)
            return false;
        for (int i = 0; i < count; ++i)
            vertices[vertexCount + i] = points[i];
        counts[polygonCount++] = uint8_t(count);
        vertexCount += count;
        return true;
    }
};

// Clips every polygon of from into to; false on overflow.
bool ClipPolygonList(const PolygonList& from, const Plane& plane, PolygonList& to, Vector3f* cap, int& capCount)
{
    to.vertexCount = 0;
    to.polygonCount = 0;
    for (int i = 0, first = 0; i < from.polygonCount; first += from.counts[i], ++i)
    {
        if (to.polygonCount == kMaxPolygons)
            return false;
        int written = 0;
        const int room = std::min(kMaxCasterPolygonCount8, kMaxVertices - to.vertexCount);
        const PolygonClipResult result = ClipPolygonByPlaneBounded(from.vertices + first, from.counts[i], plane,
            to.vertices + to.vertexCount, room, written, cap, kMaxCapPoints, capCount);
        if (result == PolygonClipResult::kOverflow)
            return false;
        if (result == PolygonClipResult::kClipped)
        {
            to.counts[to.polygonCount++] = uint8_t(written);
            to.vertexCount += written;
        }
    }
    return true;
}

// Where the ray p - t L leaves the box, by slabs z, y, x; false when it misses the box.
bool ExitPoint(const Vector3f& p, const Vector3f& l, const MinMaxAABB& box, Vector3f& outExit)
{
    float tmin = 0.0f;
    float tmax = kFarParameter;
    for (int axis = 2; axis >= 0; --axis)
    {
        if (std::fabs(l[axis]) <= kCasterParallelEpsilon)
        {
            if (p[axis] < box.m_Min[axis] || p[axis] > box.m_Max[axis])
                return false;
            continue;
        }
        // The coordinate moves by -l per unit of t: it reaches the face it moves towards last.
        const float toMin = (p[axis] - box.m_Min[axis]) / l[axis];
        const float toMax = (p[axis] - box.m_Max[axis]) / l[axis];
        const float leave = l[axis] > 0.0f ? toMin : toMax;
        const float enter = l[axis] > 0.0f ? toMax : toMin;
        if (leave < tmax)
            tmax = leave;
        if (enter > tmin)
            tmin = enter;
        if (tmin > tmax)
            return false;
    }
    outExit = p - l * tmax;
    return true;
}

void BuildFaces(const Vector3f c[8], PolygonList& faces)
{
    static const int kFaces[6][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {0, 3, 7, 4}, {1, 5, 6, 2}, {4, 5, 1, 0}, {6, 7, 3, 2}};
    for (const int* face : kFaces)
    {
        const Vector3f quad[4] = {c[face[0]], c[face[1]], c[face[2]], c[face[3]]};
        (void)faces.Add(quad, 4);
    }
}

// The box's faces with inward normals, in clipping order.
void BuildBoxPlanes(const MinMaxAABB& b, Plane planes[6])
{
    planes[0] = Plane(0.0f, 1.0f, 0.0f, -b.m_Min.y);
    planes[1] = Plane(0.0f, -1.0f, 0.0f, b.m_Max.y);
    planes[2] = Plane(1.0f, 0.0f, 0.0f, -b.m_Min.x);
    planes[3] = Plane(-1.0f, 0.0f, 0.0f, b.m_Max.x);
    planes[4] = Plane(0.0f, 0.0f, 1.0f, -b.m_Min.z);
    planes[5] = Plane(0.0f, 0.0f, -1.0f, b.m_Max.z);
}
}

void ClipHexahedronToBoxAndExtrude(const Vector3f corners[8], const Vector3f& l, const MinMaxAABB& box, dynamic_array<Vector3f>& outPoints)
{
    PolygonList buffers[2];
    BuildFaces(corners, buffers[0]);
    Plane planes[6];
    BuildBoxPlanes(box, planes);

    int current = 0;
    for (int k = 0; k < 6; ++k)
    {
        Vector3f cap[kMaxCapPoints];
        int capCount = 0;
        PolygonList& next = buffers[1 - current];
        bool fits = ClipPolygonList(buffers[current], planes[k], next, cap, capCount);
        // The cut's outline becomes a face of its own, so that later planes cut it too.
        if (fits && k < 5 && capCount > 0)
            fits = next.Add(cap, capCount);
        if (!fits)
        {
            AssertMsg(false, "Shadow caster volume outgrew its working storage; no points are added.");
            return;
        }
        current = 1 - current;
        if (next.polygonCount == 0)
            return;
    }

    const PolygonList& result = buffers[current];
    outPoints.reserve(outPoints.size() + 2 * size_t(result.vertexCount));
    for (int i = 0; i < result.vertexCount; ++i)
    {
        const Vector3f& p = result.vertices[i];
        outPoints.push_back(p);
        Vector3f exit;
        if (ExitPoint(p, l, box, exit))
            outPoints.push_back(exit);
    }
}
