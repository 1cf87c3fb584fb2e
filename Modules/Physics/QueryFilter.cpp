/*
 * Decides which shapes a scene query may hit and converts what the kit reports into colliders and
 * hit records. Accepts holds the rules shared by the pre-filters, and the derived filters either
 * collect candidates before the geometry test or visit colliders after it, leaving the kit nothing
 * to record. The overlap callbacks then copy batches of hits out, and their return value tells the
 * kit whether to go on.
 */
#include "Modules/Physics/QueryFilter.h"

#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/Shape.h"
#include "Modules/Physics/Collider.h"
#include "Modules/Physics/KitConversions.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/Rigidbody.h"

namespace
{
const uint32_t kLayerBits = 0xFF;
} // namespace

bool ResolveHitTriggers(int triggerRule)
{
    switch (triggerRule)
    {
        case kTriggerHitSkip: return false;
        case kTriggerHitHit: return true;
        default:
        {
            // Without a manager there are no settings to ask, and triggers count.
            const PhysicsManager* manager = GetPhysicsManagerPtr();
            return manager ? manager->GetQueriesHitTriggers() : true;
        }
    }
}

bool QueryFilter::Accepts(const pk::FilterData& queryData, const pk::Shape& shape, const pk::RigidActor& actor) const
{
    if (&actor == m_IgnoredActor)
        return false;
    if ((shape.getFlags() & pk::kTriggerShape) && !m_HitTriggers)
        return false;
    // A collider's own static actor carries no body.
    if (const Rigidbody* body = static_cast<const Rigidbody*>(actor.userData); body && !body->GetDetectCollisions())
        return false;
    const pk::FilterData& shapeData = shape.getQueryFilterData();
    const uint32_t layer = shapeData.word0 & kLayerBits;
    // The remainder keeps the shift below 32, beyond which it is undefined in C++; layer 33 would
    // test bit 1.
    if (!(m_LayerMask & (1u << (layer % 32))))
        return false;
    // Only a query made on behalf of a collider names one; scene queries never do.
    const Collider* querying = Collider::FromFilterWords(queryData.word1, queryData.word3);
    const Collider* hit = Collider::FromFilterWords(shapeData.word1, shapeData.word3);
    return !(querying && hit && querying->IsIgnoring(hit));
}

uint32_t QueryFilter::preFilter(const pk::FilterData& queryData, const pk::Shape& shape, const pk::RigidActor& actor, uint32_t&)
{
    return Accepts(queryData, shape, actor) ? m_HitType : pk::kQueryHitNone;
}

uint32_t QueryFilter::postFilter(const pk::FilterData&, const pk::QueryHit&, const pk::LocationHit* located)
{
    // A hit without a location has no distance to judge and is dropped like one at distance 0.
    return located && located->distance > 0.0f ? m_HitType : pk::kQueryHitNone;
}

uint32_t CollectingQueryFilter::preFilter(const pk::FilterData& queryData, const pk::Shape& shape, const pk::RigidActor& actor, uint32_t&)
{
    if (m_HitType == pk::kQueryHitNone || !Accepts(queryData, shape, actor))
        return pk::kQueryHitNone;
    // The capacity holds for each list by itself, so a query can gather up to twice that many
    // candidates.
    dynamic_array<QueryCandidate>& list = shape.getGeometry().type == pk::kGeometryHeightField ? m_HeightFields : m_Others;
    if (list.size() < m_Capacity)
    {
        QueryCandidate candidate;
        candidate.actor = shape.getActor();
        candidate.shape = const_cast<pk::Shape*>(&shape);
        list.push_back(candidate);
    }
    return pk::kQueryHitNone;
}

// Replaces the base rule on distance, which would turn away an overlap that comes without a
// location.
uint32_t VisitingQueryFilter::postFilter(const pk::FilterData&, const pk::QueryHit& hit, const pk::LocationHit*)
{
    m_Visitor.Visit(ColliderOf(hit));
    return pk::kQueryHitNone;
}

Collider* ColliderOf(const pk::QueryHit& hit)
{
    return hit.shape ? static_cast<Collider*>(hit.shape->userData) : nullptr;
}

namespace
{
RaycastHit FromLocation(const pk::LocationHit& hit)
{
    RaycastHit out;
    out.point = FromKit(hit.position);
    out.normal = FromKit(hit.normal);
    out.distance = hit.distance;
    // Primitives have no triangles; a triangle mesh answers its source triangle.
    out.faceID = hit.faceIndex == pk::kNoFace ? -1 : int32_t(hit.faceIndex);
    out.collider = ColliderOf(hit);
    return out;
}
} // namespace

RaycastHit ToRaycastHit(const pk::SceneRaycastHit& hit)
{
    RaycastHit out = FromLocation(hit);
    out.u = hit.u;
    out.v = hit.v;
    return out;
}

RaycastHit ToRaycastHit(const pk::SceneSweepHit& hit)
{
    RaycastHit out = FromLocation(hit);
    // The point is cleared for a sweep that began inside the shape; the negated comparison also
    // catches a NaN distance.
    if (!(hit.distance > 0.0f))
        out.point = Vector3f(0.0f, 0.0f, 0.0f);
    return out;
}

bool ColliderArrayWriter::processTouches(const pk::SceneOverlapHit* hits, uint32_t count)
{
    if (count == 0)
        return true;
    if (m_Count >= m_Capacity)
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        m_Output[m_Count++] = ColliderOf(hits[i]);
        // Stops early only if hits of this batch are left over. With capacity 4, a batch of 4
        // answers true and the next non-empty batch is refused at the top; a batch of 5 writes 4
        // and answers false.
        if (m_Count >= m_Capacity && i + 1 < count)
            return false;
    }
    return true;
}

bool ColliderAppender::processTouches(const pk::SceneOverlapHit* hits, uint32_t count)
{
    m_Target.reserve(m_Target.size() + count);
    for (uint32_t i = 0; i < count; ++i)
        m_Target.push_back(ColliderOf(hits[i]));
    return true;
}
