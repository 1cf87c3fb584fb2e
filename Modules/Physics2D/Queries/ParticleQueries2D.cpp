/*
 * Collides particle paths, packed four lanes to a chunk, with 2D colliders. CollideParticles makes
 * one broad query round all counted lanes; ParticleLaneCollider2D then narrows the shared
 * candidates chunk by chunk, finds each lane's earliest impact and writes a collision record and,
 * where it applies, a force record. The forces take effect only when ApplyParticleForces is called
 * with them. TestParticlesInColliders is separate: it flags lanes that start in or cross the
 * colliders it is given. Both queries do nothing while the world is empty or simulating.
 */
#include "Modules/Physics2D/Queries/ParticleQueries2D.h"

#include <algorithm>
#include <cmath>
#include "External/Physics2DKit/Body.h"
#include "External/Physics2DKit/CircleShape.h"
#include "External/Physics2DKit/Fixture.h"
#include "External/Physics2DKit/TimeOfImpact.h"
#include "External/Physics2DKit/World.h"
#include "External/Physics2DKit/WorldCallbacks.h"
#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/Queries/QueryPrologue2D.h"
#include "Modules/Physics2D/Queries/TemporaryContact2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ManagerContext.h"

using namespace Physics2DKit;
using namespace physics2dqueries;

namespace
{
// One shape child found by the broad query. laneMask is scratch that is rewritten for every chunk:
// bit n is set when the box meets lane n's path, so a mask of 5 means lanes 0 and 2.
struct ParticleCandidate2D
{
    b2AABB box;
    b2Fixture* fixture;
    int32_t childIndex;
    uint32_t laneMask;
};

// The broad query over all particles: stops collecting at the shape limit.
class ParticleCollisionQuery2D : public b2ProxyQueryCallback
{
public:
    ParticleCollisionQuery2D(const ParticleCollisionSettings& settings, dynamic_array<ParticleCandidate2D>& candidates)
        : m_Settings(settings), m_Candidates(candidates)
    {
        const Physics2DSettings* physics = GetPhysics2DSettings();
        // Read once for the whole query. Without a settings object triggers are not hit.
        m_HitTriggers = physics && physics->GetQueriesHitTriggers();
    }

    bool ReportProxy(b2FixtureProxy* proxy) override
    {
        const b2Fixture& fixture = *proxy->fixture;
        if (fixture.GetBody()->GetType() == b2_dynamicBody && !m_Settings.collidesWithDynamic)
            return true;
        if (fixture.IsSensor() && !m_HitTriggers)
            return true;
        const Collider2D* collider = ColliderOf(fixture);
        const GameObject* go = collider ? collider->GetGameObjectPtr() : nullptr;
        // The & 31 keeps the shift within 32 bits, where a larger one would be undefined. Layer 5
        // tests bit 0x20. A fixture with no collider or no game object is passed over.
        if (!go || (m_Settings.layerMask & (1u << (go->GetLayer() & 31))) == 0)
            return true;
        m_Candidates.push_back({proxy->aabb, proxy->fixture, proxy->childIndex, 0u});
        // False ends the tree walk. The candidate is added before the comparison, so a limit of 1
        // still collects one. Those kept are the first the tree reports, not the nearest ones.
        return int32_t(m_Candidates.size()) < m_Settings.maxCollisionShapes;
    }

private:
    const ParticleCollisionSettings& m_Settings;
    dynamic_array<ParticleCandidate2D>& m_Candidates;
    bool m_HitTriggers = false;
};

// Tells real particles from padding. With 6 particles, index 5 counts while 6 and -1 do not.
bool IsCounted(const ParticleCollisionChunk& chunk, int lane, size_t particleCount)
{
    return chunk.particleIndex[lane] >= 0 && size_t(chunk.particleIndex[lane]) < particleCount;
}

// The box over the counted lanes' paths, grown by their largest radius: padding lanes may hold
// anything, so they never widen it. False when no lane counts.
bool CountedLaneBounds(const ParticleCollisionChunk* chunks, size_t chunkCount, size_t particleCount, b2AABB& box)
{
    bool any = false;
    float radius = 0.0f;
    for (size_t c = 0; c < chunkCount; ++c)
        for (int lane = 0; lane < 4; ++lane)
        {
            const ParticleCollisionChunk& chunk = chunks[c];
            if (!IsCounted(chunk, lane, particleCount))
                continue;
            const b2Vec2 lo(std::min(chunk.startX[lane], chunk.endX[lane]), std::min(chunk.startY[lane], chunk.endY[lane]));
            const b2Vec2 hi(std::max(chunk.startX[lane], chunk.endX[lane]), std::max(chunk.startY[lane], chunk.endY[lane]));
            // The first counted lane seeds the box, which holds no usable values before that.
            box.lowerBound = any ? b2Min(box.lowerBound, lo) : lo;
            box.upperBound = any ? b2Max(box.upperBound, hi) : hi;
            radius = std::max(radius, chunk.radius[lane]);
            any = true;
        }
    // The largest radius is added on all sides after the loop, whichever lane it came from, plus a
    // small margin. When no lane counted, the box means nothing and the caller must go by the
    // return value.
    const b2Vec2 grow(radius + 1e-5f, radius + 1e-5f);
    box.lowerBound -= grow;
    box.upperBound += grow;
    return any;
}

b2AABB LaneBox(const ParticleCollisionChunk& chunk, int lane, float radius)
{
    b2AABB box;
    box.lowerBound.Set(std::min(chunk.startX[lane], chunk.endX[lane]) - radius, std::min(chunk.startY[lane], chunk.endY[lane]) - radius);
    box.upperBound.Set(std::max(chunk.startX[lane], chunk.endX[lane]) + radius, std::max(chunk.startY[lane], chunk.endY[lane]) + radius);
    return box;
}

ParticleVector3 Vector3Of(float x, float y, float z)
{
    ParticleVector3 v;
    v.x = x, v.y = y, v.z = z;
    return v;
}

class ParticleLaneCollider2D
{
public:
    ParticleLaneCollider2D(float timeStep, size_t particleCount, const ParticleCollisionSettings& settings, dynamic_array<ParticleCandidate2D>& candidates,
                           dynamic_array<ParticleCollisionRecord>& collisions, dynamic_array<ParticleForceRecord>& forces)
        : m_TimeStep(timeStep), m_ParticleCount(particleCount), m_Settings(settings), m_Candidates(candidates), m_Collisions(collisions), m_Forces(forces)
    {
        // The fixture points at the circle inside this same object, so a copied or moved instance
        // would refer to the old circle. CollideLane only changes the circle's radius from lane to
        // lane.
        m_ParticleFixture.m_shape = &m_Circle;
        // Record divides by the time step, so a zero, negative or non-finite one switches forces
        // off. Collision records are still written.
        m_Forcing = IsWorldPlaying() && settings.colliderForce > 0.0f && std::isfinite(timeStep) && timeStep > 0.0f;
    }

    void CollideChunk(const ParticleCollisionChunk& chunk)
    {
        // One radius, the largest of the four, widens every lane's box. That can let in extra
        // candidates for a small particle, but the impact test uses the lane's own radius.
        const float radius = std::max(std::max(chunk.radius[0], chunk.radius[1]), std::max(chunk.radius[2], chunk.radius[3]));
        b2AABB lanes[4];
        for (int lane = 0; lane < 4; ++lane)
            lanes[lane] = LaneBox(chunk, lane, radius);
        uint32_t any = 0;
        for (ParticleCandidate2D& candidate : m_Candidates)
        {
            candidate.laneMask = 0;
            for (int lane = 0; lane < 4; ++lane)
                if (b2TestOverlap(candidate.box, lanes[lane]))
                    candidate.laneMask |= 1u << lane;
            // The union of all masks lets a lane that met no candidate be skipped without walking
            // the list again.
            any |= candidate.laneMask;
        }
        // Padding lanes were given boxes and masks above and are turned away only here, along with
        // particles whose radius is 1e-4 or less.
        for (int lane = 0; lane < 4; ++lane)
            if ((any & (1u << lane)) && IsCounted(chunk, lane, m_ParticleCount) && chunk.radius[lane] > 1e-4f)
                CollideLane(chunk, lane);
    }

private:
    void CollideLane(const ParticleCollisionChunk& chunk, int lane)
    {
        const b2Vec2 previous(chunk.startX[lane], chunk.startY[lane]);
        const b2Vec2 current(chunk.endX[lane], chunk.endY[lane]);
        const float radius = chunk.radius[lane];
        m_Circle.m_radius = radius;
        b2TOIInput input;
        input.proxyA.Set(&m_Circle, 0);
        // The circle is centred on its own origin and swept from the path's start to its end
        // without turning, so impact time 0 is the start and 1 the end.
        input.sweepA = {b2Vec2(0.0f, 0.0f), previous, current, 0.0f, 0.0f, 0.0f};
        float best = 1.0f;
        const ParticleCandidate2D* hit = nullptr;
        for (const ParticleCandidate2D& candidate : m_Candidates)
        {
            if ((candidate.laneMask & (1u << lane)) == 0)
                continue;
            const b2Body* body = candidate.fixture->GetBody();
            // Start and end poses are the same, so the body is held where it is now and only the
            // particle moves.
            input.sweepB = {body->GetLocalCenter(), body->GetWorldCenter(), body->GetWorldCenter(), body->GetAngle(), body->GetAngle(), 0.0f};
            input.proxyB.Set(candidate.fixture->GetShape(), candidate.childIndex);
            // Each search stops at the best impact so far. After a hit at 0.6 the next candidate
            // is tried over 0 to 0.6, and a hit at 0.25 replaces it. Because of the <= below, a
            // later candidate wins a tie and an impact right at the end of the path still counts.
            input.tMax = best;
            b2TOIOutput output;
            b2TimeOfImpact(&output, &input);
            if ((output.state == b2TOIOutput::e_overlapped || output.state == b2TOIOutput::e_touching) && output.t <= best)
            {
                hit = &candidate;
                best = output.t;
            }
        }
        if (hit)
            Record(chunk, lane, *hit, best);
    }

    void Record(const ParticleCollisionChunk& chunk, int lane, const ParticleCandidate2D& candidate, float t)
    {
        const b2Vec2 previous(chunk.startX[lane], chunk.startY[lane]);
        const b2Vec2 current(chunk.endX[lane], chunk.endY[lane]);
        const float radius = chunk.radius[lane];
        // The particle's centre at impact: from (0,0) to (4,0) with t = 0.25 it is (1,0).
        const b2Vec2 centre = (1.0f - t) * previous + t * current;
        b2Transform pose;
        pose.Set(centre, 0.0f);
        ContactManifold2D contact;
        // The particle goes in as the first shape, which fixes the direction of the normal. If no
        // contact comes out at this pose, the hit is dropped without a record.
        if (!EvaluateTemporaryContact(m_Allocator, m_ParticleFixture, 0, pose, *candidate.fixture, candidate.childIndex, candidate.fixture->GetBody()->GetTransform(),
                                      contact))
            return;
        // From the collider toward the particle.
        const b2Vec2 normal = -contact.world.normal;
        b2Vec2 recorded = centre;
        const float separation = contact.world.separations[0];
        // Moves the recorded position out along the normal when the shapes touch or overlap. A
        // separation of -0.1 gives a push of 0.095 * b2_baumgarte, capped at
        // b2_maxLinearCorrection; overlaps shallower than 0.005 give none.
        if (separation < 1.1920929e-6f)
            recorded += std::min(b2_maxLinearCorrection, -std::min(0.0f, (separation + 0.005f) * b2_baumgarte)) * normal;

        Collider2D* collider = ColliderOf(*candidate.fixture);
        Rigidbody2D* body = collider->GetAttachedRigidbody(false);
        ParticleCollisionRecord& record = m_Collisions.emplace_back();
        record.particleIndex = chunk.particleIndex[lane];
        record.start = Vector3Of(chunk.startX[lane], chunk.startY[lane], chunk.startZ[lane]);
        const b2Vec2 motion = current - previous;
        const float length = motion.Length();
        // A path shorter than 1e-5 has no dependable direction, and dividing by its length could
        // mean dividing by zero.
        record.direction = length >= 1e-5f ? Vector3Of(motion.x / length, motion.y / length, 0.0f) : ParticleVector3();
        record.normal = Vector3Of(normal.x, normal.y, 0.0f);
        // The physics is flat, so the depth is carried over from the path's start.
        record.contact = Vector3Of(recorded.x, recorded.y, chunk.startZ[lane]);
        record.colliderInstanceID = collider->GetInstanceID();
        record.bodyOrColliderInstanceID = body ? body->GetInstanceID() : collider->GetInstanceID();

        // The collision is already recorded at this point; what follows only adds a force, and
        // only for a dynamic body.
        if (!m_Forcing || !body || body->GetBodyType() != kRigidbodyDynamic)
            return;
        const b2Vec2 velocity = (1.0f / m_TimeStep) * motion;
        const float speed = velocity.Length();
        // A particle at rest gets a zero direction instead of a division by zero, and so a zero
        // force.
        const b2Vec2 unit = speed > 0.0f ? (1.0f / speed) * velocity : b2Vec2(0.0f, 0.0f);
        float magnitude = m_Settings.colliderForce;
        // The normal points at the particle, so the dot product is negative on approach. A head-on
        // hit keeps the full force, one at 45 degrees about 0.71 of it, and a grazing or departing
        // one none.
        if (m_Settings.multiplyColliderForceByCollisionAngle)
            magnitude *= std::max(0.0f, -b2Dot(unit, normal));
        if (m_Settings.multiplyColliderForceByParticleSpeed)
            magnitude *= speed;
        // Scales by the area of the particle's disc: a radius of 0.5 gives about 0.785.
        if (m_Settings.multiplyColliderForceByParticleSize)
            magnitude *= radius * 3.1415927f * radius;
        ParticleForceRecord& force = m_Forces.emplace_back();
        force.force = Vector3Of(unit.x * magnitude, unit.y * magnitude, 0.0f);
        // The point on the particle's rim that faces the collider, where the force will act.
        const b2Vec2 point = centre - radius * normal;
        force.position = Vector3Of(point.x, point.y, 0.0f);
        force.bodyInstanceID = body->GetInstanceID();
    }

    float m_TimeStep;
    size_t m_ParticleCount;
    const ParticleCollisionSettings& m_Settings;
    dynamic_array<ParticleCandidate2D>& m_Candidates;
    dynamic_array<ParticleCollisionRecord>& m_Collisions;
    dynamic_array<ParticleForceRecord>& m_Forces;
    b2BlockAllocator m_Allocator;
    b2CircleShape m_Circle;
    b2Fixture m_ParticleFixture;
    bool m_Forcing = false;
};

// The world may answer particles only outside its own step.
const b2World* ParticleWorld()
{
    Physics2DManager* manager = GetPhysics2DManager();
    if (!manager || manager->IsWorldEmpty() || manager->IsSimulating())
        return nullptr;
    return manager->GetWorld();
}
} // namespace

namespace Physics2DQueries
{
void CollideParticles(float timeStep, const ParticleCollisionChunk* chunks, size_t chunkCount, size_t particleCount, const ParticleCollisionSettings& settings,
                      dynamic_array<ParticleCollisionRecord>& collisions, dynamic_array<ParticleForceRecord>& forces)
{
    const b2World* world = ParticleWorld();
    if (!world || settings.maxCollisionShapes <= 0 || !chunks)
        return;
    b2AABB box;
    if (!CountedLaneBounds(chunks, chunkCount, particleCount, box))
        return;
    dynamic_array<ParticleCandidate2D> candidates(kMemTempAlloc);
    // The query stops at this limit, so the list does not have to grow during the walk.
    candidates.reserve(size_t(settings.maxCollisionShapes));
    ParticleCollisionQuery2D query(settings, candidates);
    world->QueryAABBProxies(&query, box);
    if (candidates.empty())
        return;
    ParticleLaneCollider2D lanes(timeStep, particleCount, settings, candidates, collisions, forces);
    for (size_t c = 0; c < chunkCount; ++c)
        lanes.CollideChunk(chunks[c]);
}

void TestParticlesInColliders(ParticleTriggerChunk* chunks, size_t chunkCount, Collider2D* const* colliders, size_t colliderCount)
{
    if (!ParticleWorld() || !chunks || chunkCount == 0 || !colliders)
        return;
    for (size_t c = 0; c < chunkCount; ++c)
    {
        ParticleTriggerChunk& chunk = chunks[c];
        for (int lane = 0; lane < 4; ++lane)
        {
            b2RayCastInput ray;
            ray.p1.Set(chunk.startX[lane], chunk.startY[lane]);
            ray.p2.Set(chunk.endX[lane], chunk.endY[lane]);
            ray.maxFraction = 1.0f;
            // Results are set to 1 here but not cleared. A lane that is already non-zero is
            // skipped, so the caller decides whether to reset it or to accumulate over several
            // calls.
            for (size_t i = 0; i < colliderCount && chunk.result[lane] == 0; ++i)
            {
                const Collider2D* collider = colliders[i];
                // A null entry in the collider list is skipped by the loop condition.
                for (int32_t f = 0; collider && f < collider->GetShapeCount(); ++f)
                {
                    const b2Fixture& fixture = *collider->GetFixture(f);
                    b2RayCastOutput output;
                    // The point test catches a path that starts inside the shape, which a ray cast
                    // does not report as a hit; the ray cast catches one that enters from outside.
                    // The path is treated as a bare line, without the particle's radius.
                    if (fixture.TestPoint(ray.p1) || fixture.RayCast(&output, ray, 0))
                    {
                        chunk.result[lane] = 1;
                        break;
                    }
                }
            }
        }
    }
}

void ApplyParticleForces(const dynamic_array<ParticleForceRecord>& forces)
{
    for (const ParticleForceRecord& record : forces)
    {
        // Found again by id: the body may have gone since the query.
        Object* object = FindObjectInIdMap(record.bodyInstanceID);
        // The type is checked before the cast below, which does no checking of its own.
        if (!object || !object->Is<Rigidbody2D>())
            continue;
        Rigidbody2D& body = *static_cast<Rigidbody2D*>(object);
        // Checked again although Record did so, since the body type may have changed between the
        // query and this call.
        if (body.GetBodyType() != kRigidbodyDynamic)
            continue;
        body.AddForceAtPosition(Vector2f(record.force.x, record.force.y), Vector2f(record.position.x, record.position.y), Rigidbody2D::kForce);
    }
}
} // namespace Physics2DQueries
