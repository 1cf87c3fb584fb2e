/*
 * Holds the vertices of a chain in one owned array and presents each segment as a child shape.
 * Every way of filling the chain releases the old array first. GetChildEdge hands out a segment
 * together with the vertices before and after it, taken from the array or, at the two ends, from
 * the separately stored neighbours. Ray casts and bounding boxes need just the segment's own two
 * ends.
 */
#include "External/Physics2DKit/ChainShape.h"

#include <cstring>
#include <new>

#include "External/Physics2DKit/BlockAllocator.h"
#include "External/Physics2DKit/EdgeShape.h"
#include "External/Physics2DKit/Internal/SegmentGeometry.h"

namespace Physics2DKit
{
b2ChainShape::~b2ChainShape()
{
    Clear();
}

void b2ChainShape::Clear()
{
    // Resetting the pointer keeps a later Clear or the destructor from freeing the array twice.
    // The neighbour vertices and their flags are left as they are.
    b2Free(m_vertices);
    m_vertices = nullptr;
    m_count = 0;
}

void b2ChainShape::CopyVertices(const b2Vec2* vertices, int32_t count)
{
    // The old array goes before the copy is made, so vertices must not point into this chain's own
    // array. A count of zero or less leaves the chain empty.
    Clear();
    if (count <= 0)
        return;
    m_vertices = static_cast<b2Vec2*>(b2Alloc(count * int32_t(sizeof(b2Vec2))));
    memcpy(m_vertices, vertices, size_t(count) * sizeof(b2Vec2));
    m_count = count;
}

void b2ChainShape::CreateChain(const b2Vec2* vertices, int32_t count)
{
    CopyVertices(vertices, count);
    m_prevVertex.SetZero();
    m_nextVertex.SetZero();
    // Drops the neighbours a former loop may have left behind.
    m_hasPrevVertex = false;
    m_hasNextVertex = false;
}

void b2ChainShape::CreateLoop(const b2Vec2* vertices, int32_t count)
{
    if (count < 3)
        return;
    Clear();
    m_count = count + 1;
    m_vertices = static_cast<b2Vec2*>(b2Alloc(m_count * int32_t(sizeof(b2Vec2))));
    memcpy(m_vertices, vertices, size_t(count) * sizeof(b2Vec2));
    // Points A, B, C are stored as A, B, C, A, giving three segments. The neighbour before the
    // first segment is then C, and the one after the last is B.
    m_vertices[count] = m_vertices[0];
    m_prevVertex = m_vertices[m_count - 2];
    m_nextVertex = m_vertices[1];
    m_hasPrevVertex = true;
    m_hasNextVertex = true;
}

void b2ChainShape::SetPrevVertex(const b2Vec2& prevVertex)
{
    m_prevVertex = prevVertex;
    m_hasPrevVertex = true;
}

void b2ChainShape::SetNextVertex(const b2Vec2& nextVertex)
{
    m_nextVertex = nextVertex;
    m_hasNextVertex = true;
}

void b2ChainShape::GetChildEdge(b2EdgeShape* edge, int32_t index) const
{
    // The index must lie between 0 and GetChildCount() - 1; nothing here checks it.
    edge->m_type = e_edge;
    edge->m_radius = m_radius;
    edge->m_vertex1 = m_vertices[index];
    edge->m_vertex2 = m_vertices[index + 1];
    if (index > 0)
    {
        edge->m_vertex0 = m_vertices[index - 1];
        edge->m_hasVertex0 = true;
    }
    else
    {
        edge->m_vertex0 = m_prevVertex;
        edge->m_hasVertex0 = m_hasPrevVertex;
    }
    // With 4 vertices, segments 0 and 1 find their following vertex in the array, while segment 2,
    // the last, falls back on m_nextVertex.
    if (index < m_count - 2)
    {
        edge->m_vertex3 = m_vertices[index + 2];
        edge->m_hasVertex3 = true;
    }
    else
    {
        edge->m_vertex3 = m_nextVertex;
        edge->m_hasVertex3 = m_hasNextVertex;
    }
}

b2Shape* b2ChainShape::Clone(b2BlockAllocator* allocator) const
{
    // The copy constructor is deleted because two chains must not own one array; the clone starts
    // empty and CopyVertices gives it an array of its own.
    b2ChainShape* clone = new (allocator->Allocate(sizeof(b2ChainShape))) b2ChainShape;
    clone->m_radius = m_radius;
    clone->CopyVertices(m_vertices, m_count);
    clone->m_prevVertex = m_prevVertex;
    clone->m_nextVertex = m_nextVertex;
    clone->m_hasPrevVertex = m_hasPrevVertex;
    clone->m_hasNextVertex = m_hasNextVertex;
    return clone;
}

bool b2ChainShape::TestPoint(const b2Transform& xf, const b2Vec2& p) const
{
    if (m_count < 2)
        return false;
    // One inverse transform of the point replaces transforming every vertex.
    const b2Vec2 local = b2MulT(xf, p);
    // Only a skin thicker than the contact offset rounds the chain: a thinner one would give a
    // negative radius, whose square would still hold points.
    const float radius = b2IsRoundedSkin(m_radius) ? m_radius - b2_polygonRadius : 0.0f;
    for (int32_t i = 0; i + 1 < m_count; ++i)
    {
        if (b2IsWithinSegmentRadius(local, m_vertices[i], m_vertices[i + 1], radius))
            return true;
    }
    return false;
}

bool b2ChainShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32_t childIndex) const
{
    b2EdgeShape edge;
    edge.m_radius = m_radius;
    edge.Set(m_vertices[childIndex], GetChildEnd(childIndex));
    // The index has already picked the segment, so the temporary edge is asked for its child 0.
    return edge.RayCast(output, input, xf, 0);
}

void b2ChainShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const
{
    const b2Vec2 v1 = b2Mul(xf, m_vertices[childIndex]);
    const b2Vec2 v2 = b2Mul(xf, GetChildEnd(childIndex));
    const float radius = includeRadius ? GetEffectiveRadius() : 0.0f;
    const b2Vec2 r(radius, radius);
    aabb->lowerBound = b2Min(v1, v2) - r;
    aabb->upperBound = b2Max(v1, v2) + r;
}

void b2ChainShape::ComputeMass(b2MassData* massData, float density) const
{
    // Segments enclose no area, so the chain has no mass whatever the density.
    massData->mass = 0.0f;
    massData->center.SetZero();
    massData->I = 0.0f;
    massData->area = 0.0f;
}
}
