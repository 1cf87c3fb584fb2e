#pragma once
// The interface through which a world draws itself for debugging. The flags word says what to
// draw; nothing in the engine implements it.
#include "External/Physics2DKit/Math.h"

namespace Physics2DKit
{
struct b2Color
{
    b2Color() = default;
    constexpr b2Color(float rIn, float gIn, float bIn) : r(rIn), g(gIn), b(bIn) {}
    float r, g, b;
};

class b2Draw
{
public:
    enum
    {
        e_shapeBit = 0x0001,
        e_jointBit = 0x0002,
        e_aabbBit = 0x0004,
        e_pairBit = 0x0008,
        e_centerOfMassBit = 0x0010,
    };

    b2Draw() : m_drawFlags(0) {}
    virtual ~b2Draw() {}

    void SetFlags(uint32_t flags) { m_drawFlags = flags; }
    uint32_t GetFlags() const { return m_drawFlags; }
    void AppendFlags(uint32_t flags) { m_drawFlags |= flags; }
    void ClearFlags(uint32_t flags) { m_drawFlags &= ~flags; }

    virtual void DrawPolygon(const b2Vec2* vertices, int32_t vertexCount, const b2Color& color) = 0;
    virtual void DrawSolidPolygon(const b2Vec2* vertices, int32_t vertexCount, const b2Color& color) = 0;
    virtual void DrawCircle(const b2Vec2& center, float radius, const b2Color& color) = 0;
    // The axis shows the rotation.
    virtual void DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis, const b2Color& color) = 0;
    virtual void DrawCapsule(const b2Vec2& p1, const b2Vec2& p2, float radius, const b2Color& color) = 0;
    // Between the two end centres.
    virtual void DrawSolidCapsule(const b2Vec2& p1, const b2Vec2& p2, float radius, const b2Color& color) = 0;
    virtual void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) = 0;
    // The axes of a transform.
    virtual void DrawTransform(const b2Transform& xf) = 0;

protected:
    uint32_t m_drawFlags;
};
}
