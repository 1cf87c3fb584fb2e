#pragma once
#include "External/Physics2DKit/Shape.h"

namespace Physics2DKit
{
// A convex polygon of up to 8 vertices, stored counter-clockwise; normal i is the outward unit
// normal of the edge from vertex i to vertex i+1. Two-vertex polygons (SetAsSegment) stand for
// capsules and rounded segments in the contact generators.
class b2PolygonShape : public b2Shape
{
public:
    b2PolygonShape() : b2Shape(e_polygon, b2_polygonRadius), m_centroid(0.0f, 0.0f), m_count(0) {}

    // The convex hull of the first 8 points, with points closer than 0.0025 welded into one.
    // Degenerate input (fewer than 3 distinct points, or a hull without area) gives the box with
    // corners (±1, ±1).
    void Set(const b2Vec2* points, int32_t count);
    void SetAsBox(float hx, float hy);
    // The same box turned by angle and moved to center.
    void SetAsBox(float hx, float hy, const b2Vec2& center, float angle);
    // A two-vertex polygon start-end; the radius is left as it was.
    void SetAsSegment(const b2Vec2& start, const b2Vec2& end);
    // Whether the points form a polygon that Set keeps as it is.
    static bool Validate(const b2Vec2* points, int32_t count);

    b2Shape* Clone(b2BlockAllocator* allocator) const override;
    int32_t GetChildCount() const override { return 1; }
    bool TestPoint(const b2Transform& xf, const b2Vec2& p) const override;
    // A ray that starts inside misses; a rounded polygon is cast edge by edge as capsules.
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32_t childIndex) const override;
    void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const override;
    // An outline without area (a segment, collinear points) has mass 0 and its centre at the mean
    // of its vertices, so that no division by a zero area reaches a body.
    void ComputeMass(b2MassData* massData, float density) const override;
    float GetEffectiveRadius() const override { return b2RoundedSkinRadius(m_radius); }

    b2Vec2 m_centroid;
    b2Vec2 m_vertices[b2_maxPolygonVertices];
    b2Vec2 m_normals[b2_maxPolygonVertices];
    int32_t m_count;
};
}
