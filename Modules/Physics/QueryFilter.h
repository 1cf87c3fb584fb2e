#pragma once
// What every scene query hands the kit: a filter that decides per shape whether it counts and as
// what kind of hit, and a collection object that turns the kit's hits into RaycastHit records or
// collider lists. Both live on the stack of the query that uses them, so queries on different
// threads share nothing.
#include <cstdint>
#include "External/PhysicsKit/SceneQuery.h"
#include "Modules/Physics/RaycastHit.h"
#include "Runtime/Core/Containers/DynamicArray.h"

class Collider;

// The per-query trigger rule.
enum TriggerHitMode : int32_t
{
    kTriggerHitFromSettings = 0,
    kTriggerHitSkip = 1,
    kTriggerHitHit = 2,
};

// Whether trigger shapes count for the rule; a value outside the three takes the settings.
bool ResolveHitTriggers(int triggerRule);

const uint32_t kQueryTouchBatch = 128;

// The standard filter: ignored actor, trigger rule, a body that detects no collisions, layer
// mask and per-collider ignore lists before the geometry test; hits at distance 0 or less (the
// query started inside) after it.
class QueryFilter : public pk::QueryFilterCallback
{
public:
    QueryFilter(uint32_t hitType, uint32_t layerMask, bool hitTriggers, const pk::RigidActor* ignoredActor = nullptr)
        : m_HitType(hitType), m_IgnoredActor(ignoredActor), m_LayerMask(layerMask), m_HitTriggers(hitTriggers)
    {
    }
    uint32_t preFilter(const pk::FilterData& queryData, const pk::Shape& shape, const pk::RigidActor& actor, uint32_t& hitFlags) override;
    uint32_t postFilter(const pk::FilterData& queryData, const pk::QueryHit& hit, const pk::LocationHit* located) override;

protected:
    // The pre-filter's rules without the answer: whether the shape may count at all.
    bool Accepts(const pk::FilterData& queryData, const pk::Shape& shape, const pk::RigidActor& actor) const;
    uint32_t m_HitType;

private:
    const pk::RigidActor* m_IgnoredActor;
    uint32_t m_LayerMask;
    bool m_HitTriggers;
};

// Gathers candidate shapes into two capped lists, height fields apart, and lets the kit record
// nothing itself. Shapes past a full list are dropped.
struct QueryCandidate
{
    pk::RigidActor* actor = nullptr;
    pk::Shape* shape = nullptr;
    uint32_t faceIndex = pk::kNoFace;
    uint32_t pad = 0;
};

class CollectingQueryFilter : public QueryFilter
{
public:
    CollectingQueryFilter(uint32_t layerMask, bool hitTriggers, dynamic_array<QueryCandidate>& heightFields, dynamic_array<QueryCandidate>& others,
                          size_t capacity)
        : QueryFilter(pk::kQueryHitTouch, layerMask, hitTriggers), m_HeightFields(heightFields), m_Others(others), m_Capacity(capacity)
    {
    }
    uint32_t preFilter(const pk::FilterData& queryData, const pk::Shape& shape, const pk::RigidActor& actor, uint32_t& hitFlags) override;

private:
    dynamic_array<QueryCandidate>& m_HeightFields;
    dynamic_array<QueryCandidate>& m_Others;
    size_t m_Capacity;
};

// Called once per overlapping collider of a visiting query.
class ColliderVisitor
{
public:
    virtual ~ColliderVisitor() = default;
    virtual void Visit(Collider* collider) = 0;
};

// Hands every hit to the visitor after the geometry test and records none.
class VisitingQueryFilter : public QueryFilter
{
public:
    VisitingQueryFilter(uint32_t layerMask, bool hitTriggers, ColliderVisitor& visitor)
        : QueryFilter(pk::kQueryHitTouch, layerMask, hitTriggers), m_Visitor(visitor)
    {
    }
    uint32_t postFilter(const pk::FilterData& queryData, const pk::QueryHit& hit, const pk::LocationHit* located) override;

private:
    ColliderVisitor& m_Visitor;
};

// Kit hits to RaycastHit records. Sweep hits carry no uv, and a sweep that started overlapping
// reports the point zero.
RaycastHit ToRaycastHit(const pk::SceneRaycastHit& hit);
RaycastHit ToRaycastHit(const pk::SceneSweepHit& hit);
Collider* ColliderOf(const pk::QueryHit& hit);

// Writes colliders into the caller's array; ends the query once it is full.
class ColliderArrayWriter : public pk::HitCallback<pk::SceneOverlapHit>
{
public:
    ColliderArrayWriter(pk::SceneOverlapHit* touchBuffer, Collider** output, int capacity)
        : HitCallback(touchBuffer, kQueryTouchBatch), m_Output(output), m_Capacity(capacity)
    {
    }
    bool processTouches(const pk::SceneOverlapHit* hits, uint32_t count) override;
    int Written() const { return m_Count; }

private:
    Collider** m_Output;
    int m_Capacity;
    int m_Count = 0;
};

// Appends every collider to the target.
class ColliderAppender : public pk::HitCallback<pk::SceneOverlapHit>
{
public:
    ColliderAppender(pk::SceneOverlapHit* touchBuffer, dynamic_array<Collider*>& target) : HitCallback(touchBuffer, kQueryTouchBatch), m_Target(target) {}
    bool processTouches(const pk::SceneOverlapHit* hits, uint32_t count) override;

private:
    dynamic_array<Collider*>& m_Target;
};

// Converts hits into the caller's array until it is full.
template<class Hit>
class HitArrayWriter : public pk::HitCallback<Hit>
{
public:
    HitArrayWriter(Hit* touchBuffer, RaycastHit* output, int capacity)
        : pk::HitCallback<Hit>(touchBuffer, kQueryTouchBatch), m_Output(output), m_Capacity(capacity)
    {
    }
    bool processTouches(const Hit* hits, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            if (m_Count >= m_Capacity)
                return false;
            m_Output[m_Count++] = ToRaycastHit(hits[i]);
        }
        return true;
    }
    int Written() const { return m_Count; }

private:
    RaycastHit* m_Output;
    int m_Capacity;
    int m_Count = 0;
};

// Converts and appends every hit, growing the target once per batch.
template<class Hit>
class HitAppender : public pk::HitCallback<Hit>
{
public:
    HitAppender(Hit* touchBuffer, dynamic_array<RaycastHit>& target) : pk::HitCallback<Hit>(touchBuffer, kQueryTouchBatch), m_Target(target) {}
    bool processTouches(const Hit* hits, uint32_t count) override
    {
        m_Target.reserve(m_Target.size() + count);
        for (uint32_t i = 0; i < count; ++i)
            m_Target.push_back(ToRaycastHit(hits[i]));
        return true;
    }

private:
    dynamic_array<RaycastHit>& m_Target;
};

using RaycastHitArrayWriter = HitArrayWriter<pk::SceneRaycastHit>;
using SweepHitArrayWriter = HitArrayWriter<pk::SceneSweepHit>;
using RaycastHitAppender = HitAppender<pk::SceneRaycastHit>;
using SweepHitAppender = HitAppender<pk::SceneSweepHit>;
