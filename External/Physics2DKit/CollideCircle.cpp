/*
 * Finds the contact of a circle with another circle, a polygon or an edge. Each function sets the
 * point count to zero first, so that every early return means no contact, and works out which
 * feature of shape A is nearest to the circle's centre. The result is one point, stored in the
 * shapes' local frames through SetSinglePoint. Shapes whose distance exactly equals the sum of
 * their radii still count as touching.
 */
#include "External/Physics2DKit/CircleShape.h"
#include "External/Physics2DKit/EdgeShape.h"
#include "External/Physics2DKit/PolygonShape.h"

namespace Physics2DKit
{
namespace
{
void SetSinglePoint(b2Manifold* manifold, b2Manifold::Type type, const b2Vec2& localPoint, const b2Vec2& localNormal, const b2Vec2& pointOnB)
{
    manifold->type = type;
    manifold->localPoint = localPoint;
    manifold->localNormal = localNormal;
    manifold->pointCount = 1;
    manifold->points[0].localPoint = pointOnB;
    // One point needs no id to tell it from others; the edge function overwrites this with the
    // feature it hit.
    manifold->points[0].id.key = 0;
}
}

void b2CollideCircles(b2Manifold* manifold, const b2CircleShape* circleA, const b2Transform& xfA, const b2CircleShape* circleB,
                      const b2Transform& xfB)
{
    manifold->pointCount = 0;
    const b2Vec2 pA = b2Mul(xfA, circleA->m_p);
    const b2Vec2 pB = b2Mul(xfB, circleB->m_p);
    const float radius = circleA->m_radius + circleB->m_radius;
    if (b2DistanceSquared(pA, pB) > radius * radius)
        return;
    // No normal is stored for two circles, since it follows from the two centres.
    SetSinglePoint(manifold, b2Manifold::e_circles, circleA->m_p, b2Vec2_zero, circleB->m_p);
}

void b2CollidePolygonAndCircle(b2Manifold* manifold, const b2PolygonShape* polygonA, const b2Transform& xfA, const b2CircleShape* circleB,
                               const b2Transform& xfB)
{
    manifold->pointCount = 0;
    // The circle's centre in the polygon's frame.
    const b2Vec2 c = b2MulT(xfA, b2Mul(xfB, circleB->m_p));
    const float radius = polygonA->m_radius + circleB->m_radius;
    const int32_t vertexCount = polygonA->m_count;
    const b2Vec2* vertices = polygonA->m_vertices;
    const b2Vec2* normals = polygonA->m_normals;
    int32_t normalIndex = 0;
    float separation = -b2_maxFloat;
    for (int32_t i = 0; i < vertexCount; ++i)
    {
        // Signed distance of the centre from the line of face i. One face further away than the
        // radius already separates the shapes; otherwise the face with the largest distance is
        // kept.
        const float s = b2Dot(normals[i], c - vertices[i]);
        if (s > radius)
            return;
        if (s > separation)
        {
            separation = s;
            normalIndex = i;
        }
    }
    const b2Vec2 v1 = vertices[normalIndex];
    const b2Vec2 v2 = vertices[normalIndex + 1 < vertexCount ? normalIndex + 1 : 0];
    if (separation < b2_epsilon)
    {
        // The centre is inside the polygon.
        SetSinglePoint(manifold, b2Manifold::e_faceA, 0.5f * (v1 + v2), normals[normalIndex], circleB->m_p);
        return;
    }
    // u1 is not positive when the centre projects before v1, u2 when it projects past v2. With v1
    // (0, 0), v2 (4, 0) and the centre at (5, -1), u1 is 20 and u2 is -4, so v2 is the corner.
    const float u1 = b2Dot(c - v1, v2 - v1);
    const float u2 = b2Dot(c - v2, v1 - v2);
    if (u1 <= 0.0f || u2 <= 0.0f)
    {
        // Beyond a corner: the normal runs from that vertex to the centre.
        const b2Vec2 corner = u1 <= 0.0f ? v1 : v2;
        // The face distances alone are too generous at a corner: in that example the centre is 1
        // below the face but 1.41 from the corner, out of reach for a radius of 1.2.
        if (b2DistanceSquared(c, corner) > radius * radius)
            return;
        b2Vec2 normal = c - corner;
        normal.Normalize();
        SetSinglePoint(manifold, b2Manifold::e_faceA, corner, normal, circleB->m_p);
        return;
    }
    const b2Vec2 faceCenter = 0.5f * (v1 + v2);
    if (b2Dot(c - faceCenter, normals[normalIndex]) > radius)
        return;
    SetSinglePoint(manifold, b2Manifold::e_faceA, faceCenter, normals[normalIndex], circleB->m_p);
}

void b2CollideEdgeAndCircle(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA, const b2CircleShape* circleB,
                            const b2Transform& xfB)
{
    manifold->pointCount = 0;
    const b2Vec2 Q = b2MulT(xfA, b2Mul(xfB, circleB->m_p));
    const b2Vec2 A = edgeA->m_vertex1, B = edgeA->m_vertex2;
    const b2Vec2 e = B - A;
    // u and v are the weights of A and B in the nearest point on the edge, scaled by the squared
    // length. With A (0, 0), B (4, 0) and Q (1, 2), u is 12, v is 4 and den is 16, which gives P
    // (1, 0).
    const float u = b2Dot(e, B - Q);
    const float v = b2Dot(e, Q - A);
    const float radius = edgeA->m_radius + circleB->m_radius;
    b2ContactFeature cf;
    cf.indexB = 0;
    cf.typeB = b2ContactFeature::e_vertex;
    if (v <= 0.0f)
    {
        // Region of vertex1; the previous edge owns the circle when it lies in that edge's span.
        if (b2DistanceSquared(Q, A) > radius * radius)
            return;
        // Without this, both edges that share the vertex would report a contact there.
        if (edgeA->m_hasVertex0 && b2Dot(A - edgeA->m_vertex0, A - Q) > 0.0f)
            return;
        cf.indexA = 0;
        cf.typeA = b2ContactFeature::e_vertex;
        SetSinglePoint(manifold, b2Manifold::e_circles, A, b2Vec2_zero, circleB->m_p);
        manifold->points[0].id.cf = cf;
        return;
    }
    if (u <= 0.0f)
    {
        // Region of vertex2; likewise for the next edge.
        if (b2DistanceSquared(Q, B) > radius * radius)
            return;
        if (edgeA->m_hasVertex3 && b2Dot(edgeA->m_vertex3 - B, Q - B) > 0.0f)
            return;
        cf.indexA = 1;
        cf.typeA = b2ContactFeature::e_vertex;
        SetSinglePoint(manifold, b2Manifold::e_circles, B, b2Vec2_zero, circleB->m_p);
        manifold->points[0].id.cf = cf;
        return;
    }
    // Not zero here: an edge without length has v equal to 0 and was handled as vertex1 above.
    const float den = b2Dot(e, e);
    const b2Vec2 P((u * A.x + v * B.x) / den, (u * A.y + v * B.y) / den);
    if (b2DistanceSquared(Q, P) > radius * radius)
        return;
    // A lone edge collides on both sides, so the normal is turned to whichever side the circle is
    // on.
    b2Vec2 n(-e.y, e.x);
    if (b2Dot(n, Q - A) < 0.0f)
        n.Set(-n.x, -n.y);
    n.Normalize();
    cf.indexA = 0;
    cf.typeA = b2ContactFeature::e_face;
    SetSinglePoint(manifold, b2Manifold::e_faceA, A, n, circleB->m_p);
    manifold->points[0].id.cf = cf;
}
}
