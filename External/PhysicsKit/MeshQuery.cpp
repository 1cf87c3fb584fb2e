/*
 * Answers geometric questions about convex and triangle meshes under a per-axis scale: their local
 * bounding box, and where a segment first meets them. Triangle meshes are cast through their
 * Bullet BVH in unscaled space, with a callback keeping the nearest triangle, and the hit is then
 * mapped back to the scaled mesh. Convex meshes are cast as a point against a temporary hull that
 * carries the scale itself. Hits are expressed as a fraction of the segment, not as a distance.
 */
#include "External/PhysicsKit/Internal/MeshQuery.h"

#include <BulletCollision/CollisionShapes/btTriangleCallback.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletCollision/NarrowPhaseCollision/btSubSimplexConvexCast.h>
#include "External/PhysicsKit/CollisionMesh.h"
#include "External/PhysicsKit/Internal/Convert.h"

namespace pk
{
namespace
{
// Any type other than a convex mesh is read as a triangle mesh, so callers must pass one of these
// two with its mesh pointer set.
void PointsOf(const Geometry& g, const Vec3*& points, uint32_t& count)
{
    if (g.type == kGeometryConvexMesh)
    {
        points = g.convexMesh->getVertices();
        count = g.convexMesh->getNbVertices();
    }
    else
    {
        points = g.triangleMesh->getVertices();
        count = g.triangleMesh->getNbVertices();
    }
}

class NearestTriangle : public btTriangleRaycastCallback
{
public:
    // When one side is wanted, Bullet's back-face filter drops triangles struck from behind before
    // reportHit sees them.
    NearestTriangle(const btVector3& from, const btVector3& to, bool bothSides)
        : btTriangleRaycastCallback(from, to, bothSides ? 0u : unsigned(kF_FilterBackfaces))
    {
    }
    btScalar reportHit(const btVector3& normal, btScalar fraction, int, int triangleIndex) override
    {
        // Fractions on the segment run from 0 to 1, so the starting value of 2 lets the first hit
        // in, and a triangle index still at -1 means nothing was struck.
        if (fraction < m_bestFraction)
        {
            m_bestFraction = fraction;
            m_bestNormal = normal;
            m_bestTriangle = triangleIndex;
        }
        // Later hits are only wanted when nearer.
        m_hitFraction = fraction;
        return fraction;
    }
    btScalar m_bestFraction = 2.0f;
    btVector3 m_bestNormal;
    int m_bestTriangle = -1;
};
} // namespace

void meshLocalBox(const Geometry& geometry, btVector3& centre, btVector3& halfExtent)
{
    const Vec3* points = nullptr;
    uint32_t count = 0;
    PointsOf(geometry, points, count);
    const btVector3 scale = ToBullet(geometry.meshScale);
    btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi(-BT_LARGE_FLOAT, -BT_LARGE_FLOAT, -BT_LARGE_FLOAT);
    for (uint32_t i = 0; i < count; ++i)
    {
        // The scale is applied before the minimum and maximum are taken, so a negative scale still
        // yields a proper box. Points from -1 to 3 with scale 2 span -2 to 6: centre 2, half
        // extent 4.
        const btVector3 p = ToBullet(points[i]) * scale;
        lo.setMin(p);
        hi.setMax(p);
    }
    // Without points the bounds would stay inverted and give a huge negative half extent; an empty
    // mesh becomes a zero box at the origin.
    if (count == 0)
        lo = hi = btVector3(0, 0, 0);
    centre = (lo + hi) * 0.5f;
    halfExtent = (hi - lo) * 0.5f;
}

namespace
{
// Barycentric coordinates of a point in the plane of the triangle a, b, c.
void Barycentric(const btVector3& p, const btVector3& a, const btVector3& b, const btVector3& c, float& u, float& v)
{
    const btVector3 e1 = b - a, e2 = c - a, d = p - a;
    const btScalar d11 = e1.dot(e1), d12 = e1.dot(e2), d22 = e2.dot(e2), d1 = d.dot(e1), d2 = d.dot(e2);
    const btScalar denominator = d11 * d22 - d12 * d12;
    // A triangle with no area has no unique coordinates. It gives (0, 0), the corner a, instead of
    // a division by zero.
    if (!(std::fabs(denominator) > 0.0f))
    {
        u = v = 0.0f;
        return;
    }
    // The point is a + u * (b - a) + v * (c - a). For corners (0,0,0), (1,0,0), (0,1,0) and the
    // point (0.25, 0.5, 0) this gives u = 0.25 and v = 0.5.
    u = float((d22 * d1 - d12 * d2) / denominator);
    v = float((d11 * d2 - d12 * d1) / denominator);
}
} // namespace

bool meshRaycast(const Geometry& geometry, const btVector3& origin, const btVector3& end, bool bothSides, MeshRayHit& hit)
{
    const btVector3 scale = ToBullet(geometry.meshScale);
    hit = MeshRayHit();
    if (geometry.type == kGeometryTriangleMesh)
    {
        // A fraction along a segment survives the scale, so the ray runs in the unscaled mesh.
        const btVector3 from = origin / scale, to = end / scale;
        NearestTriangle callback(from, to, bothSides);
        const TriangleMesh& mesh = *geometry.triangleMesh;
        mesh.bvhShape()->performRaycast(&callback, from, to);
        if (callback.m_bestTriangle < 0)
            return false;
        hit.t = callback.m_bestFraction;
        // Normals go back through the inverse transpose of the scale.
        hit.normal = (callback.m_bestNormal / scale).normalized();
        // The normal is made to face against the ray, so with bothSides a triangle struck from
        // behind reports the side that was struck.
        if (hit.normal.dot(end - origin) > 0.0f)
            hit.normal = -hit.normal;
        const uint32_t triangle = uint32_t(callback.m_bestTriangle);
        if (triangle < mesh.getNbTriangles())
        {
            // The triangle index is the one stored in the mesh's own order; the remap table
            // translates it for the caller, while the corners below are looked up with the
            // untranslated index.
            hit.faceIndex = int32_t(mesh.getTrianglesRemap()[triangle]);
            const uint32_t* corners = mesh.getTriangles() + 3 * size_t(triangle);
            const Vec3* vertices = mesh.getVertices();
            // The point and the corners are both unscaled. Barycentric coordinates do not change
            // under the scale, so u and v hold for the scaled triangle as well.
            Barycentric(from.lerp(to, hit.t), ToBullet(vertices[corners[0]]), ToBullet(vertices[corners[1]]), ToBullet(vertices[corners[2]]), hit.u, hit.v);
        }
        return true;
    }
    const ConvexMesh& mesh = *geometry.convexMesh;
    btConvexHullShape hull(&mesh.getVertices()[0].x, int(mesh.getNbVertices()), sizeof(Vec3));
    // Bullet's default margin would enlarge the hull and make the ray hit early.
    hull.setMargin(0.0f);
    hull.setLocalScaling(scale);
    // A sphere of radius zero turns the convex sweep into a ray cast.
    btSphereShape point(0.0f);
    btVoronoiSimplexSolver simplex;
    btSubsimplexConvexCast cast(&point, &hull, &simplex);
    btConvexCast::CastResult result;
    btTransform from = btTransform::getIdentity(), to = btTransform::getIdentity();
    from.setOrigin(origin);
    to.setOrigin(end);
    if (!cast.calcTimeOfImpact(from, to, btTransform::getIdentity(), btTransform::getIdentity(), result) || result.m_fraction > 1.0f)
        return false;
    hit.t = result.m_fraction;
    // The cast can succeed without a usable normal; the reversed ray direction takes its place.
    // The face index, u and v keep their MeshRayHit defaults for convex meshes.
    hit.normal = result.m_normal.fuzzyZero() ? -(end - origin).normalized() : result.m_normal.normalized();
    return true;
}
} // namespace pk
