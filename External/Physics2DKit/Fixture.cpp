/*
 * Binds a cloned shape to a body and keeps its broad-phase entries in step with the body's motion.
 * Create allocates the clone and the proxy array, CreateProxies registers the children,
 * Synchronize moves them, DestroyProxies unregisters them and Destroy releases the memory, and the
 * calls must come in that order. m_proxyCount says how many proxies are registered at present, not
 * how many the array can hold. Changes to the filter or the sensor switch are passed on to
 * contacts, the broad-phase or the world, and Dump logs the fixture as C++ source.
 */
#include "External/Physics2DKit/Fixture.h"

#include "External/Physics2DKit/BlockAllocator.h"
#include "External/Physics2DKit/BroadPhase.h"
#include "External/Physics2DKit/CapsuleShape.h"
#include "External/Physics2DKit/ChainShape.h"
#include "External/Physics2DKit/CircleShape.h"
#include "External/Physics2DKit/Contact.h"
#include "External/Physics2DKit/EdgeShape.h"
#include "External/Physics2DKit/PolygonShape.h"
#include "External/Physics2DKit/World.h"

namespace Physics2DKit
{
// Destroy hands this size back to the allocator, so it has to equal the size that the shape's
// Clone asked for. A new kind of shape needs its own case here; an unknown one yields 0.
int32_t b2ShapeBlockSize(b2Shape::Type type)
{
    switch (type)
    {
        case b2Shape::e_circle: return int32_t(sizeof(b2CircleShape));
        case b2Shape::e_edge: return int32_t(sizeof(b2EdgeShape));
        case b2Shape::e_polygon: return int32_t(sizeof(b2PolygonShape));
        case b2Shape::e_chain: return int32_t(sizeof(b2ChainShape));
        case b2Shape::e_capsule: return int32_t(sizeof(b2CapsuleShape));
        default: return 0;
    }
}

b2Fixture::b2Fixture()
    : m_massData{0.0f, b2Vec2(0.0f, 0.0f), 0.0f, 0.0f}, m_density(0.0f), m_next(nullptr), m_body(nullptr), m_shape(nullptr),
      m_friction(0.0f), m_restitution(0.0f), m_proxies(nullptr), m_proxyCount(0), m_isSensor(false), m_userData(nullptr), m_ownerTag(0)
{
}

void b2Fixture::Create(b2BlockAllocator* allocator, b2Body* body, const b2FixtureDef* def)
{
    m_userData = def->userData;
    m_ownerTag = def->ownerTag;
    m_friction = def->friction;
    m_restitution = def->restitution;
    m_body = body;
    m_next = nullptr;
    m_filter = def->filter;
    m_isSensor = def->isSensor;
    // The fixture owns this copy, so the definition's shape need not outlive the call.
    m_shape = def->shape->Clone(allocator);

    const int32_t childCount = m_shape->GetChildCount();
    m_proxies = static_cast<b2FixtureProxy*>(allocator->Allocate(childCount * int32_t(sizeof(b2FixtureProxy))));
    for (int32_t i = 0; i < childCount; ++i)
    {
        // The allocator returns raw memory, so each entry is marked as unregistered. Its box and
        // child index stay unset until CreateProxies.
        m_proxies[i].fixture = nullptr;
        m_proxies[i].proxyId = b2BroadPhase::e_nullProxy;
    }
    // The array has room for every child, but nothing is registered yet, and loops over
    // m_proxyCount do nothing until CreateProxies runs.
    m_proxyCount = 0;
    m_density = def->density;
    m_massData = {0.0f, b2Vec2(0.0f, 0.0f), 0.0f, 0.0f};
}

void b2Fixture::Destroy(b2BlockAllocator* allocator)
{
    // The count comes from the shape because DestroyProxies has already set m_proxyCount to zero.
    // It must equal the count at Create, since the block is freed by size, and it has to be read
    // while the shape still exists.
    const int32_t childCount = m_shape->GetChildCount();
    allocator->Free(m_proxies, childCount * int32_t(sizeof(b2FixtureProxy)));
    m_proxies = nullptr;
    // The type is read before the destructor runs, as the object may not be asked for it
    // afterwards.
    const b2Shape::Type type = m_shape->GetType();
    m_shape->~b2Shape();
    allocator->Free(m_shape, b2ShapeBlockSize(type));
    m_shape = nullptr;
}

void b2Fixture::CreateProxies(b2BroadPhase* broadPhase, const b2Transform& xf)
{
    // A second call without DestroyProxies in between would overwrite the proxy ids and lose the
    // entries they name.
    m_proxyCount = m_shape->GetChildCount();
    for (int32_t i = 0; i < m_proxyCount; ++i)
    {
        b2FixtureProxy* proxy = m_proxies + i;
        m_shape->ComputeAABB(&proxy->aabb, xf, i, true);
        // The broad-phase keeps the address of this array element as user data, so the array must
        // stay in place while the proxies are registered.
        proxy->proxyId = broadPhase->CreateProxy(proxy->aabb, proxy);
        proxy->fixture = this;
        proxy->childIndex = i;
    }
}

void b2Fixture::DestroyProxies(b2BroadPhase* broadPhase)
{
    for (int32_t i = 0; i < m_proxyCount; ++i)
    {
        b2FixtureProxy* proxy = m_proxies + i;
        broadPhase->DestroyProxy(proxy->proxyId);
        proxy->proxyId = b2BroadPhase::e_nullProxy;
    }
    // With the count at zero, a repeated call does nothing and Synchronize returns early.
    m_proxyCount = 0;
}

void b2Fixture::Synchronize(b2BroadPhase* broadPhase, const b2Transform& xf1, const b2Transform& xf2)
{
    if (m_proxyCount == 0)
        return;
    const b2Vec2 displacement = xf2.p - xf1.p;
    for (int32_t i = 0; i < m_proxyCount; ++i)
    {
        b2FixtureProxy* proxy = m_proxies + i;
        // The box swept from the start to the end of the step.
        b2AABB aabb1, aabb2;
        m_shape->ComputeAABB(&aabb1, xf1, proxy->childIndex, true);
        m_shape->ComputeAABB(&aabb2, xf2, proxy->childIndex, true);
        // The union covers both poses, so a fast body is not missed between them: a box spanning x
        // 0 to 1 that moves by 3 is stored as 0 to 4, with a displacement of 3 in x.
        proxy->aabb.Combine(aabb1, aabb2);
        broadPhase->MoveProxy(proxy->proxyId, proxy->aabb, displacement);
    }
}

void b2Fixture::SetFilterData(const b2Filter& filter)
{
    m_filter = filter;
    Refilter();
}

void b2Fixture::Refilter()
{
    // A fixture that Create has not yet attached has no contacts to mark.
    if (m_body == nullptr)
        return;
    // The list holds the contacts of the whole body, so those of its other fixtures are skipped.
    // Marking sets a flag only; no contact is destroyed while the list is being walked.
    for (b2ContactEdge* edge = m_body->GetContactList(); edge; edge = edge->next)
    {
        b2Contact* contact = edge->contact;
        if (contact->GetFixtureA() == this || contact->GetFixtureB() == this)
            contact->m_flags |= b2Contact::e_filterFlag;
    }
    b2World* world = m_body->GetWorld();
    if (world == nullptr)
        return;
    // Existing contacts are covered by the flag above; touching the proxies is for pairs that have
    // no contact yet.
    b2BroadPhase* broadPhase = &world->m_contactManager.m_broadPhase;
    for (int32_t i = 0; i < m_proxyCount; ++i)
        broadPhase->TouchProxy(m_proxies[i].proxyId);
}

void b2Fixture::SetSensor(bool sensor)
{
    // The early return also keeps the world's count right: setting true twice must add 1 once, not
    // twice.
    if (sensor == m_isSensor)
        return;
    m_body->SetAwake(true);
    m_isSensor = sensor;
    if (b2World* world = m_body->GetWorld())
        world->m_sensorFixtureCount += sensor ? 1 : -1;
}

namespace
{
void DumpVertices(const b2Vec2* vertices, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        b2Log("    vs[%d].Set(%.15lef, %.15lef);\n", i, double(vertices[i].x), double(vertices[i].y));
}
}

// The text expects an array named bodies in the code it is pasted into, with bodyIndex as the
// place of this fixture's body. User data and owner tag are not written.
void b2Fixture::Dump(int32_t bodyIndex)
{
    b2Log("    b2FixtureDef fd;\n");
    b2Log("    fd.friction = %.15lef;\n", double(m_friction));
    b2Log("    fd.restitution = %.15lef;\n", double(m_restitution));
    b2Log("    fd.density = %.15lef;\n", double(m_density));
    b2Log("    fd.isSensor = bool(%d);\n", int(m_isSensor));
    b2Log("    fd.filter.categoryBits = uint16(%d);\n", int(m_filter.categoryBits));
    b2Log("    fd.filter.maskBits = uint16(%d);\n", int(m_filter.maskBits));
    b2Log("    fd.filter.groupIndex = int16(%d);\n", int(m_filter.groupIndex));

    switch (m_shape->GetType())
    {
        case b2Shape::e_circle:
        {
            const b2CircleShape* s = static_cast<const b2CircleShape*>(m_shape);
            b2Log("    b2CircleShape shape;\n");
            b2Log("    shape.m_radius = %.15lef;\n", double(s->m_radius));
            b2Log("    shape.m_p.Set(%.15lef, %.15lef);\n", double(s->m_p.x), double(s->m_p.y));
            break;
        }
        case b2Shape::e_edge:
        {
            const b2EdgeShape* s = static_cast<const b2EdgeShape*>(m_shape);
            b2Log("    b2EdgeShape shape;\n");
            b2Log("    shape.m_radius = %.15lef;\n", double(s->m_radius));
            // The fields are written one by one rather than through Set, which would clear both
            // neighbour flags.
            b2Log("    shape.m_vertex0.Set(%.15lef, %.15lef);\n", double(s->m_vertex0.x), double(s->m_vertex0.y));
            b2Log("    shape.m_vertex1.Set(%.15lef, %.15lef);\n", double(s->m_vertex1.x), double(s->m_vertex1.y));
            b2Log("    shape.m_vertex2.Set(%.15lef, %.15lef);\n", double(s->m_vertex2.x), double(s->m_vertex2.y));
            b2Log("    shape.m_vertex3.Set(%.15lef, %.15lef);\n", double(s->m_vertex3.x), double(s->m_vertex3.y));
            b2Log("    shape.m_hasVertex0 = bool(%d);\n", int(s->m_hasVertex0));
            b2Log("    shape.m_hasVertex3 = bool(%d);\n", int(s->m_hasVertex3));
            break;
        }
        case b2Shape::e_polygon:
        {
            const b2PolygonShape* s = static_cast<const b2PolygonShape*>(m_shape);
            b2Log("    b2PolygonShape shape;\n");
            // The array is declared at the maximum size, but only the first m_count entries are
            // assigned and passed to Set.
            b2Log("    b2Vec2 vs[%d];\n", b2_maxPolygonVertices);
            DumpVertices(s->m_vertices, s->m_count);
            b2Log("    shape.Set(vs, %d);\n", s->m_count);
            break;
        }
        case b2Shape::e_chain:
        {
            const b2ChainShape* s = static_cast<const b2ChainShape*>(m_shape);
            b2Log("    b2ChainShape shape;\n");
            b2Log("    b2Vec2 vs[%d];\n", s->m_count);
            DumpVertices(s->m_vertices, s->m_count);
            b2Log("    shape.CreateChain(vs, %d);\n", s->m_count);
            b2Log("    shape.m_prevVertex.Set(%.15lef, %.15lef);\n", double(s->m_prevVertex.x), double(s->m_prevVertex.y));
            b2Log("    shape.m_nextVertex.Set(%.15lef, %.15lef);\n", double(s->m_nextVertex.x), double(s->m_nextVertex.y));
            b2Log("    shape.m_hasPrevVertex = bool(%d);\n", int(s->m_hasPrevVertex));
            b2Log("    shape.m_hasNextVertex = bool(%d);\n", int(s->m_hasNextVertex));
            break;
        }
        default:
            // A capsule has no construction text: its dump ends with the filter.
            return;
    }

    b2Log("\n");
    b2Log("    fd.shape = &shape;\n");
    b2Log("\n");
    b2Log("    bodies[%d]->CreateFixture(&fd);\n", bodyIndex);
}
}
