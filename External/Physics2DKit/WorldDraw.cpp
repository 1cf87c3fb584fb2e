// The world's debug drawing: shapes coloured by body state, joints, broad-phase boxes and centres
// of mass, through the draw object a caller installs. The player installs none.
#include "External/Physics2DKit/CapsuleShape.h"
#include "External/Physics2DKit/ChainShape.h"
#include "External/Physics2DKit/CircleShape.h"
#include "External/Physics2DKit/Draw.h"
#include "External/Physics2DKit/EdgeShape.h"
#include "External/Physics2DKit/Fixture.h"
#include "External/Physics2DKit/PolygonShape.h"
#include "External/Physics2DKit/PulleyJoint.h"
#include "External/Physics2DKit/World.h"

namespace Physics2DKit
{
namespace
{
// The small circle marking each chain vertex that starts a segment.
constexpr float kChainVertexRadius = 0.05f;

// The tests run from most to least binding and the first match wins. An inactive static body gets
// the inactive colour, and a sleeping kinematic body still gets the kinematic one, so only active
// dynamic bodies show whether they sleep.
b2Color BodyColor(const b2Body* b)
{
    if (!b->IsActive())
        return b2Color(0.5f, 0.5f, 0.3f);
    if (b->GetType() == b2_staticBody)
        return b2Color(0.5f, 0.9f, 0.5f);
    if (b->GetType() == b2_kinematicBody)
        return b2Color(0.5f, 0.5f, 0.9f);
    if (!b->IsAwake())
        return b2Color(0.6f, 0.6f, 0.6f);
    return b2Color(0.9f, 0.7f, 0.7f);
}
}

// Takes the shape's local geometry into the world through xf and hands it to m_debugDraw without
// testing that pointer. DrawDebugData has already returned when no draw object is set, so any new
// caller must make the same check.
void b2World::DrawShape(b2Fixture* fixture, const b2Transform& xf, const b2Color& color)
{
    switch (fixture->GetType())
    {
    case b2Shape::e_circle:
    {
        const b2CircleShape* circle = static_cast<const b2CircleShape*>(fixture->GetShape());
        b2Vec2 center = b2Mul(xf, circle->m_p);
        // Uses the rotation xf.q alone, because a direction must not be shifted by the position. A
        // body turned by a quarter turn gives the axis (0, 1), which makes its angle visible on a
        // round shape.
        b2Vec2 axis = b2Mul(xf.q, b2Vec2(1.0f, 0.0f));
        m_debugDraw->DrawSolidCircle(center, circle->m_radius, axis, color);
        break;
    }
    case b2Shape::e_edge:
    {
        const b2EdgeShape* edge = static_cast<const b2EdgeShape*>(fixture->GetShape());
        m_debugDraw->DrawSegment(b2Mul(xf, edge->m_vertex1), b2Mul(xf, edge->m_vertex2), color);
        break;
    }
    case b2Shape::e_chain:
    {
        const b2ChainShape* chain = static_cast<const b2ChainShape*>(fixture->GetShape());
        // Fewer than two vertices make no segment, and the check also keeps m_vertices[0] from
        // being read on an empty chain.
        if (chain->m_count < 2)
            break;
        b2Vec2 start = b2Mul(xf, chain->m_vertices[0]);
        // Each end becomes the next start, so every vertex is transformed once. Four vertices give
        // three segments and circles at vertices 0, 1 and 2; the last vertex gets none.
        for (int32_t i = 1; i < chain->m_count; ++i)
        {
            b2Vec2 end = b2Mul(xf, chain->m_vertices[i]);
            m_debugDraw->DrawSegment(start, end, color);
            m_debugDraw->DrawCircle(start, kChainVertexRadius, color);
            start = end;
        }
        break;
    }
    case b2Shape::e_polygon:
    {
        const b2PolygonShape* poly = static_cast<const b2PolygonShape*>(fixture->GetShape());
        // The fixed stack array relies on m_count never exceeding b2_maxPolygonVertices.
        b2Vec2 vertices[b2_maxPolygonVertices];
        const int32_t count = poly->m_count;
        for (int32_t i = 0; i < count; ++i)
            vertices[i] = b2Mul(xf, poly->m_vertices[i]);
        m_debugDraw->DrawSolidPolygon(vertices, count, color);
        break;
    }
    case b2Shape::e_capsule:
    {
        const b2CapsuleShape* capsule = static_cast<const b2CapsuleShape*>(fixture->GetShape());
        m_debugDraw->DrawSolidCapsule(b2Mul(xf, capsule->m_p1), b2Mul(xf, capsule->m_p2), capsule->m_radius, color);
        break;
    }
    default:
        break;
    }
}

void b2World::DrawJoint(b2Joint* joint)
{
    const b2Vec2 x1 = joint->GetBodyA()->GetTransform().p;
    const b2Vec2 x2 = joint->GetBodyB()->GetTransform().p;
    const b2Vec2 p1 = joint->GetAnchorA();
    const b2Vec2 p2 = joint->GetAnchorB();
    const b2Color color(0.5f, 0.8f, 0.8f);

    switch (joint->GetType())
    {
    case e_distanceJoint:
        m_debugDraw->DrawSegment(p1, p2, color);
        break;
    case e_pulleyJoint:
    {
        // Three lines: each body anchor to its own ground anchor, and a bar between the two ground
        // anchors.
        const b2PulleyJoint* pulley = static_cast<const b2PulleyJoint*>(joint);
        const b2Vec2 s1 = pulley->GetGroundAnchorA();
        const b2Vec2 s2 = pulley->GetGroundAnchorB();
        m_debugDraw->DrawSegment(s1, p1, color);
        m_debugDraw->DrawSegment(s2, p2, color);
        m_debugDraw->DrawSegment(s1, s2, color);
        break;
    }
    case e_mouseJoint:
        break;
    default:
        // A path from body A's origin through both anchors to body B's origin. Where a joint holds
        // the anchors together, the middle segment shrinks to almost nothing.
        m_debugDraw->DrawSegment(x1, p1, color);
        m_debugDraw->DrawSegment(p1, p2, color);
        m_debugDraw->DrawSegment(x2, p2, color);
        break;
    }
}

void b2World::DrawDebugData()
{
    if (m_debugDraw == nullptr)
        return;
    const uint32_t flags = m_debugDraw->GetFlags();

    if (flags & b2Draw::e_shapeBit)
    {
        for (b2Body* b = m_bodyList; b; b = b->GetNext())
        {
            const b2Color color = BodyColor(b);
            for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext())
                DrawShape(f, b->GetTransform(), color);
        }
    }

    if (flags & b2Draw::e_jointBit)
    {
        for (b2Joint* j = m_jointList; j; j = j->GetNext())
            DrawJoint(j);
    }

    if (flags & b2Draw::e_aabbBit)
    {
        const b2Color color(0.9f, 0.3f, 0.9f);
        const b2BroadPhase& broadPhase = m_contactManager.m_broadPhase;
        for (b2Body* b = m_bodyList; b; b = b->GetNext())
        {
            // Inactive bodies get no boxes, although the shape pass above still draws them.
            if (!b->IsActive())
                continue;
            for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext())
            {
                // A fixture may have several proxies, as a chain does for its children, and each
                // has its own box in the tree.
                for (int32_t i = 0; i < f->GetProxyCount(); ++i)
                {
                    const b2AABB& aabb = broadPhase.GetFatAABB(f->GetProxy(i)->proxyId);
                    // Corners in counter-clockwise order: a box from (0, 0) to (2, 1) gives (0,
                    // 0), (2, 0), (2, 1), (0, 1).
                    b2Vec2 vs[4] = {b2Vec2(aabb.lowerBound.x, aabb.lowerBound.y), b2Vec2(aabb.upperBound.x, aabb.lowerBound.y),
                                    b2Vec2(aabb.upperBound.x, aabb.upperBound.y), b2Vec2(aabb.lowerBound.x, aabb.upperBound.y)};
                    m_debugDraw->DrawPolygon(vs, 4, color);
                }
            }
        }
    }

    if (flags & b2Draw::e_centerOfMassBit)
    {
        for (b2Body* b = m_bodyList; b; b = b->GetNext())
        {
            // Works on a copy, so moving the axes to the centre of mass leaves the body where it
            // is and keeps its rotation.
            b2Transform xf = b->GetTransform();
            xf.p = b->GetWorldCenter();
            m_debugDraw->DrawTransform(xf);
        }
    }
}
}
