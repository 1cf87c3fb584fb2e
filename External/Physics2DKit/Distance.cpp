/*
 * Finds the closest points and the distance between two convex shapes with the GJK algorithm. Each
 * shape is reduced to a proxy, a few core vertices plus a radius, and the search runs on
 * differences of B's and A's vertices, where the distance is that of the origin. b2Distance grows
 * a simplex by one support point per round, reduces it to the part nearest the origin and stops
 * when no progress is possible. The simplex is read from the caller's cache at the start and
 * written back at the end, so that a later query can begin near its answer. Radii are applied only
 * after the search, and b2TestOverlap builds on that result.
 */
#include "External/Physics2DKit/Distance.h"

#include "External/Physics2DKit/CapsuleShape.h"
#include "External/Physics2DKit/ChainShape.h"
#include "External/Physics2DKit/CircleShape.h"
#include "External/Physics2DKit/EdgeShape.h"
#include "External/Physics2DKit/PolygonShape.h"

namespace Physics2DKit
{
// Statistics over all queries: calls, total iterations, and the most iterations in one call. They
// do not influence a result.
int32_t b2_gjkCalls = 0, b2_gjkIters = 0, b2_gjkMaxIters = 0;

// Points the proxy at the shape's own vertices instead of copying them, so the shape must outlive
// the proxy. Only chains use the index, to pick a segment.
void b2DistanceProxy::Set(const b2Shape* shape, int32_t index)
{
    switch (shape->GetType())
    {
    case b2Shape::e_circle:
        vertices = &static_cast<const b2CircleShape*>(shape)->m_p;
        count = 1;
        break;
    case b2Shape::e_polygon:
        vertices = static_cast<const b2PolygonShape*>(shape)->m_vertices;
        count = static_cast<const b2PolygonShape*>(shape)->m_count;
        break;
    case b2Shape::e_chain:
    {
        const b2ChainShape* chain = static_cast<const b2ChainShape*>(shape);
        // The segment's ends are copied to lie side by side. The vertices pointer then refers to
        // this proxy's own buffer and is good only while the proxy stays where it is.
        buffer[0] = chain->m_vertices[index];
        buffer[1] = chain->GetChildEnd(index);
        vertices = buffer;
        count = 2;
        break;
    }
    case b2Shape::e_edge:
        // Two vertices are read starting at the first, so the second must directly follow it in
        // the shape's layout. The capsule case relies on the same.
        vertices = &static_cast<const b2EdgeShape*>(shape)->m_vertex1;
        count = 2;
        break;
    case b2Shape::e_capsule:
        vertices = &static_cast<const b2CapsuleShape*>(shape)->m_p1;
        count = 2;
        break;
    default:
        // An unknown type leaves vertices, count and radius as they were.
        return;
    }
    radius = shape->m_radius;
}

namespace
{
struct b2SimplexVertex
{
    b2Vec2 wA;  // support point of A, world
    b2Vec2 wB;  // support point of B, world
    b2Vec2 w;   // wB - wA
    float a;    // barycentric weight of the closest point
    int32_t indexA;
    int32_t indexB;
};

// One to three vertices, of which the first m_count slots are valid. The solve methods move the
// survivors to the front, because b2Distance puts the next vertex right behind them.
struct b2Simplex
{
    void SetVertex(b2SimplexVertex* v, const b2DistanceProxy* proxyA, const b2Transform& xfA, int32_t indexA, const b2DistanceProxy* proxyB,
                   const b2Transform& xfB, int32_t indexB)
    {
        v->indexA = indexA;
        v->indexB = indexB;
        v->wA = b2Mul(xfA, proxyA->GetVertex(indexA));
        v->wB = b2Mul(xfB, proxyB->GetVertex(indexB));
        v->w = v->wB - v->wA;
        v->a = 0.0f;
    }

    // Only vertex indices are cached; the points are rebuilt with the current transforms. The
    // indices must therefore belong to the same shapes. An empty cache starts from vertex 0 of
    // each shape.
    void ReadCache(const b2SimplexCache* cache, const b2DistanceProxy* proxyA, const b2Transform& xfA, const b2DistanceProxy* proxyB,
                   const b2Transform& xfB)
    {
        m_count = cache->count;
        for (int32_t i = 0; i < m_count; ++i)
            SetVertex(m_v + i, proxyA, xfA, cache->indexA[i], proxyB, xfB, cache->indexB[i]);
        // A simplex whose size changed a lot since it was cached no longer fits: start over.
        if (m_count > 1)
        {
            // With a cached size of 2, a present size from 1 to 4 is kept. The size of a triangle
            // is signed, so one wound clockwise is negative and starts over as well.
            const float metric1 = cache->metric;
            const float metric2 = GetMetric();
            if (metric2 < 0.5f * metric1 || 2.0f * metric1 < metric2 || metric2 < b2_epsilon)
                m_count = 0;
        }
        if (m_count == 0)
        {
            SetVertex(m_v, proxyA, xfA, 0, proxyB, xfB, 0);
            m_v[0].a = 1.0f;
            m_count = 1;
        }
    }

    // Indices are narrowed to 8 bits, so a proxy's vertex index must stay below 256. Chains stay
    // within this because their proxy holds just the two ends of a segment.
    void WriteCache(b2SimplexCache* cache) const
    {
        cache->metric = GetMetric();
        cache->count = uint16_t(m_count);
        for (int32_t i = 0; i < m_count; ++i)
        {
            cache->indexA[i] = uint8_t(m_v[i].indexA);
            cache->indexB[i] = uint8_t(m_v[i].indexB);
        }
    }

    // Valid for one or two vertices. The result is not normalized. For w1 = (1, -1) and w2 = (1,
    // 1) the cross product is 2, which gives (-2, 0), pointing at the origin.
    b2Vec2 GetSearchDirection() const
    {
        if (m_count == 1)
            return -m_v[0].w;
        const b2Vec2 e12 = m_v[1].w - m_v[0].w;
        // Towards the origin's side of the segment.
        return b2Cross(e12, -m_v[0].w) > 0.0f ? b2Cross(1.0f, e12) : b2Cross(e12, 1.0f);
    }

    void GetWitnessPoints(b2Vec2* pA, b2Vec2* pB) const
    {
        switch (m_count)
        {
        case 1:
            *pA = m_v[0].wA;
            *pB = m_v[0].wB;
            break;
        case 2:
            *pA = m_v[0].a * m_v[0].wA + m_v[1].a * m_v[1].wA;
            *pB = m_v[0].a * m_v[0].wB + m_v[1].a * m_v[1].wB;
            break;
        // The origin lies inside, so both weighted sums are the same point; copying it makes the
        // distance exactly zero.
        case 3:
            *pA = m_v[0].a * m_v[0].wA + m_v[1].a * m_v[1].wA + m_v[2].a * m_v[2].wA;
            *pB = *pA;
            break;
        default:
            break;
        }
    }

    // Length of a segment, twice the signed area of a triangle, and 0 for a single point.
    float GetMetric() const
    {
        switch (m_count)
        {
        case 2:
            return (m_v[1].w - m_v[0].w).Length();
        case 3:
            return b2Cross(m_v[1].w - m_v[0].w, m_v[2].w - m_v[0].w);
        default:
            return 0.0f;
        }
    }

    // The closest point of the segment w1-w2 to the origin, in barycentric weights.
    void Solve2()
    {
        const b2Vec2 w1 = m_v[0].w;
        const b2Vec2 w2 = m_v[1].w;
        const b2Vec2 e12 = w2 - w1;
        // The unscaled weight of w2. For w1 = (-1, 1) and w2 = (3, 1) it is 4 and that of w1 is
        // 12, giving 0.25 and 0.75 and the closest point (0, 1).
        const float d12_2 = -b2Dot(w1, e12);
        if (d12_2 <= 0.0f)
        {
            m_v[0].a = 1.0f;
            m_count = 1;
            return;
        }
        const float d12_1 = b2Dot(w2, e12);
        if (d12_1 <= 0.0f)
        {
            m_v[1].a = 1.0f;
            m_count = 1;
            m_v[0] = m_v[1];
            return;
        }
        // Both parts are positive here, so the divisor is not zero; coinciding points already left
        // through the first test.
        const float inv_d12 = 1.0f / (d12_1 + d12_2);
        m_v[0].a = d12_1 * inv_d12;
        m_v[1].a = d12_2 * inv_d12;
        m_count = 2;
    }

    // The closest feature of the triangle w1-w2-w3 to the origin, by its Voronoi regions.
    void Solve3()
    {
        const b2Vec2 w1 = m_v[0].w;
        const b2Vec2 w2 = m_v[1].w;
        const b2Vec2 w3 = m_v[2].w;
        const b2Vec2 e12 = w2 - w1;
        const float d12_1 = b2Dot(w2, e12);
        const float d12_2 = -b2Dot(w1, e12);
        const b2Vec2 e13 = w3 - w1;
        const float d13_1 = b2Dot(w3, e13);
        const float d13_2 = -b2Dot(w1, e13);
        const b2Vec2 e23 = w3 - w2;
        const float d23_1 = b2Dot(w3, e23);
        const float d23_2 = -b2Dot(w2, e23);
        // Multiplying by the triangle's own signed area makes the signs below independent of its
        // winding: a value at or below zero puts the origin on or beyond the edge opposite that
        // vertex.
        const float n123 = b2Cross(e12, e13);
        const float d123_1 = n123 * b2Cross(w2, w3);
        const float d123_2 = n123 * b2Cross(w3, w1);
        const float d123_3 = n123 * b2Cross(w1, w2);
        if (d12_2 <= 0.0f && d13_2 <= 0.0f)
        {
            m_v[0].a = 1.0f;
            m_count = 1;
            return;
        }
        // An edge is nearest when the origin projects between its ends and does not lie on the
        // inner side.
        if (d12_1 > 0.0f && d12_2 > 0.0f && d123_3 <= 0.0f)
        {
            const float inv_d12 = 1.0f / (d12_1 + d12_2);
            m_v[0].a = d12_1 * inv_d12;
            m_v[1].a = d12_2 * inv_d12;
            m_count = 2;
            return;
        }
        if (d13_1 > 0.0f && d13_2 > 0.0f && d123_2 <= 0.0f)
        {
            const float inv_d13 = 1.0f / (d13_1 + d13_2);
            m_v[0].a = d13_1 * inv_d13;
            m_v[2].a = d13_2 * inv_d13;
            m_count = 2;
            m_v[1] = m_v[2];
            return;
        }
        if (d12_1 <= 0.0f && d23_2 <= 0.0f)
        {
            m_v[1].a = 1.0f;
            m_count = 1;
            m_v[0] = m_v[1];
            return;
        }
        if (d13_1 <= 0.0f && d23_1 <= 0.0f)
        {
            m_v[2].a = 1.0f;
            m_count = 1;
            m_v[0] = m_v[2];
            return;
        }
        if (d23_1 > 0.0f && d23_2 > 0.0f && d123_1 <= 0.0f)
        {
            const float inv_d23 = 1.0f / (d23_1 + d23_2);
            m_v[1].a = d23_1 * inv_d23;
            m_v[2].a = d23_2 * inv_d23;
            m_count = 2;
            // Slot 0 is free because w1 dropped out; w3 takes it along with its weight.
            m_v[0] = m_v[2];
            return;
        }
        // The three parts add up to n123 squared. For (-1, -1), (3, -1) and (-1, 3) they are 128,
        // 64 and 64, so the weights are 0.5, 0.25 and 0.25.
        const float inv_d123 = 1.0f / (d123_1 + d123_2 + d123_3);
        m_v[0].a = d123_1 * inv_d123;
        m_v[1].a = d123_2 * inv_d123;
        m_v[2].a = d123_3 * inv_d123;
        m_count = 3;
    }

    b2SimplexVertex m_v[3];
    int32_t m_count;
};

constexpr int32_t kMaxDistanceIterations = 20;
}

// The cache is both input and output, so its count must be set before the first call, with 0 for
// no earlier result.
void b2Distance(b2DistanceOutput* output, b2SimplexCache* cache, const b2DistanceInput* input)
{
    ++b2_gjkCalls;
    const b2DistanceProxy* proxyA = &input->proxyA;
    const b2DistanceProxy* proxyB = &input->proxyB;
    const b2Transform transformA = input->transformA;
    const b2Transform transformB = input->transformB;

    b2Simplex simplex;
    simplex.ReadCache(cache, proxyA, transformA, proxyB, transformB);
    b2SimplexVertex* vertices = simplex.m_v;
    int32_t saveA[3], saveB[3];
    int32_t iter = 0;
    while (iter < kMaxDistanceIterations)
    {
        // Saved before solving, which may drop vertices: meeting a just dropped vertex again must
        // also count as no progress.
        const int32_t saveCount = simplex.m_count;
        for (int32_t i = 0; i < saveCount; ++i)
        {
            saveA[i] = vertices[i].indexA;
            saveB[i] = vertices[i].indexB;
        }
        if (simplex.m_count == 2)
            simplex.Solve2();
        else if (simplex.m_count == 3)
            simplex.Solve3();
        // The origin is inside the triangle: the shapes overlap.
        if (simplex.m_count == 3)
            break;
        const b2Vec2 d = simplex.GetSearchDirection();
        // The origin is (nearly) on the simplex: no direction to search in.
        if (d.LengthSquared() < b2_epsilon * b2_epsilon)
            break;
        b2SimplexVertex* vertex = vertices + simplex.m_count;
        // The difference is B minus A, so its farthest point along d takes B's support along d and
        // A's along -d. Each direction is first rotated into the shape's local frame.
        simplex.SetVertex(vertex, proxyA, transformA, proxyA->GetSupport(b2MulT(transformA.q, -d)), proxyB, transformB,
                          proxyB->GetSupport(b2MulT(transformB.q, d)));
        ++iter;
        ++b2_gjkIters;
        // A support point already in the simplex means no further progress.
        bool duplicate = false;
        for (int32_t i = 0; i < saveCount && !duplicate; ++i)
            duplicate = vertex->indexA == saveA[i] && vertex->indexB == saveB[i];
        if (duplicate)
            break;
        // Counted only now, so a duplicate stays outside the simplex and reaches neither the
        // witness points nor the cache.
        ++simplex.m_count;
    }
    b2_gjkMaxIters = b2Max(b2_gjkMaxIters, iter);

    simplex.GetWitnessPoints(&output->pointA, &output->pointB);
    output->distance = (output->pointB - output->pointA).Length();
    output->iterations = iter;
    simplex.WriteCache(cache);

    if (input->useRadii)
    {
        const float rA = proxyA->radius;
        const float rB = proxyB->radius;
        // With radii 0.5 and 1 and cores 4 apart the distance becomes 2.5. The epsilon test keeps
        // a near-zero vector from being normalized.
        if (output->distance > rA + rB && output->distance > b2_epsilon)
        {
            // Move the witness points to the inflated surfaces.
            output->distance -= rA + rB;
            b2Vec2 normal = output->pointB - output->pointA;
            normal.Normalize();
            output->pointA += rA * normal;
            output->pointB -= rB * normal;
        }
        else
        {
            // Touching or overlapping shapes share the midpoint and report 0, so the result
            // carries no penetration depth.
            const b2Vec2 p = 0.5f * (output->pointA + output->pointB);
            output->pointA = p;
            output->pointB = p;
            output->distance = 0.0f;
        }
    }
}

bool b2TestOverlap(const b2Shape* shapeA, int32_t indexA, const b2Shape* shapeB, int32_t indexB, const b2Transform& xfA, const b2Transform& xfB)
{
    b2DistanceInput input;
    input.proxyA.Set(shapeA, indexA);
    input.proxyB.Set(shapeB, indexB);
    input.transformA = xfA;
    input.transformB = xfB;
    input.useRadii = true;
    b2SimplexCache cache;
    // A zero count is enough to start with, since ReadCache looks at the metric only for two or
    // more vertices.
    cache.count = 0;
    b2DistanceOutput output;
    b2Distance(&output, &cache, &input);
    // Overlap yields exactly 0 when radii are used; the small tolerance also accepts shapes
    // separated by no more than rounding error.
    return output.distance < 10.0f * b2_epsilon;
}
}
