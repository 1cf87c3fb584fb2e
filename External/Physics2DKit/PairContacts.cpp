#include "External/Physics2DKit/Internal/PairContacts.h"

#include <new>

#include "External/Physics2DKit/BlockAllocator.h"
#include "External/Physics2DKit/CapsuleShape.h"
#include "External/Physics2DKit/ChainShape.h"
#include "External/Physics2DKit/CircleShape.h"
#include "External/Physics2DKit/EdgeShape.h"
#include "External/Physics2DKit/PolygonShape.h"

namespace Physics2DKit
{
namespace
{
// A two-vertex polygon standing for a rounded segment in the rounded-polygon generator.
b2PolygonShape SegmentPolygon(const b2Vec2& start, const b2Vec2& end, float radius)
{
    b2PolygonShape polygon;
    polygon.SetAsSegment(start, end);
    polygon.m_radius = radius;
    return polygon;
}

b2PolygonShape CapsulePolygon(const b2Shape* shape)
{
    const b2CapsuleShape* capsule = static_cast<const b2CapsuleShape*>(shape);
    return SegmentPolygon(capsule->m_p1, capsule->m_p2, capsule->m_radius);
}

b2PolygonShape ChainSegmentPolygon(const b2Shape* shape, int32_t index)
{
    const b2ChainShape* chain = static_cast<const b2ChainShape*>(shape);
    return SegmentPolygon(chain->m_vertices[index], chain->GetChildEnd(index), chain->m_radius);
}
}

// Chain classes keep the child indices; every other class has one child per shape.
#define PHYSICS2D_PAIR_LIFETIME(Name, keepIndices)                                                                         \
    b2Contact* Name::Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB, b2BlockAllocator* allocator) \
    {                                                                                                                      \
        void* memory = allocator->Allocate(sizeof(Name));                                                                  \
        return new (memory) Name(fixtureA, keepIndices ? indexA : 0, fixtureB, keepIndices ? indexB : 0);                 \
    }                                                                                                                      \
    void Name::Destroy(b2Contact* contact, b2BlockAllocator* allocator)                                                    \
    {                                                                                                                      \
        static_cast<Name*>(contact)->~Name();                                                                              \
        allocator->Free(contact, sizeof(Name));                                                                            \
    }

PHYSICS2D_PAIR_LIFETIME(b2CircleContact, false)
PHYSICS2D_PAIR_LIFETIME(b2EdgeAndCircleContact, false)
PHYSICS2D_PAIR_LIFETIME(b2EdgeAndPolygonContact, false)
PHYSICS2D_PAIR_LIFETIME(b2EdgeAndCapsuleContact, false)
PHYSICS2D_PAIR_LIFETIME(b2PolygonAndCircleContact, false)
PHYSICS2D_PAIR_LIFETIME(b2PolygonContact, false)
PHYSICS2D_PAIR_LIFETIME(b2PolygonAndCapsuleContact, false)
PHYSICS2D_PAIR_LIFETIME(b2ChainAndCircleContact, true)
PHYSICS2D_PAIR_LIFETIME(b2ChainAndPolygonContact, true)
PHYSICS2D_PAIR_LIFETIME(b2ChainAndCapsuleContact, true)
PHYSICS2D_PAIR_LIFETIME(b2CapsuleAndCircleContact, false)
PHYSICS2D_PAIR_LIFETIME(b2CapsuleContact, false)
#undef PHYSICS2D_PAIR_LIFETIME

void b2CircleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    b2CollideCircles(manifold, static_cast<b2CircleShape*>(m_fixtureA->GetShape()), xfA, static_cast<b2CircleShape*>(m_fixtureB->GetShape()), xfB);
}

void b2EdgeAndCircleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    b2CollideEdgeAndCircle(manifold, static_cast<b2EdgeShape*>(m_fixtureA->GetShape()), xfA, static_cast<b2CircleShape*>(m_fixtureB->GetShape()),
                           xfB);
}

void b2EdgeAndPolygonContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    b2CollideEdgeAndPolygon(manifold, static_cast<b2EdgeShape*>(m_fixtureA->GetShape()), xfA,
                            static_cast<b2PolygonShape*>(m_fixtureB->GetShape()), xfB);
}

void b2EdgeAndCapsuleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    const b2EdgeShape* edge = static_cast<const b2EdgeShape*>(m_fixtureA->GetShape());
    const b2PolygonShape segmentA = SegmentPolygon(edge->m_vertex1, edge->m_vertex2, edge->m_radius);
    const b2PolygonShape segmentB = CapsulePolygon(m_fixtureB->GetShape());
    b2CollideRoundedPolygons(manifold, &segmentA, xfA, &segmentB, xfB);
}

void b2PolygonAndCircleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    b2CollidePolygonAndCircle(manifold, static_cast<b2PolygonShape*>(m_fixtureA->GetShape()), xfA,
                              static_cast<b2CircleShape*>(m_fixtureB->GetShape()), xfB);
}

void b2PolygonContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    const b2PolygonShape* polygonA = static_cast<const b2PolygonShape*>(m_fixtureA->GetShape());
    const b2PolygonShape* polygonB = static_cast<const b2PolygonShape*>(m_fixtureB->GetShape());
    // Skins up to the contact offset are the sharp routine's own margin; thicker ones are rounded.
    if (b2_polygonRadius >= polygonA->m_radius && b2_polygonRadius >= polygonB->m_radius)
        b2CollidePolygons(manifold, polygonA, xfA, polygonB, xfB);
    else
        b2CollideRoundedPolygons(manifold, polygonA, xfA, polygonB, xfB);
}

void b2PolygonAndCapsuleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    const b2PolygonShape segmentB = CapsulePolygon(m_fixtureB->GetShape());
    b2CollideRoundedPolygons(manifold, static_cast<b2PolygonShape*>(m_fixtureA->GetShape()), xfA, &segmentB, xfB);
}

void b2ChainAndCircleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    b2EdgeShape edge;
    static_cast<const b2ChainShape*>(m_fixtureA->GetShape())->GetChildEdge(&edge, m_indexA);
    b2CollideEdgeAndCircle(manifold, &edge, xfA, static_cast<b2CircleShape*>(m_fixtureB->GetShape()), xfB);
}

void b2ChainAndPolygonContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    const b2ChainShape* chain = static_cast<const b2ChainShape*>(m_fixtureA->GetShape());
    const b2PolygonShape* polygon = static_cast<const b2PolygonShape*>(m_fixtureB->GetShape());
    if (b2_polygonRadius >= chain->m_radius && b2_polygonRadius >= polygon->m_radius)
    {
        b2EdgeShape edge;
        chain->GetChildEdge(&edge, m_indexA);
        b2CollideEdgeAndPolygon(manifold, &edge, xfA, polygon, xfB);
        return;
    }
    const b2PolygonShape segment = ChainSegmentPolygon(chain, m_indexA);
    b2CollideRoundedPolygons(manifold, &segment, xfA, polygon, xfB);
}

void b2ChainAndCapsuleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    const b2PolygonShape segmentA = ChainSegmentPolygon(m_fixtureA->GetShape(), m_indexA);
    const b2PolygonShape segmentB = CapsulePolygon(m_fixtureB->GetShape());
    b2CollideRoundedPolygons(manifold, &segmentA, xfA, &segmentB, xfB);
}

void b2CapsuleAndCircleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    const b2PolygonShape segmentA = CapsulePolygon(m_fixtureA->GetShape());
    b2CollidePolygonAndCircle(manifold, &segmentA, xfA, static_cast<b2CircleShape*>(m_fixtureB->GetShape()), xfB);
}

void b2CapsuleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    const b2PolygonShape segmentA = CapsulePolygon(m_fixtureA->GetShape());
    const b2PolygonShape segmentB = CapsulePolygon(m_fixtureB->GetShape());
    b2CollideRoundedPolygons(manifold, &segmentA, xfA, &segmentB, xfB);
}
}
