// Convex hull cooking: the library's hull computer gives the hull of the points; a hull with too
// many vertices keeps the extreme vertices in evenly spread directions (a subset, so the reduced
// hull stays inside the full one); inflation moves every face plane outwards.
#include "External/PhysicsKit/CollisionMesh.h"

#include <algorithm>
#include <cmath>
#include <LinearMath/btConvexHullComputer.h>
#include "External/PhysicsKit/Internal/CookedFormat.h"
#include "External/PhysicsKit/Internal/KitAlloc.h"

namespace pk
{
namespace
{
struct Hull
{
    std::vector<btVector3> vertices;
    // Per face: its outward unit normal and the vertices around it.
    std::vector<btVector3> normals;
    std::vector<std::vector<int>> faceVertices;
};

btVector3 Centroid(const std::vector<btVector3>& points)
{
    btVector3 sum(0, 0, 0);
    for (const btVector3& p : points)
        sum += p;
    return points.empty() ? sum : sum / btScalar(points.size());
}

Hull ComputeHull(const std::vector<btVector3>& points)
{
    Hull hull;
    btConvexHullComputer computer;
    if (points.size() < 4 || computer.compute(&points[0].x(), sizeof(btVector3), int(points.size()), 0, 0) < 0)
        return hull;
    hull.vertices.assign(&computer.vertices[0], &computer.vertices[0] + computer.vertices.size());
    const btVector3 centre = Centroid(hull.vertices);
    for (int f = 0; f < computer.faces.size(); ++f)
    {
        const btConvexHullComputer::Edge* first = &computer.edges[computer.faces[f]];
        std::vector<int> around;
        const btConvexHullComputer::Edge* edge = first;
        do
        {
            around.push_back(edge->getSourceVertex());
            edge = edge->getNextEdgeOfFace();
        } while (edge != first && around.size() <= hull.vertices.size());
        // The largest cross product of consecutive edges is the most reliable normal of an n-gon.
        btVector3 normal(0, 0, 0);
        const size_t n = around.size();
        for (size_t k = 0; n >= 3 && k < n; ++k)
        {
            const btVector3& a = hull.vertices[around[k]];
            const btVector3& b = hull.vertices[around[(k + 1) % n]];
            const btVector3& c = hull.vertices[around[(k + 2) % n]];
            const btVector3 cross = (b - a).cross(c - b);
            if (cross.length2() > normal.length2())
                normal = cross;
        }
        if (normal.length2() <= 0)
            continue;
        normal.normalize();
        if (normal.dot(hull.vertices[around[0]] - centre) < 0)
            normal = -normal;
        hull.normals.push_back(normal);
        hull.faceVertices.push_back(std::move(around));
    }
    return hull;
}

// A hull whose points all lie within a hair of one face plane encloses no volume.
bool SpansVolume(const Hull& hull)
{
    if (hull.vertices.size() < 4 || hull.normals.size() < 4)
        return false;
    btVector3 low = hull.vertices[0], high = hull.vertices[0];
    for (const btVector3& v : hull.vertices)
    {
        low.setMin(v);
        high.setMax(v);
    }
    const btScalar extent = (high - low).length();
    const btVector3& n = hull.normals[0];
    const btScalar plane = n.dot(hull.vertices[hull.faceVertices[0][0]]);
    btScalar thickness = 0;
    for (const btVector3& v : hull.vertices)
        thickness = std::max(thickness, plane - n.dot(v));
    return thickness > extent * btScalar(1e-5);
}

// Every vertex moved along each of its faces' normals: each face's points then lie on its plane
// moved out by the distance, and every point stays inside all moved planes.
std::vector<btVector3> InflatedPoints(const Hull& hull, btScalar distance)
{
    std::vector<btVector3> points;
    for (size_t f = 0; f < hull.normals.size(); ++f)
        for (int v : hull.faceVertices[f])
            points.push_back(hull.vertices[v] + hull.normals[f] * distance);
    return points;
}

// The extreme point in each of limit directions spread evenly over the sphere, without repeats.
std::vector<btVector3> ReducedPoints(const std::vector<btVector3>& vertices, uint32_t limit)
{
    std::vector<char> taken(vertices.size(), 0);
    std::vector<btVector3> kept;
    const btScalar golden = btScalar(2.39996323);
    for (uint32_t i = 0; i < limit; ++i)
    {
        const btScalar y = 1 - (btScalar(i) + btScalar(0.5)) * 2 / btScalar(limit);
        const btScalar r = std::sqrt(std::max(btScalar(0), 1 - y * y));
        const btVector3 direction(r * std::cos(golden * btScalar(i)), y, r * std::sin(golden * btScalar(i)));
        size_t best = 0;
        for (size_t v = 1; v < vertices.size(); ++v)
            if (vertices[v].dot(direction) > vertices[best].dot(direction))
                best = v;
        if (!taken[best])
        {
            taken[best] = 1;
            kept.push_back(vertices[best]);
        }
    }
    return kept;
}

bool PointsFinite(const Vec3* points, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (!points[i].isFinite())
            return false;
    return true;
}
} // namespace

bool cookConvexMesh(const ConvexMeshDesc& desc, OutputStream& stream)
{
    const bool valid = desc.points && desc.pointCount >= 4 && PointsFinite(desc.points, desc.pointCount) && desc.vertexLimit >= 4 &&
                       desc.vertexLimit <= kMaxHullVertices && (!desc.inflate || (std::isfinite(desc.inflation) && desc.inflation >= 0.0f));
    PK_CHECK_PARAM_RETURN(valid, "cookConvexMesh", false);
    std::vector<btVector3> points(desc.pointCount);
    for (uint32_t i = 0; i < desc.pointCount; ++i)
        points[i] = btVector3(desc.points[i].x, desc.points[i].y, desc.points[i].z);
    Hull hull = ComputeHull(points);
    if (!SpansVolume(hull))
    {
        PK_REPORT(kInvalidParameter, "cookConvexMesh: the points span no volume");
        return false;
    }
    if (desc.inflate && desc.inflation > 0.0f)
    {
        points = InflatedPoints(hull, desc.inflation);
        hull = ComputeHull(points);
    }
    // Chosen among the exact points rather than the hull computer's rounded vertices, so the
    // reduced hull is rounded once.
    if (hull.vertices.size() > desc.vertexLimit)
        hull = ComputeHull(ReducedPoints(points, desc.vertexLimit));
    if (!SpansVolume(hull) || hull.vertices.size() > desc.vertexLimit)
    {
        PK_REPORT(kInvalidParameter, "cookConvexMesh: no hull within %u vertices", desc.vertexLimit);
        return false;
    }
    CookedMesh cooked;
    for (const btVector3& v : hull.vertices)
        cooked.vertices.push_back(Vec3(v.x(), v.y(), v.z()));
    return writeCookedMesh(kCookedConvex, cooked, stream);
}
} // namespace pk
