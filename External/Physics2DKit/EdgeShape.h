#pragma once
#include "External/Physics2DKit/Shape.h"

namespace Physics2DKit
{
// One segment with optional neighbours before and after, which smooth contacts along chains.
class b2EdgeShape : public b2Shape
{
public:
    b2EdgeShape()
        : b2Shape(e_edge, b2_polygonRadius), m_vertex1(0.0f, 0.0f), m_vertex2(0.0f, 0.0f), m_vertex0(0.0f, 0.0f), m_vertex3(0.0f, 0.0f),
          m_hasVertex0(false), m_hasVertex3(false)
    {
    }

    // The segment start-end without neighbours.
    void Set(const b2Vec2& start, const b2Vec2& end);

    b2Shape* Clone(b2BlockAllocator* allocator) const override;
    int32_t GetChildCount() const override { return 1; }
    bool TestPoint(const b2Transform& xf, const b2Vec2& p) const override;
    // Hit from either side; a rounded edge is cast as a capsule.
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32_t childIndex) const override;
    void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const override;
    void ComputeMass(b2MassData* massData, float density) const override;
    float GetEffectiveRadius() const override { return b2RoundedSkinRadius(m_radius); }

    b2Vec2 m_vertex1, m_vertex2;  // the segment
    b2Vec2 m_vertex0, m_vertex3;  // neighbours before and after
    bool m_hasVertex0, m_hasVertex3;
};

// The two-vertex ray test of an edge vertex1-vertex2 in the frame xf (no rounding).
bool b2RayCastSegment(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, const b2Vec2& vertex1, const b2Vec2& vertex2);
// The ray against the capsule vertex1-vertex2 of the given radius in the frame xf.
bool b2RayCastRoundedSegment(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, const b2Vec2& vertex1,
                             const b2Vec2& vertex2, float radius);
}
