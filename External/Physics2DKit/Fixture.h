#pragma once
// A shape attached to a body with its density, friction, restitution, collision filter and
// sensor switch; it owns one broad-phase proxy per child of its shape.
#include "External/Physics2DKit/Body.h"

namespace Physics2DKit
{
class b2BlockAllocator;
class b2BroadPhase;

struct b2Filter
{
    uint16_t categoryBits = 0x0001;  // the categories this fixture belongs to
    uint16_t maskBits = 0xFFFF;      // the categories it accepts
    int16_t groupIndex = 0;          // equal non-zero groups always collide when positive, never when negative
};

struct b2FixtureDef
{
    const b2Shape* shape = nullptr;  // cloned into the fixture
    void* userData = nullptr;
    // A number of the owner's choosing kept beside the user data, so that contact callbacks can
    // tell owners apart without reading the owners themselves.
    int32_t ownerTag = 0;
    float friction = 0.2f;
    float restitution = 0.0f;
    float density = 0.0f;
    bool isSensor = false;
    b2Filter filter;
};

// One child of a fixture's shape in the broad-phase, whose user data points here.
struct b2FixtureProxy
{
    b2AABB aabb;
    b2Fixture* fixture;
    int32_t childIndex;
    int32_t proxyId;  // -1: no proxy
};

class b2Fixture
{
public:
    b2Fixture();
    b2Fixture(const b2Fixture&) = delete;
    b2Fixture& operator=(const b2Fixture&) = delete;

    b2Shape::Type GetType() const { return m_shape->GetType(); }
    b2Shape* GetShape() { return m_shape; }
    const b2Shape* GetShape() const { return m_shape; }

    // Ignored when unchanged; wakes the body (a static body stays asleep).
    void SetSensor(bool sensor);
    bool IsSensor() const { return m_isSensor; }

    void SetFilterData(const b2Filter& filter);
    const b2Filter& GetFilterData() const { return m_filter; }
    // Makes the contact manager re-run the filters on this fixture's contacts and look again for
    // pairs the old filter refused.
    void Refilter();

    b2Body* GetBody() { return m_body; }
    const b2Body* GetBody() const { return m_body; }
    b2Fixture* GetNext() { return m_next; }
    const b2Fixture* GetNext() const { return m_next; }
    void* GetUserData() const { return m_userData; }
    void SetUserData(void* data) { m_userData = data; }
    int32_t GetOwnerTag() const { return m_ownerTag; }

    bool TestPoint(const b2Vec2& p) const { return m_shape->TestPoint(m_body->GetTransform(), p); }
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, int32_t childIndex) const
    {
        return m_shape->RayCast(output, input, m_body->GetTransform(), childIndex);
    }
    const b2MassData& GetMassData() const { return m_massData; }

    float GetDensity() const { return m_density; }
    void SetDensity(float density) { m_density = density; }
    float GetFriction() const { return m_friction; }
    void SetFriction(float friction) { m_friction = friction; }
    float GetRestitution() const { return m_restitution; }
    void SetRestitution(float restitution) { m_restitution = restitution; }
    // The fat box of a child as the broad-phase last saw it.
    const b2AABB& GetAABB(int32_t childIndex) const { return m_proxies[childIndex].aabb; }
    int32_t GetProxyCount() const { return m_proxyCount; }
    const b2FixtureProxy* GetProxy(int32_t index) const { return m_proxies + index; }

    void Dump(int32_t bodyIndex);

    // Used by the body and the world.
    void Create(b2BlockAllocator* allocator, b2Body* body, const b2FixtureDef* def);
    // The proxies must have been destroyed first.
    void Destroy(b2BlockAllocator* allocator);
    void CreateProxies(b2BroadPhase* broadPhase, const b2Transform& xf);
    void DestroyProxies(b2BroadPhase* broadPhase);
    void Synchronize(b2BroadPhase* broadPhase, const b2Transform& xf1, const b2Transform& xf2);

    b2MassData m_massData;
    float m_density;
    b2Fixture* m_next;
    b2Body* m_body;
    b2Shape* m_shape;
    float m_friction;
    float m_restitution;
    b2FixtureProxy* m_proxies;
    int32_t m_proxyCount;
    b2Filter m_filter;
    bool m_isSensor;
    void* m_userData;
    int32_t m_ownerTag;
};

// The block size of a shape of the given kind, for freeing a clone.
int32_t b2ShapeBlockSize(b2Shape::Type type);
}
