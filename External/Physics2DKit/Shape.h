#pragma once
// The collision geometry of a fixture, in the body's frame. Five kinds answer point, ray, box
// and mass questions; the contact generators, distance and time of impact read their geometry
// directly.
#include "External/Physics2DKit/Collision.h"

namespace Physics2DKit
{
class b2BlockAllocator;

class b2Shape
{
public:
    enum Type
    {
        e_circle = 0,
        e_edge = 1,
        e_polygon = 2,
        e_chain = 3,
        e_capsule = 4,
        e_typeCount = 5,
    };

    virtual ~b2Shape() {}
    // A copy of the same kind from the block allocator, every field copied.
    virtual b2Shape* Clone(b2BlockAllocator* allocator) const = 0;
    virtual int32_t GetChildCount() const = 0;
    // p in world space, xf the body transform.
    virtual bool TestPoint(const b2Transform& xf, const b2Vec2& p) const = 0;
    virtual bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32_t childIndex) const = 0;
    virtual void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const = 0;
    virtual void ComputeMass(b2MassData* massData, float density) const = 0;
    // The radius point and ray queries see. Polygons, edges and chains whose skin is larger than
    // the contact offset are rounded by the difference.
    virtual float GetEffectiveRadius() const { return m_radius; }

    Type GetType() const { return m_type; }

    Type m_type;
    float m_radius;

protected:
    b2Shape(Type type, float radius) : m_type(type), m_radius(radius) {}
    b2Shape(const b2Shape&) = default;
    b2Shape& operator=(const b2Shape&) = default;
};

// The rounding radius of a polygon, edge or chain skin: the part above the contact offset.
inline float b2RoundedSkinRadius(float radius)
{
    return radius <= b2_polygonRadius ? radius : radius - b2_polygonRadius;
}
inline bool b2IsRoundedSkin(float radius)
{
    return radius > b2_polygonRadius;
}
}
