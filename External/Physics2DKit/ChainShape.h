#pragma once
#include "External/Physics2DKit/Shape.h"

namespace Physics2DKit
{
class b2EdgeShape;

// An open chain or a closed loop of segments; segment i joins vertex i and vertex i+1. The chain
// owns its vertex array (from b2Alloc) for as long as it lives.
class b2ChainShape : public b2Shape
{
public:
    b2ChainShape()
        : b2Shape(e_chain, b2_polygonRadius), m_vertices(nullptr), m_count(0), m_prevVertex(0.0f, 0.0f), m_nextVertex(0.0f, 0.0f),
          m_hasPrevVertex(false), m_hasNextVertex(false)
    {
    }
    ~b2ChainShape() override;
    b2ChainShape(const b2ChainShape&) = delete;
    b2ChainShape& operator=(const b2ChainShape&) = delete;

    // Releases the vertices.
    void Clear();
    // Copies count vertices (replacing any held before); no neighbours.
    void CreateChain(const b2Vec2* vertices, int32_t count);
    // Stores count + 1 vertices, the last a copy of the first, with both neighbours set so the
    // loop is smooth where it closes. Fewer than 3 points leave the chain unchanged.
    void CreateLoop(const b2Vec2* vertices, int32_t count);
    void SetPrevVertex(const b2Vec2& prevVertex);
    void SetNextVertex(const b2Vec2& nextVertex);
    // Child index as an edge with its neighbours and the chain's radius.
    void GetChildEdge(b2EdgeShape* edge, int32_t index) const;

    b2Shape* Clone(b2BlockAllocator* allocator) const override;
    // One segment fewer than vertices; none for an empty chain.
    int32_t GetChildCount() const override { return m_count > 1 ? m_count - 1 : 0; }
    bool TestPoint(const b2Transform& xf, const b2Vec2& p) const override;
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32_t childIndex) const override;
    void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const override;
    void ComputeMass(b2MassData* massData, float density) const override;
    float GetEffectiveRadius() const override { return b2RoundedSkinRadius(m_radius); }

    // The end vertex of segment childIndex (vertex 0 past the last stored one).
    const b2Vec2& GetChildEnd(int32_t childIndex) const { return m_vertices[childIndex + 1 == m_count ? 0 : childIndex + 1]; }

    b2Vec2* m_vertices;
    int32_t m_count;
    b2Vec2 m_prevVertex, m_nextVertex;
    bool m_hasPrevVertex, m_hasNextVertex;

private:
    void CopyVertices(const b2Vec2* vertices, int32_t count);
};
}
