/*
 * Collides particles, stored four lanes to a chunk, with the colliders of the physics scene, and
 * passes plain ray queries on to PhysicsQuery. CollideParticles boxes the whole batch, makes one
 * scene overlap to gather candidate shapes, and sweeps each lane's sphere against those candidates
 * alone, which spares a scene query per particle. Hits become collision records and, for bodies
 * that can be pushed, force records that ApplyParticleForces later turns into real forces.
 * TestParticleTriggers follows the same steps with colliders the caller names, and answers yes or
 * no per lane.
 */
#include "Modules/Physics/PhysicsRaycast.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/GeometryQuery.h"
#include "External/PhysicsKit/SceneQuery.h"
#include "Modules/Physics/Collider.h"
#include "Modules/Physics/KitConversions.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsQuery.h"
#include "Modules/Physics/PhysicsSetup.h"
#include "Modules/Physics/QueryFilter.h"
#include "Modules/Physics/RaycastHit.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ManagerContext.h"

static_assert(std::is_same_v<RaycastHitArray, dynamic_array<RaycastHit>>, "the interface names the default hit array");

namespace
{
// Added to the half sizes of particle and candidate boxes, so that a flat shape such as a floor
// still gets a box with some thickness.
const float kBoundsPadding = 1e-5f;
// The share of the radius by which CollideLane shrinks the swept sphere: radius 1 gives a skin of
// 0.151 and a sphere of 0.849.
const float kSkinFraction = 0.151f;
const float kMinSweepRadius = 1e-6f;
const float kMinTravel = 1e-6f;
// Far smaller than kMinTravel: a trigger test keeps the true direction of almost any movement.
const float kMinTriggerTravel = 1e-30f;
const float kSphereVolumeFactor = 4.1887903f;  // 4/3 pi
const uint32_t kParticleHitFlags = pk::kHitNormal | pk::kHitDistance | pk::kHitMtd;

// An axis-aligned box held as centre and half sizes, which makes the touch tests one comparison
// per axis. It also serves for candidates and for the whole batch, not just for lanes.
struct LaneBox
{
    Vector3f centre, extent;
};

// Per axis: centres no farther apart than the half sizes together.
bool Touch(const LaneBox& a, const LaneBox& b)
{
    // Centres 3 apart with half sizes 1 and 2 do touch, as 3 <= 3. A NaN coordinate fails the
    // comparison, so a lane with a broken position touches nothing.
    return std::fabs(a.centre.x - b.centre.x) <= a.extent.x + b.extent.x && std::fabs(a.centre.y - b.centre.y) <= a.extent.y + b.extent.y &&
           std::fabs(a.centre.z - b.centre.z) <= a.extent.z + b.extent.z;
}

// As Touch, but boxes that merely share a face do not count: 3 < 3 is false.
bool TouchStrictly(const LaneBox& a, const LaneBox& b)
{
    return std::fabs(a.centre.x - b.centre.x) < a.extent.x + b.extent.x && std::fabs(a.centre.y - b.centre.y) < a.extent.y + b.extent.y &&
           std::fabs(a.centre.z - b.centre.z) < a.extent.z + b.extent.z;
}

template<class Chunk>
Vector3f Start(const Chunk& chunk, int lane) { return Vector3f(chunk.startX[lane], chunk.startY[lane], chunk.startZ[lane]); }
template<class Chunk>
Vector3f End(const Chunk& chunk, int lane) { return Vector3f(chunk.endX[lane], chunk.endY[lane], chunk.endZ[lane]); }

// The box covers the sphere over its whole path. From (0, 0, 0) to (4, 0, 0) with radius 0.5 the
// centre is (2, 0, 0) and the half sizes are (2.5, 0.5, 0.5).
template<class Chunk>
LaneBox TravelBox(const Chunk& chunk, int lane)
{
    const Vector3f start = Start(chunk, lane), end = End(chunk, lane);
    const Vector3f half = (end - start) * 0.5f;
    const float r = chunk.radius[lane];
    return LaneBox{start + half, Vector3f(std::fabs(half.x) + r, std::fabs(half.y) + r, std::fabs(half.z) + r)};
}

// The box around the lanes' starts and ends, grown by the largest radius. Lanes the predicate
// rejects hold no particle; NaN positions are passed over by fmin and fmax.
template<class Chunk, class LaneUsed>
bool ParticleBounds(const Chunk* chunks, size_t chunkCount, LaneUsed&& used, LaneBox& bounds)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Starts inside out, so the first real position sets both corners. If no usable position
    // follows, lo stays above hi and the test after the loop turns the batch away.
    Vector3f lo(inf, inf, inf), hi(-inf, -inf, -inf);
    float radius = 0.0f;
    bool any = false;
    for (size_t c = 0; c < chunkCount; ++c)
        for (int lane = 0; lane < 4; ++lane)
        {
            if (!used(c, lane))
                continue;
            any = true;
            for (const Vector3f& p : {Start(chunks[c], lane), End(chunks[c], lane)})
            {
                lo = Vector3f(std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z));
                hi = Vector3f(std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z));
            }
            radius = std::fmax(radius, chunks[c].radius[lane]);
        }
    if (!any || !(lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z))
        return false;
    // One margin is used for all lanes, so the largest radius must be taken. The box may be too
    // wide for small particles, which costs extra candidates but misses none.
    const float grow = radius + kBoundsPadding;
    bounds = LaneBox{(lo + hi) * 0.5f, (hi - lo) * 0.5f + Vector3f(grow, grow, grow)};
    return true;
}

// A shape with its world pose and box worked out once, so that the many lane tests need not ask
// again. The shape pointer is borrowed and must stay valid for the duration of the call.
struct Candidate
{
    pk::Shape* shape;
    pk::Transform pose;
    LaneBox box;
};

Candidate MakeCandidate(pk::Shape& shape)
{
    const pk::Transform pose = pk::getShapeGlobalPose(shape);
    const pk::Bounds3 bounds = pk::getWorldBounds(shape.getGeometry(), pose, 1.0f);
    const Vector3f lo = FromKit(bounds.minimum), hi = FromKit(bounds.maximum);
    const Vector3f pad(kBoundsPadding, kBoundsPadding, kBoundsPadding);
    return Candidate{&shape, pose, LaneBox{(lo + hi) * 0.5f, (hi - lo) * 0.5f + pad}};
}

// The candidate shapes of the particles' box: other shapes first in the order found, then height
// fields from the end, at most `maximum` in all.
void GatherCandidates(const pk::Scene& scene, const LaneBox& bounds, const ParticleCollisionSettings& settings, dynamic_array<Candidate>& candidates)
{
    // The caller has already turned away a maximum of zero or less; a negative one would become a
    // huge size here.
    const size_t maximum = size_t(settings.maxCollisionShapes);
    dynamic_array<QueryCandidate> others(kMemTempAlloc), heightFields(kMemTempAlloc);
    others.reserve(maximum);
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    // The filter gathers the shapes itself while the overlap runs, so the buffer with its one slot
    // is never read.
    CollectingQueryFilter filter(settings.layerMask, manager ? manager->GetQueriesHitTriggers() : true, heightFields, others, maximum);
    pk::SceneOverlapHit unused;
    pk::HitBuffer<pk::SceneOverlapHit> buffer(&unused, 1);
    pk::QueryFilterData data;
    data.flags = pk::kQueryStatic | pk::kQueryPrefilter | (settings.collidesWithDynamic ? pk::kQueryDynamic : 0u);
    pk::overlap(scene, pk::Geometry::box(ToKit(bounds.extent)), pk::Transform(ToKit(bounds.centre)), buffer, data, &filter);

    const size_t count = std::min(others.size() + heightFields.size(), maximum);
    // Height fields take the last places even when the others already fill the list. With a
    // maximum of 5, four others and two height fields, the count is 5: the height fields go to
    // places 4 and 3, and the fourth other is overwritten. Each slot that the resize adds is one
    // the loop fills, so none stays uninitialized.
    others.resize_uninitialized(count);
    for (size_t i = 0; i < std::min(heightFields.size(), maximum); ++i)
        others[count - 1 - i] = heightFields[i];
    candidates.reserve(count);
    for (const QueryCandidate& candidate : others)
        candidates.push_back(MakeCandidate(*candidate.shape));
}

struct LaneHit
{
    Collider* collider = nullptr;
    Vector3f normal, contact;
};

// The nearest surface the lane's particle meets this step; false when it meets none or its sweep
// touches exactly at the start (no record that step).
bool CollideLane(const Vector3f& start, const Vector3f& direction, float length, float radius, const dynamic_array<Candidate>& candidates,
                 const LaneBox& travel, LaneHit& result)
{
    // The sphere is shrunk by the skin and swept that much farther, so its front still reaches as
    // far as the full sphere's would. A particle resting on a surface then starts slightly clear
    // of it rather than in contact. The lower limit keeps the radius positive for particles of
    // size zero.
    const float skin = kSkinFraction * radius;
    const pk::Geometry sphere = pk::Geometry::sphere(std::max(radius - skin, kMinSweepRadius));
    const float sweepDistance = length + skin;
    float best = std::numeric_limits<float>::infinity();
    bool found = false;
    for (const Candidate& candidate : candidates)
    {
        if (!Touch(candidate.box, travel))
            continue;
        pk::SweepHit hit;
        if (!pk::sweep(ToKit(direction), sweepDistance, sphere, pk::Transform(ToKit(start)), candidate.shape->getGeometry(), candidate.pose,
                       kParticleHitFlags, hit))
            continue;
        Collider* collider = static_cast<Collider*>(candidate.shape->userData);
        // Skips hits no nearer than the best so far, shapes without a collider, and triggers.
        // Written with a negation so that a NaN distance is skipped too.
        if (!(hit.distance - skin < best) || !collider || (collider->SupportsTrigger() && collider->GetIsTrigger()))
            continue;
        const Vector3f normal = FromKit(hit.normal);
        if (hit.distance > 0.0f)
        {
            // Taking the skin off again gives the travel of the full sphere: radius 1 and a hit at
            // 0.5 give 0.349. The contact is therefore a place on the path of the sphere's centre,
            // not a point on the surface. A hit closer than the skin gives a negative value and a
            // contact just behind the start.
            best = hit.distance - skin;
            result = LaneHit{collider, normal, start + direction * best};
            found = true;
            continue;
        }
        if (hit.distance < 0.0f)
        {
            // Already inside: pushed out along the separating direction.
            result = LaneHit{collider, -normal, start + normal * (skin - hit.distance)};
            return true;
        }
        return false;
    }
    return found;
}

ParticleVector3 ToParticle(const Vector3f& v) { return ParticleVector3{v.x, v.y, v.z}; }

// Records the push rather than applying it, and keeps the body's ID rather than its pointer, so
// the body may be gone by the time the forces are applied. The force points along the particle's
// travel, not along the surface normal. Colliders without a body and kinematic bodies get no
// record.
void AddForce(float timeStep, const Vector3f& start, const Vector3f& end, float radius, const LaneHit& hit, const ParticleCollisionSettings& settings,
              dynamic_array<ParticleForceRecord>& forces)
{
    Rigidbody* body = hit.collider->GetRigidbody();
    // A step that is not finite and positive would make an infinite push.
    if (!IsWorldPlaying() || !body || body->GetIsKinematic() || !(settings.colliderForce > 0.0f) || !std::isfinite(timeStep) || !(timeStep > 0.0f))
        return;
    const Vector3f velocity = (end - start) * (1.0f / timeStep);
    const float speed = Magnitude(velocity);
    const Vector3f u = speed > 0.0f ? velocity / speed : Vector3f(0.0f, 0.0f, 0.0f);
    float force = settings.colliderForce;
    // Full strength for a head-on hit, fading to zero for a grazing one. The max stops a normal
    // that faces along the travel from turning the push around.
    if (settings.multiplyColliderForceByCollisionAngle)
        force *= std::max(0.0f, -Dot(hit.normal, u));
    if (settings.multiplyColliderForceByParticleSpeed)
        force *= speed;
    // With all three options on, a force of 2, a head-on hit, speed 5 and radius 0.5, the result
    // is 2 * 1 * 5 * 0.5236, about 5.24.
    if (settings.multiplyColliderForceByParticleSize)
        force *= kSphereVolumeFactor * radius * radius * radius;
    ParticleForceRecord record;
    record.force = ToParticle(u * force);
    record.position = ToParticle(hit.contact);
    record.bodyInstanceID = body->GetInstanceID();
    forces.push_back(record);
}
} // namespace

// New records are appended to both arrays, which are never cleared here, so the caller must empty
// them between steps. The scene is read as it stands, without bringing in pending transform
// changes. Each particle adds at most one collision record and at most one force record.
void PhysicsRaycast::CollideParticles(float timeStep, const ParticleCollisionChunk* chunks, size_t chunkCount, size_t particleCount,
                                      const ParticleCollisionSettings& settings, dynamic_array<ParticleCollisionRecord>& collisions,
                                      dynamic_array<ParticleForceRecord>& forces)
{
    const pk::Scene* scene = GetPhysicsScene();
    if (settings.maxCollisionShapes <= 0 || !scene || !chunks)
        return;
    // Lanes past the particle count hold whatever the caller's buffer held.
    auto used = [&](size_t chunk, int lane) { return chunk * 4 + size_t(lane) < particleCount; };
    LaneBox bounds;
    if (!ParticleBounds(chunks, chunkCount, used, bounds))
        return;
    dynamic_array<Candidate> candidates(kMemTempAlloc);
    GatherCandidates(*scene, bounds, settings, candidates);
    if (candidates.empty())
        return;
    for (size_t c = 0; c < chunkCount; ++c)
    {
        const ParticleCollisionChunk& chunk = chunks[c];
        LaneBox travel[4];
        bool anyTouch = false;
        for (int lane = 0; lane < 4; ++lane)
        {
            // Worked out for unused lanes as well, but their boxes are never looked at: both loops
            // test used first.
            travel[lane] = TravelBox(chunk, lane);
            if (!used(c, lane))
                continue;
            for (const Candidate& candidate : candidates)
                anyTouch = anyTouch || Touch(candidate.box, travel[lane]);
        }
        if (!anyTouch)
            continue;
        // Stopping at the first unused lane is enough because particles fill the lanes in order.
        // With 6 particles, the second chunk uses lanes 0 and 1 only.
        for (int lane = 0; lane < 4 && used(c, lane); ++lane)
        {
            const Vector3f start = Start(chunk, lane), end = End(chunk, lane);
            const float length = Magnitude(end - start);
            // A particle that hardly moves gets a zero direction, which avoids dividing by a
            // length near zero. The record then carries that zero direction too.
            const Vector3f direction = length > kMinTravel ? (end - start) / length : Vector3f(0.0f, 0.0f, 0.0f);
            LaneHit hit;
            if (!CollideLane(start, direction, length, chunk.radius[lane], candidates, travel[lane], hit))
                continue;
            ParticleCollisionRecord record;
            record.particleIndex = chunk.particleIndex[lane];
            record.start = ToParticle(start);
            record.direction = ToParticle(direction);
            record.normal = ToParticle(hit.normal);
            record.contact = ToParticle(hit.contact);
            record.colliderInstanceID = hit.collider->GetInstanceID();
            Rigidbody* body = hit.collider->GetRigidbody();
            // Lets a receiver treat all colliders of one body as one thing, and falls back to the
            // collider's own ID where there is no body.
            record.bodyOrColliderInstanceID = body ? body->GetInstanceID() : hit.collider->GetInstanceID();
            collisions.push_back(record);
            AddForce(timeStep, start, end, chunk.radius[lane], hit, settings, forces);
        }
    }
}

// Looks each body up by ID at the time of use. A record whose object has since been destroyed, or
// is not a Rigidbody, is passed over without stopping the rest.
void PhysicsRaycast::ApplyParticleForces(const dynamic_array<ParticleForceRecord>& forces)
{
    for (const ParticleForceRecord& record : forces)
    {
        Object* object = FindObjectInIdMap(record.bodyInstanceID);
        if (!object || !object->Is<Rigidbody>())
            continue;
        static_cast<Rigidbody*>(object)->AddForceAtPosition(Vector3f(record.force.x, record.force.y, record.force.z),
                                                            Vector3f(record.position.x, record.position.y, record.position.z), 0);
    }
}

// No particle count is passed, so all four lanes of every chunk are taken as particles. A result
// is written only in chunks where some lane's box touches a candidate; other chunks, and the early
// returns, leave the caller's values, so those must be set beforehand.
void PhysicsRaycast::TestParticleTriggers(ParticleTriggerChunk* chunks, size_t chunkCount, Collider* const* colliders, size_t colliderCount)
{
    if (!chunks || !colliders)
        return;
    LaneBox bounds;
    if (!ParticleBounds(chunks, chunkCount, [](size_t, int) { return true; }, bounds))
        return;
    dynamic_array<Candidate> candidates(kMemTempAlloc);
    for (size_t i = 0; i < colliderCount; ++i)
    {
        Collider* collider = colliders[i];
        // Null entries, colliders without a shape and those on inactive objects are passed over,
        // so the caller's list need not be tidied first.
        if (!collider || !collider->GetShape() || !collider->GetGameObject().IsActive())
            continue;
        const Candidate candidate = MakeCandidate(*collider->GetShape());
        if (TouchStrictly(candidate.box, bounds))
            candidates.push_back(candidate);
    }
    if (candidates.empty())
        return;
    for (size_t c = 0; c < chunkCount; ++c)
    {
        ParticleTriggerChunk& chunk = chunks[c];
        LaneBox travel[4];
        bool anyTouch = false;
        for (int lane = 0; lane < 4; ++lane)
        {
            travel[lane] = TravelBox(chunk, lane);
            for (const Candidate& candidate : candidates)
                anyTouch = anyTouch || Touch(candidate.box, travel[lane]);
        }
        if (!anyTouch)
            continue;
        for (int lane = 0; lane < 4; ++lane)
        {
            const Vector3f start = Start(chunk, lane), end = End(chunk, lane);
            const float length = Magnitude(end - start);
            // The sweep still needs a direction when the particle stands still. The length is then
            // practically zero, so the sweep tests the sphere where it is and the choice of +y
            // makes no real difference.
            const Vector3f direction = length > kMinTriggerTravel ? (end - start) / length : Vector3f(0.0f, 1.0f, 0.0f);
            // The full radius is used, with no skin: only a yes or no is wanted, so no resting
            // position has to be worked out.
            const pk::Geometry sphere = pk::Geometry::sphere(chunk.radius[lane]);
            chunk.result[lane] = 0;
            for (const Candidate& candidate : candidates)
            {
                pk::SweepHit hit;
                if (Touch(candidate.box, travel[lane]) &&
                    pk::sweep(ToKit(direction), length, sphere, pk::Transform(ToKit(start)), candidate.shape->getGeometry(), candidate.pose, 0, hit))
                {
                    chunk.result[lane] = 1;
                    // One touching collider settles the lane, so the order of the candidates does
                    // not affect the result.
                    break;
                }
            }
        }
    }
}

bool PhysicsRaycast::Raycast(const Ray& ray, uint32_t layerMask, int triggerRule, RaycastHit& hit, float distance)
{
    return GetPhysicsQuery().Raycast(ray, hit, distance, layerMask, triggerRule);
}

void PhysicsRaycast::RaycastAll(const Ray& ray, uint32_t layerMask, int triggerRule, RaycastHitArray& hits, float distance)
{
    // PhysicsQuery clears the array it fills, so the hits go to a temporary one first and are then
    // added behind whatever the caller's array already holds.
    dynamic_array<RaycastHit> found(kMemTempAlloc);
    GetPhysicsQuery().RaycastAll(ray, distance, layerMask, triggerRule, found);
    if (hits.capacity() < found.size())
        hits.reserve(found.size());
    for (const RaycastHit& hit : found)
        hits.push_back(hit);
}

GameObject* PhysicsRaycast::GetHitGameObject(const RaycastHit& hit)
{
    if (!hit.collider)
        return nullptr;
    // The body's object comes first, so a hit on a child collider of a compound body answers the
    // object that carries the Rigidbody. A hit without a collider gives null.
    if (Rigidbody* body = hit.collider->GetRigidbody())
        return &body->GetGameObject();
    return &hit.collider->GetGameObject();
}
