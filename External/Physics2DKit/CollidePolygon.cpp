#include "External/Physics2DKit/PolygonShape.h"

namespace Physics2DKit
{
namespace
{
// The face of poly1 along which poly2 lies farthest out, and that separation (first face on ties).
float FindMaxSeparation(int32_t* edgeIndex, const b2PolygonShape* poly1, const b2Transform& xf1, const b2PolygonShape* poly2, const b2Transform& xf2)
{
    const b2Transform xf = b2MulT(xf2, xf1);
    int32_t bestIndex = 0;
    float maxSeparation = -b2_maxFloat;
    for (int32_t i = 0; i < poly1->m_count; ++i)
    {
        // Face i of poly1 in poly2's frame.
        const b2Vec2 n = b2Mul(xf.q, poly1->m_normals[i]);
        const b2Vec2 v1 = b2Mul(xf, poly1->m_vertices[i]);
        float si = b2_maxFloat;
        for (int32_t j = 0; j < poly2->m_count; ++j)
            si = b2Min(si, b2Dot(n, poly2->m_vertices[j] - v1));
        if (si > maxSeparation)
        {
            maxSeparation = si;
            bestIndex = i;
        }
    }
    *edgeIndex = bestIndex;
    return maxSeparation;
}

// The face of poly2 most anti-parallel to reference face edge1 of poly1, in world space.
void FindIncidentEdge(b2ClipVertex c[2], const b2PolygonShape* poly1, const b2Transform& xf1, int32_t edge1, const b2PolygonShape* poly2,
                      const b2Transform& xf2)
{
    const b2Vec2 normal1 = b2MulT(xf2.q, b2Mul(xf1.q, poly1->m_normals[edge1]));
    int32_t index = 0;
    float minDot = b2_maxFloat;
    for (int32_t i = 0; i < poly2->m_count; ++i)
    {
        const float dot = b2Dot(normal1, poly2->m_normals[i]);
        if (dot <= minDot)
        {
            minDot = dot;
            index = i;
        }
    }
    const int32_t i1 = index;
    const int32_t i2 = i1 + 1 < poly2->m_count ? i1 + 1 : 0;
    const int32_t incident[2] = {i1, i2};
    for (int k = 0; k < 2; ++k)
    {
        c[k].v = b2Mul(xf2, poly2->m_vertices[incident[k]]);
        c[k].id.cf.indexA = uint8_t(edge1);
        c[k].id.cf.indexB = uint8_t(incident[k]);
        c[k].id.cf.typeA = b2ContactFeature::e_face;
        c[k].id.cf.typeB = b2ContactFeature::e_vertex;
    }
}

// What the face clipping of two polygons found, kept for the rounded generator's corner test.
struct FaceClip
{
    const b2PolygonShape* poly1;  // reference polygon
    const b2PolygonShape* poly2;  // incident polygon
    b2Transform xf1, xf2;
    bool flip;
    b2ClipVertex incidentEdge[2];
    b2Vec2 v11, v12;  // reference face, world space
};

// Steps shared by both polygon generators: reference and incident faces, clipping, and the
// points within the total radius. Returns false when the shapes are apart on a face axis.
bool ClipPolygonFaces(b2Manifold* manifold, FaceClip* clip, const b2PolygonShape* polyA, const b2Transform& xfA, const b2PolygonShape* polyB,
                      const b2Transform& xfB)
{
    manifold->pointCount = 0;
    const float totalRadius = polyA->m_radius + polyB->m_radius;
    int32_t edgeA = 0;
    const float separationA = FindMaxSeparation(&edgeA, polyA, xfA, polyB, xfB);
    if (separationA > totalRadius)
        return false;
    int32_t edgeB = 0;
    const float separationB = FindMaxSeparation(&edgeB, polyB, xfB, polyA, xfA);
    if (separationB > totalRadius)
        return false;
    // B's face becomes the reference only when clearly better, so that the choice does not
    // flip-flop between steps on nearly equal separations.
    const float kTolerance = 0.1f * b2_linearSlop;
    int32_t edge1;
    if (separationB > separationA + kTolerance)
    {
        clip->poly1 = polyB;
        clip->poly2 = polyA;
        clip->xf1 = xfB;
        clip->xf2 = xfA;
        edge1 = edgeB;
        manifold->type = b2Manifold::e_faceB;
        clip->flip = true;
    }
    else
    {
        clip->poly1 = polyA;
        clip->poly2 = polyB;
        clip->xf1 = xfA;
        clip->xf2 = xfB;
        edge1 = edgeA;
        manifold->type = b2Manifold::e_faceA;
        clip->flip = false;
    }
    const b2PolygonShape* poly1 = clip->poly1;
    FindIncidentEdge(clip->incidentEdge, poly1, clip->xf1, edge1, clip->poly2, clip->xf2);
    const int32_t iv1 = edge1;
    const int32_t iv2 = edge1 + 1 < poly1->m_count ? edge1 + 1 : 0;
    b2Vec2 v11 = poly1->m_vertices[iv1];
    b2Vec2 v12 = poly1->m_vertices[iv2];
    b2Vec2 localTangent = v12 - v11;
    localTangent.Normalize();
    const b2Vec2 localNormal = b2Cross(localTangent, 1.0f);
    const b2Vec2 planePoint = 0.5f * (v11 + v12);
    const b2Vec2 tangent = b2Mul(clip->xf1.q, localTangent);
    const b2Vec2 normal = b2Cross(tangent, 1.0f);
    v11 = b2Mul(clip->xf1, v11);
    v12 = b2Mul(clip->xf1, v12);
    clip->v11 = v11;
    clip->v12 = v12;
    const float frontOffset = b2Dot(normal, v11);
    const float sideOffset1 = -b2Dot(tangent, v11) + totalRadius;
    const float sideOffset2 = b2Dot(tangent, v12) + totalRadius;
    b2ClipVertex clipPoints1[2];
    b2ClipVertex clipPoints2[2];
    if (b2ClipSegmentToLine(clipPoints1, clip->incidentEdge, -tangent, sideOffset1, iv1) < 2)
        return true;
    if (b2ClipSegmentToLine(clipPoints2, clipPoints1, tangent, sideOffset2, iv2) < 2)
        return true;
    manifold->localNormal = localNormal;
    manifold->localPoint = planePoint;
    int32_t pointCount = 0;
    for (int32_t i = 0; i < b2_maxManifoldPoints; ++i)
    {
        const float separation = b2Dot(normal, clipPoints2[i].v) - frontOffset;
        if (separation > totalRadius)
            continue;
        b2ManifoldPoint* cp = manifold->points + pointCount;
        cp->localPoint = b2MulT(clip->xf2, clipPoints2[i].v);
        cp->id = clipPoints2[i].id;
        if (clip->flip)
        {
            // The features were found with B as the reference: swap them back to A and B.
            const b2ContactFeature cf = cp->id.cf;
            cp->id.cf.indexA = cf.indexB;
            cp->id.cf.indexB = cf.indexA;
            cp->id.cf.typeA = cf.typeB;
            cp->id.cf.typeB = cf.typeA;
        }
        ++pointCount;
    }
    manifold->pointCount = pointCount;
    return true;
}

// The nearer of c0 and c1 to target; c1 when they are equally near.
b2Vec2 NearerIncidentVertex(const b2Vec2& c0, const b2Vec2& c1, const b2Vec2& target)
{
    return b2DistanceSquared(c0, target) < b2DistanceSquared(c1, target) ? c0 : c1;
}
}

void b2CollidePolygons(b2Manifold* manifold, const b2PolygonShape* polyA, const b2Transform& xfA, const b2PolygonShape* polyB, const b2Transform& xfB)
{
    FaceClip clip;
    ClipPolygonFaces(manifold, &clip, polyA, xfA, polyB, xfB);
}

void b2CollideRoundedPolygons(b2Manifold* manifold, const b2PolygonShape* polyA, const b2Transform& xfA, const b2PolygonShape* polyB,
                              const b2Transform& xfB)
{
    FaceClip clip;
    if (!ClipPolygonFaces(manifold, &clip, polyA, xfA, polyB, xfB) || manifold->pointCount > 0)
        return;
    // No clipped point within the skins: the rounded corners may still touch.
    const float totalRadius = polyA->m_radius + polyB->m_radius;
    const b2Vec2 c0 = clip.incidentEdge[0].v;
    const b2Vec2 c1 = clip.incidentEdge[1].v;
    const float d2 = b2Min(b2DistanceSquared(c0, clip.v12), b2DistanceSquared(c1, clip.v12));
    const float d1 = b2Min(b2DistanceSquared(c0, clip.v11), b2DistanceSquared(c1, clip.v11));
    b2Vec2 referenceVertex, incidentVertex;
    if (d2 > d1)
    {
        if (d1 > totalRadius * totalRadius)
            return;
        referenceVertex = clip.v11;
    }
    else
    {
        if (d2 > totalRadius * totalRadius)
            return;
        referenceVertex = clip.v12;
    }
    incidentVertex = NearerIncidentVertex(c0, c1, referenceVertex);
    const b2Vec2 vertexOfA = clip.flip ? incidentVertex : referenceVertex;
    const b2Vec2 vertexOfB = clip.flip ? referenceVertex : incidentVertex;
    manifold->type = b2Manifold::e_circles;
    manifold->localNormal.SetZero();
    manifold->localPoint = b2MulT(xfA, vertexOfA);
    manifold->pointCount = 1;
    manifold->points[0].localPoint = b2MulT(xfB, vertexOfB);
    manifold->points[0].id.key = 0;
}
}
