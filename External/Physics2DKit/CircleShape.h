#pragma once
#include "External/Physics2DKit/Shape.h"

namespace Physics2DKit
{
class b2CircleShape : public b2Shape
{
public:
    b2CircleShape() : b2Shape(e_circle, 0.0f), m_p(0.0f, 0.0f) {}

    b2Shape* Clone(b2BlockAllocator* allocator) const override;
    int32_t GetChildCount() const override { return 1; }
    bool TestPoint(const b2Transform& xf, const b2Vec2& p) const override;
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32_t childIndex) const override;
    void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const override;
    void ComputeMass(b2MassData* massData, float density) const override;

    b2Vec2 m_p;  // centre
};

// The ray against a disc at centre (world space): the near crossing, if it lies within the ray.
bool b2RayCastDisc(b2RayCastOutput* output, const b2RayCastInput& input, const b2Vec2& center, float radius);
}
