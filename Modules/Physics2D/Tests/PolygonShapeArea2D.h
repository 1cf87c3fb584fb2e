#pragma once
// The signed area of a world polygon shape (positive counter-clockwise).
#include "External/Physics2DKit/PolygonShape.h"

namespace physics2dtests
{
inline float PolygonShapeArea(const Physics2DKit::b2PolygonShape& polygon)
{
    float twice = 0.0f;
    for (int32_t i = 0; i < polygon.m_count; ++i)
    {
        const Physics2DKit::b2Vec2& a = polygon.m_vertices[i];
        const Physics2DKit::b2Vec2& b = polygon.m_vertices[(i + 1) % polygon.m_count];
        twice += a.x * b.y - a.y * b.x;
    }
    return twice * 0.5f;
}
} // namespace physics2dtests
