/*
 * Collides an edge with a convex polygon by looking for the direction that separates them most and
 * clipping one shape's edge against the other's face. Collide first moves the polygon into the
 * edge's frame. ChooseFront then fixes the collision side and the range of allowed normals, which
 * both separation functions read, so it has to run before them. The better of the two axes decides
 * which shape supplies the reference face, and the clipped points within the combined radius
 * become the manifold.
 */
#include "External/Physics2DKit/EdgeShape.h"
#include "External/Physics2DKit/PolygonShape.h"

namespace Physics2DKit
{
namespace
{
// An edge against a polygon with one-sided smoothing along chains: the neighbours decide which
// side of the edge is the front and which normals the polygon's faces may take, so that a body
// sliding along a chain does not catch on the inner vertices.
class EdgePolygonCollider
{
public:
    void Collide(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA, const b2PolygonShape* polygonB, const b2Transform& xfB);

private:
    // A candidate direction and the gap along it; a negative separation is an overlap.
    struct Axis
    {
        enum Type
        {
            e_unknown,
            e_edgeA,
            e_edgeB,
        };
        Type type;
        // 0 for the front or 1 for the back of the edge; for an edgeB axis, the polygon's face; -1
        // when no face qualified.
        int32_t index;
        float separation;
    };

    // The face that depth is measured from, with two side planes at its ends that bound the strip
    // the other shape's edge is clipped to.
    struct ReferenceFace
    {
        int32_t i1, i2;
        b2Vec2 v1, v2;
        b2Vec2 normal;
        b2Vec2 sideNormal1;
        float sideOffset1;
        b2Vec2 sideNormal2;
        float sideOffset2;
    };

    void ChooseFront(const b2EdgeShape* edgeA);
    Axis ComputeEdgeSeparation() const;
    Axis ComputePolygonSeparation() const;
    void SetFront(bool front, const b2Vec2& frontNormal, const b2Vec2& frontLower, const b2Vec2& frontUpper, const b2Vec2& backLower,
                  const b2Vec2& backUpper);

    // Polygon B in A's frame.
    int32_t m_count;
    // Refilled by each Collide; the polygon must not have more than b2_maxPolygonVertices
    // vertices.
    b2Vec2 m_vertices[b2_maxPolygonVertices];
    b2Vec2 m_normals[b2_maxPolygonVertices];
    b2Transform m_xf;
    b2Vec2 m_centroidB;
    b2Vec2 m_v0, m_v1, m_v2, m_v3;
    b2Vec2 m_normal0, m_normal1, m_normal2;
    b2Vec2 m_normal;
    // How far the contact normal may turn away from m_normal, on either side of it.
    b2Vec2 m_lowerLimit, m_upperLimit;
    float m_radius;
    bool m_front;
};

void EdgePolygonCollider::SetFront(bool front, const b2Vec2& frontNormal, const b2Vec2& frontLower, const b2Vec2& frontUpper, const b2Vec2& backLower,
                                   const b2Vec2& backUpper)
{
    m_front = front;
    if (front)
    {
        m_normal = frontNormal;
        m_lowerLimit = frontLower;
        m_upperLimit = frontUpper;
    }
    else
    {
        // Reads m_normal1, which has to be set before this is called.
        m_normal = -m_normal1;
        m_lowerLimit = backLower;
        m_upperLimit = backUpper;
    }
}

void EdgePolygonCollider::ChooseFront(const b2EdgeShape* edgeA)
{
    const bool hasVertex0 = edgeA->m_hasVertex0;
    const bool hasVertex3 = edgeA->m_hasVertex3;
    m_normal0.SetZero();
    m_normal2.SetZero();
    b2Vec2 edge1 = m_v2 - m_v1;
    edge1.Normalize();
    // Normals point to the right of the edge's direction: an edge from (0, 0) to (2, 0) has (0,
    // -1), so its front is below.
    m_normal1.Set(edge1.y, -edge1.x);
    const float offset1 = b2Dot(m_normal1, m_centroidB - m_v1);
    float offset0 = 0.0f, offset2 = 0.0f;
    bool convex1 = false, convex2 = false;
    if (hasVertex0)
    {
        b2Vec2 edge0 = m_v1 - m_v0;
        edge0.Normalize();
        m_normal0.Set(edge0.y, -edge0.x);
        // A left turn is convex seen from the front: directions (1, 0) then (0, 1) have the cross
        // product 1. A straight joint counts as convex here but not at v2, which hardly matters
        // because the two normals are then equal.
        convex1 = b2Cross(edge0, edge1) >= 0.0f;
        offset0 = b2Dot(m_normal0, m_centroidB - m_v0);
    }
    if (hasVertex3)
    {
        b2Vec2 edge2 = m_v3 - m_v2;
        edge2.Normalize();
        m_normal2.Set(edge2.y, -edge2.x);
        convex2 = b2Cross(edge1, edge2) > 0.0f;
        offset2 = b2Dot(m_normal2, m_centroidB - m_v2);
    }
    // The offsets tell on which side of each edge's line the polygon's centroid lies. At a convex
    // joint being in front of either edge is enough; at a concave joint it must be in front of
    // both.
    const b2Vec2 n0 = m_normal0, n1 = m_normal1, n2 = m_normal2;
    const bool f0 = offset0 >= 0.0f, f1 = offset1 >= 0.0f, f2 = offset2 >= 0.0f;
    if (hasVertex0 && hasVertex3)
    {
        // On the front, a convex joint lets the normal swing as far as the neighbour's normal,
        // while a concave joint holds it at n1. Behind the edge the roles swap, since a joint
        // concave from the front is convex from the back. The limits swap ends there as well: the
        // lower one belongs to v2 and the upper one to v1.
        if (convex1 && convex2)
            SetFront(f0 || f1 || f2, n1, n0, n2, -n1, -n1);
        else if (convex1)
            SetFront(f0 || (f1 && f2), n1, n0, n1, -n2, -n1);
        else if (convex2)
            SetFront(f2 || (f0 && f1), n1, n1, n2, -n1, -n0);
        else
            SetFront(f0 && f1 && f2, n1, n1, n1, -n2, -n0);
    }
    else if (hasVertex0)
    {
        // The free end at v2 gets the opposite of the chosen normal as its limit, which admits
        // every direction on that side.
        if (convex1)
            SetFront(f0 || f1, n1, n0, -n1, n1, -n1);
        else
            SetFront(f0 && f1, n1, n1, -n1, n1, -n0);
    }
    else if (hasVertex3)
    {
        if (convex2)
            SetFront(f1 || f2, n1, -n1, n2, -n1, n1);
        else
            SetFront(f1 && f2, n1, -n1, n1, -n2, n1);
    }
    else
    {
        SetFront(f1, n1, -n1, -n1, n1, n1);
    }
}

EdgePolygonCollider::Axis EdgePolygonCollider::ComputeEdgeSeparation() const
{
    Axis axis;
    axis.type = Axis::e_edgeA;
    axis.index = m_front ? 0 : 1;
    axis.separation = b2_maxFloat;
    // The vertex lying deepest along the collision normal sets the separation.
    for (int32_t i = 0; i < m_count; ++i)
        axis.separation = b2Min(axis.separation, b2Dot(m_normal, m_vertices[i] - m_v1));
    return axis;
}

EdgePolygonCollider::Axis EdgePolygonCollider::ComputePolygonSeparation() const
{
    Axis axis;
    axis.type = Axis::e_unknown;
    axis.index = -1;
    axis.separation = -b2_maxFloat;
    // Tells the two ends apart: normals leaning along perp are checked against the upper limit,
    // the others against the lower one.
    const b2Vec2 perp(-m_normal.y, m_normal.x);
    for (int32_t i = 0; i < m_count; ++i)
    {
        const b2Vec2 n = -m_normals[i];
        // How far the nearer end of the edge lies outside face i; the negated normal points from
        // the edge to the polygon, as m_normal does.
        const float s = b2Min(b2Dot(n, m_vertices[i] - m_v1), b2Dot(n, m_vertices[i] - m_v2));
        // Stands before the range check on purpose: a face that separates the shapes proves there
        // is no contact even if its normal is not admissible.
        if (s > m_radius)
        {
            // No collision.
            axis.type = Axis::e_edgeB;
            axis.index = i;
            axis.separation = s;
            return axis;
        }
        // Faces whose normal leaves the admissible range are not candidates.
        if (b2Dot(n, perp) >= 0.0f)
        {
            // Compares how well n and the limit agree with m_normal. When the limit is m_normal
            // itself, a normal leaning 60 degrees away scores 0.5 against 1 and is dropped.
            if (b2Dot(n - m_upperLimit, m_normal) < -b2_angularSlop)
                continue;
        }
        else if (b2Dot(n - m_lowerLimit, m_normal) < -b2_angularSlop)
        {
            continue;
        }
        if (s > axis.separation)
        {
            axis.type = Axis::e_edgeB;
            axis.index = i;
            axis.separation = s;
        }
    }
    // The type is still e_unknown if every face was dropped; Collide then uses the edge's axis.
    return axis;
}

void EdgePolygonCollider::Collide(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA, const b2PolygonShape* polygonB,
                                  const b2Transform& xfB)
{
    // Maps B's frame into A's, so the edge's vertices can be used as they are.
    m_xf = b2MulT(xfA, xfB);
    m_centroidB = b2Mul(m_xf, polygonB->m_centroid);
    m_v0 = edgeA->m_vertex0;
    m_v1 = edgeA->m_vertex1;
    m_v2 = edgeA->m_vertex2;
    m_v3 = edgeA->m_vertex3;
    m_count = polygonB->m_count;
    for (int32_t i = 0; i < m_count; ++i)
    {
        m_vertices[i] = b2Mul(m_xf, polygonB->m_vertices[i]);
        m_normals[i] = b2Mul(m_xf.q, polygonB->m_normals[i]);
    }
    m_radius = edgeA->m_radius + polygonB->m_radius;
    manifold->pointCount = 0;
    ChooseFront(edgeA);

    const Axis edgeAxis = ComputeEdgeSeparation();
    if (edgeAxis.separation > m_radius)
        return;
    const Axis polygonAxis = ComputePolygonSeparation();
    if (polygonAxis.type != Axis::e_unknown && polygonAxis.separation > m_radius)
        return;
    // Hysteresis, so that the axis does not flip-flop between steps.
    const float kRelativeTol = 0.98f;
    const float kAbsoluteTol = 0.001f;
    // The polygon's axis has to be clearly better to win. With an edge separation of -0.010 the
    // threshold is -0.0088, so -0.009 keeps the edge's axis and -0.008 switches to the polygon's.
    const bool usePolygonAxis = polygonAxis.type != Axis::e_unknown && polygonAxis.separation > kRelativeTol * edgeAxis.separation + kAbsoluteTol;
    const Axis primaryAxis = usePolygonAxis ? polygonAxis : edgeAxis;

    b2ClipVertex incidentEdge[2];
    ReferenceFace rf;
    if (primaryAxis.type == Axis::e_edgeA)
    {
        manifold->type = b2Manifold::e_faceA;
        // The polygon's face most anti-parallel to the collision normal.
        int32_t bestIndex = 0;
        float bestValue = b2Dot(m_normal, m_normals[0]);
        for (int32_t i = 1; i < m_count; ++i)
        {
            const float value = b2Dot(m_normal, m_normals[i]);
            if (value < bestValue)
            {
                bestValue = value;
                bestIndex = i;
            }
        }
        // Face i runs from vertex i to vertex i + 1, wrapping round after the last.
        const int32_t i1 = bestIndex;
        const int32_t i2 = i1 + 1 < m_count ? i1 + 1 : 0;
        const int32_t incident[2] = {i1, i2};
        for (int k = 0; k < 2; ++k)
        {
            incidentEdge[k].v = m_vertices[incident[k]];
            incidentEdge[k].id.cf.indexA = 0;
            incidentEdge[k].id.cf.indexB = uint8_t(incident[k]);
            incidentEdge[k].id.cf.typeA = b2ContactFeature::e_face;
            incidentEdge[k].id.cf.typeB = b2ContactFeature::e_vertex;
        }
        if (m_front)
        {
            rf.i1 = 0;
            rf.i2 = 1;
            rf.v1 = m_v1;
            rf.v2 = m_v2;
            rf.normal = m_normal1;
        }
        else
        {
            // Seen from behind, the edge runs the other way; swapping its ends keeps the side
            // planes below facing outwards.
            rf.i1 = 1;
            rf.i2 = 0;
            rf.v1 = m_v2;
            rf.v2 = m_v1;
            rf.normal = -m_normal1;
        }
    }
    else
    {
        manifold->type = b2Manifold::e_faceB;
        const b2Vec2 edgeVertices[2] = {m_v1, m_v2};
        for (int k = 0; k < 2; ++k)
        {
            incidentEdge[k].v = edgeVertices[k];
            incidentEdge[k].id.cf.indexA = 0;
            incidentEdge[k].id.cf.indexB = uint8_t(primaryAxis.index);
            incidentEdge[k].id.cf.typeA = b2ContactFeature::e_vertex;
            incidentEdge[k].id.cf.typeB = b2ContactFeature::e_face;
        }
        rf.i1 = primaryAxis.index;
        rf.i2 = rf.i1 + 1 < m_count ? rf.i1 + 1 : 0;
        rf.v1 = m_vertices[rf.i1];
        rf.v2 = m_vertices[rf.i2];
        rf.normal = m_normals[rf.i1];
    }
    // For a face from (0, 0) to (2, 0) with normal (0, -1), the side normals are (-1, 0) with
    // offset 0 and (1, 0) with offset 2, so clipping keeps x between 0 and 2.
    rf.sideNormal1.Set(rf.normal.y, -rf.normal.x);
    rf.sideNormal2 = -rf.sideNormal1;
    rf.sideOffset1 = b2Dot(rf.sideNormal1, rf.v1);
    rf.sideOffset2 = b2Dot(rf.sideNormal2, rf.v2);

    b2ClipVertex clipPoints1[2];
    b2ClipVertex clipPoints2[2];
    // Fewer than two points means the incident edge lies outside the strip, and the manifold stays
    // empty.
    if (b2ClipSegmentToLine(clipPoints1, incidentEdge, rf.sideNormal1, rf.sideOffset1, rf.i1) < b2_maxManifoldPoints)
        return;
    if (b2ClipSegmentToLine(clipPoints2, clipPoints1, rf.sideNormal2, rf.sideOffset2, rf.i2) < b2_maxManifoldPoints)
        return;
    if (primaryAxis.type == Axis::e_edgeA)
    {
        manifold->localNormal = rf.normal;
        manifold->localPoint = rf.v1;
    }
    else
    {
        // A faceB manifold is expressed in the polygon's own frame, so the untransformed normal
        // and vertex are taken.
        manifold->localNormal = polygonB->m_normals[rf.i1];
        manifold->localPoint = polygonB->m_vertices[rf.i1];
    }
    int32_t pointCount = 0;
    for (int32_t i = 0; i < b2_maxManifoldPoints; ++i)
    {
        // Clipping bounds the points only sideways; one that is too far above the face is dropped
        // here, which can leave a single contact point.
        const float separation = b2Dot(rf.normal, clipPoints2[i].v - rf.v1);
        if (separation > m_radius)
            continue;
        b2ManifoldPoint* cp = manifold->points + pointCount;
        if (primaryAxis.type == Axis::e_edgeA)
        {
            // Points are stored in the frame of the shape that does not own the reference face: B
            // here, hence the inverse transform, and A in the other branch, where they already
            // are.
            cp->localPoint = b2MulT(m_xf, clipPoints2[i].v);
            cp->id = clipPoints2[i].id;
        }
        else
        {
            cp->localPoint = clipPoints2[i].v;
            // The halves of the id change places, so that for an uncut point the reference face
            // comes first, as it does in the other branch.
            cp->id.cf.typeA = clipPoints2[i].id.cf.typeB;
            cp->id.cf.typeB = clipPoints2[i].id.cf.typeA;
            cp->id.cf.indexA = clipPoints2[i].id.cf.indexB;
            cp->id.cf.indexB = clipPoints2[i].id.cf.indexA;
        }
        ++pointCount;
    }
    manifold->pointCount = pointCount;
}
}

void b2CollideEdgeAndPolygon(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA, const b2PolygonShape* polygonB,
                             const b2Transform& xfB)
{
    EdgePolygonCollider collider;
    collider.Collide(manifold, edgeA, xfA, polygonB, xfB);
}
}
