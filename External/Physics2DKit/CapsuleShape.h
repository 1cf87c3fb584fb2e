#pragma once
#include "External/Physics2DKit/Shape.h"

namespace Physics2DKit
{
// A segment between two centres swept by the radius.
class b2CapsuleShape : public b2Shape
{
public:
    b2CapsuleShape() : b2Shape(e_capsule, b2_polygonRadius), m_p1(0.0f, 0.0f), m_p2(0.0f, 0.0f) {}

    void Set(const b2Vec2& p1, const b2Vec2& p2, float radius);
    // Centres (0, -length/2) and (0, length/2).
    void SetVertical(float radius, float length);
    // Centres (-length/2, 0) and (length/2, 0).
    void SetHorizontal(float radius, float length);
    // The same pairs of centres turned by angle and moved to center.
    void SetVertical(const b2Vec2& center, float radius, float length, float angle);
    void SetHorizontal(const b2Vec2& center, float radius, float length, float angle);

    b2Shape* Clone(b2BlockAllocator* allocator) const override;
    int32_t GetChildCount() const override { return 1; }
    bool TestPoint(const b2Transform& xf, const b2Vec2& p) const override;
    // A ray that starts inside the capsule reports nothing.
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32_t childIndex) const override;
    void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const override;
    void ComputeMass(b2MassData* massData, float density) const override;

    b2Vec2 m_p1, m_p2;
};
}
